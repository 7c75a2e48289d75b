// The return's two bulk steps, each beside its baseline in the same process on the same data:
// - the upload of a pending database of N rows spread over the five phases (one write request
//   per row, lblcurrop shown for every row, the ledger entries of rows new to it, marks and the
//   receipt) paired with the same per-row requests sent with no window at all: each iteration
//   runs both, in turn first, and the counters are the medians of their times and of the ratio
//   of each pair (the target is 1.3 at most); N = 1,000 and 10,000 show whether the cost per row
//   stays flat. Beside them the remote layer's raw batch write of the same attribute lists (batch
//   mode 1, a new batch every 102 rows); all against the stand-in;
// - the photo step (import and move) of 1,000 and 4,000 field photos, each with its own bytes,
//   against one `mv` of the same files, the SHA-256 of each photo and the prepared inserts of the
//   rows the import writes in one transaction: it stays within 1.5 times that, at either size;
// - the return's questions to the server about its inspections' dates (InspectionStamps::Fetch)
//   for 200 and 2,000 parcels the server holds rows of, paired with the same selects through the
//   same client with their rows kept in memory, nothing more: the target is 1.5 at most.
//   build/release/bench/exchange/returns/exchange_return_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "exchange/handheld/modMainSchema.h"
#include "exchange/returns/InspectionStamps.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/returns/ReturnUpload.h"
#include "exchange/transfer/HandheldUpdate.h"
#include "exchange/returns/frmRientraDati.h"
#include "exchange/variants/SidSdeStation.h"
#include "exchange/variants/StationVariants.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/mdbUtil.h"
#include "handheld/inspection/FieldPhotos.h"
#include "platform/localdb/LocalDb.h"
#include "platform/process/Process.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"
#include "platform/remotedb/TableSink.h"
#include "bench/support/BenchStandin.h"
#include "bench/support/MemoryRows.h"
#include "bench/support/PairedTimes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<bench_support::BenchStandin> gServer;

class SilentPrompter : public prompt::Prompter {
public:
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
};

void clearServer() {
    gServer->Sql("DELETE FROM PALMR_PART_DICH; DELETE FROM PALMR_UTIL_RILE; DELETE FROM PALMR_NORME_RILE; "
              "DELETE FROM PALMR_FAG_RILE; DELETE FROM PALMR_FOTO_RILE;");
}

// The download the pending databases come from, issued to DEMO by the set-up.
constexpr int kDownload = 1;

// A pending database of `rows` rows, a fifth in each phase's table, of download kDownload; the values of
// each `round` are new to the station's ledger, as a return's are.
void makePending(const fs::path& path, int rows, int round = 0) {
    fs::remove(path);
    localdb::Database db = localdb::Database::create(path);
    modMain::CreateComuneDbTables(0, &db);
    db.beginTrans();
    for (int i = 0; i < rows / 5; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "'L682%04d%05d_'", 1 + i / 1000, i);
        const std::string k = id, d = ", '20060303140509'", r = std::to_string(round);
        db.execute("INSERT INTO PART_DICH (ID_PART, COD_NAZIONALE, COORDX, COORDY, TIPO_LAVO, NUME_SCAR, FLAG_LAVO, "
                   "COD_AGRONOMO, DATA_LAV) VALUES (" + k + ", 'L682', 512345.123, 4512345.5, 'A', " + std::to_string(kDownload) + ", 'S', 'AG" + r + "'" + d +
                   ")");
        db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, [NOTE], DATA_LAV) VALUES (" + k +
                   ", 'VIT', '01', 'filari " + r + "'" + d + ")");
        db.execute("INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE, DATA_LAV) VALUES (" + k + ", 'N01', " + r + d +
                   ")");
        db.execute("INSERT INTO FAG_RILE (ID_PART, PROG_POLI, SEST_REGO, NUME_NOCC, DATA_LAV) VALUES (" + k + ", 1, 'S', " + r +
                   d + ")");
        db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FILENAME, DATA_LAV, COORDX, COORDY, ANGOLO, FOTOEFF) VALUES (" +
                   k + ", 1, 'L6821campo" + std::to_string(i + 1) + "'" + d + ", 1, 2, 3, 1)");
    }
    db.commitTrans();
    db.close();
}

fs::path toload() { return fs::path(DataFolder) / "tmp" / "palmare" / "toload"; }

// The server table and attribute list of every row of a pending database of `rows` rows.
std::vector<std::pair<const char*, std::string>> writesOf(int rows) {
    const fs::path path = fs::path(TempFolder) / "raw.mdb";
    makePending(path, rows);
    std::vector<std::pair<const char*, std::string>> writes;
    localdb::Database db = localdb::Database::open(path, localdb::OpenMode::ReadOnly);
    for (const ReturnUpload::Phase& p : ReturnUpload::Phases()) {
        auto rs = db.openRecordset(std::string("SELECT * FROM ") + p.table, localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) writes.emplace_back(p.serverTable, ReturnUpload::Attributes(p, rs));
    }
    db.close();
    return writes;
}

// The attribute lists of a pending database sent straight through the row writer: one quiet
// write per row as the upload sends them, but without the window, or in the remote layer's raw
// batches. False when a write failed.
bool sendWrites(const std::vector<std::pair<const char*, std::string>>& writes, bool batch) {
    if (batch) {
        SidSde::SetSdeBatchMode(1);
        SidSde::SetSdeBatchCount(0);
        SidSde::StartUpdateBatch();
    }
    std::int32_t rc = 0;
    for (const auto& [table, attributes] : writes) rc |= SidSde::UpdateSde(table, "I", 0, "", 0, attributes, "", 1);
    if (batch) {
        rc |= SidSde::EndUpdateBatch(1);
        SidSde::SetSdeBatchMode(0);
    }
    return rc == 0;
}

void BM_UploadAgainstPerRowRequests(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto writes = writesOf(rows);
    static int round = 0;
    std::vector<double> upload, plain, ratio, uploadCpu, plainCpu;
    bool uploadFirst = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        bool ok = true;
        auto runUpload = [&] {
            clearServer();
            makePending(toload() / "1dbcomu.mdb", rows, ++round);
            const auto start = std::chrono::steady_clock::now();
            const double cpu = bench_support::processCpuMilliseconds();
            ok = RientraDatiForm().UploadPendingDatabases() == 0 && ok;
            a = bench_support::millisecondsSince(start);
            uploadCpu.push_back(bench_support::processCpuMilliseconds() - cpu);
        };
        auto runPlain = [&] {
            clearServer();
            const auto start = std::chrono::steady_clock::now();
            const double cpu = bench_support::processCpuMilliseconds();
            ok = sendWrites(writes, false) && ok;
            b = bench_support::millisecondsSince(start);
            plainCpu.push_back(bench_support::processCpuMilliseconds() - cpu);
        };
        if (uploadFirst) runUpload(), runPlain();
        else runPlain(), runUpload();
        uploadFirst = !uploadFirst;
        if (!ok) {
            state.SkipWithError(("rows left unsent: " + remote::LastErrorText()).c_str());
            break;
        }
        state.SetIterationTime(a / 1000);
        upload.push_back(a);
        plain.push_back(b);
        ratio.push_back(a / b);
    }
    if (ratio.empty()) return;
    state.counters["upload_ms"] = bench_support::median(upload);
    state.counters["plain_ms"] = bench_support::median(plain);
    state.counters["ratio"] = bench_support::median(ratio);
    // The station's own processor time (the stand-in's is the same for both sides).
    state.counters["upload_cpu_ms"] = bench_support::median(uploadCpu);
    state.counters["plain_cpu_ms"] = bench_support::median(plainCpu);
    state.counters["upload_us_per_row"] = bench_support::median(upload) * 1000 / rows;
}
BENCHMARK(BM_UploadAgainstPerRowRequests)->Arg(1000)->Iterations(6)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UploadAgainstPerRowRequests)->Arg(10000)->Iterations(4)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RawBatchWrite(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto writes = writesOf(rows);
    for (auto _ : state) {
        state.PauseTiming();
        clearServer();
        state.ResumeTiming();
        if (!sendWrites(writes, true)) state.SkipWithError(("a write failed: " + remote::LastErrorText()).c_str());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawBatchWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The folder of `photos` field photos and info files as the handheld writes them, each photo with
// bytes of its own (as a camera gives them), and a new transit database holding each photo's
// parcel, as a return's does.
void makePhotos(const fs::path& folder, localdb::Database& transit, int photos) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string info = FieldPhotos::InfoFileText("20060303140509", 512345.123456, 4512345.5, 450, "AG001");
    std::string bytes(20000, 'j');
    for (int i = 0; i < photos; ++i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "A123%04d%05d%03d", 1 + i / 100, i % 100, 1 + i % 7);
        const std::string n = std::to_string(i);
        bytes.replace(0, n.size() + 1, n + ":");
        std::ofstream(folder / (std::string(stem) + ".jpg"), std::ios::binary) << bytes;
        std::ofstream(folder / (std::string(stem) + ".dat"), std::ios::binary) << info;
    }
    const fs::path path = fs::path(TempFolder) / "palmdb.mdb";
    if (transit.isOpen()) transit.close();
    if (fs::exists(path)) localdb::removeDatabaseFile(path);
    transit = localdb::Database::create(path);
    modMain::CreateComuneDbTables(0, &transit);
    transit.beginTrans();
    localdb::Recordset rs = transit.openRecordset("PART_DICH", localdb::RecordsetType::Table);
    for (int i = 0; i < photos; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "A123%04d%05d_", 1 + i / 100, i % 100);
        rs.addNew();
        rs.setField("ID_PART", std::string(id));
        rs.setField("COD_NAZIONALE", "A123");
        rs.setField("NUME_SCAR", 41);
        rs.update();
    }
    rs.close();
    transit.commitTrans();
}

fs::path photoFolder() { return fs::path(DataFolder) / "tmp" / "palmare" / "A123" / "photo"; }
fs::path uploadFolder() { return fs::path(DataFolder) / "tmp" / "fotoc" / "upload"; }

// The photo step of a return: the import records the photos and their sources, then moves them to
// the upload folder.
void BM_ImportFieldPhotos(benchmark::State& state) {
    const int photos = static_cast<int>(state.range(0));
    localdb::Database transit;
    for (auto _ : state) {
        state.PauseTiming();
        makePhotos(photoFolder(), transit, photos);
        fs::remove_all(uploadFolder());
        RientraDatiForm().numrientro = 45;
        state.ResumeTiming();
        if (RientraDatiForm().ImportFieldPhotos(transit, photoFolder().string() + "/") != 0) state.SkipWithError("damaged");
        if (RientraDatiForm().MoveImportedPhotos(transit) != 0) state.SkipWithError("not moved");
        state.PauseTiming();
        if (mdbUtil::GetFirstLong(transit, "SELECT COUNT(*) FROM FOTO_RILE") != photos) state.SkipWithError("photos left out");
        state.ResumeTiming();
    }
    transit.close();
}
BENCHMARK(BM_ImportFieldPhotos)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The least the step can do: one `mv` of the same files, the SHA-256 of each photo, and the rows
// the import writes (FOTO_RILE and FOTO_ORIG) through prepared inserts in one transaction.
void BM_MoveHashAndInsert(benchmark::State& state) {
    const int photos = static_cast<int>(state.range(0));
    localdb::Database transit;
    for (auto _ : state) {
        state.PauseTiming();
        makePhotos(photoFolder(), transit, photos);
        transit.execute(ReturnLedger::kPhotoSourcesTable);
        fs::remove_all(uploadFolder());
        fs::create_directories(uploadFolder());
        std::vector<std::string> args = {"-t", uploadFolder().string()};
        std::vector<std::string> photoNames;
        for (const auto& e : fs::directory_iterator(photoFolder())) {
            args.push_back(e.path().string());
            if (e.path().extension() == ".jpg") photoNames.push_back(e.path().filename().string());
        }
        state.ResumeTiming();
        std::vector<std::string> prints;
        for (const std::string& name : photoNames) prints.push_back(HandheldUpdate::FileSha256((photoFolder() / name).string()));
        if (process::Run("/bin/mv", args) != 0) state.SkipWithError("mv failed");
        transit.beginTrans();
        localdb::Recordset rs = transit.openRecordset("FOTO_RILE", localdb::RecordsetType::Table);
        localdb::Recordset src = transit.openRecordset("FOTO_ORIG", localdb::RecordsetType::Table);
        for (std::size_t i = 0; i < photoNames.size(); ++i) {
            const std::string fileName = "A12345campo" + std::to_string(i + 1);
            rs.addNew();
            rs.setField("ID_PART", photoNames[i].substr(0, 13) + "_");
            rs.setField("PROG_FOTO", std::stoi(photoNames[i].substr(13, 3)));
            rs.setField("FILENAME", fileName);
            rs.setField("DATA_LAV", "20060303140509");
            rs.setField("COORDX", 512345.123456);
            rs.setField("COORDY", 4512345.5);
            rs.setField("ANGOLO", 450);
            rs.setField("FOTOEFF", 1);
            rs.update();
            src.addNew();
            src.setField("FILENAME", fileName);
            src.setField("COD_NAZIONALE", "A123");
            src.setField("NUME_SCAR", 41);
            src.setField("CARTELLA", photoFolder().string() + "/");
            src.setField("FOTO", photoNames[i]);
            src.setField("INFO", photoNames[i].substr(0, 16) + ".dat");
            src.setField("IMPRONTA", prints[i] + "20060303140509");
            src.update();
        }
        rs.close();
        src.close();
        transit.commitTrans();
    }
    transit.close();
}
BENCHMARK(BM_MoveHashAndInsert)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The server's rows of `parcels` parcels of download kDownload (the keys of parcelKeys): every
// parcel closed with a land use, a norm and a nut-tree plot, every other one's date in
// PALMR_ISPEZIONI, as a card returned again finds them.
std::vector<std::string> serverInspections(int parcels) {
    const std::string key = "printf('B123%04d%05d_', 1 + i / 1000, i)", d = std::to_string(kDownload);
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(parcels - 1) + ") ";
    gServer->Sql("DELETE FROM PALMR_ISPEZIONI WHERE ID_PART LIKE 'B123%'; DELETE FROM PALMR_PART_DICH WHERE ID_PART LIKE "
                 "'B123%'; DELETE FROM PALMR_UTIL_RILE WHERE ID_PART LIKE 'B123%'; DELETE FROM PALMR_NORME_RILE WHERE "
                 "ID_PART LIKE 'B123%'; DELETE FROM PALMR_FAG_RILE WHERE ID_PART LIKE 'B123%';" +
                 n + "INSERT INTO PALMR_PART_DICH (ID_PART, NUME_SCAR, FLAG_LAVO, DATA_LAV) SELECT " + key + ", " + d +
                 ", 'S', '20060303140509' FROM n;" + n + "INSERT INTO PALMR_UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, "
                 "DATA_LAV) SELECT " + key + ", 'VIT', '01', '20060303140509' FROM n;" + n + "INSERT INTO PALMR_NORME_RILE "
                 "(ID_PART, CODI_NORMA, VIOLAZIONE, DATA_LAV) SELECT " + key + ", 'N01', 1, '20060303140509' FROM n;" + n +
                 "INSERT INTO PALMR_FAG_RILE (ID_PART, PROG_POLI, DATA_LAV) SELECT " + key + ", 1, '20060303140509' FROM n;" +
                 n + "INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) SELECT " + key + ", " + d +
                 ", '20060303140509' FROM n WHERE i % 2 = 0;");
    std::vector<std::string> keys;
    for (int i = 0; i < parcels; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "B123%04d%05d_", 1 + i / 1000, i);
        keys.push_back(id);
    }
    return keys;
}

// The selects of a fetch through the same client, each one's rows kept in memory. False when one failed.
bool heldSelects(const std::vector<InspectionStamps::ServerSelect>& selects, std::size_t& rows) {
    bench_support::Rows held;
    remote::SetRowSinkFactory([&](const std::string&, const std::string&, remote::SinkMatch, std::string&) {
        return std::make_unique<bench_support::MemorySink>(held);
    });
    bool ok = true;
    for (const auto& s : selects) ok = SidSde::SelectToMdbTable(CurrentUser, s.sql, s.columns, "-", s.table, "", 1) == 0 && ok;
    remotedb::InstallTableSink();
    rows = held.size();
    return ok;
}

void BM_InspectionDatesAgainstHeldSelects(benchmark::State& state) {
    const std::vector<std::string> parcels = serverInspections(static_cast<int>(state.range(0)));
    const std::vector<std::int32_t> downloads = {kDownload};
    const auto selects = InspectionStamps::Selects(parcels, downloads);
    bench_support::PairedSeries times;  // fetch, held
    int turn = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        double a = 0, b = 0;
        const bool ok = bench_support::timePair(
            turn++,
            [&] {
                InspectionStamps::ServerDates dates;
                std::string why;
                return InspectionStamps::Fetch(parcels, downloads, dates, why) && dates.parcels.size() == parcels.size() &&
                       dates.inspections.size() == (parcels.size() + 1) / 2;
            },
            [&] { return heldSelects(selects, rows); }, a, b);
        if (!ok) {
            state.SkipWithError(("a select failed or came back short: " + SidSde::LastServerError()).c_str());
            break;
        }
        state.SetIterationTime(a / 1000);
        times.add(a, b);
    }
    times.report(state, "fetch_ms", "held_ms");
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_InspectionDatesAgainstHeldSelects)->Arg(200)->Arg(2000)->Iterations(15)->Unit(benchmark::kMillisecond)->UseManualTime();

// The station's program folder against the stand-in, DEMO logged in, the return window shown.
bool startStation(const fs::path& home) {
    fs::create_directories(home);
    ::setenv("COLVARA_HOME", home.c_str(), 1);
    StationVariants::Install();
    fs::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb", fs::copy_options::overwrite_existing);
    std::ofstream(home / "servers.dat") << "[SERVER]\r\nLOCATION=" << gServer->base() << "\r\n";
    if (!StartAppContext()) return false;
    // The return tables take rows from a user with a role.
    gServer->GrantRole("DEMO", 2);
    gServer->IssueDownload(kDownload, "DEMO", "012");
    // The inspections of the pending databases' parcels, dated as the return dates them before
    // its upload: the survey rows go into them on both sides.
    gServer->Sql("INSERT OR IGNORE INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) WITH RECURSIVE c(n) AS (SELECT 0 "
                 "UNION ALL SELECT n + 1 FROM c WHERE n < 1999) SELECT printf('L682%04d%05d_', 1 + n / 1000, n), " +
                 std::to_string(kDownload) + ", '20060303140509' FROM c");
    gServer->LogIn("DEMO", "demo");
    CurrentUser = "DEMO";
    fs::create_directories(toload());
    process::SetDocumentOpener([](const std::string&) { return true; });
    RientraDatiForm().show();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SilentPrompter silent;
    prompt::ScopedPrompter scoped(silent);
    testing_support::TempDir dir;
    gServer = std::make_unique<bench_support::BenchStandin>("returns");
    if (!startStation(dir.path() / "home")) {
        std::fprintf(stderr, "the station did not start against the stand-in: %s\n", remote::LastErrorText().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RientraDatiForm().unload();
    EndAppContext();
    gServer.reset();
    return 0;
}
