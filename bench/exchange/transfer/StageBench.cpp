// The handheld stage of a download (4 comuni x 5,000 parcels, two declared uses each, earlier
// results) from a filled transit database, next to raw prepared SQLite inserts of the same rows
// and the same copies of the earlier results in one transaction per file. Maps are left out (the
// hook answers at once). Report the medians:
//   build/release/bench/exchange/transfer/exchange_stage_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/handheld/modMainSchema.h"
#include "exchange/transfer/DownloadSql.h"
#include "exchange/transfer/HandheldStage.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/tables/GestTabelle.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSchema.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCodes[4] = {"A001", "B002", "C003", "D004"};
constexpr int kParcels = 5000;
fs::path gRoot;

void execOrDie(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n%s\n", error ? error : "sqlite error", sql.c_str());
        std::exit(1);
    }
}

void prepare() {
    gRoot = fs::temp_directory_path() / ("stage_bench_" + std::to_string(::getpid()));
    fs::remove_all(gRoot);
    fs::create_directories(gRoot);
    fs::copy_file(TABELLE_MDB_PATH, gRoot / "tabelle.mdb");
    {
        localdb::Database t = localdb::Database::open(gRoot / "tabelle.mdb");
        t.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3)");
        for (const char* c : kCodes)
            t.execute(std::string("INSERT INTO COMUNI (COD_NAZIONALE, ISTATP, ISTATC, NOME) VALUES ('") + c +
                      "', 12, 1, 'COMUNE " + c + "')");
        t.close();
    }
    mdbUtil::InitFileSystem();
    GestTabelle::ApriTabelle(gRoot.string() + "/");
    {
        localdb::Database db = localdb::Database::create(gRoot / "palmdb.mdb");
        for (const char* t : DownloadSql::kTransitTables) db.execute(t);
        for (const char* t : modMain::TransitSurveyTables()) db.execute(t, localdb::Execute::NoOptions);
        for (const char* i : DownloadSql::kTransitIndexes) db.execute(i);
        db.close();
    }
    sqlite3* db = nullptr;
    sqlite3_open((gRoot / "palmdb.mdb").c_str(), &db);
    execOrDie(db, "BEGIN");
    for (const char* c : kCodes) {
        const std::string code = c;
        execOrDie(db, "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                          std::to_string(kParcels) + ") INSERT INTO PART_DICH SELECT '" + code +
                          "' || printf('%04d%05d', 1 + I / 500, I) || '_', '" + code +
                          "', '012', '001', 'A', 1 + I / 500, printf('%05d', I), NULL, 480000.25 + I, 5070000.5 + I, "
                          "substr('ACE', 1 + I % 3, 1), 77, 0, 'N', NULL FROM N");
        execOrDie(db, "INSERT INTO UTIL_DICH SELECT ID_PART, '001', '002', 0.25 * FOGLIO FROM PART_DICH WHERE "
                      "COD_NAZIONALE = '" + code + "' UNION ALL SELECT ID_PART, '002', '001', 1250 FROM PART_DICH "
                      "WHERE COD_NAZIONALE = '" + code + "'");
        execOrDie(db, "INSERT INTO UTIL_RILE SELECT ID_PART, '001', '002', COORDX, COORDY, 'nota d''esempio', NULL, NULL "
                      "FROM PART_DICH WHERE COD_NAZIONALE = '" + code + "' AND FOGLIO = 1");
        execOrDie(db, "INSERT INTO FAG_RILE SELECT ID_PART, 1, 'S', 5, 4, 1, 2, 3, 4, 5, 6, 7, 'S', 'N', NULL, NULL "
                      "FROM PART_DICH WHERE COD_NAZIONALE = '" + code + "' AND FOGLIO = 2");
        execOrDie(db, "INSERT INTO NORME_RILE SELECT ID_PART, 'N01', 1, NULL, NULL FROM PART_DICH WHERE "
                      "COD_NAZIONALE = '" + code + "' AND FOGLIO = 3");
    }
    for (int i = 1; i <= 20; ++i) {
        const std::string n = std::to_string(100 + i);
        execOrDie(db, "INSERT INTO NORME VALUES ('N" + n.substr(1) + "', 'Norma " + n + "')");
        execOrDie(db, "INSERT INTO CODI_DICH VALUES ('" + n + "', '001', 'Codice " + n + "')");
        execOrDie(db, "INSERT INTO CODI_RILE_UTIL VALUES ('" + n + "', 'Uso " + n + "', 'U" + n + "')");
    }
    execOrDie(db, "INSERT INTO AGRONOMI VALUES ('T0001', 'Tecnico', 'P1$1$c2FsdA==$aGFzaA==')");
    execOrDie(db, "COMMIT");
    sqlite3_close(db);
}

void BM_Stage(benchmark::State& state) {
    localdb::Database transit = localdb::Database::open(gRoot / "palmdb.mdb");
    const HandheldStage::Hooks hooks{.progress = {}, .maps = [](const std::string&) {
                                         return maps::MapPackageResult{.complete = true};
                                     }};
    for (auto _ : state) {
        HandheldStage::Result r = HandheldStage::Run(transit, (gRoot / "palmare").string(), hooks);
        if (!r.problems.empty() || r.comuni.size() != 4) state.SkipWithError(r.problems.empty() ? "comuni" : r.problems[0].c_str());
    }
    transit.close();
}

// The same rows: each transit query read with a prepared select, written with a prepared insert.
void copyRows(sqlite3* from, sqlite3* to, const std::string& select, const std::string& table, int columns) {
    std::string insert = "INSERT INTO " + table + " VALUES (";
    for (int i = 0; i < columns; ++i) insert += i ? ",?" : "?";
    insert += ")";
    sqlite3_stmt* s = nullptr;
    sqlite3_stmt* in = nullptr;
    sqlite3_prepare_v2(from, select.c_str(), -1, &s, nullptr);
    sqlite3_prepare_v2(to, insert.c_str(), -1, &in, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) sqlite3_bind_value(in, i + 1, sqlite3_column_value(s, i));
        sqlite3_step(in);
        sqlite3_reset(in);
    }
    sqlite3_finalize(s);
    sqlite3_finalize(in);
}

sqlite3* freshFile(const fs::path& path, std::span<const char* const> tables) {
    fs::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    for (const char* t : tables) execOrDie(db, t);
    execOrDie(db, "BEGIN");
    return db;
}

void BM_RawInserts(benchmark::State& state) {
    sqlite3* transit = nullptr;
    sqlite3_open_v2((gRoot / "palmdb.mdb").c_str(), &transit, SQLITE_OPEN_READONLY, nullptr);
    const fs::path root = gRoot / "raw";
    for (auto _ : state) {
        fs::create_directories(root);
        sqlite3* main = freshFile(root / "Pelagrino_ppc.db", HandheldSchema::MainDbTables());
        copyRows(transit, main, "SELECT DISTINCT COD_NAZIONALE, 'COMUNE ' || COD_NAZIONALE, 'VA' FROM PART_DICH", "COMUNI", 3);
        copyRows(transit, main, "SELECT COD_AGRONOMO, NOME, PWD FROM AGRONOMI", "AGRONOMI", 3);
        execOrDie(main, "COMMIT");
        sqlite3_close(main);
        for (const char* c : kCodes) {
            const std::string code = c;
            fs::create_directories(root / code);
            sqlite3* db = freshFile(root / code / "db_comu.db", HandheldSchema::ComuneDbTables());
            copyRows(transit, db,
                     "SELECT ID_PART, COD_NAZIONALE, PROV, COMU, SEZI, FOGLIO, PART, SUB, COORDX, COORDY, TIPO_LAVO, "
                     "NUME_SCAR, CASE WHEN TIPO_LAVO IN ('A','E') THEN 1 ELSE NUME_FOTO_RICH END, FLAG_LAVO, NULL "
                     "FROM PART_DICH WHERE COD_NAZIONALE = '" + code + "' ORDER BY FOGLIO, PART, SUB",
                     "PART_DICH", 15);
            copyRows(transit, db,
                     "SELECT U.ID_PART, U.CODI_UTIL, U.CODI_VARI, SUM(U.SUPE_DICH) FROM UTIL_DICH U INNER JOIN "
                     "(SELECT DISTINCT ID_PART FROM PART_DICH WHERE COD_NAZIONALE = '" + code + "') P ON "
                     "P.ID_PART = U.ID_PART GROUP BY U.ID_PART, U.CODI_UTIL, U.CODI_VARI",
                     "UTIL_DICH", 4);
            copyRows(transit, db, "SELECT CODI_NORMA, DESCR FROM NORME", "NORME", 2);
            copyRows(transit, db, "SELECT '1', CODI_UTIL, CODI_VARI, DESCR FROM CODI_DICH", "CODI_DICH", 4);
            copyRows(transit, db, "SELECT CODI_UTIL, DESCR, DESC_BREVE FROM CODI_RILE_UTIL", "CODI_RILE_UTIL", 3);
            copyRows(transit, db, "SELECT ID_PART, CODI_UTIL, STAT_COLT, COORDX, COORDY, NOTE FROM UTIL_RILE", "UTIL_RILE", 6);
            copyRows(transit, db,
                     "SELECT ID_PART, PROG_POLI, SEST_REGO, DIST_TRA_FILA, DIST_SU_FILA, NUME_NOCC, NUME_NOCE, NUME_MAND, "
                     "NUME_PIST, NUME_CARR, NUME_CAST, NUME_ALTR, FLAG_PROD, FLAG_ERBA FROM FAG_RILE",
                     "FAG_RILE", 14);
            copyRows(transit, db, "SELECT ID_PART, CODI_NORMA, VIOLAZIONE FROM NORME_RILE", "NORME_RILE", 3);
            // The copies of the earlier results, as the stage writes them.
            for (const std::string& copy : EarlierResults::CopyStatements()) execOrDie(db, copy);
            execOrDie(db, "COMMIT");
            sqlite3_close(db);
        }
    }
    sqlite3_close(transit);
}

BENCHMARK(BM_Stage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawInserts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GestTabelle::ChiudiTabelle();
    fs::remove_all(gRoot);
    return 0;
}
