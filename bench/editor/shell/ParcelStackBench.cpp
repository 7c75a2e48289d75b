// The parcel stack taking a sheet of 2,000 parcels as the territory tree adds it (one action:
// look-up on the unique index, insert, list row, selection), next to the same rows written
// directly in one transaction: an indexed SQLite look-up-and-insert with prepared statements plus
// a QTreeWidget row each. The ratio to read is the median of the "ratio" counter (the target is
// 2 at most):
//   build/release/bench/editor/shell/bench_editor_parcel_stack
// Also the main window's start: from the show to the frame with its standing windows loaded and
// laid out.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/PairedTimes.h"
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

using bench_support::median;
using bench_support::millisecondsSince;

// The version strip's first activation tells a run without a signed-in user that it has no work
// list; the box is answered at once.
struct AnsweringPrompter : prompt::Prompter {
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
} g_prompter;

constexpr int kParcels = 2000;

// The stack, emptied first, takes one sheet of 2,000 parcels as the territory tree adds it: one
// action, each parcel looked up on the unique index, inserted, given its list row and selected
// (the last selection shows).
double StackSheet() {
    frmStackUiu& stack = ParcelStack();
    stack.unload();
    stack.load();
    const auto start = std::chrono::steady_clock::now();
    stack.InUnaAzione([&stack] {
        for (int i = 1; i <= kParcels; ++i) {
            std::string code = "L682", part = UtilityVarie::PadParcelNumber(std::to_string(i)), sub = " ";
            std::int32_t sheet = 12;
            std::uint8_t select = 1;
            benchmark::DoNotOptimize(stack.AggiungiParticella(code, sheet, part, sub, select));
        }
    });
    QApplication::processEvents();
    return millisecondsSince(start);
}

// The same rows written directly, in one transaction on a file beside part.mdb: an indexed SQLite
// look-up-and-insert with prepared statements plus a QTreeWidget row each, the last one selected
// and scrolled to.
class PlainSheet {
public:
    PlainSheet() {
        const fs::path path = fs::path(TempFolder) / "baseline.db";
        sqlite3_open(path.c_str(), &db_);
        sqlite3_exec(db_,
                     "CREATE TABLE IF NOT EXISTS P(PKPART INTEGER, COD TEXT COLLATE NOCASE, FOGLIO INTEGER, PART TEXT "
                     "COLLATE NOCASE, SUB TEXT COLLATE NOCASE);"
                     "CREATE UNIQUE INDEX IF NOT EXISTS PK ON P(PKPART);"
                     "CREATE UNIQUE INDEX IF NOT EXISTS PCAT ON P(COD, FOGLIO, PART, SUB);",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "SELECT PKPART FROM P WHERE COD=? AND FOGLIO=? AND PART=? AND SUB=?", -1, &find_, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO P VALUES (?, ?, ?, ?, ?)", -1, &insert_, nullptr);
        tree_.setColumnCount(5);
    }
    ~PlainSheet() {
        sqlite3_finalize(find_);
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    double operator()() {
        sqlite3_exec(db_, "DELETE FROM P", nullptr, nullptr, nullptr);
        tree_.clear();
        const auto start = std::chrono::steady_clock::now();
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        int counter = 0;
        QTreeWidgetItem* last = nullptr;
        for (int i = 1; i <= kParcels; ++i) {
            const std::string part = UtilityVarie::PadParcelNumber(std::to_string(i));
            sqlite3_bind_text(find_, 1, "L682", -1, SQLITE_STATIC);
            sqlite3_bind_int(find_, 2, 12);
            sqlite3_bind_text(find_, 3, part.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(find_, 4, " ", -1, SQLITE_STATIC);
            const bool found = sqlite3_step(find_) == SQLITE_ROW;
            sqlite3_reset(find_);
            if (found) continue;
            ++counter;
            sqlite3_bind_int(insert_, 1, counter);
            sqlite3_bind_text(insert_, 2, "L682", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert_, 3, 12);
            sqlite3_bind_text(insert_, 4, part.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert_, 5, " ", -1, SQLITE_STATIC);
            sqlite3_step(insert_);
            sqlite3_reset(insert_);
            last = new QTreeWidgetItem(QStringList{QString::number(counter), "L682", "12",
                                                   QString::fromStdString(UtilityVarie::StripLeadingZeros(part)), " "});
            tree_.addTopLevelItem(last);
        }
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        tree_.setCurrentItem(last);
        tree_.scrollToItem(last);
        QApplication::processEvents();
        return millisecondsSince(start);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    QTreeWidget tree_;
};

// Each iteration adds the sheet once through the stack and once directly, in turn first; the
// iteration time is the stack's. The counters are medians over the iterations: the two times and
// the ratio of each pair, so load on the machine hits both sides of a pair alike.
void BM_SheetOnTheStackAgainstOneTransaction(benchmark::State& state) {
    PlainSheet plain;
    StackSheet();  // the files and the list's first use warmed
    plain();
    std::vector<double> ts, tp, ratio;
    bool stackFirst = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (stackFirst) {
            a = StackSheet();
            b = plain();
        } else {
            b = plain();
            a = StackSheet();
        }
        stackFirst = !stackFirst;
        state.SetIterationTime(a / 1000);
        ts.push_back(a);
        tp.push_back(b);
        ratio.push_back(a / b);
    }
    if (ParcelStack().listap.count() != kParcels) state.SkipWithError("the stack did not take the sheet");
    state.counters["stack_ms"] = median(ts);
    state.counters["plain_ms"] = median(tp);
    state.counters["ratio"] = median(ratio);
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

BENCHMARK(BM_SheetOnTheStackAgainstOneTransaction)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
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
