#pragma once
// The handheld database writer: creates, fills and reads back the handheld's SQLite databases
// (the handheld main database and the comune databases) for the station.
//
//   std::int32_t h = sqll_createdb(path);   // 0 when the file cannot be opened or created: sqll_lastError(0)
//   sqll_execute(h, "CREATE TABLE ...");     // 0 on success; a refused statement changes nothing
//   sqll_fill_mdbtable(h, "SELECT * FROM T", "T", transitPath);  // rows appended by column name
//   sqll_closeDb(h);
//
// One handle at a time is the station's calling order, but several may be open. A refused
// statement keeps its error text, readable through sqll_lastError until the next call on the handle
// (a full disk in Italian, DiskErrors.h).
// A row statement INSERT INTO T VALUES (literals) runs through one prepared insert of T kept
// with the handle, its values bound (LiteralInsert): the same rows and errors as its text gives.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Opens the database at `path`, creating an empty one when no file is there. A database with
// nothing in it yet (a new one, or one a build killed before its first commit left) gets the
// station's mark (handheld/package/CardJournal.h) in the transaction of its first write, so that
// mark and rows take one commit; one closed unwritten gets it at the close. A path in a missing
// folder, a file that is not a database or one that fails PRAGMA quick_check gives 0, and
// sqll_lastError(0) says why.
std::int32_t sqll_createdb(const std::filesystem::path& path);
// Runs one statement. 0 on success, else the SQLite result code; the statement then has no effect.
std::int32_t sqll_execute(std::int32_t handle, std::string_view statement);
// Runs `select` and appends each row to the existing table `table` of the local database at
// `mdbPath`, each result column into the column of the same name (without case); result columns
// the table lacks are left out, table columns the select does not give stay empty. All rows or
// none. Returns the number of rows appended, or -1 on failure.
std::int32_t sqll_fill_mdbtable(std::int32_t handle, std::string_view select, std::string_view table,
                                const std::filesystem::path& mdbPath);
// Closes the database; the handle is not valid afterwards. 0 on success.
std::int32_t sqll_closeDb(std::int32_t handle);
// The error text of the last failed call on the handle; empty after a call that succeeded. Handle 0:
// why the last sqll_createdb failed.
std::string sqll_lastError(std::int32_t handle);
