/*
 * Runs single SQL statements on a SQLite handle that the caller opens with OpenExisting and gives
 * back with Close. Each query prepares its statement, binds the parameters as text, steps it and
 * finalizes it before returning, so no statement outlives its call and Close finds none of them
 * pending. Results are copied into strings or a number.
 */
#include "handheld/inspection/HandheldSql.h"

#include <sqlite3.h>

namespace HandheldSql {

namespace {

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql, const std::vector<std::string>& params) {
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the text, so
    // the statement does not depend on the caller's vector.
    for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(), static_cast<int>(params[i].size()),
                          SQLITE_TRANSIENT);
    return st;
}

Row readRow(sqlite3_stmt* st) {
    Row r;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // The byte count is asked after the text, since the conversion to text can change it; it
        // also keeps any embedded zero bytes.
        r.emplace_back(t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string());
    }
    return r;
}

}  // namespace

sqlite3* OpenExisting(const std::filesystem::path& path, bool readOnly) {
    sqlite3* db = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // Opening alone does not read the file. The query on sqlite_master does, so a file that is no
    // database fails here and not at the first real statement.
    if (sqlite3_open_v2(path.string().c_str(), &db, flags, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed too.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

void Close(sqlite3* db) { sqlite3_close(db); }

std::vector<Row> Rows(sqlite3* db, const std::string& sql, const std::vector<std::string>& params) {
    std::vector<Row> out;
    sqlite3_stmt* st = prepare(db, sql, params);
    if (!st) return out;
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(readRow(st));
    sqlite3_finalize(st);
    return out;
}

std::optional<Row> FirstRow(sqlite3* db, const std::string& sql, const std::vector<std::string>& params) {
    sqlite3_stmt* st = prepare(db, sql, params);
    if (!st) return std::nullopt;
    std::optional<Row> r;
    if (sqlite3_step(st) == SQLITE_ROW) r = readRow(st);
    sqlite3_finalize(st);
    return r;
}

long long Count(sqlite3* db, const std::string& sql, const std::vector<std::string>& params) {
    sqlite3_stmt* st = prepare(db, sql, params);
    if (!st) return 0;
    long long n = 0;
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

std::string Execute(sqlite3* db, const std::string& sql, const std::vector<std::string>& params) {
    if (!db) return "no database";
    sqlite3_stmt* st = prepare(db, sql, params);
    if (!st) return sqlite3_errmsg(db);
    int rc;
    // Rows are skipped, so a statement that returns some still runs to its end.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    // The message is copied before the finalize, while it still belongs to this step.
    std::string err = rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return err;
}

}  // namespace HandheldSql
