// The stand-in as a program: start-up, control requests only in test mode, refusals, and the
// bounds that keep one request from ending or freezing it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "tests/platform/remote/StandinProcess.h"
#include "tests/standin/HttpRequest.h"

namespace {

using standin_test::Reply;
using standin_test::request;

// A raw connection, for requests no well-behaved client sends.
class Raw {
public:
    explicit Raw(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a));
    }
    ~Raw() { close(fd_); }
    int fd() const { return fd_; }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    void send(const std::string& s) { EXPECT_EQ(static_cast<ssize_t>(s.size()), ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL)); }
    // What arrives within `ms` milliseconds, up to the connection's end.
    std::string receive(int ms) {
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) break;
            char buf[4096];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int fd_ = -1;
};

std::string sessionOf(const testing_support::StandinProcess& server, const char* userpwd) {
    CURL* c = curl_easy_init();
    std::string headers, body;
    std::string url = server.base() + "qlxJsSDO";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERPWD, userpwd);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, standin_test::collectBody);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, standin_test::collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    std::size_t at = headers.find("X-Qlx-Session: ");
    return at == std::string::npos ? "" : headers.substr(at + 15, 64);
}

std::string frame(const std::string& key, const std::string& payload) {
    return key + " " + std::to_string(payload.size()) + "\n" + payload + "\n";
}
std::string sqlMessage(const std::string& sql, const std::string& requestId = {}) {
    return "QLX1\n" + frame("user", "") + (requestId.empty() ? "" : frame("requestid", requestId)) + frame("sql", sql);
}

TEST(StandinServer, RefusesWithoutSessionAndHidesControlOutsideTestMode) {
    testing_support::StandinProcess server(true, false);
    std::string sql = "QLX1\nuser 4\nDEMO\nsql 18\nSELECT 1 FROM DUAL\n";
    EXPECT_EQ(401, request(server.base() + "qlxJsSQL?function=select", sql).status);
    EXPECT_EQ(401, request(server.base() + "qlxJsSQL?function=select", sql, nullptr, "forged").status);
    EXPECT_EQ(404, request(server.base() + "standin/log").status);
    EXPECT_EQ(404, request(server.base() + "standin/fault", "kind=status&value=500").status);

    // With credentials the same request runs, and a longer base path is routed too.
    Reply r = request(server.base() + "kebo/qlxJsSQL?function=select", sql, "DEMO:demo");
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(0u, r.body.rfind("QLX1\ncolumns ", 0)) << r.body;
    EXPECT_NE(std::string::npos, r.body.find("result 1\n0\nend 0\n\n")) << r.body;
    // Not our protocol.
    r = request(server.base() + "qlxJsSQL?function=select", "<xml/>", "DEMO:demo");
    EXPECT_NE(std::string::npos, r.body.find("result 1\n1\n")) << r.body;
}

TEST(StandinServer, FreshDatabaseWithoutDemoHasTheSchemaOnly) {
    testing_support::StandinProcess server(false, true);
    // No demo user exists, so no one can authenticate until a password is set.
    EXPECT_EQ(401, request(server.base() + "qlxJsSDO", {}, "DEMO:demo").status);
    server.setPassword("NEWUSER", "n3w");
    Reply r = request(server.base() + "qlxJsSDO", {}, "newuser:n3w");
    EXPECT_EQ(200, r.status);
    EXPECT_EQ("<client>KEBO</client>\r\n", r.body);
}

TEST(StandinServer, SetPasswordReadsThePasswordFromStandardInput) {
    testing_support::StandinProcess server(false, false);
    std::string command = std::string(STANDIN_BINARY) + " --db '" + server.dbPath().string() + "' --set-password CLI";
    std::FILE* p = popen(command.c_str(), "w");
    ASSERT_NE(nullptr, p);
    std::fputs("pw from stdin\n", p);
    EXPECT_EQ(0, pclose(p));
    EXPECT_EQ(200, request(server.base() + "qlxJsSDO", {}, "cli:pw from stdin").status);
    EXPECT_EQ(401, request(server.base() + "qlxJsSDO", {}, "cli:pw").status);
}

TEST(StandinServer, BodiesAreRefusedFromTheirLengthBeforeTheyAreRead) {
    testing_support::StandinProcess server;
    const std::string session = sessionOf(server, "DEMO:demo");
    ASSERT_FALSE(session.empty());
    struct Case {
        const char* name;
        std::string headers;
        const char* status;
    };
    const Case cases[] = {
        {"over the limit", "Content-Length: 268435456\r\nX-Qlx-Session: " + session + "\r\n", " 413 "},
        {"large, sender unknown", "Content-Length: 1048576\r\n", " 401 "},
        {"large, waiting for 100 Continue", "Content-Length: 1048576\r\nExpect: 100-continue\r\n", " 401 "},
        {"large, forged session", "Content-Length: 1048576\r\nX-Qlx-Session: forged\r\n", " 401 "},
        {"large, wrong credentials", "Content-Length: 1048576\r\nAuthorization: Basic REVNTzp3cm9uZw==\r\n", " 401 "},
        {"chunked", "Transfer-Encoding: chunked\r\n", " 411 "},
    };
    for (const auto& c : cases) {
        Raw raw(server.port());
        raw.send("POST /qlxJsSQL?function=select HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n");
        // The answer comes without a byte of the body sent.
        std::string reply = raw.receive(3000);
        EXPECT_NE(std::string::npos, reply.substr(0, 20).find(c.status)) << c.name << "\n" << reply;
    }
    // A large body of a known sender is read.
    const std::string sql = "SELECT 1 FROM DUAL WHERE 'x' <> '" + std::string(1 << 20, 'x') + "'";
    Reply r = request(server.base() + "qlxJsSQL?function=select", sqlMessage(sql), nullptr, session);
    EXPECT_EQ(200, r.status);
    EXPECT_NE(std::string::npos, r.body.find("result 1\n0\n")) << r.body.substr(0, 300);
}

TEST(StandinServer, ReproducersOfOneSessionNeitherEndTheServerNorLeakPasswords) {
    testing_support::StandinProcess server(true, true, {"--statement-seconds", "1"});
    const std::string session = sessionOf(server, "DEMO:demo");
    ASSERT_FALSE(session.empty());
    struct Case {
        std::string sql;
        const char* answer;  // in the reply
        const char* absent;  // not in the reply
    };
    const Case cases[] = {
        {"SELECT TO_NUMBER('1e999') FROM DUAL", "too large", "Infinity"},
        {"SELECT SDO_TOOLS.get_point_x('1e999 1') FROM DUAL", "too large", "Infinity"},
        {"SELECT 1e999 FROM DUAL", "too large", "Infinity"},
        {"WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R) SELECT COUNT(*) FROM R", "ran longer than 1 s",
         "rows"},
        // Another user's password is never checked: the right one gives no row either.
        {"SELECT standin_password_ok('ROSSI', 'rossi') FROM DUAL", "I0\x1F", "I1\x1F"},
        {"SELECT UTENTE FROM KEBOUTENTI WHERE UTENTE='ROSSI' AND PWD='rossi'", "result 1\n0\n", "TROSSI"},
        {"SELECT UTENTE FROM KEBOUTENTI WHERE UTENTE='ROSSI' AND PWD/**/='rossi'", "result 1\n0\n", "TROSSI"},
        {"SELECT UTENTE FROM KEBOUTENTI WHERE UTENTE='ROSSI' AND 'rossi'=PWD", "no such column", "TROSSI"},
        {"SELECT UTENTE FROM KEBOUTENTI WHERE UTENTE='ROSSI' AND PWD IN ('rossi', 'guess2')", "no such column", "TROSSI"},
        // The session's own password is checked.
        {"SELECT UTENTE FROM KEBOUTENTI WHERE UTENTE='DEMO' AND PWD='demo'", "TDEMO", "result 1\n1\n"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        Reply r = request(server.base() + "qlxJsSQL?function=select", sqlMessage(c.sql), nullptr, session);
        EXPECT_EQ(200, r.status) << c.sql;
        EXPECT_NE(std::string::npos, r.body.find(c.answer)) << c.sql << "\n" << r.body;
        EXPECT_EQ(std::string::npos, r.body.find(c.absent)) << c.sql << "\n" << r.body;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.sql;
    }
    // A point stored out of range fails the reads that reach it, and the server goes on.
    const std::string store = "INSERT INTO KEBOCENT (SHAPE) VALUES ('1 1e999')";
    EXPECT_NE(std::string::npos,
              request(server.base() + "qlxJsSQL?function=execute", sqlMessage(store), nullptr, session).body.find("result 1\n0\n"));
    Reply r = request(server.base() + "qlxJsSQL?function=select",
                      sqlMessage("SELECT SDO_TOOLS.get_point_Y(SHAPE) FROM KEBOCENT"), nullptr, session);
    EXPECT_NE(std::string::npos, r.body.find("too large")) << r.body;

    // A Basic header without a colon: refused, and its text never logged.
    Raw raw(server.port());
    raw.send("GET /qlxJsSDO HTTP/1.1\r\nHost: x\r\nAuthorization: Basic c2VjcmV0Tm9Db2xvbg==\r\n\r\n");  // secretNoColon
    const std::string refused = raw.receive(3000);
    EXPECT_NE(std::string::npos, refused.substr(0, 20).find(" 401 ")) << refused;

    const std::string log = server.requestLog();
    for (const char* secret : {"'rossi'", "guess2", "secretNoColon", "c2VjcmV0Tm9Db2xvbg", "1e999"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret << "\n" << log;
    EXPECT_NE(std::string::npos, log.find("credentials without a colon")) << log;
}

TEST(StandinServer, SessionsEndAfterTheirIdleTime) {
    testing_support::StandinProcess server(true, true, {"--session-idle-seconds", "1"});
    const std::string session = sessionOf(server, "DEMO:demo");
    const std::string sql = sqlMessage("SELECT 1 FROM DUAL");
    for (int i = 0; i < 3; ++i) {  // used within its idle time, it lives on
        EXPECT_EQ(200, request(server.base() + "qlxJsSQL?function=select", sql, nullptr, session).status);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(401, request(server.base() + "qlxJsSQL?function=select", sql, nullptr, session).status);
    EXPECT_NE(std::string::npos, server.requestLog().find("expired session"));
}

TEST(StandinServer, ARepeatedRequestIdIsAnsweredWithoutApplyingTheBatchAgain) {
    testing_support::StandinProcess server;
    const std::string demo = sessionOf(server, "DEMO:demo"), rossi = sessionOf(server, "ROSSI:rossi");
    const std::string bump = "UPDATE KEBOUTENTI SET RUOLO=RUOLO+1 WHERE UTENTE='VERDI'";
    auto execute = [&](const std::string& session, const std::string& id) {
        return request(server.base() + "qlxJsSQL?function=execute", sqlMessage(bump, id), nullptr, session).body;
    };
    auto role = [&] {
        return request(server.base() + "qlxJsSQL?function=select",
                       sqlMessage("SELECT RUOLO FROM KEBOUTENTI WHERE UTENTE='VERDI'"), nullptr, demo)
            .body;
    };
    EXPECT_NE(std::string::npos, role().find("I2\x1F"));
    const std::string first = execute(demo, "a1");
    EXPECT_NE(std::string::npos, first.find("result 1\n0\n")) << first;
    EXPECT_EQ(first, execute(demo, "a1"));
    EXPECT_NE(std::string::npos, role().find("I3\x1F"));
    // The ids are the session's own: another session's "a1" is applied.
    execute(rossi, "a1");
    EXPECT_NE(std::string::npos, role().find("I4\x1F"));
    // A failure is answered again as it was.
    const std::string failed =
        request(server.base() + "qlxJsSQL?function=execute", sqlMessage("UPDATE NO_TABLE SET A=1", "b2"), nullptr, demo).body;
    EXPECT_NE(std::string::npos, failed.find("no such table")) << failed;
    EXPECT_EQ(failed,
              request(server.base() + "qlxJsSQL?function=execute", sqlMessage("UPDATE NO_TABLE SET A=1", "b2"), nullptr, demo).body);
    // Not an id.
    EXPECT_NE(std::string::npos, execute(demo, "a b").find("Malformed request: request id"));
    EXPECT_NE(std::string::npos, role().find("I4\x1F"));
}

TEST(StandinServer, SlowAndBusyConnectionsLeaveAWorkerForTheNextClient) {
    testing_support::StandinProcess server;
    const std::string session = sessionOf(server, "DEMO:demo");
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // 16 connections that send a header line now and then and never end their request.
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<Raw>(server.port()));
        slow.back()->send("POST /qlxJsSQL?function=select HTTP/1.1\r\n");
    }
    threads.emplace_back([&] {
        for (int n = 0; !stop; ++n) {
            for (auto& r : slow) ::send(r->fd(), "X-A: b\r\n", 8, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    });
    // 8 kept-alive connections asking again and again.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            Raw raw(server.port());
            const std::string body = sqlMessage("SELECT 1 FROM DUAL");
            const std::string head = "POST /qlxJsSQL?function=select HTTP/1.1\r\nHost: x\r\nX-Qlx-Session: " + session +
                                     "\r\nContent-Type: application/x-qlx\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n";
            while (!stop) {
                raw.send(head + body);
                if (raw.receive(200).empty()) break;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The next client is served at once.
    const auto start = std::chrono::steady_clock::now();
    Reply r = request(server.base() + "qlxJsSQL?function=select", sqlMessage("SELECT 2 FROM DUAL"), nullptr, session);
    EXPECT_NE(std::string::npos, r.body.find("result 1\n0\n")) << r.body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    stop = true;
    for (auto& t : threads) t.join();
}

TEST(StandinServer, AClientThatStopsReadingHoldsNoOneUp) {
    testing_support::StandinProcess server;
    const std::string session = sessionOf(server, "DEMO:demo");
    // A reply of about 20 MB, asked for and never read.
    const std::string big = sqlMessage(
        "WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R WHERE N < 200000) "
        "SELECT N, '" + std::string(90, 'x') + "' FROM R");
    Raw raw(server.port());
    raw.send("POST /qlxJsSQL?function=select HTTP/1.1\r\nHost: x\r\nX-Qlx-Session: " + session +
             "\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto start = std::chrono::steady_clock::now();
    Reply r = request(server.base() + "qlxJsSQL?function=execute",
                      sqlMessage("UPDATE KEBOUTENTI SET RUOLO=5 WHERE UTENTE='VERDI'"), nullptr, session);
    EXPECT_NE(std::string::npos, r.body.find("result 1\n0\n")) << r.body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
