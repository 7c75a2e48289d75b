// The copy of a package to the card as "Invia dati al palmare" does it (one run of the copy
// program per file or mask, 3 comuni with a comune database, map layers and 100 orthophoto tiles
// of about 150 KB each, about 50 MB in all) next to one "cp -r" of the same tree, and the process
// starts alone. Report medians:
//   build/release/bench/exchange/card/exchange_card_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "exchange/transfer/CardTransfer.h"
#include "foundation/files/ProgramFolders.h"
#include "platform/process/Process.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCodes[3] = {"A001", "B002", "C003"};
fs::path gRoot, gPackage, gCard;

void writeBytes(const fs::path& p, std::size_t n, std::mt19937& rng) {
    std::string data(n, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::ofstream(p, std::ios::binary) << data;
}

void prepare() {
    gRoot = fs::temp_directory_path() / ("card-bench-" + std::to_string(::getpid()));
    DataFolder = (gRoot / "station").string();
    TempFolder = (gRoot / "station" / "tmp" / "fglc").string();
    fs::create_directories(TempFolder);
    gPackage = gRoot / "station" / "tmp" / "palmare";
    gCard = gRoot / "device" / "Scheda di memoria";
    fs::create_directories(gCard);
    ::setenv("COLVARA_DEVICE", (gRoot / "device").c_str(), 1);
    fs::copy_file(RAPIFILECOPY_PATH, CardTransfer::CopyProgram());
    std::mt19937 rng(7);
    fs::create_directories(gPackage);
    writeBytes(gPackage / "Pelagrino_ppc.db", 400'000, rng);
    for (const char* c : kCodes) {
        const fs::path d = gPackage / c;
        fs::create_directories(d);
        writeBytes(d / "db_comu.db", 1'200'000, rng);  // 5,000 parcels
        writeBytes(d / "particelle.tarvo", 600'000, rng);
        writeBytes(d / "Fogli.tarvo", 20'000, rng);
        for (const char* f : {"default.tarvo_project", "Fogli.tarvo_props", "particelle.tarvo_props", "tarvo.tarvo_union",
                              "leggimi.txt"})
            writeBytes(d / f, 200, rng);
        for (int k = 0; k < 100; ++k) writeBytes(d / ("tarvo_" + std::to_string(k) + ".tarvo_jpeg"), 150'000, rng);
    }
}

void BM_TransferSteps(benchmark::State& state) {
    const std::vector<std::string> comuni(std::begin(kCodes), std::end(kCodes));
    for (auto _ : state) {
        fs::remove_all(gCard / "tarvo");
        for (const CardTransfer::Step& s : CardTransfer::PackageSteps("\\Scheda di memoria\\", comuni)) {
            std::string why;
            if (CardTransfer::HasSource(s.source) && !CardTransfer::Copy(s.source, s.target, why)) {
                state.SkipWithError(why.c_str());
                return;
            }
        }
    }
}
BENCHMARK(BM_TransferSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fixed part of the transfer: as many runs of the copy program as it has steps, each ending
// at once on its command line, so the gap to "cp -r" that process starts alone explain.
void BM_StartsOnly(benchmark::State& state) {
    const std::size_t steps = CardTransfer::PackageSteps("\\Scheda di memoria\\", {kCodes[0], kCodes[1], kCodes[2]}).size();
    std::fflush(stderr);
    const int quiet = ::open("/dev/null", O_WRONLY), saved = ::dup(2);
    ::dup2(quiet, 2);  // the program's usage line, once a run
    bool refused = true;
    for (auto _ : state)
        for (std::size_t i = 0; i < steps && refused; ++i) refused = process::Run(CardTransfer::CopyProgram(), {}) == 2;
    ::dup2(saved, 2);
    ::close(saved);
    ::close(quiet);
    if (!refused) state.SkipWithError("the copy program did not refuse an empty command line");
}
BENCHMARK(BM_StartsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpR(benchmark::State& state) {
    for (auto _ : state) {
        fs::remove_all(gCard / "tarvo");
        if (process::Run("/bin/cp", {"-r", gPackage.string(), (gCard / "tarvo").string()}) != 0) {
            state.SkipWithError("cp failed");
            return;
        }
    }
}
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(gRoot);
    return 0;
}
