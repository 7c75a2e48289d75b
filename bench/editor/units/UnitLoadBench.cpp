// The unit workspace loading a parcel of 500 units, 1,000 addresses and 1,000 documents from the
// stand-in: from "corr" to the filled unit list and summary box, next to the same seven server
// replies fetched into plain files by the same client.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/editor/units/VestrumBench.h"
#include "editor/shell/frmMain.h"
#include "editor/shell/modMain.h"
#include "editor/units/frmFltUIU.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"
#include "standin/Scripts.h"

namespace fs = std::filesystem;

namespace {

// Addresses and documents are dealt out over the units by remainder, so with these counts each
// unit gets exactly two of both.
constexpr int kUnits = 500, kAddresses = 1000, kDocuments = 1000;
constexpr const char* kParcel = "00777";

std::unique_ptr<bench_support::BenchStandin> g_server;

// Writes the schema, the demo rows and the parcel's rows to the server's database. The parcel's
// roughly 2,500 inserts share one transaction, which spares a commit for each of them; if one
// fails, the program exits before COMMIT and none of them is kept.
void fillServer(const fs::path& db) {
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s, standin::kSchemaSql, nullptr, nullptr, nullptr);
    sqlite3_exec(s, standin::kDemoSql, nullptr, nullptr, nullptr);
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    std::string sql;
    sql += std::string("INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, AREA_PART, DATA_INIZIO_VAL) "
                       "VALUES ('L682', 12, '") + kParcel + "', ' ', 5000, '20000101000000');";
    for (int u = 1; u <= kUnits; ++u)
        sql += "INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, DATA_LAV, "
               "CATEGORIA, CLASSE, CONSISTENZA, SUP_CAT, MILLESIMI_TERRENO, ZONA, MICROZONA, RENDITA, NOTE, UTENTE) "
               "VALUES (" + std::to_string(10000 + u) + ", 'L682', 12, '" + kParcel + "', ' ', " + std::to_string(u) +
               ", '20000101000000', '20000101000000', 'A02', '2', 5.5, 90, 2, '1', '01', 480.25, 'Unita " +
               std::to_string(u) + "', 'DEMO');";
    // Address a goes to unit key 10001 + a % 500, so a = 0 and a = 500 both land on 10001, the
    // first with PIANO 0 and the second with PIANO 500 % 9 = 5. INTERNO is a itself and therefore
    // differs in every row.
    for (int a = 0; a < kAddresses; ++a)
        sql += "INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, DATA_INIZIO_VAL) VALUES (" +
               std::to_string(1 + a % 3) + ", " + std::to_string(10001 + a % kUnits) + ", '" +
               std::string(1, static_cast<char>('A' + a % 4)) + "', " + std::to_string(a % 9) + ", " +
               std::to_string(a) + ", '20000101000000');";
    // The second value numbers the documents within a unit: d = 0 gives unit 10001 number 1, and d
    // = 500 gives the same unit number 2. The insert names no columns, so the values must follow
    // the column order of the schema.
    for (int d = 0; d < kDocuments; ++d)
        sql += "INSERT INTO KEBOUIU_IMM VALUES (" + std::to_string(10001 + d % kUnits) + ", " +
               std::to_string(1 + d / kUnits) + ", 'D" + std::to_string(d) + ".jpg', 'Planimetria " +
               std::to_string(d) + "');";
    // One transformation from unit 1 to unit 501, the first number after the loaded ones. Its
    // ID_TRASF 700 is what the benchmark later expects in IdTrasfCorrente.
    sql += std::string("INSERT INTO KEBOFRAZUI (COD_NAZIONALE, FOGLIO, ID_TRASF, PART_MADRE, SUB_MADRE, UNIMM_MADRE, "
                       "PART_FIGLIA, SUB_FIGLIA, UNIMM_FIGLIA, FLAG_TIPO_TRASF, DATA_LAV, FLAG_LAVO) VALUES "
                       "('L682', 12, 700, '") + kParcel + "', ' ', '1', '" + kParcel + "', ' ', '501', '0', "
                       "'20240101000000', '0');";
    // ID_LAV 7 has to match the work list that main() sets on the workspace and passes to
    // LettureParticella.
    sql += std::string("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, PROG_LAV, UNIMM) VALUES "
                       "('L682', 12, '") + kParcel + "', ' ', 7, 1, 1);";
    char* error = nullptr;
    if (sqlite3_exec(s, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "server data: %s\n", error);
        std::exit(1);
    }
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

// The seven reads of the load as the workspace sends them.
std::vector<frmFltUIU::Lettura> g_reads;

// Measures the whole load, requests included, up to the handled window events. The check runs with
// the clock stopped and looks at two results that come from different tables, the unit count and
// the transformation, so a partly filled workspace does not pass as a fast one.
void BM_CorrToListAndSummary(benchmark::State& state) {
    frmFltUIU& w = UnitWorkspace();
    for (auto _ : state) {
        w.ImpostaEstremiCorrent();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (w.ListaUIU.count() != kUnits || w.IdTrasfCorrente != 700) state.SkipWithError("the load is incomplete");
        state.ResumeTiming();
    }
    // A rate over all iterations: 500 units loaded in 250 ms read as 2,000 per second.
    state.counters["units/s"] = benchmark::Counter(kUnits, benchmark::Counter::kIsIterationInvariantRate);
}

// Sends the reads in g_reads one after another and leaves the replies as text files, with nothing
// parsed or shown. What the load takes beyond this is therefore the workspace's own share.
void BM_SameRepliesToPlainFiles(benchmark::State& state) {
    const fs::path folder = fs::path(TempFolder) / "replies";
    fs::create_directories(folder);
    for (auto _ : state) {
        // The numbering restarts in each iteration, so the same few file names are used again and
        // the folder does not grow with the iteration count.
        int n = 0;
        for (const frmFltUIU::Lettura& r : g_reads) {
            const std::string file = (folder / ("r" + std::to_string(++n) + ".txt")).string();
            if (SidSde::SelectToTextFile(CurrentUser, r.sql, r.columns, file, 1) != 0)
                state.SkipWithError("a read failed");
        }
    }
}

}  // namespace

// Real time, because waiting for a server reply uses hardly any CPU time and would otherwise
// vanish from the result. The warm-up second is not measured.
BENCHMARK(BM_CorrToListAndSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_SameRepliesToPlainFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_server = std::make_unique<bench_support::BenchStandin>("units_load_bench", fillServer);
    if (!vestrum_bench::StartSignedIn(*g_server, TABELLE_MDB_PATH)) return 1;
    frmFltUIU& w = UnitWorkspace();
    w.WorkListId = [] { return std::int32_t{7}; };
    ParticellaCorrente = {.Livello = 4, .COD_NAZIONALE = "L682", .FOGLIO = 12, .PARTICELLA = kParcel, .SUB = " "};
    // Filled after ParticellaCorrente is set, since the reads are built for that parcel, and
    // before the benchmarks run: with an empty list the plain side would loop over nothing and
    // seem to take no time.
    g_reads = frmFltUIU::LettureParticella(ParticellaCorrente, frmFltUIU::kOfficialVersion, 7);
    // A first load outside the measurement, so that wrong server data stops the program here
    // instead of giving figures for a short list.
    w.ImpostaEstremiCorrent();
    if (g_reads.size() != 6 || w.ListaUIU.count() != kUnits) {
        std::fprintf(stderr, "the first load gave %d units\n", w.ListaUIU.count());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vestrum_bench::Stop();
    g_server.reset();
    return 0;
}
