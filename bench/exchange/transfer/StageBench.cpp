// The handheld stage of a download (4 comuni x 25 to 10,000 parcels, two declared uses
// each, earlier results) from a filled transit database, paired with raw prepared SQLite inserts
// of the same rows and the same copies of the earlier results in one transaction per file (the
// tables created inside it). Maps are left out (the hook answers at once). Each iteration runs
// both sides, in turn first; the counters are medians over the iterations: each side's
// milliseconds by the clock and by processor time, their ratios (the target is 1.5 at most) and
// the stage's processor microseconds per parcel (flat from one size to the other):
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
#include "handheld/package/CardJournal.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSchema.h"
#include "platform/localdb/LocalDb.h"
#include "bench/support/PairedTimes.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCodes[4] = {"A001", "B002", "C003", "D004"};
// Holds all that the benchmark writes: the transit databases, the stage's package in palmare and
// the raw side's files in raw. Set by prepareFolder and removed at the end of main.
fs::path gRoot;

// One file for each size, such as palmdb25.mdb, so that prepareTransit can find it again.
fs::path transitOf(int parcels) { return gRoot / ("palmdb" + std::to_string(parcels) + ".mdb"); }

// Ends the program on a failed statement, printing its text, so that a side which wrote less than
// it should is not timed as a fast one.
void execOrDie(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n%s\n", error ? error : "sqlite error", sql.c_str());
        std::exit(1);
    }
}

void prepareFolder() {
    // The process id keeps two runs at the same time apart; what an earlier process with the same
    // id left is cleared first.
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
    // The rows above are added and their connection closed before the tables are opened here. They
    // stay open until main calls ChiudiTabelle.
    GestTabelle::ApriTabelle(gRoot.string() + "/");
}

// The transit database of a download of `parcels` parcels a comune.
void prepareTransit(int parcels) {
    const fs::path path = transitOf(parcels);
    // Repetitions of one size call this again and reuse the file, so the filling is paid once a
    // size.
    if (fs::exists(path)) return;
    {
        // The tables and indexes come from the download's own statements, so the stage reads the
        // layout it is given in a real download. The database is closed before the rows go in
        // through plain SQLite.
        localdb::Database db = localdb::Database::create(path);
        for (const char* t : DownloadSql::kTransitTables) db.execute(t);
        for (const char* t : modMain::TransitSurveyTables()) db.execute(t, localdb::Execute::NoOptions);
        for (const char* i : DownloadSql::kTransitIndexes) db.execute(i);
        db.close();
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    execOrDie(db, "BEGIN");
    for (const char* c : kCodes) {
        const std::string code = c;
        execOrDie(db, "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                          std::to_string(parcels) + ") INSERT INTO PART_DICH SELECT '" + code +
                          "' || printf('%04d%05d', 1 + I / 500, I) || '_', '" + code +
                          "', '012', '001', 'A', 1 + I / 500, printf('%05d', I), NULL, 480000.25 + I, 5070000.5 + I, "
                          "substr('ACE', 1 + I % 3, 1), 77, 0, 'N', NULL FROM N");
        // Reads the parcels just inserted, so it must come after them. The two uses of a parcel
        // have different codes, so the sums by code keep two rows a parcel.
        execOrDie(db, "INSERT INTO UTIL_DICH SELECT ID_PART, '001', '002', 0.25 * FOGLIO FROM PART_DICH WHERE "
                      "COD_NAZIONALE = '" + code + "' UNION ALL SELECT ID_PART, '002', '001', 1250 FROM PART_DICH "
                      "WHERE COD_NAZIONALE = '" + code + "'");
        execOrDie(db, "INSERT INTO UTIL_RILE SELECT ID_PART, '001', '002', COORDX, COORDY, 'nota d''esempio', NULL, NULL "
                      "FROM PART_DICH WHERE COD_NAZIONALE = '" + code + "' AND FOGLIO = 1");
        // Sheet 2 starts at parcel 500 and sheet 3 at parcel 1,000. The sizes 25, 100 and 250
        // therefore have only the UTIL_RILE results of sheet 1, and size 1,000 has a single
        // NORME_RILE row a comune.
        execOrDie(db, "INSERT INTO FAG_RILE SELECT ID_PART, 1, 'S', 5, 4, 1, 2, 3, 4, 5, 6, 7, 'S', 'N', NULL, NULL "
                      "FROM PART_DICH WHERE COD_NAZIONALE = '" + code + "' AND FOGLIO = 2");
        execOrDie(db, "INSERT INTO NORME_RILE SELECT ID_PART, 'N01', 1, NULL, NULL FROM PART_DICH WHERE "
                      "COD_NAZIONALE = '" + code + "' AND FOGLIO = 3");
    }
    for (int i = 1; i <= 20; ++i) {
        // Starting from 101 gives three digits throughout; the norms drop the first one, giving
        // N01 to N20, and N01 is the code the results above use.
        const std::string n = std::to_string(100 + i);
        execOrDie(db, "INSERT INTO NORME VALUES ('N" + n.substr(1) + "', 'Norma " + n + "')");
        execOrDie(db, "INSERT INTO CODI_DICH VALUES ('" + n + "', '001', 'Codice " + n + "')");
        execOrDie(db, "INSERT INTO CODI_RILE_UTIL VALUES ('" + n + "', 'Uso " + n + "', 'U" + n + "')");
    }
    execOrDie(db, "INSERT INTO AGRONOMI VALUES ('T0001', 'Tecnico', 'P1$1$c2FsdA==$aGFzaA==')");
    execOrDie(db, "COMMIT");
    sqlite3_close(db);
}

// The stage into the package folder; false when it did not write the whole package.
bool stage(localdb::Database& transit) {
    const HandheldStage::Hooks hooks{.progress = {}, .maps = [](const std::string&) {
                                         return maps::MapPackageResult{.complete = true};
                                     }};
    // The folder is the same in every iteration, so from the second one on the stage meets the
    // package of the one before.
    const HandheldStage::Result r = HandheldStage::Run(transit, (gRoot / "palmare").string(), hooks);
    if (!r.problems.empty()) std::fprintf(stderr, "%s\n", r.problems[0].c_str());
    // The count of comuni is checked too, so that a package lacking one fails even when no problem
    // was listed.
    return r.problems.empty() && r.comuni.size() == 4;
}

// The same rows: each transit query read with a prepared select, written with a prepared insert.
void copyRows(sqlite3* from, sqlite3* to, const std::string& select, const std::string& table, int columns) {
    // For 3 columns this gives "VALUES (?,?,?)". The count must match both the columns of the
    // select and those of the table.
    std::string insert = "INSERT INTO " + table + " VALUES (";
    for (int i = 0; i < columns; ++i) insert += i ? ",?" : "?";
    insert += ")";
    sqlite3_stmt* s = nullptr;
    sqlite3_stmt* in = nullptr;
    sqlite3_prepare_v2(from, select.c_str(), -1, &s, nullptr);
    sqlite3_prepare_v2(to, insert.c_str(), -1, &in, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        // The value is bound as SQLite holds it, so integers, reals and NULLs pass without a
        // conversion to text. Columns count from 0 and parameters from 1.
        for (int i = 0; i < columns; ++i) sqlite3_bind_value(in, i + 1, sqlite3_column_value(s, i));
        sqlite3_step(in);
        // The insert must be reset before it can be bound again. Old bindings survive a reset, but
        // the next row overwrites every one of them.
        sqlite3_reset(in);
    }
    sqlite3_finalize(s);
    sqlite3_finalize(in);
}

// Returns the file with its transaction still open: the caller adds the rows, then must commit and
// close. The old file is removed first, as the tables are created anew each time.
sqlite3* freshFile(const fs::path& path, std::span<const char* const> tables) {
    fs::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    execOrDie(db, "BEGIN");
    execOrDie(db, CardJournal::MarkStatement());  // the station's mark, in the rows' transaction as the stage writes it
    for (const char* t : tables) execOrDie(db, t);
    return db;
}

// The same rows and copies, written straight.
void rawInserts(sqlite3* transit) {
    const fs::path root = gRoot / "raw";
    {
        fs::create_directories(root);
        sqlite3* main = freshFile(root / "Pelagrino_ppc.db", HandheldSchema::MainDbTables());
        // DISTINCT brings the parcels down to one row a comune, and the name is built to equal the
        // one prepareFolder gave the station's table.
        copyRows(transit, main, "SELECT DISTINCT COD_NAZIONALE, 'COMUNE ' || COD_NAZIONALE, 'VA' FROM PART_DICH", "COMUNI", 3);
        copyRows(transit, main, "SELECT COD_AGRONOMO, NOME, PWD FROM AGRONOMI", "AGRONOMI", 3);
        execOrDie(main, "COMMIT");
        sqlite3_close(main);
        for (const char* c : kCodes) {
            const std::string code = c;
            fs::create_directories(root / code);
            sqlite3* db = freshFile(root / code / "db_comu.db", HandheldSchema::ComuneDbTables());
            // Work types A and E are given one requested photo, the others keep the number stored
            // in the transit database.
            copyRows(transit, db,
                     "SELECT ID_PART, COD_NAZIONALE, PROV, COMU, SEZI, FOGLIO, PART, SUB, COORDX, COORDY, TIPO_LAVO, "
                     "NUME_SCAR, CASE WHEN TIPO_LAVO IN ('A','E') THEN 1 ELSE NUME_FOTO_RICH END, FLAG_LAVO, NULL "
                     "FROM PART_DICH WHERE COD_NAZIONALE = '" + code + "' ORDER BY FOGLIO, PART, SUB",
                     "PART_DICH", 15);
            // The parcels are made distinct before the join, so that an ID present twice would not
            // double the summed area.
            copyRows(transit, db,
                     "SELECT U.ID_PART, U.CODI_UTIL, U.CODI_VARI, SUM(U.SUPE_DICH) FROM UTIL_DICH U INNER JOIN "
                     "(SELECT DISTINCT ID_PART FROM PART_DICH WHERE COD_NAZIONALE = '" + code + "') P ON "
                     "P.ID_PART = U.ID_PART GROUP BY U.ID_PART, U.CODI_UTIL, U.CODI_VARI",
                     "UTIL_DICH", 4);
            // The lists of codes go whole into every comune file, so this work is done four times.
            copyRows(transit, db, "SELECT CODI_NORMA, DESCR FROM NORME", "NORME", 2);
            copyRows(transit, db, "SELECT '1', CODI_UTIL, CODI_VARI, DESCR FROM CODI_DICH", "CODI_DICH", 4);
            copyRows(transit, db, "SELECT CODI_UTIL, DESCR, DESC_BREVE FROM CODI_RILE_UTIL", "CODI_RILE_UTIL", 3);
            // The results are not filtered by comune: each of the four files receives those of all
            // comuni. At 1,000 parcels that is 4 x 499 = 1,996 UTIL_RILE rows a file.
            copyRows(transit, db, "SELECT ID_PART, CODI_UTIL, STAT_COLT, COORDX, COORDY, NOTE FROM UTIL_RILE", "UTIL_RILE", 6);
            copyRows(transit, db,
                     "SELECT ID_PART, PROG_POLI, SEST_REGO, DIST_TRA_FILA, DIST_SU_FILA, NUME_NOCC, NUME_NOCE, NUME_MAND, "
                     "NUME_PIST, NUME_CARR, NUME_CAST, NUME_ALTR, FLAG_PROD, FLAG_ERBA FROM FAG_RILE",
                     "FAG_RILE", 14);
            copyRows(transit, db, "SELECT ID_PART, CODI_NORMA, VIOLAZIONE FROM NORME_RILE", "NORME_RILE", 3);
            // The copies of the earlier results, as the stage writes them.
            for (const std::string& copy : EarlierResults::CopyStatements()) execOrDie(db, copy);
            // Ends the transaction freshFile began. With the main database this makes five commits
            // for a whole package.
            execOrDie(db, "COMMIT");
            sqlite3_close(db);
        }
    }
}

// One side's clock and processor milliseconds.
struct Times {
    double clock = 0, cpu = 0;
};

template <class F>
Times timed(F run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = bench_support::processCpuMilliseconds();
    run();
    // Braces evaluate from left to right, so the clock is stopped before the processor time is
    // read a second time.
    return {bench_support::millisecondsSince(start), bench_support::processCpuMilliseconds() - cpu};
}

void BM_StageAgainstRawInserts(benchmark::State& state) {
    const int parcels = static_cast<int>(state.range(0));
    prepareTransit(parcels);
    // Both connections are opened outside the loop, so neither side is charged for it. The raw one
    // is read-only and can't alter the rows the stage reads.
    localdb::Database transit = localdb::Database::open(transitOf(parcels));
    sqlite3* raw = nullptr;
    sqlite3_open_v2(transitOf(parcels).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::vector<double> stageClock, stageCpu, rawClock, rawCpu, clockRatio, cpuRatio;
    bool stageFirst = true, whole = true;
    for (auto _ : state) {
        Times a, b;
        if (stageFirst) {
            // The call stands left of && on purpose: with whole first, one failure would skip the
            // stage in later iterations and time an empty run.
            a = timed([&] { whole = stage(transit) && whole; });
            b = timed([&] { rawInserts(raw); });
        } else {
            b = timed([&] { rawInserts(raw); });
            a = timed([&] { whole = stage(transit) && whole; });
        }
        // Taking turns shares out evenly whatever the first side gains or loses by going first,
        // such as a cold file cache.
        stageFirst = !stageFirst;
        // Google Benchmark takes seconds here, and the time it reports is the stage's alone; the
        // raw side shows only in the counters.
        state.SetIterationTime(a.clock / 1000);
        stageClock.push_back(a.clock);
        stageCpu.push_back(a.cpu);
        rawClock.push_back(b.clock);
        rawCpu.push_back(b.cpu);
        // The ratio is taken within each pair and its median later, so a slow spell that covers
        // both sides of a pair largely cancels out. It need not equal stage_ms / raw_ms.
        clockRatio.push_back(a.clock / b.clock);
        cpuRatio.push_back(a.cpu / b.cpu);
    }
    sqlite3_close(raw);
    transit.close();
    if (!whole) state.SkipWithError("the stage did not write the whole package");
    using bench_support::median;
    state.counters["stage_ms"] = median(stageClock);
    state.counters["raw_ms"] = median(rawClock);
    state.counters["stage_cpu_ms"] = median(stageCpu);
    state.counters["raw_cpu_ms"] = median(rawCpu);
    state.counters["ratio"] = median(clockRatio);
    state.counters["cpu_ratio"] = median(cpuRatio);
    // Milliseconds x 1,000 over the parcels of all four comuni: 40 ms at 1,000 a comune would be
    // 40,000 / 4,000 = 10 microseconds.
    state.counters["cpu_us_per_parcel"] = median(stageCpu) * 1000 / (4.0 * parcels);
}
// Small packages take more iterations: a few durable commits make most of their time. 25, 250 and
// 2,500 a comune are 100, 1,000 and 10,000 parcels in all.
BENCHMARK(BM_StageAgainstRawInserts)->Arg(25)->Arg(100)->Arg(250)->Arg(1000)->Arg(2500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
// Fewer iterations, as each one is far longer. The count stays even so that each side goes first
// equally often.
BENCHMARK(BM_StageAgainstRawInserts)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace

// The folder and the station's tables must stand before any benchmark runs; the transit databases
// are made by the benchmark when a size is first reached.
int main(int argc, char** argv) {
    prepareFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The tables are open on a file in gRoot, so they are closed before the folder is removed.
    GestTabelle::ChiudiTabelle();
    fs::remove_all(gRoot);
    return 0;
}
