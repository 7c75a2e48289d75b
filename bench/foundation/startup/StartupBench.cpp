// Start-up of the foundation (the context object up to a loaded catalog of 200 tables with 20
// fields each) and the sheet-list cache's look-ups as the number of cached municipalities grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/clsKebocli.h"
#include "foundation/server/ServerAccess.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;
using localdb::Database;

namespace {

std::string gHome;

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
        db.execute("INSERT INTO TEMATISMI VALUES (" + std::to_string(id) + ", 'KEBO" + std::to_string(id) + "', 0)");
        for (int f = 0; f < 20; ++f)
            db.execute("INSERT INTO CAMPIGENERALI VALUES (" + std::to_string(f) + ", " + std::to_string(id) +
                       ", 'F" + std::to_string(f) + "', 2, NULL, " + std::to_string(f % 3) + ")");
    }
    db.commitTrans();
    db.close();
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

// Three sheets per municipality, appended as the remote read does.
void bindSheets() {
    ServerAccess::Calls c;
    c.AppendSde = [](const std::string& request, const std::string& destination, const std::string&,
                     const std::string&, bool) {
        std::string code = request.substr(request.rfind('=') + 2, 4);
        Database own = Database::open(destination);
        own.beginTrans();
        for (int i = 1; i <= 3; ++i)
            own.execute("INSERT INTO FOGLI (COD_NAZIONALE, FOGLIO, TAVOLA) VALUES ('" + code + "', " +
                        std::to_string(i) + ", " + std::to_string(i) + ")");
        own.commitTrans();
        own.close();
        return 0;
    };
    ServerAccess::Bind(c);
}

std::string code(int i) {
    std::string s = std::to_string(i);
    while (s.size() < 3) s.insert(0, "0");
    return "M" + s;
}

void BM_SheetLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bindSheets();
    clsKebocli& ctx = AppContext();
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    endRun();
    fs::remove_all(gHome);
    return 0;
}
