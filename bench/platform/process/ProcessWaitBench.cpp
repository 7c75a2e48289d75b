// The wait of RunWithInput (the program's input on a pipe, the caller asked about every 50 ms
// whether to go on) for a short program, paired in each iteration with Run's blocking wait for
// the same program, in turn first: the ratio is what the looking wait adds to the program's run.
//   build/release/bench/platform/process/platform_process_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/PairedTimes.h"
#include "platform/process/Process.h"

namespace {

// Arg: the milliseconds the program runs (a shell's sleep; 0: it ends at once).
void BM_WaitWithInput(benchmark::State& state) {
    const std::string sleep = "sleep " + std::to_string(static_cast<double>(state.range(0)) / 1000);
    const std::vector<std::string> args = {"-c", "read line; " + sleep};
    int turn = 0, looks = 0;
    bench_support::PairedSeries times;  // with input, blocking
    for (auto _ : state) {
        double w = 0, b = 0;
        const bool ok = bench_support::timePair(
            turn++,
            [&] { return process::RunWithInput("/bin/sh", args, "x\n", [&] { return ++looks > 0; }) == 0; },
            [&] { return process::Run("/bin/sh", {"-c", sleep}) == 0; }, w, b);
        if (!ok) return state.SkipWithError("the program failed");
        times.add(w, b);
        state.SetIterationTime(w / 1000);
    }
    times.report(state, "with_input_ms", "blocking_ms");
}
BENCHMARK(BM_WaitWithInput)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(40)->UseManualTime();

}  // namespace
