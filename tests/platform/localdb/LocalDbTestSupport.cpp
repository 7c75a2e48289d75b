/*
 * Turns query results and errors into plain values that a test can compare. Queries run by two
 * roads, through the layer under test and through a bare SQLite connection, and both give rows in
 * one text form. After each test the .mdb files left in its directory go through SQLite's
 * integrity check.
 */
#include "tests/platform/localdb/LocalDbTestSupport.h"

#include <sqlite3.h>

#include "platform/core/RuntimeError.h"

namespace localdb_test {

int errorOf(const std::function<void()>& f) {
    // Only core::RuntimeError becomes a number; other exceptions pass through and fail the test.
    try {
        f();
    } catch (const core::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

namespace {
std::string cell(sqlite3_stmt* s, int i) {
    // Null is handled first: sqlite3_column_text() gives a null pointer for it, from which no
    // std::string may be built.
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return "~";
    return reinterpret_cast<const char*>(sqlite3_column_text(s, i));
}
}  // namespace

std::string rawRows(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when the open fails, and it must be closed.
        sqlite3_close(db);
        return "cannot open";
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        out = std::string("error: ") + sqlite3_errmsg(db);
    } else {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (!out.empty()) out += ";";
            for (int i = 0; i < sqlite3_column_count(s); ++i) out += (i ? "|" : "") + cell(s, i);
        }
        // The error replaces the rows gathered so far, so half a result cannot pass for a whole
        // one.
        if (rc != SQLITE_DONE) out = std::string("error: ") + sqlite3_errmsg(db);
    }
    // The statement goes first, as sqlite3_close() refuses while one is left. Finalizing the null
    // left by a failed prepare does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

std::string integrityOf(const std::filesystem::path& path) { return rawRows(path, "PRAGMA integrity_check"); }

std::string rows(localdb::Database& db, const std::string& sql) {
    auto rs = db.openRecordset(sql, localdb::RecordsetType::ForwardOnly);
    std::string out;
    while (!rs.eof()) {
        if (!out.empty()) out += ";";
        for (int i = 0; i < rs.fieldCount(); ++i) {
            core::Variant v = rs.field(i);
            out += (i ? "|" : "") + (v.isNull() ? std::string("~") : v.toString());
        }
        rs.moveNext();
    }
    return out;
}

void LocalDbTest::TearDown() {
    // Every database file a test leaves behind must be whole.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        if (!e.is_regular_file() || e.path().extension() != ".mdb") continue;
        if (e.path().filename().string().rfind("bad", 0) == 0) continue;  // damaged on purpose
        EXPECT_EQ(integrityOf(e.path()), "ok") << e.path();
    }
}

}  // namespace localdb_test
