#pragma once
// Times of benchmarks that run two sides of the same work in pairs (each iteration runs both, in
// turn first, so load on the machine hits both alike): a side's milliseconds and the median of
// the times or ratios collected over the iterations.
//
//     const auto start = std::chrono::steady_clock::now();
//     run();
//     times.push_back(bench_support::millisecondsSince(start));
//     state.counters["ratio"] = bench_support::median(ratios);
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench_support {

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace bench_support
