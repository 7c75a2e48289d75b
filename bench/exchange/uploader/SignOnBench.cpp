// The photo uploader's sign-on: the station's wait (PhotoUploader::Run starting loadfoto) for a
// run whose work is the sign-on and one photo the store holds already, paired in each iteration
// (in turn first) with its honest limit: the same calls (SignOnCalls.h) made by a program of its
// own linked to the same libraries (signon_limit), started with a bare posix_spawn and a blocking
// waitpid. `ratio` is uploader / limit. For information, each iteration also times the same calls
// made in this process (in_process_ms, ratio_in_process: what any program of its own adds) and a
// run of the uploader with nothing to send (start_only_ms). Arg 0: a user of the central server
// (DEMO), 1: a user of the sign-on server (VERDI: credentials there, then the ticket).
//   build/release/bench/exchange/uploader/exchange_uploader_bench --benchmark_filter=SignOn --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/exchange/uploader/SignOnCalls.h"
#include "bench/support/BenchStandin.h"
#include "bench/support/PairedTimes.h"
#include "exchange/returns/PhotoUploader.h"
#include "exchange/tools/UploadCommandLine.h"
#include "tests/support/TempDir.h"

extern char** environ;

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
    fs::path servers() const { return dir.path() / "servers.dat"; }
    fs::path photo() const { return uploadcmd::UploadFolder(dir.path()) / (std::string(kStem) + ".jpg"); }
    // The same photo waiting again: the store holds its bytes after the first send.
    void queue() const {
        std::string picture(30000, '\0');
        for (std::size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<char>((k * 31) & 0xFF);
        std::ofstream(photo(), std::ios::binary) << picture;
    }
};

// Runs `program` with `arguments`, `input` on its standard input through a pipe, and waits for
// it; whether it exited 0.
bool spawnAndWait(const std::string& program, std::vector<std::string> arguments, const std::string& input) {
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    const bool written = rc == 0 && write(fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fds[1]);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_UploaderSignOn(benchmark::State& state) {
    const bool ssoUser = state.range(0) == 1;
    const std::string user = ssoUser ? "VERDI" : "DEMO", password = ssoUser ? "verdi" : "demo";
    bench_support::BenchStandin server("uploader_signon", {}, false);
    if (!ssoUser) server.LogIn(user, password);
    const SignOnStation station(server.base());
    const fs::path empty = station.dir.path() / "empty";
    std::ofstream(empty, std::ios::binary).close();
    const auto queue = [&] { station.queue(); };
    const auto uploader = [&] {
        const PhotoUploader::Outcome o = PhotoUploader::Run(station.dir.path(), server.base(), user, password, nullptr);
        return o.ended && o.status == 0 && o.waiting == 0;
    };
    const auto limit = [&] {
        return spawnAndWait(SIGNON_LIMIT_PATH,
                            {server.base(), user, station.servers().string(), station.photo().string(), empty.string()},
                            password + "\n");
    };
    const auto inProcess = [&] {
        return signon_bench::SignOnAndHold(server.base(), station.servers().string(), user, password, station.photo(), empty);
    };
    // A run with nothing to send: what starting the program and waiting for it cost alone.
    const auto startOnly = [&] {
        const PhotoUploader::Outcome o = PhotoUploader::Run(station.dir.path(), server.base(), user, password, nullptr);
        return o.ended && o.status == 0;
    };
    // The first send stores the photo; one more of each side warms them all.
    const auto queued = [&](const auto& side) {
        queue();
        return side();
    };
    if (!queued(uploader) || !queued(uploader) || !queued(limit) || !queued(inProcess))
        return state.SkipWithError("the sign-on or the hold failed");
    int turn = 0;
    bench_support::PairedSeries times, inProcessTimes;  // uploader and limit; uploader and in this process
    std::vector<double> startMs;
    for (auto _ : state) {
        double u = 0, l = 0;
        bool ok = bench_support::timePair(turn++, queue, uploader, limit, u, l);
        queue();
        auto start = std::chrono::steady_clock::now();
        ok = inProcess() && ok;
        const double p = bench_support::millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        ok = startOnly() && ok;
        const double s = bench_support::millisecondsSince(start);
        if (!ok) return state.SkipWithError("a sign-on failed");
        times.add(u, l);
        inProcessTimes.add(u, p);
        startMs.push_back(s);
        state.SetIterationTime(u / 1000);
    }
    times.report(state, "uploader_ms", "limit_ms");
    state.counters["in_process_ms"] = bench_support::median(inProcessTimes.second);
    state.counters["ratio_in_process"] = bench_support::median(inProcessTimes.ratios);
    state.counters["start_only_ms"] = bench_support::median(startMs);
}
BENCHMARK(BM_UploaderSignOn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

}  // namespace
