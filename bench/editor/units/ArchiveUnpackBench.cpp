// The transformation archive's unpack: 200 entries, 50 MB in all (in two folders), into a
// download folder through archive::UnpackTree with its checks, against a plain libzip loop that
// writes the same entries unchecked. Each run starts from an empty folder, as the document load
// empties it before unpacking.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/zip/Zip.h"

namespace {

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

void Checked(benchmark::State& state) {
    const fs::path out = fixture().dir / "checked";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        std::string why;
        if (!archive::UnpackTree(fixture().archive.string(), out.string(), why)) state.SkipWithError(why.c_str());
    }
}

void PlainLibzip(benchmark::State& state) {
    const fs::path out = fixture().dir / "plain";
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        int error = 0;
        zip_t* z = zip_open(fixture().archive.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t n = zip_get_num_entries(z, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const fs::path target = out / zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
            fs::create_directories(target.parent_path());
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            std::ofstream file(target, std::ios::binary | std::ios::trunc);
            zip_int64_t got = 0;
            while ((got = zip_fread(f, buffer.data(), buffer.size())) > 0) file.write(buffer.data(), got);
            zip_fclose(f);
        }
        zip_discard(z);
    }
}

BENCHMARK(Checked)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PlainLibzip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
