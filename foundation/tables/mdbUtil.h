#pragma once
// Common operations on the local databases: single values and first columns of queries, the
// table test, the copy of a table definition and the compaction of a database file in place.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/localdb/LocalDb.h"

namespace mdbUtil {

// The first field of the first row: as a 32-bit integer (halves to even), or as text.
// No row or a Null field gives 0 or "". A failing query or a value that does not convert raises.
std::int32_t GetFirstLong(localdb::Database& db, const std::string& sql);
std::string GetFirstValue(localdb::Database& db, const std::string& sql);

// True when the database has a table of that name (without case); every error gives false.
bool TableExists(localdb::Database& db, std::string tableName);

// The first field of every row into `values` (0-based), which grows 64 elements at a time;
// returns the number of rows. A Null field raises.
std::int32_t LoadLongColumn(localdb::Database& db, const std::string& sql, std::vector<std::int32_t>& values);
std::int32_t LoadTextColumn(localdb::Database& db, const std::string& sql, std::vector<std::string>& values);

// Creates in `target` a table `newName` with the fields, indexes and properties of `source`.
// False, creating nothing, for a linked table; errors after the table is created leave it.
bool CopyTableDef(const localdb::TableDef& source, localdb::Database& target, const std::string& newName);

// Compacts the closed database file `path` in place through path+"cmp" and the safety copy
// path+"bak". 1 on success, 0 on any failure; the file at `path` is always a whole database.
std::int32_t CompactDatabaseFile(const std::string& path);

}  // namespace mdbUtil
