// The street search of one municipality with 20,000 streets on the stand-in: from the Find button
// to the filled list sorted by name, next to filling a QTreeWidget of the same shape with the same
// rows held in memory and sorting it by the same column.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchStandin.h"
#include "editor/streets/frmFltStrada.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/UserSession.h"
#include "platform/remote/HttpClient.h"
#include "platform/remotedb/TableSink.h"
#include "standin/Scripts.h"

namespace fs = std::filesystem;

namespace {

// Both benchmarks check for exactly this many rows and derive their rows/s from it, so the two
// rates compare directly.
constexpr int kStreets = 20000;
constexpr const char* kComune = "B300";
// Rows pick from this and the next table by i % 7, so both need at least seven entries.
const char* const kPrefixes[] = {"VIA", "PIAZZA", "VIALE", "CORSO", "VICOLO", "LARGO", "STRADA"};
const char* const kTypes[] = {"SS", "SR", "SP", "SC", "SM", "PR", "AA"};

std::unique_ptr<bench_support::BenchStandin> g_server;
// Each row holds ID, prefix, name, type and number. fillServer appends them in insertion order,
// not name order, so the plain tree has real sorting to do as well.
std::vector<std::array<std::string, 5>> g_rows;  // the streets as the server holds them

// The schema and the demo rows, then the streets of one more municipality in a scattered order.
void fillServer(const fs::path& db) {
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s, standin::kSchemaSql, nullptr, nullptr, nullptr);
    sqlite3_exec(s, standin::kDemoSql, nullptr, nullptr, nullptr);
    // One transaction around the inserts; otherwise SQLite would commit each of the 20,000 rows on
    // its own.
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s,
                       "INSERT INTO KEBODSTR (PKID_STRA, PREFISSO, NOME, COD_NAZIONALE, TIPO, NUMERO, UTENTE,"
                       " DATA_INIZIO_VAL, DATA_FINE_VAL) VALUES (?, ?, ?, ?, ?, ?, 'DEMO', '20000101000000',"
                       " '99991231000000')",
                       -1, &st, nullptr);
    for (int i = 0; i < kStreets; ++i) {
        // 7919 shares no factor with 20,000, so each value from 0 to 19,999 comes up exactly once:
        // i = 1 gives 7919, i = 3 gives 23757 % 20000 = 3757. Adding 100000 below keeps every
        // number at six digits, so text order equals numeric order. The largest product, about 158
        // million, fits an int.
        const int scattered = (i * 7919) % kStreets;
        std::array<std::string, 5> row = {std::to_string(1000 + i), kPrefixes[i % 7],
                                          "STRADA " + std::to_string(100000 + scattered) + (i % 50 == 0 ? ", ANGOLO" : ""),
                                          kTypes[i % 7], std::to_string(1 + i)};
        sqlite3_bind_int(st, 1, 1000 + i);
        // SQLite copies the row's texts, as the row itself is moved into g_rows at the end of the
        // pass.
        sqlite3_bind_text(st, 2, row[1].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, row[2].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, kComune, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, row[3].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, row[4].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        // A stepped statement must be reset before the next pass can bind to it again.
        sqlite3_reset(st);
        g_rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

// The search dialog shown with the municipality chosen and the list sorted by name, as after a
// click on the name header.
struct SearchDialog {
    frmFltStrada form;
    SearchDialog() {
        form.load();
        form.show();
        form.txtComu.setTag(kComune);
        form.ListaStrade.ColumnClick(3);
    }
    ~SearchDialog() { form.unload(); }
};

// The timed part is the search and the event handling after it; opening the dialog and choosing
// the sort column happen once, before the loop.
void BM_StreetSearchToSortedList(benchmark::State& state) {
    SearchDialog dialog;
    forms::ListView& list = dialog.form.ListaStrade;
    for (auto _ : state) {
        dialog.form.cmdFind_Click();
        QCoreApplication::processEvents();
        state.PauseTiming();
        // A short or empty list would pass for a fast search, so the count is checked with the
        // clock stopped.
        if (list.count() != kStreets) state.SkipWithError("the list does not hold every street");
        // The smallest name comes from i = 0: scattered is 0, and 0 % 50 == 0 adds the suffix.
        if (list.item(1).subItem("DD") != "STRADA 100000, ANGOLO") state.SkipWithError("the list is not sorted");
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(kStreets, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TreeWidgetFillFromMemory(benchmark::State& state) {
    QTreeWidget tree;
    tree.setRootIsDecorated(false);
    tree.setColumnCount(5);
    tree.setHeaderLabels({"ID", "Pref.", "Denominazione", "Tipo", "Numero"});
    // The ID column stays hidden and its text empty, so r[0] goes unused here.
    tree.header()->setSectionHidden(0, true);
    tree.resize(496, 240);
    tree.show();
    for (auto _ : state) {
        // From the second pass on, the time includes deleting the previous 20,000 items.
        tree.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(kStreets);
        for (const auto& r : g_rows)
            items.push_back(new QTreeWidgetItem(QStringList{QString(), QString::fromStdString(r[1]),
                                                            QString::fromStdString(r[2]), QString::fromStdString(r[3]),
                                                            QString::fromStdString(r[4])}));
        // The tree takes ownership of the items here; sorting is not enabled on it, so they are
        // ordered once, by the next call.
        tree.addTopLevelItems(items);
        tree.sortItems(2, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (tree.topLevelItemCount() != kStreets || tree.topLevelItem(0)->text(2) != "STRADA 100000, ANGOLO")
            state.SkipWithError("the tree is not filled and sorted");
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(kStreets, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Wall-clock time, since waiting for a reply costs this thread no CPU time.
BENCHMARK(BM_StreetSearchToSortedList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_TreeWidgetFillFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so this must come first; a value
    // already set is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Must precede the benchmarks: the search needs the server, and the tree fill needs the rows
    // in g_rows.
    g_server = std::make_unique<bench_support::BenchStandin>("street_search_bench", fillServer);
    TempFolder = g_server->dir().string();
    remotedb::InstallTableSink();  // as the program's start-up does
    remote::SetRequestTimeouts(10000, 120000);
    g_server->LogIn("DEMO", "demo");
    CurrentUser = "DEMO";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ends the server while the QApplication still exists, rather than during static destruction
    // after main.
    g_server.reset();
    return 0;
}
