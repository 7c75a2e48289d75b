// The station's orthophoto step for the 100 tiles of a comune (99 detailed, 1 coarse) from the
// stand-in's map servlet, next to plain libcurl GETs of the same addresses on one kept-alive
// handle, each body written to a file without a sync. The server draws every tile in both, so the
// difference is the station's own work: its escaping, the per-tile transit clean-up, the temporary
// file and rename of each tile, the JPEG check, the index and the one sync that makes the tiles
// durable. Each run starts from an emptied folder, as the build empties the comune folder. The
// ratio to read is the median of the "ratio" counter:
//   build/release/bench/exchange/maps/exchange_map_tiles_bench
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchStandin.h"
#include "exchange/maps/MapPackage.h"
#include "exchange/maps/MapRequests.h"

namespace fs = std::filesystem;

namespace {

constexpr maps::TileGrid kGrid{500000, 4000000, 500000 + 11 * 1024, 4000000 + 9 * 1024};
std::unique_ptr<bench_support::BenchStandin> gServer;

// One footprint over the grid and 400 parcels of 500 x 400 map units, into the server's database.
void fillServer(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    const int rc = sqlite3_exec(
        db,
        "INSERT INTO KEBOFOTQ VALUES ('V1', 'f.ecw', 'POLYGON((400000 3900000, 600000 3900000, 600000 4100000, "
        "400000 3900000))');"
        "WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < 399) "
        "INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, SHAPE) SELECT 'B001', 1, I, ' ', "
        "printf('POLYGON((%d %d, %d %d, %d %d, %d %d, %d %d))', 500000 + I % 20 * 500, 4000000 + I / 20 * 400,"
        " 500500 + I % 20 * 500, 4000000 + I / 20 * 400, 500500 + I % 20 * 500, 4000400 + I / 20 * 400,"
        " 500000 + I % 20 * 500, 4000400 + I / 20 * 400, 500000 + I % 20 * 500, 4000000 + I / 20 * 400) FROM N",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK) std::exit(1);
}

void checkTiles(benchmark::State& state, const fs::path& folder) {
    int tiles = 0;
    for (const auto& e : fs::directory_iterator(folder)) tiles += e.path().extension() == ".tarvo_jpeg";
    if (tiles != 100) state.SkipWithError("not every tile was stored");
}

void emptied(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

double millisecondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

size_t toFile(char* data, size_t size, size_t count, void* f) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(f)) * size;
}

size_t sessionOf(char* data, size_t size, size_t count, void* user) {
    const std::string line(data, size * count);
    if (line.rfind("X-Qlx-Session: ", 0) == 0) *static_cast<std::string*>(user) = line.substr(15, 64);
    return size * count;
}

// The same tiles on one kept-alive libcurl handle with a session of its own, each body straight
// to its file name, no sync.
class PlainGets {
public:
    explicit PlainGets(const fs::path& folder) {
        for (const std::int64_t upp : {1, 16}) {
            const std::int64_t side = 1024 * upp;
            int k = 0;
            for (std::int64_t y = kGrid.y0; y < kGrid.y1; y += side)
                for (std::int64_t x = kGrid.x0; x < kGrid.x1; x += side)
                    tiles_.push_back({maps::TileUrl(gServer->base(), 30, x, y, side),
                                      folder / ((upp == 1 ? "tarvo_" : "tarvo_1_") + std::to_string(k++) + ".tarvo_jpeg")});
        }
        c_ = curl_easy_init();
        std::string session;
        curl_easy_setopt(c_, CURLOPT_URL, (gServer->base() + "qlxJsSDO").c_str());
        curl_easy_setopt(c_, CURLOPT_USERPWD, "BENCH:bench");
        curl_easy_setopt(c_, CURLOPT_WRITEFUNCTION, toFile);
        std::FILE* sink = std::fopen("/dev/null", "wb");
        curl_easy_setopt(c_, CURLOPT_WRITEDATA, sink);
        curl_easy_setopt(c_, CURLOPT_HEADERFUNCTION, sessionOf);
        curl_easy_setopt(c_, CURLOPT_HEADERDATA, &session);
        curl_easy_perform(c_);
        std::fclose(sink);
        curl_easy_setopt(c_, CURLOPT_USERPWD, nullptr);
        curl_easy_setopt(c_, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(c_, CURLOPT_HEADERDATA, nullptr);
        headers_ = curl_slist_append(nullptr, ("X-Qlx-Session: " + session).c_str());
        curl_easy_setopt(c_, CURLOPT_HTTPHEADER, headers_);
    }
    ~PlainGets() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(c_);
    }
    // False when a request failed.
    bool run() {
        bool ok = true;
        for (const auto& t : tiles_) {
            std::FILE* f = std::fopen(t.file.c_str(), "wb");
            curl_easy_setopt(c_, CURLOPT_URL, t.url.c_str());
            curl_easy_setopt(c_, CURLOPT_WRITEDATA, f);
            long status = 0;
            if (curl_easy_perform(c_) != CURLE_OK || curl_easy_getinfo(c_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
                status != 200)
                ok = false;
            std::fclose(f);
        }
        return ok;
    }

private:
    struct Tile {
        std::string url;
        fs::path file;
    };
    std::vector<Tile> tiles_;
    CURL* c_ = nullptr;
    struct curl_slist* headers_ = nullptr;
};

// Each iteration stores the tiles through the station and fetches them plainly, in turn first,
// each into an emptied folder; the iteration time is the station's. The counters are medians over
// the iterations: the two times and the ratio of each pair, so load on the machine hits both sides
// of a pair alike.
void BM_StationTilesAgainstPlainGets(benchmark::State& state) {
    const fs::path station = gServer->dir() / "station", plain = gServer->dir() / "plain";
    const std::string transit = (gServer->dir() / "transit.dat").string();
    PlainGets gets(plain);
    bool ok = true;
    const auto stationRun = [&] {
        const maps::TileOutcome t =
            maps::DownloadOrthophotoTiles(kGrid, "B001", 30, station.string(), gServer->base(), transit, nullptr);
        ok = ok && t.stored == 100 && t.saved;
    };
    const auto plainRun = [&] { ok = gets.run() && ok; };
    std::vector<double> ts, tp, ratio;
    bool stationFirst = true;
    for (auto _ : state) {
        emptied(station);
        emptied(plain);
        double s = 0, p = 0;
        if (stationFirst) {
            s = millisecondsOf(stationRun);
            p = millisecondsOf(plainRun);
        } else {
            p = millisecondsOf(plainRun);
            s = millisecondsOf(stationRun);
        }
        stationFirst = !stationFirst;
        state.SetIterationTime(s / 1000);
        ts.push_back(s);
        tp.push_back(p);
        ratio.push_back(s / p);
    }
    if (!ok) state.SkipWithError("not every tile was stored");
    checkTiles(state, station);
    checkTiles(state, plain);
    state.counters["station_ms"] = median(ts);
    state.counters["plain_ms"] = median(tp);
    state.counters["ratio"] = median(ratio);
}

}  // namespace

BENCHMARK(BM_StationTilesAgainstPlainGets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    gServer = std::make_unique<bench_support::BenchStandin>("map_tiles_bench");
    fillServer(gServer->dbPath());
    gServer->LogIn("BENCH", "bench");
    // One untimed pass, so neither side meets a cold server.
    maps::DownloadOrthophotoTiles(kGrid, "B001", 30, gServer->dir().string(), gServer->base(),
                                  (gServer->dir() / "transit.dat").string(), nullptr);
    benchmark::RunSpecifiedBenchmarks();
    gServer.reset();
    benchmark::Shutdown();
    return 0;
}
