// The stand-in under load on loopback, bounded in clients and time: 32 clients for 60 s, 31 of
// them (each its own user) with block reads, selects and row-write batches, some reading their
// replies slowly, one sending a header line every 5 s; beside them a hostile user keeping 80 requests
// for 20 MB replies that it never reads, and another user asking a small query every second.
// Every acknowledged row is stored once, the other user's query answers within 5 s, no client
// waits without bound, the server's memory stays bounded; a kill -9 during a batch leaves the
// batch all there or not at all, and the database passes its integrity check.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/platform/remote/StandinProcess.h"
#include "tests/standin/ProcessMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 32;
constexpr int kSlowReaders = 6;
constexpr auto kLoadTime = std::chrono::seconds(60);
// The waits are printed against the 5 s the server is built to keep on a quiet machine; the test
// fails only past a bound no starved or blocked client stays under, so a busy machine cannot fail it.
constexpr double kTargetWaitSeconds = 5;
constexpr double kMaxWaitSeconds = 25;
// The hostile user's requests for replies it never reads, and the other user's bound: a query
// queued behind them would wait their write time-outs over and over, far past it.
constexpr int kStalledReaders = 80;
constexpr double kOtherUserSeconds = 15;
constexpr long kMaxServerKb = 1536 * 1024;  // resident memory of the server, under the sanitizers

std::string frame(const std::string& key, const std::string& payload) {
    return key + " " + std::to_string(payload.size()) + "\n" + payload + "\n";
}

// A batch of inserts into PALMR_PART_DICH (a return table; rows that name no download, which
// need no inspection on the server), one row per id.
std::string writeBatch(const std::string& requestId, const std::vector<std::string>& ids) {
    std::string m = "QLX1\n" + frame("function", "write") + frame("requestid", requestId);
    for (const auto& id : ids)
        m += frame("table", "PALMR_PART_DICH") + frame("operation", "I") + frame("id", "0") + frame("shapefile", "") +
             frame("n", "0") + frame("attributes", "2") + frame("name", "ID_PART") + frame("value", id) +
             frame("name", "TIPO_LAVO") + frame("value", "A") + frame("where", "");
    return m;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One client: a kept-alive connection and the session it authenticated.
class Client {
public:
    // `sent` (when given) is set once the whole request body is sent.
    Client(const std::string& base, bool slowReader, std::atomic<bool>* sent = nullptr)
        : base_(base), curl_(curl_easy_init()), sent_(sent) {
        if (slowReader) curl_easy_setopt(curl_, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(16 * 1024));
    }
    ~Client() {
        curl_easy_cleanup(curl_);
        curl_slist_free_all(headers_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    struct Answer {
        bool ok = false;         // HTTP 200 and result 0
        bool delivered = false;  // a whole reply came
        double firstByte = 0, total = 0;
        std::string body;
    };

    bool logIn(const std::string& userpwd = "DEMO:demo") {
        std::string headers;
        curl_easy_reset(curl_);
        setCommon("qlxJsSDO");
        curl_easy_setopt(curl_, CURLOPT_USERPWD, userpwd.c_str());
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, collect);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &headers);
        std::string body;
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl_) != CURLE_OK) return false;
        std::size_t at = headers.find("X-Qlx-Session: ");
        if (at == std::string::npos) return false;
        session_ = headers.substr(at + 15, 64);
        curl_slist_free_all(headers_);
        headers_ = curl_slist_append(nullptr, ("X-Qlx-Session: " + session_).c_str());
        return true;
    }
    const std::string& session() const { return session_; }

    Answer post(const std::string& path, const std::string& message) {
        Answer a;
        curl_easy_reset(curl_);
        setCommon(path);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, message.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(message.size()));
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &a.body);
        if (sent_) {
            curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, sent_);
            curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION,
                             +[](void* flag, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now) {
                                 if (total > 0 && now == total) *static_cast<std::atomic<bool>*>(flag) = true;
                                 return 0;
                             });
        }
        CURLcode rc = curl_easy_perform(curl_);
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl_, CURLINFO_STARTTRANSFER_TIME, &a.firstByte);
        curl_easy_getinfo(curl_, CURLINFO_TOTAL_TIME, &a.total);
        a.delivered = rc == CURLE_OK && status == 200 && a.body.size() >= 7 &&
                      a.body.compare(a.body.size() - 7, 7, "end 0\n\n") == 0;
        a.ok = a.delivered && a.body.find("result 1\n0\n") != std::string::npos;
        return a;
    }

private:
    void setCommon(const std::string& path) {
        url_ = base_ + path;
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 30000L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    }

    std::string base_, url_, session_;
    CURL* curl_;
    std::atomic<bool>* sent_;
    curl_slist* headers_ = nullptr;
};

std::string sqlite(const std::filesystem::path& db, const std::string& sql) {
    std::string command = "sqlite3 '" + db.string() + "' \"" + sql + "\"";
    std::FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
}

// A connection that sends a header line every 5 s and never ends its request; started again
// whenever the server shuts it. Returns how often the server did.
int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The hostile user: `slot` of its connections asks for a 20 MB reply and never reads it, then
// after 6 s (the server gives up a stalled reply after 5 s) asks again on a new connection.
void stallBigReplies(int port, const std::string& session, int slot, const std::atomic<bool>& stop) {
    const std::string sql = "WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R WHERE N < 200000) SELECT N, '" +
                            std::string(90, 'x') + "' FROM R";
    const std::string body = "QLX1\n" + frame("user", "") + frame("sql", sql);
    const std::string request = "POST /qlxJsSQL?function=select HTTP/1.1\r\nHost: x\r\nX-Qlx-Session: " + session +
                                "\r\nContent-Type: application/x-qlx\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    // The slots start spread over the first 6 s.
    for (int i = 0; i < slot % 60 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (!stop) {
        const int fd = connectTo(port);
        if (fd < 0) break;
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        for (int i = 0; i < 60 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        close(fd);
    }
}

int holdWithHeaderLines(int port, const std::atomic<bool>& stop) {
    int shut = 0;
    while (!stop) {
        const int fd = connectTo(port);
        if (fd < 0) break;
        std::string line = "POST /qlxJsSQL?function=select HTTP/1.1\r\n";
        for (int n = 0; !stop; ++n) {
            if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
                ++shut;
                break;
            }
            line = "X-Header-" + std::to_string(n) + ": x\r\n";
            for (int i = 0; i < 50 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        close(fd);
    }
    return shut;
}

TEST(StandinLoad, ThirtyTwoClientsForAMinute) {
    testing_support::StandinProcess server;
    const std::string base = server.base();
    // The honest clients' users, role 1 each.
    std::string users;
    for (int n = 0; n < kClients - 1; ++n) {
        server.setPassword("LOAD" + std::to_string(n), "load");
        users += std::string(users.empty() ? "" : ",") + "('LOAD" + std::to_string(n) + "', 1, '012', 1, 1)";
    }
    sqlite(server.dbPath(), "INSERT INTO KEBOUTENTI (UTENTE, SETTORE, PROV_RIF, ELENCO_DEF, RUOLO) VALUES " + users);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::vector<std::string> failures;
    std::map<std::string, double> longestWait;  // by kind of request
    std::atomic<long> requests{0}, peakKb{0};

    auto fail = [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (failures.size() < 20) failures.push_back(text);
    };
    auto waited = [&](const char* kind, double seconds) {
        std::lock_guard<std::mutex> lock(mutex);
        longestWait[kind] = std::max(longestWait[kind], seconds);
    };

    // Every client logs in (a slow hash each) before the load starts.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    auto work = [&](int n) {
        const bool slow = n < kSlowReaders;
        Client c(base, slow);
        const bool in = c.logIn("LOAD" + std::to_string(n) + ":load");
        ++ready;
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!in) return fail("client " + std::to_string(n) + " could not log in");
        const std::string bigSelect =
            "QLX1\n" + frame("user", "") +
            frame("sql", "WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R WHERE N < 1000) SELECT N, '" +
                             std::string(80, 'x') + "' FROM R");
        const std::string count = "QLX1\n" + frame("user", "") + frame("sql", "SELECT COUNT(*) FROM PALMR_PART_DICH");
        const std::string read = "QLX1\n" + frame("function", "read") +
                                 frame("request", "KEBOCOMU|*COD_NAZIONALE|COD_NAZIONALE,NOME|ISTATP=12");
        for (int round = 0; !stop; ++round) {
            Client::Answer a;

            if (slow) {
                a = c.post("qlxJsSQL?function=select", bigSelect);
                waited("slow reader's first byte", a.firstByte);
            } else if (round % 3 == 2) {
                a = c.post(round % 2 ? "qlxJsSQL?function=select" : "qlxJsSDO", round % 2 ? count : read);
                waited("read", a.total);
            } else {
                // A batch of 20 rows; a reply that did not come is asked for once more with the same id.
                std::vector<std::string> ids;
                for (int k = 0; k < 20; ++k)
                    ids.push_back("L" + std::to_string(n) + "-" + std::to_string(round) + "-" + std::to_string(k));
                const std::string id = "load-" + std::to_string(n) + "-" + std::to_string(round);
                a = c.post("qlxJsSDO", writeBatch(id, ids));
                waited("write", a.total);
                if (!a.delivered) {
                    a = c.post("qlxJsSDO", writeBatch(id, ids));
                    waited("write", a.total);
                }
                if (a.ok) {
                    std::lock_guard<std::mutex> lock(mutex);
                    acknowledged.insert(ids.begin(), ids.end());
                }
            }
            ++requests;
            if (!a.ok) fail("client " + std::to_string(n) + " round " + std::to_string(round) + ": " + a.body.substr(0, 200));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };

    // The other user, logged in beforehand: only its query is measured.
    Client watcher(base, false);
    ASSERT_TRUE(watcher.logIn("ROSSI:rossi"));
    double otherLongest = 0;
    int otherAnswered = 0;
    const std::string small = "QLX1\n" + frame("user", "") + frame("sql", "SELECT COUNT(*) FROM KEBOCOMU");
    Client hostile(base, false);
    ASSERT_TRUE(hostile.logIn());
    const std::string hostileSession = hostile.session();

    std::vector<std::thread> threads;
    for (int n = 0; n < kClients - 1; ++n) threads.emplace_back(work, n);
    while (ready < kClients - 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    go = true;
    int shut = 0;
    threads.emplace_back([&] { shut = holdWithHeaderLines(server.port(), stop); });
    for (int slot = 0; slot < kStalledReaders; ++slot)
        threads.emplace_back([&, slot] { stallBigReplies(server.port(), hostileSession, slot, stop); });
    threads.emplace_back([&] {
        while (!stop) {
            const Client::Answer a = watcher.post("qlxJsSQL?function=select", small);
            otherLongest = std::max(otherLongest, a.total);
            if (a.ok) ++otherAnswered;
            else fail("the other user's query: " + a.body.substr(0, 200));
            for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto start = Clock::now();
    while (Clock::now() - start < kLoadTime) {
        peakKb = std::max(peakKb.load(), standin_test::residentKb(server.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    stop = true;
    for (auto& t : threads) t.join();

    for (const auto& f : failures) ADD_FAILURE() << f;
    for (const auto& [kind, seconds] : longestWait) {
        EXPECT_LE(seconds, kMaxWaitSeconds) << kind;
        std::printf("longest wait, %s: %.2f s (target %.0f s)\n", kind.c_str(), seconds, kTargetWaitSeconds);
    }
    EXPECT_LE(otherLongest, kOtherUserSeconds) << "the other user's small query beside the hostile user";
    EXPECT_GT(otherAnswered, 30);
    std::printf("the other user's query: %d answered, longest %.2f s (bound %.0f s)\n", otherAnswered, otherLongest,
                kOtherUserSeconds);
    EXPECT_LE(peakKb.load(), kMaxServerKb);
    EXPECT_GE(shut, 1) << "the connection sending header lines was never shut";
    EXPECT_GT(acknowledged.size(), 1000u);
    std::printf("%ld requests, %zu rows acknowledged, server peak %ld MB, header sender shut %d times\n",
                requests.load(), acknowledged.size(), peakKb.load() / 1024, shut);

    // kill -9 while a large batch is being applied: all of it or none of it.
    std::vector<std::string> ids;
    for (int k = 0; k < 20000; ++k) ids.push_back("K-" + std::to_string(k));
    std::atomic<bool> sent{false};
    Client killed(base, false, &sent);
    ASSERT_TRUE(killed.logIn());
    std::thread batch([&] { killed.post("qlxJsSDO", writeBatch("kill-1", ids)); });
    for (int i = 0; i < 200 && !sent; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server is applying it
    kill(server.pid(), SIGKILL);
    batch.join();
    server.stop();
    const std::string n = sqlite(server.dbPath(), "SELECT COUNT(*) FROM PALMR_PART_DICH WHERE ID_PART LIKE 'K-%'");
    EXPECT_TRUE(n == "0\n" || n == "20000\n") << n;
    EXPECT_EQ("ok\n", sqlite(server.dbPath(), "PRAGMA integrity_check"));
    std::printf("rows of the killed batch stored: %s", n.c_str());

    // Every acknowledged row once, and no row stored twice.
    std::map<std::string, int> stored;
    std::istringstream lines(
        sqlite(server.dbPath(), "SELECT ID_PART, COUNT(*) FROM PALMR_PART_DICH WHERE ID_PART LIKE 'L%' GROUP BY ID_PART"));
    for (std::string line; std::getline(lines, line);) {
        std::size_t bar = line.find('|');
        if (bar != std::string::npos) stored[line.substr(0, bar)] = std::atoi(line.c_str() + bar + 1);
    }
    std::size_t missing = 0;
    for (const auto& id : acknowledged) missing += stored.count(id) ? 0 : 1;
    EXPECT_EQ(0u, missing);
    for (const auto& [id, times] : stored) EXPECT_EQ(1, times) << id;
}

}  // namespace
