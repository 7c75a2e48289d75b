#pragma once
// The tables of the handheld's two SQLite databases, written by the station and read by the
// handheld: the main database (Pelagrino_ppc.db: comuni and agronomists) and a comune's database
// (db_comu.db: parcels, surveys and codes).
//
//   for (const char* create : HandheldSchema::MainDbTables()) HandheldSql::Execute(db, create);
//   const auto downloads = HandheldSchema::Downloads(db);   // which download a comune database holds
#include <optional>
#include <set>
#include <span>
#include <string>

struct sqlite3;

namespace HandheldSchema {

// CREATE TABLE statements, in creation order.
std::span<const char* const> MainDbTables();
std::span<const char* const> ComuneDbTables();

// The downloads the parcels of an open comune database are of (PART_DICH's NUME_SCAR); none when
// they cannot be read (no such table).
std::optional<std::set<std::string>> Downloads(sqlite3* db);

}  // namespace HandheldSchema
