// "Esegui" of a frazionamento of one unit with two addresses into 200 daughters on a loaded
// parcel of 20 units: from the menu command to the filled unit list and summary box, next to the
// same 200 unit rows and 400 address rows written by plain statements in one transaction on the
// same package.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "bench/editor/units/VestrumBench.h"
#include "editor/units/frmFltUIU.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/tables/mdbUtil.h"

namespace fs = std::filesystem;

namespace {

// These counts drive both the rows put on the server and the checks after a split. The daughters
// must stay clear of the loaded units: units are numbered 1 to 20 and daughters 101 to 300, so
// raising kUnits above 100 would make the two ranges overlap.
constexpr int kUnits = 20, kDaughters = 200;
constexpr const char* kParcel = "00778";

std::unique_ptr<bench_support::BenchStandin> g_server;

// Builds the SQL as one string, which FillServer runs in a single transaction. Every unit gets one
// address on civic 2, and the later insert gives unit 20001 a second one, so the mother alone has
// two addresses to copy to each daughter.
std::string ServerRows() {
    std::string sql = std::string("INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, AREA_PART, "
                                  "DATA_INIZIO_VAL) VALUES ('L682', 12, '") + kParcel + "', ' ', 5000, '20000101000000');";
    for (int u = 1; u <= kUnits; ++u)
        sql += "INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, DATA_LAV, "
               "CATEGORIA, CLASSE, CONSISTENZA, SUP_CAT, MILLESIMI_TERRENO, ZONA, MICROZONA, RENDITA, NOTE, UTENTE) "
               "VALUES (" + std::to_string(20000 + u) + ", 'L682', 12, '" + kParcel + "', ' ', " + std::to_string(u) +
               ", '20000101000000', '20000101000000', 'A02', '2', 5.5, 90, 20, '1', '01', 480.25, 'Unita', 'DEMO');"
               "INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, DATA_INIZIO_VAL) VALUES (2, " +
               std::to_string(20000 + u) + ", 'A', 1, " + std::to_string(u) + ", '20000101000000');";
    sql += "INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, DATA_INIZIO_VAL) VALUES "
           "(1, 20001, 'B', 0, NULL, '20000101000000');";
    // One row per daughter, all under ID_TRASF 710 and all naming unit '1' as the mother. For d =
    // 1 the daughter is '101', for d = 200 it is '300'. The same 710 is what reload() looks for to
    // tell that the transformation was found.
    for (int d = 1; d <= kDaughters; ++d)
        sql += std::string("INSERT INTO KEBOFRAZUI (COD_NAZIONALE, FOGLIO, ID_TRASF, PART_MADRE, SUB_MADRE, UNIMM_MADRE, "
                           "PART_FIGLIA, SUB_FIGLIA, UNIMM_FIGLIA, FLAG_TIPO_TRASF, DATA_LAV, FLAG_LAVO) VALUES "
                           "('L682', 12, 710, '") + kParcel + "', ' ', '1', '" + kParcel + "', ' ', '" +
               std::to_string(100 + d) + "', '0', '20240101000000', '0');";
    return sql;
}

// Brings the package back to the 20 unsplit units, so each run starts from the same state. An
// incomplete load is only reported on stderr and the caller goes on.
void reload(frmFltUIU& w) {
    w.ImpostaEstremiCorrent(false);
    if (w.ListaUIU.count() != kUnits || w.IdTrasfCorrente != 710) std::fprintf(stderr, "the load is incomplete\n");
}

void BM_EseguiSplitInto200(benchmark::State& state) {
    frmFltUIU& w = UnitWorkspace();
    for (auto _ : state) {
        state.PauseTiming();
        reload(w);
        state.ResumeTiming();
        // Only the command and the events it leaves pending are on the clock. Without
        // processEvents, window work queued by the split would fall outside the measured time.
        w.EseguiLavorazione();
        QCoreApplication::processEvents();
        state.PauseTiming();
        // The expected 220 rows are the 20 loaded units plus 200 daughters: the mother stays in
        // the list after the split.
        if (w.ListaUIU.count() != kUnits + kDaughters) state.SkipWithError("the split is incomplete");
        state.ResumeTiming();
    }
    // The counter is multiplied by the iterations and divided by the measured time, so it reads as
    // daughters per second: an iteration of 50 ms gives 200 / 0.05 = 4,000.
    state.counters["units/s"] = benchmark::Counter(kDaughters, benchmark::Counter::kIsIterationInvariantRate);
}

// The lower reference for the split: 600 inserts and one update with fixed values, with no reading
// of the mother and no refill of the list. It starts from the same reload as the split, also off
// the clock.
void BM_SameRowsByPlainStatements(benchmark::State& state) {
    frmFltUIU& w = UnitWorkspace();
    for (auto _ : state) {
        state.PauseTiming();
        reload(w);
        state.ResumeTiming();
        localdb::Database& db = w.DbUiu;
        db.beginTrans();
        // Keys run from 30001 to 30200, above the loaded 20001 to 20020, so they cannot clash. The
        // values are those of the mother as ServerRows wrote them, except for shares such as
        // SUP_CAT, where 0.45 is her 90 divided among 200 daughters. The parcel is spelled out
        // here and must change together with kParcel.
        for (int d = 1; d <= kDaughters; ++d) {
            const std::string pk = std::to_string(30000 + d);
            db.execute("INSERT INTO UIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, CATEGORIA, CLASSE, "
                       "CONSISTENZA, SUP_CAT, MILLESIMI_TERRENO, ZONA, MICROZONA, RENDITA, NOTE, OPERAZIONE) VALUES (" +
                       pk + ", 'L682', 12, '00778', ' ', " + std::to_string(100 + d) +
                       ", 'A02', '2', 5.5, 0.45, 0, '1', '01', 480.25, 'Unita', 2)");
            db.execute("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO, "
                       "OPERAZIONE) VALUES (2, " + pk + ", 1, '12', 'VIA', 'ROMA', 'A', 1, 1, 1)");
            db.execute("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO, "
                       "OPERAZIONE) VALUES (1, " + pk + ", 1, '10', 'VIA', 'ROMA', 'B', 0, NULL, 1)");
        }
        // The mother, unit 1, has key 20001.
        db.execute("UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU=20001");
        db.commitTrans();
    }
    state.counters["units/s"] = benchmark::Counter(kDaughters, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_EseguiSplitInto200)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_SameRowsByPlainStatements)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so the variable has to be set
    // before that. A value already in the environment is kept, which lets the program run with
    // visible windows.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_server = std::make_unique<bench_support::BenchStandin>(
        "units_split_bench", [](const fs::path& db) { vestrum_bench::FillServer(db, ServerRows()); });
    if (!vestrum_bench::StartSignedIn(*g_server, TABELLE_MDB_PATH)) return 1;
    frmFltUIU& w = UnitWorkspace();
    ParticellaCorrente = {.Livello = 4, .COD_NAZIONALE = "L682", .FOGLIO = 12, .PARTICELLA = kParcel, .SUB = " "};
    // One split before any measuring, checked more closely than inside the loop: besides the 220
    // list rows it wants 400 address rows marked 1, two for each daughter. The loop itself counts
    // only the list.
    reload(w);
    w.EseguiLavorazione();
    if (w.ListaUIU.count() != kUnits + kDaughters ||
        mdbUtil::GetFirstLong(w.DbUiu, "SELECT COUNT(*) FROM CIVIUIU WHERE OPERAZIONE=1") != 2 * kDaughters) {
        std::fprintf(stderr, "the first split gave %d list rows\n", w.ListaUIU.count());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The context ends while the server is still there, and the server goes before QApplication
    // leaves scope. Being global, g_server would otherwise be destroyed after it.
    vestrum_bench::Stop();
    g_server.reset();
    return 0;
}
