#pragma once
// The tables of the handheld's two SQLite databases, written by the station and read by the
// handheld: the main database (Pelagrino_ppc.db: comuni and agronomists) and a comune's database
// (db_comu.db: parcels, surveys and codes).
//
//   for (const char* create : HandheldSchema::MainDbTables()) HandheldSql::Execute(db, create);
#include <span>

namespace HandheldSchema {

// CREATE TABLE statements, in creation order.
std::span<const char* const> MainDbTables();
std::span<const char* const> ComuneDbTables();

}  // namespace HandheldSchema
