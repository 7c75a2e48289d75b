// The parcel stack taking 2,000 parcels of one sheet as the territory tree adds them (look-up on
// the unique index, insert, list row, selection), next to the same work written directly: an
// indexed SQLite look-up-and-insert with prepared statements plus a QTreeWidget row each. Also the
// main window's start: from the show to the frame with its standing windows loaded and laid out.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/shell/frmMain.h"
#include "editor/shell/modMain.h"
#include "editor/stack/frmStackUiu.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/localdb/LocalDb.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

// The version strip's first activation tells a run without a signed-in user that it has no work
// list; the box is answered at once.
struct AnsweringPrompter : prompt::Prompter {
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
} g_prompter;

constexpr int kParcels = 2000;

void BM_AggiungiParticella(benchmark::State& state) {
    frmStackUiu& stack = ParcelStack();
    for (auto _ : state) {
        state.PauseTiming();
        stack.unload();
        stack.load();
        state.ResumeTiming();
        for (int i = 1; i <= kParcels; ++i) {
            std::string code = "L682", part = UtilityVarie::PadParcelNumber(std::to_string(i)), sub = " ";
            std::int32_t sheet = 12;
            std::uint8_t select = 1;
            benchmark::DoNotOptimize(stack.AggiungiParticella(code, sheet, part, sub, select));
        }
        QApplication::processEvents();
    }
}

void BM_SqliteLookupInsertTreeRow(benchmark::State& state) {
    const fs::path path = fs::path(TempFolder) / "baseline.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS P(PKPART INTEGER, COD TEXT COLLATE NOCASE, FOGLIO INTEGER, PART TEXT "
                 "COLLATE NOCASE, SUB TEXT COLLATE NOCASE);"
                 "CREATE UNIQUE INDEX IF NOT EXISTS PK ON P(PKPART);"
                 "CREATE UNIQUE INDEX IF NOT EXISTS PCAT ON P(COD, FOGLIO, PART, SUB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "SELECT PKPART FROM P WHERE COD=? AND FOGLIO=? AND PART=? AND SUB=?", -1, &find, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO P VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    QTreeWidget tree;
    tree.setColumnCount(5);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM P", nullptr, nullptr, nullptr);
        tree.clear();
        state.ResumeTiming();
        int counter = 0;
        for (int i = 1; i <= kParcels; ++i) {
            const std::string part = UtilityVarie::PadParcelNumber(std::to_string(i));
            sqlite3_bind_text(find, 1, "L682", -1, SQLITE_STATIC);
            sqlite3_bind_int(find, 2, 12);
            sqlite3_bind_text(find, 3, part.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(find, 4, " ", -1, SQLITE_STATIC);
            const bool found = sqlite3_step(find) == SQLITE_ROW;
            sqlite3_reset(find);
            if (found) continue;
            ++counter;
            sqlite3_bind_int(insert, 1, counter);
            sqlite3_bind_text(insert, 2, "L682", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, 12);
            sqlite3_bind_text(insert, 4, part.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, " ", -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            auto* row = new QTreeWidgetItem(QStringList{QString::number(counter), "L682", "12",
                                                        QString::fromStdString(UtilityVarie::StripLeadingZeros(part)), " "});
            tree.addTopLevelItem(row);
            tree.setCurrentItem(row);
            tree.scrollToItem(row);
        }
        QApplication::processEvents();
    }
    sqlite3_finalize(find);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

void BM_MainWindowShown(benchmark::State& state) {
    for (auto _ : state) {
        MainForm().show();
        QApplication::processEvents();
        state.PauseTiming();
        MainForm().unload();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_AggiungiParticella)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_SqliteLookupInsertTreeRow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1)->MinTime(3);
BENCHMARK(BM_MainWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prompt::ScopedPrompter answering(g_prompter);
    const fs::path home = fs::temp_directory_path() / ("parcel_stack_bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    fs::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb", fs::copy_options::overwrite_existing);
    ::setenv("VESTRUM_HOME", home.c_str(), 1);
    modMain::InstallVestrum();
    if (!StartAppContext()) return 1;
    // No server here: the unit workspace finds its package made earlier in the run.
    localdb::Database::create(fs::path(TempFolder) / "uiu.mdb").execute("CREATE TABLE UIU (PKID_UIU LONG)");
    MainForm();  // the frame first: the stack is its child
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MainForm().unload();
    EndAppContext();
    fs::remove_all(home);
    return 0;
}
