// The territory window's two large expansions on the stand-in: a navigation sheet of 10,000
// parcels (both block reads into PARTFOG and PARTTMP, the mark, the nodes) and a work-list sheet of
// 10,000 rows (the remote select, the nodes with their placeholders), next to a QTreeWidget
// filled with the same texts held in memory. The block reads alone, and the fill of our tree layer
// alone, are measured too.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QStringList>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchStandin.h"
#include "editor/shell/frmMain.h"
#include "editor/shell/modMain.h"
#include "editor/territory/frmItalia.h"
#include "editor/territory/frmVersioni.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/LazyTree.h"
#include "foundation/server/UserSession.h"
#include "platform/localdb/LocalDb.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"
#include "platform/remotedb/TableSink.h"
#include "standin/Scripts.h"

namespace fs = std::filesystem;

namespace {

constexpr int kParcels = 10000;
constexpr const char* kComune = "B300";
constexpr const char* kSheetKey = "GB3000005";  // the work-list sheet

std::unique_ptr<bench_support::BenchStandin> g_server;
std::vector<std::string> g_texts;  // the parcel texts in the order the trees show them

// A box would wait on a person: the run counts them and fails the benchmark instead.
struct CountingPrompter : prompt::Prompter {
    prompt::Answer message(const prompt::Message&) override {
        ++boxes;
        return prompt::OK;
    }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
    int boxes = 0;
} g_prompter;

std::string parcel(int i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05d", i + 1);
    return buf;
}

// The demo, then sheet 5 (table 5) of BUSTO ARSIZIO with 10,000 valid parcels and a work list of
// one row per parcel.
void fillServer(const fs::path& db) {
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s, standin::kSchemaSql, nullptr, nullptr, nullptr);
    sqlite3_exec(s, standin::kDemoSql, nullptr, nullptr, nullptr);
    sqlite3_exec(s,
                 "BEGIN; INSERT INTO KEBOCOMU VALUES ('B300', 12, 26, NULL, 'BUSTO ARSIZIO', 0, 'A', 'B300');"
                 "INSERT INTO KEBOFGLC (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO, TIPO, TAVOLA, ISTATP) VALUES "
                 "('B300', 5, '0', 'A', 'V', 5, 12);"
                 "INSERT INTO KEBOLISTALAV VALUES (50, '012', 2025, '20250101000000', 'Prova grande', 5, 1);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* part = nullptr;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(s,
                       "INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, DATA_INIZIO_VAL, DATA_FINE_VAL) "
                       "VALUES ('B300', 5, ?, ?, '20000101000000', '99991231000000')",
                       -1, &part, nullptr);
    sqlite3_prepare_v2(s,
                       "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, UNIMM) "
                       "VALUES ('B300', 5, ?, ?, 12, 50, 1)",
                       -1, &list, nullptr);
    for (int i = 0; i < kParcels; ++i) {
        const std::string p = parcel(i), sub = i % 10 == 0 ? "A" : " ";
        for (sqlite3_stmt* st : {part, list}) {
            sqlite3_bind_text(st, 1, p.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, sub.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        g_texts.push_back(std::to_string(i + 1) + (sub == "A" ? "/A" : ""));
    }
    sqlite3_finalize(part);
    sqlite3_finalize(list);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

void check(benchmark::State& state, const forms::TreeView& tree, const std::string& key) {
    forms::Node* n = tree.find(key);
    if (!n || n->children() != kParcels || n->child()->text() != g_texts.front() || g_prompter.boxes != 0)
        state.SkipWithError("the sheet does not show its parcels");
}

// The navigation tree opened down to the comune; the key of its one sheet.
std::string openNavigationComune() {
    frmItalia& italia = TerritoryWindow();
    italia.InitElenco(0);
    for (const char* k : {"ITALIA", "P012", "CB300"}) italia.TreeViewNav.node(k).setExpanded(true);
    forms::Node* sheet = italia.TreeViewNav.node("CB300").child();
    return sheet ? sheet->key() : std::string();
}

void BM_NavigationSheetExpand(benchmark::State& state) {
    frmItalia& italia = TerritoryWindow();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string sheet = openNavigationComune();
        state.ResumeTiming();
        italia.TreeViewNav.node(sheet).setExpanded(true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        check(state, italia.TreeViewNav, sheet);
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(kParcels, benchmark::Counter::kIsIterationInvariantRate);
}

// The part of the navigation sheet that reads the server: both block reads, the mark.
void BM_NavigationSheetBlockReads(benchmark::State& state) {
    std::string code = kComune;
    std::int32_t tavola = 5;
    for (auto _ : state) TerritoryWindow().CaricaParticelleFoglio(code, tavola);
    state.counters["rows/s"] = benchmark::Counter(kParcels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WorkListSheetExpand(benchmark::State& state) {
    frmItalia& italia = TerritoryWindow();
    for (auto _ : state) {
        state.PauseTiming();
        italia.InitElenco(1);
        for (const char* k : {"ITALIA", "P012", "CB300"}) italia.TreeViewElenco.node(k).setExpanded(true);
        state.ResumeTiming();
        italia.TreeViewElenco.node(kSheetKey).setExpanded(true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        check(state, italia.TreeViewElenco, kSheetKey);
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(kParcels, benchmark::Counter::kIsIterationInvariantRate);
}

// The peer: an expanded sheet item of a visible QTreeWidget given the same texts, with (arg 1) or
// without (arg 0) the placeholder child each work-list parcel has.
void BM_TreeWidgetFillFromMemory(benchmark::State& state) {
    const bool placeholders = state.range(0) == 1;
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.resize(420, 400);
    tree.show();
    for (auto _ : state) {
        tree.clear();
        auto* sheet = new QTreeWidgetItem(QStringList{"5"});
        tree.addTopLevelItem(sheet);
        sheet->setExpanded(true);
        QList<QTreeWidgetItem*> items;
        items.reserve(kParcels);
        for (const std::string& t : g_texts) {
            auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(t)});
            if (placeholders) item->addChild(new QTreeWidgetItem(QStringList{"Errore"}));
            items.push_back(item);
        }
        sheet->addChildren(items);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (sheet->childCount() != kParcels) state.SkipWithError("the tree is not filled");
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(kParcels, benchmark::Counter::kIsIterationInvariantRate);
}

// The fill alone in our tree layer: the same texts added under an expanded sheet node as the loaders
// add them (each key checked, with or without the placeholder child).
void BM_TreeViewFillFromMemory(benchmark::State& state) {
    const bool placeholders = state.range(0) == 1;
    forms::Form form("frmBench", {.at = {0, 0, 6300, 6000}});
    forms::TreeView tree(form, "TreeView1", {.at = {0, 0, 6300, 6000}});
    form.show();
    for (auto _ : state) {
        LazyTree::Rebuild(tree);
        tree.add("ITALIA", forms::Relationship::Child, "G5", "5", 4).setExpanded(true);
        {
            forms::TreeView::Batch batch(tree, "G5");
            for (std::size_t i = 0; i < g_texts.size(); ++i)
                LazyTree::AddLevel(tree, "G5", "A" + std::to_string(i + 1), g_texts[i], 5, placeholders, "Errore", 7);
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (tree.node("G5").children() != kParcels) state.SkipWithError("the tree is not filled");
        state.ResumeTiming();
    }
    form.unload();
    state.counters["rows/s"] = benchmark::Counter(kParcels, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_TreeViewFillFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_NavigationSheetExpand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_NavigationSheetBlockReads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_WorkListSheetExpand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_TreeWidgetFillFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prompt::ScopedPrompter quiet(g_prompter);
    g_server = std::make_unique<bench_support::BenchStandin>("territory_trees_bench", fillServer);
    const fs::path home = g_server->dir() / "home";
    fs::create_directories(home);
    fs::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb", fs::copy_options::overwrite_existing);
    {
        localdb::Database db = localdb::Database::open(home / "tabelle.mdb");
        db.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3)");
        db.execute("INSERT INTO COMUNI (COD_NAZIONALE, ISTATP, ISTATC, NOME, FLAG_CATA) VALUES "
                   "('B300', 12, 26, 'BUSTO ARSIZIO', 0)");
        db.close();
    }
    std::ofstream(home / "servers.dat") << "[SERVER]\r\nLOCATION=" << g_server->base() << "\r\n";
    ::setenv("VESTRUM_HOME", home.c_str(), 1);
    modMain::InstallVestrum();
    if (!StartAppContext()) return 1;
    remotedb::InstallTableSink();
    remote::SetRequestTimeouts(10000, 120000);
    g_server->LogIn("DEMO", "demo");
    CurrentUser = "DEMO";
    UserSector = 1;
    UserProvince = "012";
    UserProvinces = {"012"};
    UserRowCount = 1;
    MainForm().show();
    VersionStrip().cmdFillElenchi_Click();
    for (int i = 0; i < VersionStrip().cmbElenchi.listCount(); ++i)
        if (VersionStrip().cmbElenchi.list(i) == "Prova grande") VersionStrip().cmbElenchi.choose(i);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MainForm().unload();
    EndAppContext();
    g_server.reset();
    return 0;
}
