// The station's wait for the photo uploader (PhotoUploader::Run starting loadfoto) to send N new
// photos, each a picture and its info file, to a stand-in whose store holds H photos already,
// paired in each iteration with the same wait on a new, empty stand-in (in turn first). The
// ratio full / empty stays near 1 whatever H is: an upload costs the same however many files the
// store holds.
//   build/release/bench/exchange/uploader/exchange_uploader_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/BenchStandin.h"
#include "bench/support/PairedTimes.h"
#include "exchange/returns/PhotoUploader.h"
#include "exchange/tools/UploadCommandLine.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A station's program folder with loadfoto beside it, for one stand-in.
struct Station {
    testing_support::TempDir dir;
    std::unique_ptr<bench_support::BenchStandin> server;
    explicit Station(const std::string& name) : server(std::make_unique<bench_support::BenchStandin>(name)) {
        server->LogIn("DEMO", "demo");
        fs::copy_file(LOADFOTO_PATH, dir.path() / "loadfoto");
        fs::create_directories(uploadcmd::UploadFolder(dir.path()));
    }
    // N photos of their own bytes, numbered from `first`, waiting for the uploader.
    void queue(int first, int n) const {
        const fs::path folder = uploadcmd::UploadFolder(dir.path());
        std::string picture(30000, '\0');
        for (int i = first; i < first + n; ++i) {
            const std::string stem = "A085" + std::to_string(i) + "campo1";
            for (std::size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<char>((k * 31 + i * 7) & 0xFF);
            picture.replace(0, stem.size(), stem);
            std::ofstream(folder / (stem + ".jpg"), std::ios::binary) << picture;
            std::ofstream(folder / (stem + ".DAT"), std::ios::binary) << "20261217101500\r\n" << i << "\r\n";
        }
    }
    // The wait of the station for the uploader; false when photos stayed.
    bool send() const {
        const PhotoUploader::Outcome o = PhotoUploader::Run(dir.path(), server->base(), "DEMO", "demo", nullptr);
        return o.ended && o.status == 0 && o.waiting == 0;
    }
};

// Args: N photos sent in each iteration, H photos the full store holds before the first.
void BM_UploaderWait(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), held = static_cast<int>(state.range(1));
    Station full("uploader_full");
    for (int done = 0; done < held; done += 1000) {
        full.queue(done, std::min(1000, held - done));
        if (!full.send()) return state.SkipWithError("the full store could not be filled");
    }
    int next = held, turn = 0;
    bench_support::PairedSeries times;  // full, empty
    for (auto _ : state) {
        // Started and warmed by one photo of its own before the timing, as the full side is.
        Station empty("uploader_empty");
        empty.queue(held + 1000000, 1);
        if (!empty.send()) return state.SkipWithError("the empty store could not be warmed");
        full.queue(next, n);
        empty.queue(next, n);
        next += n;
        double f = 0, e = 0;
        const bool ok = bench_support::timePair(turn++, [&] { return full.send(); }, [&] { return empty.send(); }, f, e);
        if (!ok) return state.SkipWithError("photos stayed in the upload folder");
        times.add(f, e);
        state.SetIterationTime(f / 1000);
    }
    times.report(state, "full_ms", "empty_ms");
    state.counters["held_at_end"] = next;
}
BENCHMARK(BM_UploaderWait)
    ->Args({40, 200})
    ->Args({1000, 0})
    ->Args({1000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

}  // namespace
