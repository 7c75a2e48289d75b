// The end-to-end road for the download demo's full data (2 comuni, 3 sheets of 10 x 10 parcels
// each: 600 parcels, both comuni whole), timed by stage: build ("Scarica dati"), transfer ("Invia
// dati al palmare"), field work (the two Pelandra sessions), return (the card's copies to the
// pending database), upload (its rows to the server) and receipt, with each stage's share of the
// whole. The receipt is timed again on its own, on a copy of the pending database taken when the
// upload starts; the upload is the rest of the return's click. A plain program:
//   build/release/bench/e2e/e2e_road_bench [runs]     (default 3; medians of the runs)
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "platform/core/NumericLocale.h"
#include "tests/e2e/Road.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const char* const kStages[] = {"build", "transfer", "field work", "return", "upload", "receipt"};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One road; the milliseconds of each stage, empty when the road failed.
std::map<std::string, double> runOnce() {
    std::map<std::string, double> out;
    road::Road r(10, {"CA085", "CL682"});
    Clock::time_point began{}, uploadBegan{};
    const fs::path pendingCopy = r.root / "pending-copy.mdb";
    QTimer watch;
    watch.setInterval(0);
    // The return's click handles events at each step: the first upload step ends the return.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (uploadBegan != Clock::time_point{}) return;
        if (RientraDatiForm().lblcurrop.caption().rfind("Carico dati in remoto", 0) != 0) return;
        uploadBegan = Clock::now();
        for (const auto& e : fs::directory_iterator(r.palmare() / "toload"))
            if (e.path().extension() == ".mdb") fs::copy_file(e.path(), pendingCopy);
    });
    r.stage = [&](const std::string& name, bool begin) {
        if (begin) {
            began = Clock::now();
            if (name == "return") watch.start();
            return;
        }
        const Clock::time_point end = Clock::now();
        if (name != "return") {
            out[name] = ms(end - began);
            return;
        }
        watch.stop();
        out["return"] = ms(uploadBegan - began);
        out["upload"] = ms(end - uploadBegan);  // the receipt taken out below
    };
    if (!r.logIn()) return {};
    bool complete = false;
    const std::int64_t number = r.downloadAndSend(complete);
    if (!complete) return {};
    r.fieldWork();
    r.boxes.expectMessage("re:^la ricevuta");
    r.boxes.expectMessage("Recupero dati terminato, senza avveritmenti.");
    r.returnFromCard();
    if (uploadBegan == Clock::time_point{} || !fs::exists(pendingCopy)) return {};
    {
        localdb::Database db = localdb::Database::open(pendingCopy);
        r.boxes.expectMessage("re:^la ricevuta");
        const Clock::time_point t = Clock::now();
        RientraDatiForm().PrintReceipt(static_cast<std::int32_t>(number), "012", db);
        out["receipt"] = ms(Clock::now() - t);
        db.close();
    }
    out["upload"] = std::max(0.0, out["upload"] - out["receipt"]);
    r.waitForUploader();
    if (r.boxes.pending() != 0 || ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) return {};
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    core::useCNumericLocale();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::map<std::string, std::vector<double>> times;
    for (int i = 0; i < runs; ++i) {
        const auto one = runOnce();
        if (one.empty()) {
            std::fprintf(stderr, "run %d: the road failed\n", i + 1);
            return 1;
        }
        for (const auto& [stage, t] : one) times[stage].push_back(t);
    }
    double total = 0;
    std::map<std::string, double> median;
    for (auto& [stage, list] : times) {
        std::sort(list.begin(), list.end());
        median[stage] = list[list.size() / 2];
        total += median[stage];
    }
    std::printf("road of 2 comuni and 600 parcels, medians of %d runs\n%-12s %10s %7s\n", runs, "stage", "ms", "share");
    for (const char* stage : kStages)
        std::printf("%-12s %10.1f %6.1f%%\n", stage, median[stage], total > 0 ? 100.0 * median[stage] / total : 0.0);
    std::printf("%-12s %10.1f\n", "total", total);
    return 0;
}
