// The send's listing of the photos a reused card holds (CardPhotoList::Stage for one comune: the
// card's photo folder copied to the station through the copy program, each info file and photo
// hashed, the comune database copied and the list written into it), paired in each iteration (in
// turn first) with its limit: the station reaches the card only through the copy program, so the
// limit is the same copy of the card's photo folder (CardPhotos::Copy, as the return's photo
// download makes it) and the copies read once and hashed with the same SHA-256, in this process.
// Arg: photos on the card, each a 300 KB picture and its info file. `ratio` is listing / limit;
// copy_ms, the copy alone, and ratio_in_process, the listing against hashing the card's files
// where they lie (no copy), are for information.
//   build/release/bench/exchange/transfer/exchange_photo_list_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/PairedTimes.h"
#include "exchange/transfer/CardPhotoList.h"
#include "exchange/transfer/CardPhotos.h"
#include "foundation/files/ProgramFolders.h"
#include "platform/core/Sha256.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kComune = "L682";
constexpr std::size_t kPictureBytes = 300 * 1024;

// A station with the copy program, a package of one comune and a card holding `photos` photos.
struct Station {
    testing_support::TempDir dir;
    fs::path device = dir.path() / "device", cardPhotos = device / "Scheda di memoria" / "tarvo" / kComune / "photo";
    explicit Station(int photos) {
        DataFolder = (dir.path() / "station").string();
        TempFolder = (dir.path() / "station" / "tmp").string();
        fs::create_directories(TempFolder);
        fs::copy_file(RAPIFILECOPY_PATH, fs::path(DataFolder) / "RAPIFileCopy");
        ::setenv("COLVARA_DEVICE", device.c_str(), 1);
        fs::create_directories(package() / kComune);
        sqlite3* db = nullptr;
        sqlite3_open((package() / kComune / "db_comu.db").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE PART_DICH (ID INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        fs::create_directories(cardPhotos);
        std::string picture(kPictureBytes, '\0');
        for (int i = 0; i < photos; ++i) {
            const std::string stem = std::string(kComune) + "0012001" + std::to_string(10000 + i);
            for (std::size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<char>((k * 131 + i * 7 + (k >> 9)) & 0xFF);
            std::ofstream(cardPhotos / (stem + ".jpg"), std::ios::binary) << picture;
            std::ofstream(cardPhotos / (stem + ".dat"), std::ios::binary) << "20261217101500\r\n" << stem << "\r\n";
        }
    }
    ~Station() { ::unsetenv("COLVARA_DEVICE"); }
    fs::path package() const { return dir.path() / "package"; }
};

void BM_CardPhotoListing(benchmark::State& state) {
    const int photos = static_cast<int>(state.range(0));
    const Station station(photos);
    const auto listing = [&] {
        std::map<std::string, std::string> databases;
        std::string step, why;
        return CardPhotoList::Stage("\\Scheda di memoria\\", station.package().string(), {kComune}, [](const std::string&) {},
                                    databases, step, why) &&
               databases.size() == 1;
    };
    // The card's files hashed where they lie: no copy (information only).
    const auto inPlace = [&] {
        std::map<std::string, std::string> digests;
        for (const fs::directory_entry& e : fs::directory_iterator(station.cardPhotos))
            digests[e.path().filename().string()] = core::FileSha256Hex(e.path());
        return digests.size() == static_cast<std::size_t>(2 * photos);
    };
    // The copy of the card's photo folder through the copy program.
    const fs::path copied = fs::path(TempFolder) / "copia";
    const auto copy = [&] {
        fs::remove_all(copied);
        fs::create_directories(copied);
        std::vector<CardPhotos::Skipped> left;
        std::string step, why;
        return CardPhotos::Copy(std::string("\\Scheda di memoria\\tarvo\\") + kComune + "\\", copied.string() + "/", "",
                                [](const std::string&) {}, step, left, why);
    };
    // The limit: that copy, and each copied file read once and hashed.
    const auto limit = [&] {
        if (!copy()) return false;
        std::map<std::string, std::string> digests;
        for (const fs::directory_entry& e : fs::directory_iterator(copied))
            digests[e.path().filename().string()] = core::FileSha256Hex(e.path());
        return digests.size() == static_cast<std::size_t>(2 * photos);
    };
    if (!listing() || !limit() || !inPlace()) return state.SkipWithError("the listing failed");
    int turn = 0;
    bench_support::PairedSeries times;  // listing, limit
    std::vector<double> copyMs, inPlaceRatios;
    for (auto _ : state) {
        double l = 0, r = 0;
        bool ok = bench_support::timePair(turn++, listing, limit, l, r);
        auto start = std::chrono::steady_clock::now();
        ok = copy() && ok;
        copyMs.push_back(bench_support::millisecondsSince(start));
        start = std::chrono::steady_clock::now();
        ok = inPlace() && ok;
        inPlaceRatios.push_back(l / bench_support::millisecondsSince(start));
        if (!ok) return state.SkipWithError("the listing failed");
        times.add(l, r);
        state.SetIterationTime(l / 1000);
    }
    times.report(state, "listing_ms", "limit_ms");
    state.counters["copy_ms"] = bench_support::median(copyMs);
    state.counters["ratio_in_process"] = bench_support::median(inPlaceRatios);
}
BENCHMARK(BM_CardPhotoListing)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

}  // namespace
