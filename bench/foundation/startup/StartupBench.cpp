// Start-up of the foundation (the context object up to a loaded catalog of 200 tables with 20
// fields each) and the sheet-list cache's look-ups as the number of cached municipalities grows.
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

void BM_SheetLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    clsKebocli& ctx = AppContext();
    gServer->LogIn("BENCH", "bench");
    ctx.PreparaKebo();
    clsListaFogli& cache = *ctx.TabelleListaFogli();
    for (int i = 0; i < n; ++i) cache.InitFogliComune(code(i));
    int i = 0;
    for (auto _ : state) {
        const std::string c = code(i++ % n);
        if (cache.FogliComuneOk(c) < 0) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(cache.GetKey(c, 2, "", ""));
    }
    endRun();
}
BENCHMARK(BM_SheetLookup)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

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
