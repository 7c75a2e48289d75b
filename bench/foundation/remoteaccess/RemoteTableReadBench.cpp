// A block read of 100,000 rows of 10 columns into a table of a local database, through the
// remote access layer and the stand-in on loopback, next to the same read into a text file
// followed by prepared SQLite inserts of its lines in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/BenchStandin.h"
#include "foundation/server/SidSde.h"
#include "platform/localdb/LocalDb.h"
#include "platform/remote/HttpClient.h"
#include "platform/remotedb/TableSink.h"

namespace fs = std::filesystem;

namespace {

// Two benchmarks time the path of one block of rows from a server database to a committed local
// table, and share the global server that main creates before they run and drops after them. Its
// database is filled once, by fillServer, and every pass reads that same table. Each pass builds
// its target file with the clock paused, times the read and the storing, then pauses again to
// count the rows and delete the file.
constexpr int kRows = 100000;
std::unique_ptr<bench_support::BenchStandin> g_server;
// The ten columns stand in the order of both CREATE TABLE texts. The plain insert names no columns
// and binds by position, so a reordering here must be made there too.
const std::string kRequest = "BIG|*ID|ID,C1,C2,C3,C4,C5,C6,C7,C8,C9";
const char* const kLayerTable =
    "CREATE TABLE BIG (ID LONG, C1 TEXT(20), C2 TEXT(20), C3 TEXT(5), C4 TEXT(1), C5 DOUBLE, C6 DOUBLE, C7 LONG,"
    " C8 LONG, C9 TEXT(14))";
const char* const kPlainTable =
    "CREATE TABLE BIG (ID INTEGER, C1 TEXT, C2 TEXT, C3 TEXT, C4 TEXT, C5 REAL, C6 REAL, C7 INTEGER, C8 INTEGER,"
    " C9 TEXT)";

void fillServer(const fs::path& db) {
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s,
                 "CREATE TABLE BIG (ID INTEGER PRIMARY KEY, C1 TEXT, C2 TEXT, C3 TEXT, C4 TEXT, C5 REAL, C6 REAL, C7 INTEGER,"
                 " C8 INTEGER, C9 TEXT);"
                 "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM N WHERE I<100000)"
                 " INSERT INTO BIG SELECT I, 'L' || (I % 9000), 'VIA ROMA', printf('%05d', I % 99999), 'A',"
                 " I * 0.25, 1250.5, I % 1000, 20240101, '20240101120000' FROM N;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

// Gives -1 when the table is missing: the prepare then leaves stmt null, stepping it does not
// return SQLITE_ROW, and finalizing null does nothing.
int rowsIn(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM BIG", -1, &stmt, nullptr);
    int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

// Run numbers restart at 0 whenever a benchmark function is called again, so a name is free only
// because each pass removes its file.
fs::path freshFile(const char* stem, int run) {
    return g_server->dir() / (std::string(stem) + std::to_string(run) + ".mdb");
}

// Through the layer: the rows go into the local table by name, one transaction.
void BM_BlockReadIntoLocalTable(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path file = freshFile("layer", run++);
        auto db = localdb::Database::create(file);
        db.execute(kLayerTable);
        db.close();
        state.ResumeTiming();
        if (SidSde::AppendSde(0, kRequest, 0, 0, 0, 0, 0, 0, 0, 0, file.string(), "BIG", "", 1) != 0)
            state.SkipWithError(SidSde::LastServerError().c_str());
        state.PauseTiming();
        // SkipWithError marks the run as failed but does not leave the pass, so the file is still
        // removed.
        if (rowsIn(file) != kRows) state.SkipWithError("the table does not hold every row");
        fs::remove(file);
        state.ResumeTiming();
    }
    // The counter is multiplied by the iterations and divided by the time: passes of 0.5 s give
    // 200,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

// The same read into a text file, then its lines split at "," and inserted with one prepared
// statement in one transaction; range(0) 1: the table made by the local database layer.
void BM_TextFileReadThenSqliteInserts(benchmark::State& state) {
    int run = 0;
    std::string text = (g_server->dir() / "read.dat").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::path file = freshFile("plain", run++);
        if (state.range(0) == 1) {
            auto made = localdb::Database::create(file);
            made.execute(kLayerTable);
            made.close();
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        if (state.range(0) == 0) sqlite3_exec(db, kPlainTable, nullptr, nullptr, nullptr);
        state.ResumeTiming();
        if (SidSde::AppendSde(0, kRequest, 0, 0, 0, 0, 0, 0, 0, 0, text, "", "", 1) != 0)
            state.SkipWithError(SidSde::LastServerError().c_str());
        // Without the explicit transaction SQLite would commit after every insert.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO BIG VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &stmt, nullptr);
        std::FILE* in = std::fopen(text.c_str(), "rb");
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, in)) {
            char* p = buffer;
            for (int col = 1; col <= 10; ++col) {
                char* comma = std::strchr(p, ',');
                if (!comma) break;
                // Every value is bound as text; in the plain table the INTEGER and REAL columns
                // convert it on storing.
                sqlite3_bind_text(stmt, col, p, static_cast<int>(comma - p), SQLITE_TRANSIENT);
                p = comma + 1;
            }
            sqlite3_step(stmt);
            // A stepped statement takes new bindings only after a reset.
            sqlite3_reset(stmt);
        }
        std::fclose(in);
        // Finalized before the close, because sqlite3_close refuses a connection that still has
        // open statements.
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.PauseTiming();
        if (rowsIn(file) != kRows) state.SkipWithError("the table does not hold every row");
        fs::remove(file);
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Wall time is used because waiting on the loopback connection costs this thread no CPU time.
BENCHMARK(BM_BlockReadIntoLocalTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextFileReadThenSqliteInserts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_server = std::make_unique<bench_support::BenchStandin>("remoteaccess_bench", fillServer);
    remotedb::InstallTableSink();  // as the program's start-up does
    remote::SetRequestTimeouts(10000, 120000);
    g_server->LogIn("BENCH", "bench");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released here, after the last run that uses its folder, rather than during static
    // destruction.
    g_server.reset();
    return 0;
}
