// 1,000,000 appends of 10-character pieces: clsFastString against std::string.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "foundation/text/clsFastString.h"

namespace {
constexpr int kPieces = 1'000'000;
const std::string kPiece = "0123456789";

void FastStringAppends(benchmark::State& state) {
    for (auto _ : state) {
        clsFastString s;
        for (int i = 0; i < kPieces; ++i) s.Add(kPiece);
        benchmark::DoNotOptimize(s.lngUsed());
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
}

void StdStringAppends(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kPieces; ++i) s += kPiece;
        benchmark::DoNotOptimize(s.size());
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
}
}  // namespace

BENCHMARK(FastStringAppends)->Unit(benchmark::kMillisecond);
BENCHMARK(StdStringAppends)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Keep large blocks on the heap and never hand them back, so that both contestants measure
    // copying rather than the first touch of fresh pages (which on some machines costs more than
    // everything else and depends on which benchmark ran first).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
