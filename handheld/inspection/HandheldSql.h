#pragma once
// The handheld's statements on its SQLite databases: a NULL reads as empty text (or 0), a statement
// that cannot be prepared returns no row, and every outside value is a bound parameter.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace HandheldSql {

using Row = std::vector<std::string>;

// Opens an existing database file; never creates one. Null on failure.
sqlite3* OpenExisting(const std::filesystem::path& path, bool readOnly);
void Close(sqlite3* db);

std::vector<Row> Rows(sqlite3* db, const std::string& sql, const std::vector<std::string>& params = {});
std::optional<Row> FirstRow(sqlite3* db, const std::string& sql, const std::vector<std::string>& params = {});
// The first column of the first row as an integer; 0 without a row.
long long Count(sqlite3* db, const std::string& sql, const std::vector<std::string>& params = {});
// Runs a statement; the library's error text on failure, empty on success.
std::string Execute(sqlite3* db, const std::string& sql, const std::vector<std::string>& params = {});

}  // namespace HandheldSql
