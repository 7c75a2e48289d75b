/*
 * Wraps SQLite so that a failed statement comes back as error text beside whatever was read. Rows,
 * FirstRow, Count and Execute each build a Statement, step it and copy its error only afterwards,
 * because a failure can appear at any step; InTransaction runs Execute calls between BEGIN and
 * COMMIT. A Statement that fails while being built is marked done, so stepping it gives no row and
 * the error waits to be read. The handle Open returns belongs to the caller, and Statements on it
 * must be gone before Close.
 */
#include "handheld/package/HandheldSql.h"

#include <sqlite3.h>

#include "handheld/framework/StdioFile.h"

namespace HandheldSql {

std::string NotARegularFile(const std::filesystem::path& path) {
    // stat, unlike an open, never waits: a FIFO's open waits for a writer for ever.
    for (const char* beside : {"", "-journal", "-wal"}) {
        const std::string file = path.string() + beside;
        const std::string why = stdio_file::NotARegularFile(file);
        if (why.empty()) continue;
        return (*beside ? "the file beside it, '" + file + "', is " : std::string("it is ")) + why;
    }
    return {};
}

sqlite3* Open(const std::filesystem::path& path, OpenMode mode, std::string* error, std::string* reason) {
    // This has to precede sqlite3_open_v2, which could block on such a file.
    if (const std::string kind = NotARegularFile(path); !kind.empty()) {
        if (error) *error = "Impossibile aprire il database '" + path.string() + "': " + kind;
        if (reason) *reason = kind;
        return nullptr;
    }
    const int flags = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY
                      : mode == OpenMode::ReadWrite ? SQLITE_OPEN_READWRITE
                                                    : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    std::string problem;
    // A file that is not a database fails at its first read, not at the open.
    if (sqlite3_open_v2(path.string().c_str(), &db, flags, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        problem = db ? sqlite3_errmsg(db) : "memoria esaurita";
    else
        problem = QuickCheck(db);
    if (!problem.empty()) {
        if (error) *error = "Impossibile aprire il database '" + path.string() + "': " + problem;
        if (reason) *reason = problem;
        // A failed sqlite3_open_v2 usually still leaves a handle to release, and closing a null
        // one does nothing. The message was copied into problem beforehand, as it lives in the
        // handle.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

std::string QuickCheck(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    std::string problem;
    // quick_check skips comparing index contents with their tables, so an empty result does not
    // vouch for the indexes.
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(db);
    } else {
        const int rc = sqlite3_step(st);
        const auto* first = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : nullptr;
        if (!first) problem = sqlite3_errmsg(db);
        else if (std::string_view(first) != "ok" || sqlite3_step(st) != SQLITE_DONE) problem = std::string(first).substr(0, 200);
    }
    sqlite3_finalize(st);
    return problem.empty() ? problem : "the file may be corrupt (" + problem + ")";
}

void Close(sqlite3* db) { sqlite3_close(db); }

Statement::Statement(sqlite3* db, std::string_view sql, const std::vector<Value>& values) : db_(db) {
    if (!db_) {
        fail(SQLITE_MISUSE, "no database");
        return;
    }
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a zero. SQL holding only blanks
    // or a comment prepares without error and leaves st_ null.
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st_, &tail);
    if (rc != SQLITE_OK) {
        fail(rc, sqlite3_errmsg(db_));
        return;
    }
    // A second statement would not run, so the call must not report success.
    const std::string_view rest = tail ? sql.substr(static_cast<std::size_t>(tail - sql.data())) : std::string_view();
    // After "DELETE FROM T; " only a blank remains, which passes; "BEGIN; COMMIT" leaves " COMMIT"
    // and is refused before anything runs.
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        fail(SQLITE_MISUSE, "only one statement is accepted per call");
        return;
    }
    for (std::size_t i = 0; st_ && i < values.size(); ++i) {
        // SQLite numbers parameters from 1, so values[0] goes to the first one. A parameter
        // without a value stays NULL.
        const int at = static_cast<int>(i + 1);
        const Value& v = values[i];
        switch (v.kind) {
        case Value::Null: sqlite3_bind_null(st_, at); break;
        case Value::Integer: sqlite3_bind_int64(st_, at, v.number); break;
        case Value::Text:
            // SQLITE_TRANSIENT makes SQLite copy the text, since the values may be temporaries
            // that are gone before the first step.
            sqlite3_bind_text(st_, at, v.text.c_str(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

Statement::~Statement() { sqlite3_finalize(st_); }

void Statement::fail(int code, std::string error) {
    code_ = code;
    error_ = std::move(error);
    // Keeps next from stepping a statement that was refused or has failed, so the first error
    // stays.
    done_ = true;
}

bool Statement::next() {
    if (done_ || !st_) return false;  // an empty statement gives no row
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    // Stepping a finished statement again would restart it, and an INSERT would run twice; done_
    // prevents that.
    done_ = true;
    if (rc != SQLITE_DONE) fail(rc, sqlite3_errmsg(db_));
    return false;
}

void Statement::run() {
    while (next()) {
    }
}

int Statement::columnCount() const { return st_ ? sqlite3_column_count(st_) : 0; }

std::string Statement::columnName(int i) const { return sqlite3_column_name(st_, i); }

std::string Statement::text(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    // The byte count is asked after the text, which may have been converted, and keeps zeros
    // inside the value.
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st_, i))) : std::string();
}

long long Statement::integer(int i) const { return sqlite3_column_int64(st_, i); }

core::Variant Statement::value(int i) const {
    // SQLite leaves a column's type undefined once it has been converted, so call this before text
    // on the same column. A blob takes the default branch and is read as text.
    switch (sqlite3_column_type(st_, i)) {
    case SQLITE_INTEGER: return core::Variant(static_cast<long long>(sqlite3_column_int64(st_, i)));
    case SQLITE_FLOAT: return core::Variant(sqlite3_column_double(st_, i));
    case SQLITE_NULL: return core::Variant::null();
    default: return core::Variant(text(i));
    }
}

Row Statement::row() const {
    Row r;
    for (int i = 0; i < columnCount(); ++i) r.push_back(text(i));
    return r;
}

Result<std::vector<Row>> Rows(sqlite3* db, std::string_view sql, const std::vector<Value>& values) {
    Statement st(db, sql, values);
    Result<std::vector<Row>> out;
    while (st.next()) out.value.push_back(st.row());
    // Rows read before a failure stay in value, so a caller must check ok before taking the list
    // as complete.
    out.error = st.error();
    return out;
}

Result<std::optional<Row>> FirstRow(sqlite3* db, std::string_view sql, const std::vector<Value>& values) {
    Statement st(db, sql, values);
    Result<std::optional<Row>> out;
    // Steps once only, so an error that a later row would raise is not seen.
    if (st.next()) out.value = st.row();
    out.error = st.error();
    return out;
}

Result<long long> Count(sqlite3* db, std::string_view sql, const std::vector<Value>& values) {
    Statement st(db, sql, values);
    Result<long long> out;
    if (st.next()) out.value = st.integer(0);
    out.error = st.error();
    return out;
}

std::string Execute(sqlite3* db, std::string_view sql, const std::vector<Value>& values) {
    Statement st(db, sql, values);
    st.run();
    return st.error();
}

std::string InTransaction(sqlite3* db, const std::vector<Step>& steps) {
    // SQLite does not nest BEGIN: inside an open transaction this fails and returns at once,
    // leaving the outer one as it was.
    if (std::string err = Execute(db, "BEGIN"); !err.empty()) return err;
    std::string err;
    for (const auto& [sql, values] : steps)
        if (err = Execute(db, sql, values); !err.empty()) break;
    if (err.empty()) err = Execute(db, "COMMIT");
    // Some failures, such as a full disk, can make SQLite roll back by itself, and autocommit is
    // then on again; a failed COMMIT can leave the transaction open. The ROLLBACK's own result is
    // dropped so that err keeps the first cause.
    if (!err.empty() && !sqlite3_get_autocommit(db)) Execute(db, "ROLLBACK");
    return err;
}

}  // namespace HandheldSql
