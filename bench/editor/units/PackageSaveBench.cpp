// "SALVA NUOVA SITUAZIONE" on a package of 300 units (100 cancelled, 100 changed, 100 new), 600
// addresses and 300 documents, 100 of them new, a batch of about 1,900 statements: from the click
// to the reloaded list, next to the same work done plainly: the same batch text sent once through
// SidSde::ExecuteSql, the 100 new documents uploaded one by one, and the reload. The program
// folder's tables hold the parcel's municipality, refreshed from the server as the login does, so
// the documents go out under its province and the server takes them. Before every run the
// server's parcel is put back and the package marked again, or the documents written (untimed).
// Both sides upload names the server does not hold yet. The ratio to read is the median of the
// "ratio" counter (the target is 1.5 at most):
//   build/release/bench/editor/units/bench_editor_units_save
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/editor/units/VestrumBench.h"
#include "bench/support/PairedTimes.h"
#include "editor/units/Documents.h"
#include "editor/units/PackageSave.h"
#include "editor/units/frmFltUIU.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace {

using bench_support::median;
using bench_support::millisecondsSince;

constexpr int kServerUnits = 200, kNewUnits = 100;
constexpr const char* kParcel = "00888";

std::unique_ptr<bench_support::BenchStandin> g_server;
std::string g_batch;  // the batch text of the first save
std::string g_sequence;  // the sequence value that named its documents

// Counts the boxes: a save that shows any but its completion failed.
struct CountingPrompter : prompt::Prompter {
    prompt::Answer message(const prompt::Message& m) override {
        if (m.text.rfind(packagesave::kSalvataggioCompletato, 0) == 0) {
            ++completed;
            return prompt::OK;
        }
        ++shown;
        last = m.text;
        return prompt::OK;
    }
    int completed = 0;
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
    int shown = 0;
    std::string last;
} g_prompter;

void run(const fs::path& db, const std::string& sql) {
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_busy_timeout(s, 5000);
    char* error = nullptr;
    if (sqlite3_exec(s, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "server data: %s\n", error);
        std::exit(1);
    }
    sqlite3_close(s);
}

// The parcel's 200 server units with two addresses and a document each, and a work-list row.
std::string serverRows() {
    std::string sql;
    for (int u = 1; u <= kServerUnits; ++u) {
        const std::string pk = std::to_string(20000 + u);
        sql += "INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, DATA_LAV, "
               "CATEGORIA, CLASSE, CONSISTENZA, SUP_CAT, MILLESIMI_TERRENO, ZONA, MICROZONA, RENDITA, NOTE, UTENTE) "
               "VALUES (" + pk + ", 'L682', 12, '" + kParcel + "', ' ', " + std::to_string(u) +
               ", '20000101000000', '20000101000000', 'A02', '2', 5.5, 90, 2, '1', '01', 480.25, 'Unita; " +
               std::to_string(u) + "', 'DEMO');";
        for (int a = 0; a < 2; ++a)
            sql += "INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, DATA_INIZIO_VAL) VALUES (1, " +
                   pk + ", 'S', " + std::to_string(a) + ", " + std::to_string(1000 + u) + ", '20000101000000');";
        sql += "INSERT INTO KEBOUIU_IMM VALUES (" + pk + ", 1, 'D" + std::to_string(u) + ".jpg', 'Planimetria');";
    }
    return sql + "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, PROG_LAV, UNIMM) VALUES "
                 "('L682', 12, '" + kParcel + "', ' ', 7, 1, 150);";
}

// The parcel as it was before any save.
void resetServer() {
    const std::string p = std::string("'") + kParcel + "'";
    run(g_server->dbPath(),
        "BEGIN;DELETE FROM KEBOCIVI_UIU WHERE PKID_UIU > 20200;DELETE FROM KEBOUIU_IMM WHERE PKID_UIU > 20200;"
        "DELETE FROM KEBOUIU WHERE PARTICELLA=" + p + " AND PKID_UIU > 20200;"
        "UPDATE KEBOUIU SET DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL WHERE PARTICELLA=" + p + ";"
        "UPDATE KEBOCIVI_UIU SET DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL WHERE PKID_UIU BETWEEN 20001 AND 20200;"
        "DELETE FROM KEBOPLAV WHERE PARTICELLA=" + p + " AND PROG_LAV > 1;"
        "UPDATE KEBOPLAV SET DATA_LAV=NULL, DATA_LAV_T_GIS=NULL WHERE PARTICELLA=" + p + ";COMMIT;");
}

// The package loaded and marked: units 1-100 cancelled, 101-200 changed, 201-300 new with two
// addresses and a new picture each.
void markPackage() {
    frmFltUIU& w = UnitWorkspace();
    w.ImpostaEstremiCorrent(false);
    localdb::Database& db = w.DbUiu;
    db.beginTrans();
    db.execute("UPDATE UIU SET OPERAZIONE=4 WHERE UNIMM <= 100");
    db.execute("UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU <= 20100");
    db.execute("UPDATE IMMUIU SET STATO=4 WHERE PKID_UIU IN (SELECT PKID_UIU FROM UIU WHERE UNIMM <= 100)");
    db.execute("UPDATE UIU SET OPERAZIONE=1, NOTE='Cambiata' WHERE UNIMM > 100");
    const fs::path current = fs::path(DownloadFolder) / "current";
    fs::create_directories(current);
    for (int u = 1; u <= kNewUnits; ++u) {
        const std::string pk = std::to_string(30000 + u), unimm = std::to_string(kServerUnits + u);
        db.execute("INSERT INTO UIU (PKID_UIU, UNIMM, CATEGORIA, CLASSE, MILLESIMI_TERRENO, OPERAZIONE) VALUES (" + pk +
                   ", " + unimm + ", 'C06', '1', 1, 2)");
        for (int a = 0; a < 2; ++a)
            db.execute("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, SCALA, PIANO, INTERNO, OPERAZIONE) "
                       "VALUES (1, " + pk + ", 1, '10', 'N', " + std::to_string(a) + ", " + std::to_string(5000 + u) +
                       ", 1)");
        const std::string name = pk + "_1.JPG";
        db.execute("INSERT INTO IMMUIU (UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE, STATO, PKID_UIU) VALUES (" + unimm +
                   ", 1, '" + name + "', 'Nuova', 1, " + pk + ")");
        std::ofstream(current / name) << "jpeg";
    }
    db.commitTrans();
    fs::remove_all(fs::path(DownloadFolder) / "upload");
}

// The first save's batch with its document names under another sequence value, and those
// documents in upload/ under the names the save would give them.
std::string renamedBatch(int sequence, std::vector<documents::InCoda>& queue) {
    std::string batch = g_batch;
    const std::string from = "'" + g_sequence + "_", to = "'" + std::to_string(sequence) + "_";
    for (std::size_t at = batch.find(from); at != std::string::npos; at = batch.find(from, at + to.size()))
        batch.replace(at, from.size(), to);
    fs::create_directories(documents::Upload());
    queue.clear();
    for (int u = 1; u <= kNewUnits; ++u) {
        const std::string name = "012" + std::to_string(sequence) + "_" + std::to_string(kServerUnits + u) + "_1.JPG";
        std::ofstream(documents::Upload() / name) << "jpeg";
        queue.push_back({documents::Upload() / name, name});
    }
    return batch;
}

// The click on the marked package, to the reloaded list; negative when the save failed.
double ClickToReload() {
    frmFltUIU& w = UnitWorkspace();
    resetServer();
    markPackage();
    g_prompter.shown = g_prompter.completed = 0;
    const auto start = std::chrono::steady_clock::now();
    w.cmdSave_Click();
    QCoreApplication::processEvents();
    const double ms = millisecondsSince(start);
    const bool saved = g_prompter.shown == 0 && g_prompter.completed == 1 && w.ListaUIU.count() == kServerUnits &&
                       documents::Coda().empty();
    return saved ? ms : -1;
}

// The same batch sent once, its documents uploaded one by one and the parcel reloaded; negative
// when a step failed.
double SameBatchUploadsAndReload(int sequence) {
    frmFltUIU& w = UnitWorkspace();
    resetServer();
    std::vector<documents::InCoda> queue;
    const std::string batch = renamedBatch(sequence, queue);
    const auto start = std::chrono::steady_clock::now();
    bool ok = SidSde::ExecuteSql(CurrentUser, batch, 1) == 0;
    for (const documents::InCoda& d : queue) {
        std::string why;
        ok = documents::Invia(d, why) && ok;
    }
    w.ImpostaEstremiCorrent(false);
    QCoreApplication::processEvents();
    const double ms = millisecondsSince(start);
    return ok && w.ListaUIU.count() == kServerUnits ? ms : -1;
}

// Each iteration saves once through the button and once plainly, in turn first; the iteration
// time is the button's. The counters are medians over the iterations: the two times and the
// ratio of each pair, so load on the machine hits both sides of a pair alike.
void BM_SaveAgainstTheSameBatchDirectly(benchmark::State& state) {
    int sequence = 900000;
    std::vector<double> ts, tp, ratio;
    bool saveFirst = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (saveFirst) {
            a = ClickToReload();
            b = SameBatchUploadsAndReload(++sequence);
        } else {
            b = SameBatchUploadsAndReload(++sequence);
            a = ClickToReload();
        }
        saveFirst = !saveFirst;
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "the save failed" : "the plain side failed");
            break;
        }
        state.SetIterationTime(a / 1000);
        ts.push_back(a);
        tp.push_back(b);
        ratio.push_back(a / b);
    }
    if (ratio.empty()) return;
    state.counters["save_ms"] = median(ts);
    state.counters["plain_ms"] = median(tp);
    state.counters["ratio"] = median(ratio);
}

// The batch of the last save, as the server's request log holds it.
std::string lastBatch() {
    const std::string file = (fs::path(TempFolder) / "standin-log.txt").string();
    if (remote::HttpDownloadFile(g_server->base() + "standin/log?sent=1", file, "", "", remote::Fetch::Document) == 0) return "";
    std::ifstream in(file);
    std::string line, batch;
    while (std::getline(in, line)) {
        const auto at = line.find("UPDATE KEBOUIU SET");
        const auto end = line.rfind(" request ");
        if (line.find("function=execute") != std::string::npos && at != std::string::npos && end != std::string::npos)
            batch = line.substr(at, end - at);
    }
    return batch;
}

}  // namespace

BENCHMARK(BM_SaveAgainstTheSameBatchDirectly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_server = std::make_unique<bench_support::BenchStandin>(
        "units_save_bench", [](const fs::path& db) { vestrum_bench::FillServer(db, serverRows()); });
    if (!vestrum_bench::StartSignedIn(*g_server, TABELLE_MDB_PATH)) return 1;
    prompt::ScopedPrompter counting(g_prompter);
    frmFltUIU& w = UnitWorkspace();
    w.WorkListId = [] { return std::int32_t{7}; };
    ParticellaCorrente = {.Livello = 4, .COD_NAZIONALE = "L682", .FOGLIO = 12, .PARTICELLA = kParcel, .SUB = " "};
    markPackage();
    w.cmdSave_Click();
    g_batch = lastBatch();
    {
        sqlite3* s = nullptr;
        sqlite3_open_v2(g_server->dbPath().c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, "SELECT VALUE FROM STANDIN_SEQUENCES WHERE NAME='KEBOUIU_IMM_SEQ'", -1, &st, nullptr);
        if (st && sqlite3_step(st) == SQLITE_ROW) g_sequence = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(s);
    }
    std::size_t statements = 0;
    for (char c : g_batch) statements += c == ';';
    if (g_prompter.shown != 0 || w.ListaUIU.count() != kServerUnits || statements < 1800 || g_sequence.empty() ||
        g_batch.find("'" + g_sequence + "_") == std::string::npos) {
        std::fprintf(stderr, "the first save showed %d boxes (%s), left %d units and sent %zu statements\n",
                     g_prompter.shown, g_prompter.last.c_str(), w.ListaUIU.count(), statements);
        g_server.reset();
        std::_Exit(1);
    }
    std::fprintf(stderr, "batch: %zu statements, %zu bytes\n", statements, g_batch.size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vestrum_bench::Stop();
    g_server.reset();
    return 0;
}
