// One autocompletion of the value-input dialog on a history of 1,000 values: a typed prefix, the
// seek on the history's index and the proposal written into the box, next to the same look-up as
// one prepared SQLite query on the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/dialogs/frmInput.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;

namespace {

constexpr int kHistory = 1000;
fs::path g_dir;

fs::path historyFile() { return g_dir / "defval.mdb"; }

// Values "VALORE 0000" to "VALORE 0999" of the text type.
void fillHistory() {
    auto db = localdb::Database::open(historyFile());
    db.beginTrans();
    for (int i = 0; i < kHistory; ++i)
        db.execute("INSERT INTO STRVALUES VALUES ('VALORE " + std::to_string(10000 + i).substr(1) + "', " +
                   std::to_string(i + 1) + ", 1)");
    db.commitTrans();
}

// The prefix of a value in the middle of the history.
const std::string kTyped = "VALORE 05";
const std::string kProposed = "VALORE 0500";

void BM_InputAutocompletionSeek(benchmark::State& state) {
    frmInput f;
    f.load();
    fillHistory();
    f.SetParameters("Valore", 1, 0, 0);
    f.show();
    for (auto _ : state) {
        f.txtInserito.setText(kTyped);
        state.PauseTiming();
        if (f.txtInserito.text() != kProposed) state.SkipWithError("no proposal");
        state.ResumeTiming();
    }
    f.unload();
    EndFormRegistry();
}

void BM_SqliteIndexedLookup(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(historyFile().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT VALORE FROM STRVALUES WHERE TIPO=?1 AND VALORE>=?2 ORDER BY TIPO, VALORE LIMIT 1",
                       -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, 1);
        sqlite3_bind_text(st, 2, kTyped.c_str(), -1, SQLITE_STATIC);
        std::string found;
        if (sqlite3_step(st) == SQLITE_ROW) found = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_reset(st);
        if (found != kProposed) state.SkipWithError("no proposal");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace

// The dialog's run first: its load makes the history file the plain look-up reads.
BENCHMARK(BM_InputAutocompletionSeek)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteIndexedLookup)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_dir = fs::temp_directory_path() / ("input_seek_bench_" + std::to_string(::getpid()));
    fs::create_directories(g_dir);
    TempFolder = g_dir.string();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
