// The station's orthophoto step for 100 tiles (99 detailed, 1 coarse) from the stand-in's map
// servlet, next to plain libcurl GETs of the same addresses on one kept-alive handle, each body
// written to a file. The server draws every tile in both, so the difference is the station's own
// work: its escaping, the per-tile transit clean-up, the JPEG check and the index.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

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

void BM_StationTiles(benchmark::State& state) {
    const fs::path folder = gServer->dir() / "station";
    fs::create_directories(folder);
    const std::string transit = (gServer->dir() / "transit.dat").string();
    for (auto _ : state) {
        const maps::TileOutcome t =
            maps::DownloadOrthophotoTiles(kGrid, "B001", 30, folder.string(), gServer->base(), transit, nullptr);
        if (t.stored != 100) state.SkipWithError("not every tile was stored");
    }
    checkTiles(state, folder);
}

size_t toFile(char* data, size_t size, size_t count, void* f) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(f)) * size;
}

size_t sessionOf(char* data, size_t size, size_t count, void* user) {
    const std::string line(data, size * count);
    if (line.rfind("X-Qlx-Session: ", 0) == 0) *static_cast<std::string*>(user) = line.substr(15, 64);
    return size * count;
}

void BM_PlainCurlGets(benchmark::State& state) {
    const fs::path folder = gServer->dir() / "plain";
    fs::create_directories(folder);
    struct Tile {
        std::string url;
        fs::path file;
    };
    std::vector<Tile> tiles;
    for (const std::int64_t upp : {1, 16}) {
        const std::int64_t side = 1024 * upp;
        int k = 0;
        for (std::int64_t y = kGrid.y0; y < kGrid.y1; y += side)
            for (std::int64_t x = kGrid.x0; x < kGrid.x1; x += side)
                tiles.push_back({maps::TileUrl(gServer->base(), 30, x, y, side),
                                 folder / ((upp == 1 ? "tarvo_" : "tarvo_1_") + std::to_string(k++) + ".tarvo_jpeg")});
    }
    CURL* c = curl_easy_init();
    std::string session;
    curl_easy_setopt(c, CURLOPT_URL, (gServer->base() + "qlxJsSDO").c_str());
    curl_easy_setopt(c, CURLOPT_USERPWD, "BENCH:bench");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
    std::FILE* sink = std::fopen("/dev/null", "wb");
    curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, sessionOf);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &session);
    curl_easy_perform(c);
    std::fclose(sink);
    curl_easy_setopt(c, CURLOPT_USERPWD, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    struct curl_slist* headers = curl_slist_append(nullptr, ("X-Qlx-Session: " + session).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    for (auto _ : state) {
        for (const auto& t : tiles) {
            std::FILE* f = std::fopen(t.file.c_str(), "wb");
            curl_easy_setopt(c, CURLOPT_URL, t.url.c_str());
            curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
            long status = 0;
            if (curl_easy_perform(c) != CURLE_OK || curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
                status != 200)
                state.SkipWithError("a tile request failed");
            std::fclose(f);
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    checkTiles(state, folder);
}

}  // namespace

BENCHMARK(BM_StationTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainCurlGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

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
