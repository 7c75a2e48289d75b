// The station's refresh of the municipality tables in tabelle.mdb from the stand-in (8,000
// municipalities over 110 provinces: the two reads straight into the emptied tables inside one
// transaction, the compaction), paired with the same two reads through the same client into
// memory, then prepared SQLite inserts of their rows into the same file plus VACUUM: both sides
// fetch the same replies, so the pair differs only in how the rows reach the tables. Each
// iteration runs both, in turn first, each from a fresh copy of the built tabelle.mdb (the copy
// is not timed); the counters are the medians of their clock and processor times and of the
// ratios of each pair (the target is 1.5 at most):
//   build/release/bench/exchange/refresh/exchange_refresh_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchStandin.h"
#include "bench/support/MemoryRows.h"
#include "bench/support/PairedTimes.h"
#include "exchange/variants/GestTabelleStation.h"
#include "exchange/variants/StationVariants.h"
#include "foundation/clsKebocli.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/RowSink.h"
#include "platform/remotedb/TableSink.h"

namespace fs = std::filesystem;

namespace {

constexpr int kComuni = 8000;
constexpr int kProvince = 110;

std::unique_ptr<bench_support::BenchStandin> gServer;
fs::path gHome;

// Answers every box with OK.
class SilentPrompter : public prompt::Prompter {
public:
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
};

void execOrDie(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : "sqlite error");
        std::exit(1);
    }
}

// The server's schema, then the provinces and municipalities behind V_COMUNI.
void fillServer(const fs::path& path) {
    std::ifstream in(STANDIN_SCHEMA_PATH);
    std::stringstream schema;
    schema << in.rdbuf();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    execOrDie(db, schema.str());
    execOrDie(db,
              "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " + std::to_string(kProvince) +
                  ") INSERT INTO KEBOPROV SELECT I, 'PROVINCIA ' || I, char(65 + I % 26, 65 + I / 26), 1 + I % 20 "
                  "FROM N;"
                  "WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                  std::to_string(kComuni - 1) +
                  ") INSERT INTO KEBOCOMU SELECT char(65 + I / 1000) || printf('%03d', I % 1000), 1 + I % " +
                  std::to_string(kProvince) +
                  ", 1 + I / " + std::to_string(kProvince) +
                  ", CASE WHEN I % 50 = 0 THEN 'A' END, 'COMUNE DI PROVA ' || I, I % 3, 'A', "
                  "char(65 + I / 1000) || printf('%03d', I % 1000) FROM N;");
    sqlite3_close(db);
}

// A fresh copy of the built tabelle.mdb at `to`.
void freshTabelle(const fs::path& to) {
    fs::copy_file(TABELLE_MDB_PATH, to, fs::copy_options::overwrite_existing);
    for (const char* extra : {"-journal", "-wal", "-shm"}) fs::remove(to.string() + extra);
}

int64_t countRows(const fs::path& file, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &st, nullptr);
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

void checkRows(benchmark::State& state, const fs::path& file) {
    if (countRows(file, "COMUNI") != kComuni || countRows(file, "PROVINCIE") != kProvince)
        state.SkipWithError("the tables do not hold every row");
}

// A fresh tabelle.mdb for the station, opened as the program opens it (not timed).
void freshStationTables() {
    GestTabelle::ChiudiTabelle();
    freshTabelle(gHome / "tabelle.mdb");
    GestTabelle::ApriTabelle(gHome.string() + "/");
}

// The station's refresh of its tabelle.mdb; false when it failed or left rows out.
bool stationRefresh() { return GestTabelle::AggiornaComuni() == 0; }

using bench_support::MemorySink;
using bench_support::Rows;

void bind(sqlite3_stmt* st, int at, const core::Variant& v) {
    if (v.isNull() || v.isEmpty()) sqlite3_bind_null(st, at);
    else if (v.isText()) sqlite3_bind_text(st, at, v.text().c_str(), -1, SQLITE_STATIC);
    else if (v.kind() == core::Variant::Kind::Integer) sqlite3_bind_int64(st, at, v.integer());
    else sqlite3_bind_double(st, at, v.toDouble());
}

void insertAll(sqlite3* db, const std::string& table, const Rows& rows) {
    if (rows.empty()) return;
    std::string sql = "INSERT INTO " + table + " VALUES (?";
    for (std::size_t i = 1; i < rows.front().size(); ++i) sql += ", ?";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &st, nullptr);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) bind(st, static_cast<int>(i) + 1, row[i]);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// The same two server reads through the same client, their rows kept in memory, then inserted
// with prepared statements in one transaction in place of the old ones, then VACUUM.
bool fetchedThenPreparedInserts(const fs::path& file) {
    Rows comuni, province;
    remote::SetRowSinkFactory([&](const std::string&, const std::string& table, remote::SinkMatch, std::string&) {
        return std::make_unique<MemorySink>(table == "COMUNI" ? comuni : province);
    });
    const bool read = GestTabelle::ReadComuniFromServer(file.string(), "COMUNI", "PROVINCIE");
    remotedb::InstallTableSink();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    execOrDie(db, "BEGIN; DELETE FROM COMUNI; DELETE FROM PROVINCIE");
    insertAll(db, "COMUNI", comuni);
    insertAll(db, "PROVINCIE", province);
    execOrDie(db, "COMMIT; VACUUM");
    sqlite3_close(db);
    return read;
}

void BM_RefreshAgainstPreparedInserts(benchmark::State& state) {
    SilentPrompter silent;
    prompt::ScopedPrompter scoped(silent);
    const fs::path baseline = gServer->dir() / "baseline.mdb";
    std::vector<double> clock[2], cpu[2], clockRatio, cpuRatio;
    bool stationFirst = true, ok = true;
    for (auto _ : state) {
        double ms[2] = {}, cpuMs[2] = {};
        auto run = [&](int side) {
            if (side == 0) freshStationTables();
            else freshTabelle(baseline);
            const auto start = std::chrono::steady_clock::now();
            const double c = bench_support::processCpuMilliseconds();
            if (side == 0) ok = stationRefresh() && ok;
            else ok = fetchedThenPreparedInserts(baseline) && ok;
            ms[side] = bench_support::millisecondsSince(start);
            cpuMs[side] = bench_support::processCpuMilliseconds() - c;
        };
        if (stationFirst) run(0), run(1);
        else run(1), run(0);
        stationFirst = !stationFirst;
        state.SetIterationTime(ms[0] / 1000);
        for (int side = 0; side < 2; ++side) clock[side].push_back(ms[side]), cpu[side].push_back(cpuMs[side]);
        clockRatio.push_back(ms[0] / ms[1]);
        cpuRatio.push_back(cpuMs[0] / cpuMs[1]);
    }
    checkRows(state, gHome / "tabelle.mdb");
    checkRows(state, baseline);
    if (!ok) state.SkipWithError("a refresh or a read failed");
    using bench_support::median;
    state.counters["refresh_ms"] = median(clock[0]);
    state.counters["inserts_ms"] = median(clock[1]);
    state.counters["refresh_cpu_ms"] = median(cpu[0]);
    state.counters["inserts_cpu_ms"] = median(cpu[1]);
    state.counters["ratio"] = median(clockRatio);
    state.counters["cpu_ratio"] = median(cpuRatio);
}

}  // namespace

BENCHMARK(BM_RefreshAgainstPreparedInserts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    gServer = std::make_unique<bench_support::BenchStandin>("refresh_bench", fillServer);
    // The station's program folder inside the server's folder, removed with it.
    gHome = gServer->dir() / "home";
    fs::create_directories(gHome);
    ::setenv("COLVARA_HOME", gHome.c_str(), 1);
    freshTabelle(gHome / "tabelle.mdb");
    StationVariants::Install();
    if (!StartAppContext()) return 1;
    gServer->LogIn("BENCH", "bench");
    CurrentUser = "BENCH";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndAppContext();
    gServer.reset();
    return 0;
}
