// Block reads and row writes through the client libraries against the stand-in on loopback,
// next to plain libcurl transfers of the same bytes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchStandin.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "standin/Database.h"

namespace fs = std::filesystem;

namespace {

// Must stay equal to the limit written into the SQL of fillDatabase, since the rows/s figure is
// worked out from it.
constexpr int kRows = 100000;
// This and g_base are set by main once the server is up, so they may be used inside the benchmarks
// but not while these are registered.
fs::path g_dir;
std::string g_base;
const std::string kRequest = "BIG|*ID|ID,C1,C2,C3,C4,C5,C6,C7,C8,C9";

// Handed to BenchStandin as its prepare step, so it runs before the server process opens the file.
// The values follow from the row number: row 9001 gets C1 "L1", C3 "09001", C5 2250.25 and C7 1.
void fillDatabase(const fs::path& db) {
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s,
                 "CREATE TABLE BIG (ID INTEGER PRIMARY KEY, C1 TEXT, C2 TEXT, C3 TEXT, C4 TEXT, C5 REAL, C6 REAL, C7 INTEGER,"
                 " C8 INTEGER, C9 TEXT);"
                 "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM N WHERE I<100000)"
                 " INSERT INTO BIG SELECT I, 'L' || (I % 9000), 'VIA ROMA', printf('%05d', I % 99999), 'A',"
                 " I * 0.25, 1250.5, I % 1000, 20240101, '20240101120000' FROM N;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

// libcurl write callback. fwrite counts items, so the product turns that into bytes; a short write
// gives a smaller number than libcurl handed over, which makes it abort the transfer.
size_t toFile(char* data, size_t size, size_t count, void* f) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(f)) * size;
}

void BM_BlockReadToTextFile(benchmark::State& state) {
    std::string file = (g_dir / "read.dat").string();
    for (auto _ : state) {
        if (remote::GrAppendSDE(0, kRequest, 0, 0, 0, 0, 0, 0, 0, 0, file, "", "") != 0)
            state.SkipWithError(remote::LastErrorText().c_str());
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
    // The rate counter multiplies the rows of one iteration by the iterations and divides by the
    // elapsed time, which is wall time here because of UseRealTime.
    state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

// The same bytes as the text file, fetched as a plain file; range(0) is libcurl's receive
// buffer (0: its default), the client libraries use 256 KiB.
void BM_PlainGetOfTheSameBytes(benchmark::State& state) {
    // Puts the text file from the block read into the folder the server was given for its files.
    // The read in main makes sure it exists even when a filter selects this benchmark alone.
    fs::copy_file(g_dir / "read.dat", g_dir / "files" / "big.txt", fs::copy_options::overwrite_existing);
    // One handle serves all iterations, so libcurl can keep the connection open and later
    // iterations need not connect again.
    CURL* c = curl_easy_init();
    std::string url = g_base + "qlxJsDWN?function=download&filename=big.txt";
    std::string auth = "BENCH:bench";
    for (auto _ : state) {
        std::FILE* f = std::fopen((g_dir / "plain.dat").c_str(), "wb");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERPWD, auth.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
        if (state.range(0) > 0) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(state.range(0)));
        curl_easy_perform(c);
        // Closing inside the timed loop counts the flush of the last buffered bytes as part of the
        // transfer.
        std::fclose(f);
    }
    curl_easy_cleanup(c);
}

// The block read's own reply, fetched with plain libcurl and stored unparsed.
void BM_PlainPostOfTheSameRead(benchmark::State& state) {
    // Each part is a key, the byte length of its payload, and the payload on the next line. "read"
    // has 4 bytes, and the request text comes out as "request 37"; the length is computed so that
    // kRequest can change freely.
    std::string body = "QLX1\nfunction 4\nread\nrequest " + std::to_string(kRequest.size()) + "\n" + kRequest + "\n";
    CURL* c = curl_easy_init();
    std::string url = g_base + "qlxJsSDO";
    std::string auth = "BENCH:bench";
    for (auto _ : state) {
        std::FILE* f = std::fopen((g_dir / "raw.dat").c_str(), "wb");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERPWD, auth.c_str());
        // libcurl keeps only the pointer, so body has to live until the transfers are done.
        // Setting it also turns the request into a POST.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
        curl_easy_perform(c);
        std::fclose(f);
    }
    curl_easy_cleanup(c);
}

// The stand-in's own share of a block read: the query and the encoding of its reply.
void BM_ServerSideOfTheRead(benchmark::State& state) {
    // Opens the server's database file directly in this process, so neither HTTP nor the client
    // libraries enter the time.
    standin::Database db;
    std::string error;
    if (!db.open((g_dir / "server.db").string(), false, error)) state.SkipWithError(error.c_str());
    std::string reply;
    for (auto _ : state) {
        auto o = db.read({kRequest}, reply);
        if (o.code != 0) state.SkipWithError(o.error.c_str());
    }
}

// 10,000 row writes framed as batch mode 1 frames them: a new batch before every 102nd write.
void BM_RowWritesBatchMode1(benchmark::State& state) {
    for (auto _ : state) {
        remote::DrvSDUpdateBatchStart();
        int count = 0;
        for (int i = 0; i < 10000; ++i) {
            // The test comes before the write, and the write that opens a new batch is not
            // counted. The first batch therefore holds writes 0 to 100, which is 101, and the next
            // ones hold 102 each, starting with 101 to 202. The 10,000 writes make 99 batches, the
            // last with 5.
            if (count >= 101) {
                remote::DrvSDUpdateBatchEnd();
                remote::DrvSDUpdateBatchStart();
                count = 0;
            } else {
                ++count;
            }
            remote::DrvSDEUpdate("KEBODECO", "I", 0, "", 0,
                                 "TABLENAME|BENCH|FIELDNAME|F|CODE|" + std::to_string(i) + "|DESCRIPTION|row text", "");
        }
        if (remote::DrvSDUpdateBatchEnd() != 0) state.SkipWithError(remote::LastErrorText().c_str());
    }
    state.counters["rows/s"] = benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_BlockReadToTextFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainGetOfTheSameBytes)->Arg(0)->Arg(256 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPostOfTheSameRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerSideOfTheRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowWritesBatchMode1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The server is a local of main, so it outlives all the benchmarks and is stopped on return. The
// globals, the log-in and the first read have to come before RunSpecifiedBenchmarks, because the
// benchmark bodies depend on them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::BenchStandin server("remote_bench", fillDatabase);
    g_dir = server.dir();
    g_base = server.base();
    server.LogIn("BENCH", "bench");
    remote::SetRequestTimeouts(10000, 120000);
    // One read first, so that the plain transfers have the same bytes to fetch.
    remote::GrAppendSDE(0, kRequest, 0, 0, 0, 0, 0, 0, 0, 0, (g_dir / "read.dat").string(), "", "");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
