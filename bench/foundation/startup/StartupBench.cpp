// Start-up of the foundation (the context object up to a loaded catalog of 200 tables with 20
// fields each) and the sheet-list cache's look-ups as the number of cached municipalities grows,
// each against SQLite itself: the look-up against a prepared, bound query on the same table, the
// catalog load against stepping its one query through a plain connection.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/BenchStandin.h"
#include "foundation/clsKebocli.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;
using localdb::Database;

namespace {

std::string gHome;
std::unique_ptr<bench_support::BenchStandin> gServer;

void writeTabelle(const fs::path& folder) {
    Database db = Database::create(folder / "tabelle.mdb");
    db.execute("CREATE TABLE TEMATISMI (ID LONG, NOMETABELLA TEXT(50), TIPO LONG)");
    db.execute("CREATE TABLE CAMPIGENERALI (ID LONG, IDREF LONG, NOMECAMPO TEXT(50), TIPODATI LONG, "
               "FORMATO TEXT(50), VISIBILE BYTE)");
    db.execute("CREATE INDEX IREF ON CAMPIGENERALI (IDREF)");
    db.execute("CREATE TABLE COMUNI (COD_NAZIONALE TEXT(4), ISTATP LONG, ISTATC LONG, ID_SEZC TEXT(10), "
               "NOME TEXT(60), FLAG_CATA LONG)");
    db.execute("CREATE UNIQUE INDEX PrimaryKey ON COMUNI (COD_NAZIONALE) WITH PRIMARY");
    db.execute("CREATE TABLE PROVINCIE (ISTATP LONG, DENO_PROV TEXT(60), SIGLA_PROV TEXT(2), ISTATR LONG)");
    db.beginTrans();
    for (int id = 1; id <= 200; ++id) {
        // Id 3 is the server's sheets table, which the look-ups read.
        const std::string name = id == 3 ? "KEBOFGLC" : "KEBO" + std::to_string(id);
        db.execute("INSERT INTO TEMATISMI VALUES (" + std::to_string(id) + ", '" + name + "', 0)");
        for (int f = 0; f < 20; ++f)
            db.execute("INSERT INTO CAMPIGENERALI VALUES (" + std::to_string(f) + ", " + std::to_string(id) +
                       ", 'F" + std::to_string(f) + "', 2, NULL, " + std::to_string(f % 3) + ")");
    }
    db.commitTrans();
    db.close();
}

// The server's sheets: three for each municipality the look-ups load.
void serverSheets(const fs::path& db) {
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_busy_timeout(s, 5000);
    sqlite3_exec(s,
                 "WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < 2999)"
                 " INSERT INTO KEBOFGLC (COD_NAZIONALE, FOGLIO, TAVOLA) SELECT printf('M%03d', I / 3), I % 3 + 1,"
                 " I % 3 + 1 FROM N",
                 nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

void endRun() {
    EndAppContext();
    GestTabelle::ResetForTests();
}

void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        AppContext();
        benchmark::DoNotOptimize(TabelleFieldKebo::TableFieldLists.size());
        state.PauseTiming();
        endRun();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

std::string code(int i) {
    std::string s = std::to_string(i);
    while (s.size() < 3) s.insert(0, "0");
    return "M" + s;
}

// Signs in, prepares the context and loads the sheets of n municipalities into the cache.
clsListaFogli& loadedCache(int n) {
    clsKebocli& ctx = AppContext();
    gServer->LogIn("BENCH", "bench");
    ctx.PreparaKebo();
    clsListaFogli& cache = *ctx.TabelleListaFogli();
    for (int i = 0; i < n; ++i) cache.InitFogliComune(code(i));
    return cache;
}

void BM_SheetLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    clsListaFogli& cache = loadedCache(n);
    int i = 0;
    for (auto _ : state) {
        const std::string c = code(i++ % n);
        if (cache.FogliComuneOk(c) < 0) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(cache.GetKey(c, 2, "", ""));
    }
    endRun();
}
BENCHMARK(BM_SheetLookup)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The baseline of the look-up: the same rows of FOGLI read by a statement prepared once on a plain
// connection, bound and stepped for each municipality.
void BM_PreparedSqliteSheetLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    clsListaFogli& cache = loadedCache(n);
    clsKebocli& ctx = AppContext();
    sqlite3* db = nullptr;
    sqlite3_open_v2(ctx.DbDichiara.name().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID FROM FOGLI WHERE NUMIMPORT=? AND FOGLIO=?", -1, &stmt, nullptr);
    int i = 0;
    for (auto _ : state) {
        const std::int32_t number = cache.FogliComuneOk(code(i++ % n));
        sqlite3_bind_int(stmt, 1, number);
        sqlite3_bind_int(stmt, 2, 2);
        std::string id;
        if (sqlite3_step(stmt) == SQLITE_ROW) id = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(id);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    endRun();
}
BENCHMARK(BM_PreparedSqliteSheetLookup)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The catalog of 200 tables with 20 fields each, loaded from tabelle.mdb.
void BM_CatalogLoad(benchmark::State& state) {
    Database db = Database::open(fs::path(gHome) / "tabelle.mdb", localdb::OpenMode::ReadOnly);
    for (auto _ : state) {
        TabelleFieldKebo::LoadTableFields(db);
        benchmark::DoNotOptimize(TabelleFieldKebo::TableFieldLists.size());
    }
    db.close();
}
BENCHMARK(BM_CatalogLoad)->Unit(benchmark::kMillisecond);

// Its baseline: the same one query stepped through a plain connection, every column read.
void BM_CatalogQueryInSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((fs::path(gHome) / "tabelle.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT (SELECT COUNT(*) FROM TEMATISMI), T.ID, T.NOMETABELLA, T.rowid, C.rowid, C.NOMECAMPO,"
                           " C.TIPODATI, C.FORMATO, C.VISIBILE FROM TEMATISMI T LEFT JOIN CAMPIGENERALI C ON C.IDREF = T.ID"
                           " ORDER BY T.ID, T.rowid, C.VISIBILE, C.ID, C.rowid",
                           -1, &stmt, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < 9; ++c) bytes += std::size_t(sqlite3_column_bytes(stmt, c));
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_CatalogQueryInSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string folder = (fs::temp_directory_path() / "startup-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    gHome = folder;
    ::setenv("VESTRUM_HOME", gHome.c_str(), 1);
    writeTabelle(gHome);
    benchmark::Initialize(&argc, argv);
    gServer = std::make_unique<bench_support::BenchStandin>("startup_bench");
    serverSheets(gServer->dbPath());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    endRun();
    gServer.reset();
    fs::remove_all(gHome);
    return 0;
}
