/*
 * Builds small SQLite databases from rows of text for tests, and can leave one as an interrupted
 * write would. makeMainDb and makeComuneDb both start from fresh(), which replaces the file, then
 * pass their rows through insert() to run(), where a refused statement becomes an exception.
 * stopInsideSave works on a finished, closed database instead, and partDichRow and idPart only
 * compose values for rows.
 */
#include "tests/support/HandheldPackage.h"

#include <sqlite3.h>

#include <stdexcept>

#include "handheld/package/CardJournal.h"
#include "handheld/package/HandheldSchema.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/package/StoredPassword.h"
#include "platform/core/NumberText.h"

namespace testing_support {

namespace {

void run(sqlite3* db, const std::string& sql, const std::vector<HandheldSql::Value>& values = {}) {
    const std::string err = HandheldSql::Execute(db, sql, values);
    if (!err.empty()) throw std::runtime_error("fixture row refused: " + err + ": " + sql);
}

// No columns are named, so SQLite refuses a row whose number of values differs from the table's.
// Three values give "VALUES (?,?,?)"; `values` is still empty at the first one, which therefore
// gets no comma.
void insert(sqlite3* db, const std::string& table, const PackageRow& row) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    std::vector<HandheldSql::Value> values;
    for (const auto& v : row) {
        sql += values.empty() ? "?" : ",?";
        values.push_back(v == kNull ? HandheldSql::Value::null() : HandheldSql::Value(v));
    }
    run(db, sql + ")", values);
}

// A new database at `path` with the tables of `schema`; a failed CREATE leaves its table missing.
sqlite3* fresh(const std::filesystem::path& path, std::span<const char* const> schema) {
    std::filesystem::remove(path);
    std::filesystem::create_directories(path.parent_path());
    sqlite3* db = HandheldSql::Open(path, HandheldSql::OpenMode::Create);
    if (!db) throw std::runtime_error("cannot create " + path.string());
    run(db, CardJournal::MarkStatement());  // as the station writes it
    for (const char* create : schema) HandheldSql::Execute(db, create);
    return db;
}

}  // namespace

void makeMainDb(const std::filesystem::path& path, const std::vector<PackageRow>& comuni,
                const std::vector<PackageAgronomo>& agronomi) {
    sqlite3* db = fresh(path, HandheldSchema::MainDbTables());
    for (const auto& c : comuni) insert(db, "COMUNI", c);
    for (const auto& a : agronomi) {
        // The salt comes from the code, so it is the same on every run: code "7" gives "salt:7".
        const std::string pwd =
            a.password == kNull ? std::string(kNull) : StoredPassword::Make(a.password, "salt:" + a.code, 1000);
        insert(db, "AGRONOMI", {a.code, a.name, pwd});
    }
    HandheldSql::Close(db);
}

void makeComuneDb(const std::filesystem::path& path, const std::vector<PackageTable>& tables) {
    sqlite3* db = fresh(path, HandheldSchema::ComuneDbTables());
    // One transaction for all the rows; without it each INSERT would commit on its own.
    run(db, "BEGIN");
    for (const auto& t : tables)
        for (const auto& r : t.rows) insert(db, t.name, r);
    run(db, "COMMIT");
    HandheldSql::Close(db);
}

void stopInsideSave(const std::filesystem::path& file, const std::string& save) {
    namespace fs = std::filesystem;
    // The save runs on a copy, so the later rollback touches the copy and not the files left for
    // the test.
    const fs::path saving = file.string() + ".saving";
    fs::copy_file(file, saving, fs::copy_options::overwrite_existing);
    sqlite3* h = nullptr;
    if (sqlite3_open(saving.c_str(), &h) != SQLITE_OK) throw std::runtime_error("cannot open " + saving.string());
    // `save` must not commit, or the rollback journal would be gone before it is copied. The
    // recursion yields 400 rows of 1000 random bytes, about 400000 bytes against a cache of 10
    // pages, so SQLite has to write changed pages to the file while the transaction is still open.
    const std::string sql = "PRAGMA cache_size=10; BEGIN; " + save +
                            "; CREATE TABLE SPILL (X); WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                            "WHERE I < 400) INSERT INTO SPILL SELECT randomblob(1000) FROM N";
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string error = sqlite3_errmsg(h);
        sqlite3_close(h);
        throw std::runtime_error("save not started: " + error);
    }
    // Both copies must come before the ROLLBACK, which restores the pages and ends the journal.
    // The journal takes the name SQLite looks for beside `file`, so the next connection to read it
    // can undo the half-written save.
    fs::copy_file(saving, file, fs::copy_options::overwrite_existing);
    fs::copy_file(saving.string() + "-journal", file.string() + "-journal", fs::copy_options::overwrite_existing);
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    fs::remove(saving);
}

// The sheet is padded to four digits and an empty sub becomes "_": "L682", 12, "45" and "" give
// "L682001245_". A longer sheet number is not cut.
std::string idPart(const std::string& code, int foglio, const std::string& part, const std::string& sub) {
    std::string sheet = core::formatNumber(static_cast<std::int64_t>(foglio));
    while (sheet.size() < 4) sheet.insert(sheet.begin(), '0');
    return code + sheet + part + (sub.empty() ? std::string("_") : sub);
}

// The values stand in the table's column order, as insert() names no columns. An empty sub is "_"
// inside the key but NULL in its own column.
PackageRow partDichRow(const std::string& code, int foglio, const std::string& part, const std::string& sub,
                       const std::string& tipoLavo, int fotoRichieste, double x, double y,
                       const std::string& flagLavo) {
    return {idPart(code, foglio, part, sub), code, "001", "002", kNull,
            core::formatNumber(static_cast<std::int64_t>(foglio)), part, sub.empty() ? std::string(kNull) : sub,
            core::formatNumber(x), core::formatNumber(y), tipoLavo, "1",
            core::formatNumber(static_cast<std::int64_t>(fotoRichieste)), flagLavo, kNull};
}

}  // namespace testing_support
