// 100,000 rows into a parcel table in one transaction: through the layer's table cursor
// (AddNew / field writes / Update) against prepared inserts on the plain SQLite API.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/localdb/LocalDb.h"

namespace {

// The row count is also the cycle length of parcel(), so within one run the rows 0 to 99999 each
// get a different PARTICELLA.
constexpr int kRows = 100000;
namespace fs = std::filesystem;

// Owns one temporary folder for a whole benchmark function. Declared before the loop, it outlives
// every database opened in it, and the files of all iterations go together when the function
// returns.
struct Folder {
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "localdb-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so the path is taken from
        // the buffer only after the call.
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// Pads to five digits: 42 gives "00042", and 100042 gives the same text. The remainder keeps a
// non-negative number to five digits at most, without which 5 - s.size() would wrap round to a
// huge length.
std::string parcel(int i) {
    std::string s = std::to_string(i % 100000);
    return std::string(5 - s.size(), '0') + s;
}

const char* const kLayerTable =
    "CREATE TABLE PARTICELLE(PKPART LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3))";

// With `layerSchema` the table is made by the layer (its checks and collations), the rows go in raw.
void rawInserts(benchmark::State& state, bool layerSchema) {
    Folder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new file name per iteration lets CREATE TABLE succeed again and starts the inserts on
        // an empty table.
        fs::path file = folder.path / ("raw" + std::to_string(run++) + ".db");
        if (layerSchema) {
            auto made = localdb::Database::create(file);
            made.execute(kLayerTable);
            made.close();
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        if (!layerSchema)
            sqlite3_exec(db, "CREATE TABLE PARTICELLE(PKPART INTEGER, COD_NAZIONALE TEXT, FOGLIO INTEGER, PARTICELLA TEXT, SUB TEXT)",
                         nullptr, nullptr, nullptr);
        state.ResumeTiming();
        // One transaction spans all the rows. Without it SQLite would commit after each insert,
        // and the commits would outweigh the inserts being measured.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO PARTICELLE(PKPART, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB) VALUES (?, ?, ?, ?, ?)",
                           -1, &stmt, nullptr);
        for (int i = 0; i < kRows; ++i) {
            std::string p = parcel(i);
            sqlite3_bind_int(stmt, 1, i);
            // SQLITE_TRANSIENT makes SQLite copy the text during the bind, so the string p below
            // may die at the end of each pass.
            sqlite3_bind_text(stmt, 2, "H501", 4, SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 3, i % 500);
            sqlite3_bind_text(stmt, 4, p.c_str(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 5, "a", 1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("insert failed");
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(stmt);
        }
        // The statement goes before the connection, as sqlite3_close refuses to close while one is
        // still open.
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void RawPreparedInserts(benchmark::State& state) { rawInserts(state, false); }
void RawPreparedInsertsIntoLayerTable(benchmark::State& state) { rawInserts(state, true); }

void LayerAddNewUpdate(benchmark::State& state) {
    Folder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = localdb::Database::create(folder.path / ("layer" + std::to_string(run++) + ".mdb"));
        db.execute(kLayerTable);
        // The clock covers the same span as in rawInserts: from the start of the transaction,
        // through commit, to the closed database.
        state.ResumeTiming();
        db.beginTrans();
        auto rs = db.openRecordset("PARTICELLE", localdb::RecordsetType::Table);
        for (int i = 0; i < kRows; ++i) {
            rs.addNew();
            rs.setField("PKPART", i);
            rs.setField("COD_NAZIONALE", "H501");
            rs.setField("FOGLIO", i % 500);
            rs.setField("PARTICELLA", parcel(i));
            rs.setField("SUB", "a");
            rs.update();
        }
        rs.close();
        db.commitTrans();
        db.close();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(RawPreparedInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(RawPreparedInsertsIntoLayerTable)->Unit(benchmark::kMillisecond);
BENCHMARK(LayerAddNewUpdate)->Unit(benchmark::kMillisecond);
