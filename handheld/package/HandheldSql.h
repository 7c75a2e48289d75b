#pragma once
// Statements on the handheld's SQLite databases, for the handheld and for the station's package
// writer: values bound in order (NULL, integer or text), rows read as texts, and every failure as
// the library's error text.
//
//   sqlite3* db = HandheldSql::Open(path, HandheldSql::OpenMode::ReadOnly);
//   const auto rows = HandheldSql::Rows(db, "SELECT A, B FROM T WHERE C = ?", {code});
//   if (!rows.ok()) prompt::MsgBox(rows.error);
//   for (const HandheldSql::Row& r : rows.value) ...
//   std::string err = HandheldSql::Execute(db, "UPDATE T SET N = ? WHERE C = ?", {Value::integer(3), code});
//   HandheldSql::Close(db);
//
// A statement that cannot be prepared, or that fails while it runs, is an error, never "no rows".
// One statement per call: text after the first statement is refused. A NULL column reads as empty
// text, or 0.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace HandheldSql {

enum class OpenMode {
    ReadOnly,   // an existing database, only read
    ReadWrite,  // an existing database; never creates one
    Create,     // an existing database, or a new empty one when no file is there
};

// Why the database at `path`, or the journal or write-ahead log beside it, is there but is no
// regular file (a FIFO, a device, a folder): SQLite would wait on it or fail. Empty otherwise.
std::string NotARegularFile(const std::filesystem::path& path);
// Null when the file cannot be opened (or created), is not a regular file or not a database, or
// fails PRAGMA quick_check (the files come from a card or a download); `error`, when given, then
// names the file and says why, and `reason` says why alone.
sqlite3* Open(const std::filesystem::path& path, OpenMode mode, std::string* error = nullptr,
              std::string* reason = nullptr);
// Empty when PRAGMA quick_check finds the database sound, else what it found.
std::string QuickCheck(sqlite3* db);
// The handheld's box when Open failed on `path` for `reason`: "Can't open database", which file
// and why.
inline std::string CantOpenText(const std::filesystem::path& path, const std::string& reason) {
    return "Can't open database\n" + path.string() + ":\n" + reason;
}
void Close(sqlite3* db);

// A value bound into a statement: NULL, an integer or a text.
struct Value {
    enum Kind { Null, Integer, Text } kind = Null;
    std::int64_t number = 0;
    std::string text;

    Value() = default;
    Value(std::string t) : kind(Text), text(std::move(t)) {}
    Value(const char* t) : Value(std::string(t)) {}
    static Value null() { return {}; }
    static Value integer(std::int64_t n) {
        Value v;
        v.kind = Integer;
        v.number = n;
        return v;
    }
};

using Row = std::vector<std::string>;

// What a query gives: its value, or the error that kept the statement from running to its end.
template <class T>
struct Result {
    T value{};
    std::string error;  // empty when the statement ran
    bool ok() const { return error.empty(); }
};

// One prepared statement with its values bound; finalized when it goes.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql, const std::vector<Value>& values = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Steps to the next row: true while there is one; false after the last row and on a failure.
    bool next();
    // Steps to the end.
    void run();
    bool ok() const { return code_ == 0; }
    // 0 (SQLITE_OK) while nothing failed, else the library's result code of the failure.
    int code() const { return code_; }
    const std::string& error() const { return error_; }

    // The columns of the current row.
    int columnCount() const;
    std::string columnName(int i) const;
    std::string text(int i) const;
    long long integer(int i) const;
    core::Variant value(int i) const;
    Row row() const;

private:
    void fail(int code, std::string error);
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    int code_ = 0;
    std::string error_;
    bool done_ = false;
};

Result<std::vector<Row>> Rows(sqlite3* db, std::string_view sql, const std::vector<Value>& values = {});
// The first row, or nothing when the query gives none.
Result<std::optional<Row>> FirstRow(sqlite3* db, std::string_view sql, const std::vector<Value>& values = {});
// The first column of the first row as an integer; 0 without a row.
Result<long long> Count(sqlite3* db, std::string_view sql, const std::vector<Value>& values = {});
// Runs a statement; the library's error text on failure, empty on success.
std::string Execute(sqlite3* db, std::string_view sql, const std::vector<Value>& values = {});

// A statement and its values, a step of InTransaction.
using Step = std::pair<std::string, std::vector<Value>>;
// Runs the steps in one transaction: empty when all of them and the commit ran, else the first
// error text, with everything rolled back (no transaction left open).
std::string InTransaction(sqlite3* db, const std::vector<Step>& steps);

}  // namespace HandheldSql
