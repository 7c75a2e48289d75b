#pragma once
// The Italian words for a disk's refusal (full, read-only, denied) that a box names: the system's
// and SQLite's own texts are English. Other errors keep the library's words as a detail.
//
//     why = "database non copiato in " + folder + ": " + DiskErrors::Text(ec);
//     error = DiskErrors::SqliteText(db, rc, sqlite3_errmsg(db));
#include <string>
#include <system_error>

struct sqlite3;

namespace DiskErrors {

inline constexpr const char* kFull = "spazio esaurito sul disco";

// The text of an errno value.
std::string Text(int error);
// The text of an error code: a system error as Text(int), any other by its own message.
std::string Text(const std::error_code& ec);
// The text of SQLite's result `code` on `db`: a full disk (or a write the system refused for
// want of space) in Italian, any other code as SQLite gave it (`text`).
std::string SqliteText(sqlite3* db, int code, const std::string& text);

}  // namespace DiskErrors
