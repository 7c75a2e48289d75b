// The transformation archive's unpack: 200 entries, 50 MB in all (in two folders), into a
// download folder through archive::UnpackTree with its checks, against a plain libzip loop that
// writes the same entries unchecked. Each run starts from an empty folder, as the document load
// empties it before unpacking. The ratio to read is the median of the "ratio" counter:
//   build/release/bench/editor/units/bench_editor_units_unpack
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/support/PairedTimes.h"
#include "platform/zip/Zip.h"

namespace {

using bench_support::median;

namespace fs = std::filesystem;
constexpr int kEntries = 200;
constexpr std::size_t kEntryBytes = 50u * 1024 * 1024 / kEntries;

struct Fixture {
    Fixture() {
        std::string tmpl = (fs::temp_directory_path() / "unpack-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        archive = dir / "VA0012400.ZIP";
        // Scanned pages compress little: random bytes with some runs, stored deflated.
        std::mt19937 random(7);
        data.resize(kEntries);
        int error = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (int i = 0; i < kEntries; ++i) {
            std::string& d = data[static_cast<std::size_t>(i)];
            d.resize(kEntryBytes);
            for (std::size_t k = 0; k < d.size(); ++k) d[k] = static_cast<char>(k % 64 < 16 ? 0 : random() & 0xFF);
            const std::string name = (i % 2 ? "scan/p" : "tav") + std::to_string(i) + (i % 2 ? ".tif" : ".pdf");
            zip_file_add(z, name.c_str(), zip_source_buffer(z, d.data(), d.size(), 0), ZIP_FL_ENC_UTF_8);
        }
        if (zip_close(z) != 0) std::abort();
    }
    ~Fixture() { fs::remove_all(dir); }
    fs::path dir, archive;
    std::vector<std::string> data;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The unchecked loop: every entry straight to its stored name, with the same reads and writes as
// the unpack (one buffer of the same size, unbuffered writes on a plain descriptor, no fsync).
bool PlainLibzip(const fs::path& out) {
    std::vector<char> buffer(1 << 18);
    int error = 0;
    zip_t* z = zip_open(fixture().archive.c_str(), ZIP_RDONLY, &error);
    if (!z) return false;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const fs::path target = out / zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        fs::create_directories(target.parent_path());
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        zip_int64_t got = 0;
        while ((got = zip_fread(f, buffer.data(), buffer.size())) > 0)
            if (::write(fd, buffer.data(), static_cast<std::size_t>(got)) != got) std::abort();
        ::close(fd);
        zip_fclose(f);
    }
    zip_discard(z);
    return true;
}

bool Checked(const fs::path& out) {
    std::string why;
    return archive::UnpackTree(fixture().archive.string(), out.string(), why);
}

double millisecondsOf(bool (*unpack)(const fs::path&), const fs::path& out) {
    fs::remove_all(out);
    const auto start = std::chrono::steady_clock::now();
    if (!unpack(out)) std::abort();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration unpacks once with checks and once unchecked, in turn first, each into an emptied
// folder; the iteration time is the checked one. The counters are medians over the iterations:
// the two times and the ratio of each pair, so load on the machine hits both sides of a pair alike.
void CheckedAgainstPlain(benchmark::State& state) {
    const fs::path checked = fixture().dir / "checked", plain = fixture().dir / "plain";
    millisecondsOf(Checked, checked);  // the archive and the folders in the page cache
    millisecondsOf(PlainLibzip, plain);
    std::vector<double> tc, tp, ratio;
    bool checkedFirst = true;
    for (auto _ : state) {
        double c = 0, p = 0;
        if (checkedFirst) {
            c = millisecondsOf(Checked, checked);
            p = millisecondsOf(PlainLibzip, plain);
        } else {
            p = millisecondsOf(PlainLibzip, plain);
            c = millisecondsOf(Checked, checked);
        }
        checkedFirst = !checkedFirst;
        state.SetIterationTime(c / 1000);
        tc.push_back(c);
        tp.push_back(p);
        ratio.push_back(c / p);
    }
    state.counters["checked_ms"] = median(tc);
    state.counters["plain_ms"] = median(tp);
    state.counters["ratio"] = median(ratio);
}

BENCHMARK(CheckedAgainstPlain)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
