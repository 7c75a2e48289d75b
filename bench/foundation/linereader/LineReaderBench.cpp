// Reading and splitting a 1,000,000-line comma-separated file: ModFileSystem::ReadAllLines with
// ModFileSystem::SplitFields against a plain std::getline-and-split loop.
//
// ReadAllLines keeps every line of the file, so without arrays to reuse it must allocate each
// line once (the lines are longer than a string's inline room), and a new field array costs one
// allocation a row. The getline loop holds one line and one field array at a time, so it never
// allocates after the first rows: against it a fresh read measures those allocations, not the
// reading. GetlineKeepingLinesNewArrays is the same loop doing the same work as a fresh read
// (every line kept in a new array, a new field array a row): the honest baseline for that case.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/files/ModFileSystem.h"
#include "foundation/files/mdbUtilFiles.h"

namespace {
constexpr int kLines = 1'000'000;
std::string gFile;

void writeFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (int i = 0; i < kLines; ++i) {
        line = std::to_string(100000 + i);
        line += ",058091,VIA DEL CORSO,";
        line += std::to_string(i % 250);
        line += ",20240131235959,ROSSI MARIO\r\n";
        out << line;
    }
}

void ReadAllLinesAndSplit(benchmark::State& state) {
    std::vector<std::string> lines;
    std::vector<std::string> fields;
    for (auto _ : state) {
        std::size_t total = 0;
        std::int32_t n = ModFileSystem::ReadAllLines(gFile, lines);
        for (std::int32_t i = 0; i < n; ++i) {
            ModFileSystem::SplitFields(lines[i], ",", fields);
            total += fields.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The same with a new line array for every file and a new field array for every row, as a
// caller with local arrays that keeps the fields would do.
void ReadAllLinesAndSplitNewArrays(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> lines;
        std::size_t total = 0;
        std::int32_t n = ModFileSystem::ReadAllLines(gFile, lines);
        for (std::int32_t i = 0; i < n; ++i) total += ModFileSystem::SplitFields(lines[i]).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The plain split of the baselines: the fields between commas, appended to `fields`.
void splitRow(const std::string& row, std::vector<std::string>& fields) {
    std::size_t start = 0;
    for (;;) {
        std::size_t at = row.find(',', start);
        if (at == std::string::npos) {
            fields.emplace_back(row, start);
            return;
        }
        fields.emplace_back(row, start, at - start);
        start = at + 1;
    }
}

void GetlineAndSplit(benchmark::State& state) {
    std::vector<std::string> fields;
    for (auto _ : state) {
        std::size_t total = 0;
        std::ifstream in(gFile, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            fields.clear();
            splitRow(line, fields);
            total += fields.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
void GetlineKeepingLinesNewArrays(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> lines;
        std::size_t total = 0;
        std::ifstream in(gFile, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            lines.push_back(std::move(line));
        }
        for (const std::string& row : lines) {
            std::vector<std::string> fields;
            splitRow(row, fields);
            total += fields.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
}  // namespace

BENCHMARK(ReadAllLinesAndSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAllLinesAndSplitNewArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(GetlineAndSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(GetlineKeepingLinesNewArrays)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Keep freed memory on the heap, so that every contestant measures its own work rather than
    // the first touch of fresh pages, which on some machines costs more than the reading itself.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::string folder = (std::filesystem::temp_directory_path() / "linereader-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    gFile = folder + "/transito.dat";
    writeFile(gFile);
    mdbUtil::InitFileSystem();
    {
        // Grow the heap once to what one read of the file holds.
        std::vector<std::string> warm;
        ModFileSystem::ReadAllLines(gFile, warm);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
