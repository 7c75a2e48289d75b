#pragma once
// Times of benchmarks that run two sides of the same work in pairs (each iteration runs both, in
// turn first, so load on the machine hits both alike): a side's milliseconds, by the clock or by
// the processor time of this process, and the median of the times or ratios collected over the
// iterations.
//
//     const auto start = std::chrono::steady_clock::now();
//     const double cpu = bench_support::processCpuMilliseconds();
//     run();
//     times.push_back(bench_support::millisecondsSince(start));
//     cpuTimes.push_back(bench_support::processCpuMilliseconds() - cpu);
//     state.counters["ratio"] = bench_support::median(ratios);
//
// or, with a PairedSeries `times` filled by timePair: times.report(state, "full_ms", "empty_ms").
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench_support {

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of this process so far (all its threads).
inline double processCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs `a` and `b` once each, `a` first when `turn` is even, their milliseconds into `aMs` and
// `bMs`; false when either answered false. `prepare` runs untimed before each side (to lay out
// the input both consume).
template <class P, class A, class B>
bool timePair(int turn, P&& prepare, A&& a, B&& b, double& aMs, double& bMs) {
    bool ok = true;
    for (int side = 0; side < 2; ++side) {
        const bool first = (side + turn) % 2 == 0;
        prepare();
        const auto start = std::chrono::steady_clock::now();
        ok = (first ? a() : b()) && ok;
        (first ? aMs : bMs) = millisecondsSince(start);
    }
    return ok;
}

template <class A, class B>
bool timePair(int turn, A&& a, B&& b, double& aMs, double& bMs) {
    return timePair(turn, [] {}, a, b, aMs, bMs);
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The times of two sides over the iterations, and the ratio first / second of each pair.
struct PairedSeries {
    std::vector<double> first, second, ratios;
    void add(double a, double b) {
        first.push_back(a);
        second.push_back(b);
        ratios.push_back(a / b);
    }
    // The medians of both sides under their names and of the ratios as "ratio" (a
    // benchmark::State's counters; nothing when no pair was added).
    template <class State>
    void report(State& state, const char* firstName, const char* secondName) const {
        if (ratios.empty()) return;
        state.counters[firstName] = median(first);
        state.counters[secondName] = median(second);
        state.counters["ratio"] = median(ratios);
    }
};

}  // namespace bench_support
