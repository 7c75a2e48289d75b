// The whole download behind "Scarica dati" against the stand-in, for the data of the stage
// benchmark (4 comuni x 5,000 parcels, two declared uses each, earlier results): registration,
// the nine selects into the transit database, its indexes and the handheld stage. Maps are left
// out (the hook answers at once). Set beside exchange_stage_bench, whose stage is one part of it:
//   build/release/bench/exchange/transfer/exchange_download_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "exchange/transfer/DownloadBuild.h"
#include "exchange/variants/StationVariants.h"
#include "foundation/clsKebocli.h"
#include "foundation/server/UserSession.h"
#include "platform/localdb/LocalDb.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The position in this list gives the comune number: index + 1 goes into the server's KEBOCOMU and
// into the station's COMUNI, so both sides must keep the same order.
constexpr const char* kCodes[4] = {"A001", "B002", "C003", "D004"};
constexpr int kParcels = 5000;
// Made in main before anything else uses it: serverSql needs its database path and startStation
// its address.
std::unique_ptr<testing_support::StandinProcess> gServer;

void serverSql(const std::string& sql) {
    sqlite3* db = nullptr;
    char* error = nullptr;
    sqlite3_open(gServer->dbPath().c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "server data: %s\n", error ? error : "?");
        std::exit(1);
    }
    sqlite3_close(db);
}

// The server's data; the indexes stand for those of the real server on the joined keys.
void fillServer() {
    // The whole fill is one string run as one transaction, from this BEGIN to the COMMIT after the
    // indexes. The tables are emptied first so that the row counts are exactly those of the
    // benchmark.
    std::string sql = "BEGIN; DELETE FROM KEBOPLAV; DELETE FROM KEBOUTIL; DELETE FROM PALM_UTIL_RILE;"
                      "DELETE FROM PALM_FAG_RILE; DELETE FROM PALM_NORME_RILE; DELETE FROM PALM_NORME;"
                      "DELETE FROM KEBOCODS_REGI; DELETE FROM KEBOTCIN;";
    for (int c = 0; c < 4; ++c) {
        const std::string code = kCodes[c];
        // KEBOCOMU is not emptied above, hence OR REPLACE. N counts from 1 to 5,000 and the
        // integer division puts 500 parcels on a sheet: parcel 499 is on sheet 1, 500 on sheet 2
        // and 5,000 alone on sheet 11. ID_LAV 7 must stay equal to the request's idLav.
        sql += "INSERT OR REPLACE INTO KEBOCOMU VALUES ('" + code + "', 12, " + std::to_string(c + 1) + ", NULL, 'COMUNE " +
               code + "', 0, NULL, '" + code + "');"
               "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " + std::to_string(kParcels) +
               ") INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, MOTI_RICH, LAST) "
               "SELECT '" + code + "', 1 + I / 500, printf('%05d', I), ' ', 12, 7, I % 13, 1 FROM N;";
    }
    // Each parcel gets two uses, 40,000 rows in all. The earlier results cover sheets 1, 2 and 3,
    // one kind each. Their key is code, four-digit sheet, parcel and '_' in place of the blank
    // SUB: parcel 1 of A001 becomes A001000100001_.
    sql += "INSERT INTO KEBOUTIL SELECT COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, '99991231000000', '001002', 0.25 * FOGLIO "
           "FROM KEBOPLAV UNION ALL SELECT COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, '99991231000000', '002001', 1250 "
           "FROM KEBOPLAV;"
           "INSERT INTO PALM_UTIL_RILE SELECT COD_NAZIONALE || printf('%04d', FOGLIO) || PARTICELLA || '_', '001', '002', "
           "1.5, 2.5, 'nota d''esempio', '20230101000000' FROM KEBOPLAV WHERE FOGLIO = 1;"
           "INSERT INTO PALM_FAG_RILE SELECT COD_NAZIONALE || printf('%04d', FOGLIO) || PARTICELLA || '_', 1, "
           "'20230101000000', 'S', 5, 4, 1, 2, 3, 4, 5, 6, 7, 'S', 'N' FROM KEBOPLAV WHERE FOGLIO = 2;"
           "INSERT INTO PALM_NORME_RILE SELECT COD_NAZIONALE || printf('%04d', FOGLIO) || PARTICELLA || '_', 'N01', 1, "
           "'20230101000000' FROM KEBOPLAV WHERE FOGLIO = 3;"
           "INSERT INTO KEBOCODS_REGI VALUES ('001002', 'Seminativo', 1, 1, 1), ('002001', 'Prato', 1, 1, 1);"
           "INSERT INTO KEBOTCIN VALUES ('T0001', 'Tecnico', '19800501000000', '012', '99991231000000');";
    // Adding 100 and dropping the first digit pads the number: 1 gives 101, then N01; 20 gives
    // N20. N01 is the code the PALM_NORME_RILE rows use.
    for (int i = 1; i <= 20; ++i) sql += "INSERT INTO PALM_NORME VALUES ('N" + std::to_string(100 + i).substr(1) + "', 'Norma');";
    // Created after the rows, so each index is built once over the full table rather than kept up
    // row by row.
    sql += "CREATE INDEX IF NOT EXISTS BENCH_PLAV ON KEBOPLAV (NUME_SCAR_PALM, COD_NAZIONALE, FOGLIO, PARTICELLA);"
           "CREATE INDEX IF NOT EXISTS BENCH_UTIL ON KEBOUTIL (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB);"
           "CREATE INDEX IF NOT EXISTS BENCH_PUR ON PALM_UTIL_RILE (ID_PART);"
           "CREATE INDEX IF NOT EXISTS BENCH_PFR ON PALM_FAG_RILE (ID_PART);"
           "CREATE INDEX IF NOT EXISTS BENCH_PNR ON PALM_NORME_RILE (ID_PART); COMMIT;";
    serverSql(sql);
}

// The station's program folder, the context made and DEMO logged in, as the transfer window finds it.
bool startStation(const fs::path& home) {
    fs::create_directories(home);
    ::setenv("VESTRUM_HOME", home.c_str(), 1);
    ::setenv("COLVARA_HOME", home.c_str(), 1);
    StationVariants::Install();
    // A copy, so the rows added below never reach the source file.
    fs::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb", fs::copy_options::overwrite_existing);
    {
        localdb::Database t = localdb::Database::open(home / "tabelle.mdb");
        t.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3)");
        for (int c = 0; c < 4; ++c)
            t.execute(std::string("INSERT INTO COMUNI (COD_NAZIONALE, ISTATP, ISTATC, NOME) VALUES ('") + kCodes[c] +
                      "', 12, " + std::to_string(c + 1) + ", 'COMUNE " + kCodes[c] + "')");
        t.close();
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before StartAppContext runs.
    std::ofstream(home / "servers.dat") << "[SERVER]\r\nLOCATION=" << gServer->base() << "\r\n";
    if (!StartAppContext()) return false;
    // A result of 0 is the failure here.
    if (remote::HttpDownloadFile(gServer->base() + "qlxJsSDO", (home / "login.dat").string(), "DEMO", "demo", remote::Fetch::Login) == 0)
        return false;
    remote::DrvSDESetHttpParams(gServer->base() + "qlxJsSDO", "", "");
    remote::B1_SetHTTPParams(gServer->base() + "qlxJsSQL?function=", "", "");
    // No login window runs, so the session's globals are set by hand. The province must agree with
    // the one in the request.
    CurrentUser = "DEMO";
    UserSector = 1;
    UserProvince = "012";
    UserProvinces = {"012"};
    UserRowCount = 1;
    return true;
}

void BM_FullDownload(benchmark::State& state) {
    const HandheldStage::Hooks hooks{.progress = {}, .maps = [](const std::string&) {
                                         return maps::MapPackageResult{.complete = true};
                                     }};
    for (auto _ : state) {
        state.PauseTiming();
        // Clears the download number on all 20,000 parcels, so that a repetition starts from the
        // same rows as the first run. It is done with the clock stopped, as is making the request.
        serverSql("UPDATE KEBOPLAV SET NUME_SCAR_PALM = NULL");
        // The number is drawn anew from the sequence for each download, while idLav matches the
        // rows of fillServer. The lines are added just below.
        DownloadBuild::Request request{.lines = {}, .idLav = 7, .description = "Banco", .number = AppContext().GetSequence("PALM_SCARICHI_SEQ"),
                                       .replica = false, .user = "DEMO", .province = "012"};
        // Gives for example "A0010000 COMUNE A001 - VARESE (VA)", with the names put into the
        // station's tables by startStation.
        for (const char* c : kCodes) request.lines.push_back(std::string(c) + "0000 COMUNE " + c + " - VARESE (VA)");
        state.ResumeTiming();
        const DownloadBuild::Outcome out = DownloadBuild::Run(request, hooks);
        if (!out.complete) state.SkipWithError(out.problems.empty() ? "incomplete" : out.problems[0].c_str());
    }
}
// One download a repetition; the spread comes from --benchmark_repetitions.
BENCHMARK(BM_FullDownload)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The order matters: the server must run before it is filled, and be filled before the station
// logs in to it. At the end the context is closed while the server still runs, and the server goes
// before the temporary folder, which is removed on return.
int main(int argc, char** argv) {
    testing_support::TempDir dir;
    gServer = std::make_unique<testing_support::StandinProcess>();
    fillServer();
    if (!startStation(dir.path() / "home")) {
        std::fprintf(stderr, "the station did not start against the stand-in: %s\n", remote::LastErrorText().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndAppContext();
    gServer.reset();
    return 0;
}
