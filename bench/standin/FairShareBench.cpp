// Another user's small selects on the stand-in, alone and while one user loops statements that
// run their full 10 s (three selects and an execute batch at once). Reported: the median answer
// of the small select in each case, and for the second its ratio to the first. The goal: the
// median under the heavy user within 1 s.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchStandin.h"

namespace {

// Created and destroyed by main, around the benchmark run. post() reads the address through it, so
// no request may be made outside that span.
std::unique_ptr<bench_support::BenchStandin> g_server;
// Seconds, written by the run without the heavy user and read by the one with it. It stays 0 when
// the first was filtered out, and then no ratio is reported.
double g_aloneMedian = 0;

// Serves for both body and headers, as libcurl calls the two kinds of callback with the same
// arguments. It appends because a reply may arrive in several pieces.
size_t collect(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// The length counts the payload without the newline that closes it: key "sql" with "SELECT 1"
// gives "sql 8", then the text. An empty payload still makes a frame, with length 0 and an empty
// line.
std::string frame(const std::string& key, const std::string& payload) {
    return key + " " + std::to_string(payload.size()) + "\n" + payload + "\n";
}

// One POST of an SQL request (or, with no body, the authentication); the reply's headers and body.
std::string post(const std::string& path, const std::string& sql, const char* userpwd, const std::string& session,
                 std::string* headers = nullptr) {
    // A fresh handle per call means that each request opens its own connection, and that the
    // looping threads and the measuring thread share no libcurl state.
    CURL* c = curl_easy_init();
    std::string body, head;
    const std::string url = g_server->base() + path, message = "QLX1\n" + frame("user", "") + frame("sql", sql);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Well above the 10 s a heavy statement may run, so the server ends it and not the client.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &head);
    curl_slist* list = nullptr;
    const std::string sessionHeader = "X-Qlx-Session: " + session;
    if (!session.empty()) list = curl_slist_append(list, sessionHeader.c_str());
    // Without a statement no POST fields are set, and libcurl sends a plain GET.
    if (!sql.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, message.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(message.size()));
        list = curl_slist_append(list, "Content-Type: application/x-qlx");
    }
    if (userpwd) curl_easy_setopt(c, CURLOPT_USERPWD, userpwd);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_perform(c);
    // libcurl uses the header list during the transfer without copying it, so it is freed only
    // afterwards.
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    if (headers) *headers = head;
    return body;
}

// Authenticates and cuts the session from the reply's headers: 15 is the length of "X-Qlx-Session:
// ", and at most 64 characters are taken after it. Without that header the result is empty, and
// post() then sends no session.
std::string sessionOf(const char* userpwd) {
    std::string headers;
    post("qlxJsSDO", "", userpwd, "", &headers);
    const std::size_t at = headers.find("X-Qlx-Session: ");
    return at == std::string::npos ? "" : headers.substr(at + 15, 64);
}

void smallSelects(benchmark::State& state, bool heavy) {
    const std::string other = sessionOf("ROSSI:rossi"), hog = sessionOf("DEMO:demo");
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
    if (heavy) {
        // The recursion has no end condition, so the count never finishes by itself and keeps the
        // server busy until it is cut off.
        const std::string count = "WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R) SELECT COUNT(*) FROM R";
        for (const char* function : {"select", "select", "select", "execute"})
            loops.emplace_back([&, function] {
                while (!stop) post(std::string("qlxJsSQL?function=") + function, count, nullptr, hog);
            });
        // Gives the heavy requests time to be running before the first small select is timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::vector<double> answers;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string reply = post("qlxJsSQL?function=select", "SELECT COUNT(*) FROM KEBOCOMU", nullptr, other);
        // Each answer is timed separately because the library's own figure is a mean, which a few
        // slow answers would pull up.
        answers.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (reply.find("result 1\n0\n") == std::string::npos) state.SkipWithError("the small select failed");
    }
    // The loops look at the flag only between requests, so the joins wait for the statements in
    // progress. This happens after the timed loop and does not touch the answers.
    stop = true;
    for (auto& t : loops) t.join();
    std::sort(answers.begin(), answers.end());
    // With 200 sorted answers this takes index 100, the upper of the two middle ones.
    const double median = answers.empty() ? 0 : answers[answers.size() / 2];
    state.counters["median_ms"] = median * 1000;
    if (!heavy) g_aloneMedian = median;
    if (heavy && g_aloneMedian > 0) state.counters["ratio_to_alone"] = median / g_aloneMedian;
}

void BM_SmallSelectAlone(benchmark::State& state) { smallSelects(state, false); }
void BM_SmallSelectBesideALoopingHeavyUser(benchmark::State& state) { smallSelects(state, true); }

// The order of registration matters: this one runs first and leaves the median that the next
// divides by. The fixed count gives both medians the same number of samples.
BENCHMARK(BM_SmallSelectAlone)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallSelectBesideALoopingHeavyUser)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Done before any thread exists, since libcurl would otherwise initialise itself in the first
    // curl_easy_init, which several threads could reach at once.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // No prepare step, and schemaOnly false so that the server loads its demo data.
    g_server = std::make_unique<bench_support::BenchStandin>("fair-share", nullptr, false);
    benchmark::RunSpecifiedBenchmarks();
    g_server.reset();
    benchmark::Shutdown();
    return 0;
}
