// The photo uploader's sign-on: the station's wait (PhotoUploader::Run starting loadfoto) for a
// run whose work is the sign-on and one photo the store holds already, paired in each iteration
// with the same calls made in this process (SignOnSession::Open, the photo's digest and its
// "hold" request, the file's removal), in turn first. The ratio uploader / in-process is what
// starting and waiting for a program adds to the sign-on; after each pair a run with nothing to
// send times the program's start alone (start_only_ms). Arg 0: a user of the central server
// (DEMO), 1: a user of the sign-on server (VERDI: credentials there, then the ticket).
//   build/release/bench/exchange/uploader/exchange_uploader_bench --benchmark_filter=SignOn --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/BenchStandin.h"
#include "bench/support/PairedTimes.h"
#include "exchange/returns/PhotoUploader.h"
#include "exchange/signon/SignOnSession.h"
#include "exchange/tools/UploadCommandLine.h"
#include "platform/core/Sha256.h"
#include "platform/remote/HttpClient.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStem = "A0851campo1";

// A station's program folder with loadfoto and servers.dat ([SSO] naming the stand-in) beside it.
struct SignOnStation {
    testing_support::TempDir dir;
    explicit SignOnStation(const std::string& server) {
        fs::copy_file(LOADFOTO_PATH, dir.path() / "loadfoto");
        fs::create_directories(uploadcmd::UploadFolder(dir.path()));
        std::ofstream(dir.path() / "servers.dat") << "[SERVER]\r\nLOCATION=" << server << "\r\n[SSO]\r\nSSODEMO=" << server
                                                  << "\r\n";
    }
    fs::path photo() const { return uploadcmd::UploadFolder(dir.path()) / (std::string(kStem) + ".jpg"); }
    // The same photo waiting again: the store holds its bytes after the first send.
    void queue() const {
        std::string picture(30000, '\0');
        for (std::size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<char>((k * 31) & 0xFF);
        std::ofstream(photo(), std::ios::binary) << picture;
    }
};

void BM_UploaderSignOn(benchmark::State& state) {
    const bool ssoUser = state.range(0) == 1;
    const std::string user = ssoUser ? "VERDI" : "DEMO", password = ssoUser ? "verdi" : "demo";
    bench_support::BenchStandin server("uploader_signon", {}, false);
    if (!ssoUser) server.LogIn(user, password);
    const SignOnStation station(server.base());
    const auto uploader = [&] {
        station.queue();
        const PhotoUploader::Outcome o = PhotoUploader::Run(station.dir.path(), server.base(), user, password, nullptr);
        return o.ended && o.status == 0 && o.waiting == 0;
    };
    // loadfoto's calls for the same run, here.
    const fs::path empty = station.dir.path() / "empty";
    std::ofstream(empty, std::ios::binary).close();
    const auto inProcess = [&] {
        station.queue();
        SignOnSession session(server.base(), (station.dir.path() / "servers.dat").string());
        std::string why, reply;
        bool refused = false;
        if (!session.Open(user, password, why, refused)) return false;
        const std::string name = station.photo().filename().string();
        const std::string url = server.base() + "qlxJsFOT?function=hold&filename=" + name +
                                "&sha256=" + core::FileSha256Hex(station.photo());
        if (!remote::HttpUploadFile(url, empty.string(), "", "", reply) || reply.rfind("OK", 0) != 0) return false;
        std::error_code ec;
        return fs::remove(station.photo(), ec);
    };
    // A run with nothing to send: what starting the program and waiting for it cost alone.
    const auto startOnly = [&] {
        const PhotoUploader::Outcome o = PhotoUploader::Run(station.dir.path(), server.base(), user, password, nullptr);
        return o.ended && o.status == 0;
    };
    // The first send stores the photo; one more of each side warms both.
    if (!uploader() || !uploader() || !inProcess()) return state.SkipWithError("the sign-on or the hold failed");
    int turn = 0;
    bench_support::PairedSeries times;  // uploader, in this process
    std::vector<double> startMs, waitRatios;
    for (auto _ : state) {
        double u = 0, p = 0;
        bool ok = bench_support::timePair(turn++, uploader, inProcess, u, p);
        const auto start = std::chrono::steady_clock::now();
        ok = startOnly() && ok;
        const double s = bench_support::millisecondsSince(start);
        if (!ok) return state.SkipWithError("a sign-on failed");
        times.add(u, p);
        startMs.push_back(s);
        waitRatios.push_back((u - s) / p);
        state.SetIterationTime(u / 1000);
    }
    state.counters["uploader_ms"] = bench_support::median(times.first);
    state.counters["in_process_ms"] = bench_support::median(times.second);
    state.counters["ratio"] = bench_support::median(times.ratios);
    state.counters["start_only_ms"] = bench_support::median(startMs);
    // The uploader's run less a run with nothing to send, against the calls here: what the wait
    // adds beyond the program's start.
    state.counters["ratio_less_start"] = bench_support::median(waitRatios);
}
BENCHMARK(BM_UploaderSignOn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

}  // namespace
