// The stand-in as a program: start-up, control requests only in test mode, refusals, the
// rights of a logged-in user, uploads, and the bounds that keep one request or one user from
// ending, freezing or starving it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/Sha256.h"
#include "platform/remote/HttpClient.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/standin/ProcessMemory.h"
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
    // True while nothing has arrived on the connection and the server has not ended it.
    bool quiet() const {
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        return poll(&p, 1, 0) == 0;
    }
    // What arrives within `ms` milliseconds, up to the connection's end (or, with `statusLine`,
    // up to the end of the first line).
    std::string receive(int ms, bool statusLine = false) {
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
            if (statusLine && out.find("\r\n") != std::string::npos) break;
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

// A raw POST of `body` to `path` in `session`, as bytes on the wire.
std::string rawPost(const std::string& path, const std::string& session, const std::string& body) {
    return "POST /" + path + " HTTP/1.1\r\nHost: x\r\nX-Qlx-Session: " + session +
           "\r\nContent-Type: application/x-qlx\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A select whose reply is about 20 MB.
std::string bigSelect() {
    return sqlMessage("WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R WHERE N < 200000) "
                      "SELECT N, '" + std::string(90, 'x') + "' FROM R");
}

// The first value of the last row of `sql` on the server's database, run beside the server.
std::string serverValue(const testing_support::StandinProcess& server, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(server.dbPath().c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    std::string value;
    char* error = nullptr;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* into, int, char** values, char**) {
            *static_cast<std::string*>(into) = values[0] ? values[0] : "";
            return 0;
        },
        &value, &error);
    EXPECT_EQ(nullptr, error) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return value;
}

// Waits (at most 20 s) until `done`; false when it never was.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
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

// The download demo's data loaded again (every demo start) leaves a download in progress its
// parcels: the demo never builds a second download of them.
TEST(StandinServer, TheDownloadDemoLoadedAgainKeepsADownloadsParcels) {
    testing_support::StandinProcess server;
    const std::string db = server.dbPath().string();
    const auto load = [&] {
        ASSERT_EQ(0, std::system(("python3 '" STANDIN_DEMO_DOWNLOAD "' | sqlite3 -cmd '.timeout 5000' '" + db + "'").c_str()));
    };
    const auto sql = [&](const std::string& statement) {
        sqlite3* h = nullptr;
        std::string out;
        EXPECT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), &h));
        sqlite3_busy_timeout(h, 5000);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(h, statement.c_str(), -1, &st, nullptr)) << sqlite3_errmsg(h);
        while (sqlite3_step(st) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(h);
        return out;
    };
    load();
    sql("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO, DESCRIZIONE) VALUES (950, 'DEMO', 'in corso')");
    sql("UPDATE KEBOPLAV SET NUME_SCAR_PALM = 950 WHERE ID_LAV = 30 AND FOGLIO = 21 AND NUME_SCAR_PALM IS NULL");
    const std::string marks = "SELECT COUNT(*) || ':' || IFNULL(NUME_SCAR_PALM, '-') || ' ' FROM KEBOPLAV WHERE ID_LAV = 30 "
                              "GROUP BY NUME_SCAR_PALM ORDER BY NUME_SCAR_PALM";
    const std::string before = sql(marks);
    ASSERT_NE(std::string::npos, before.find(":950")) << before;
    load();
    EXPECT_EQ(before, sql(marks));
    EXPECT_EQ("1", sql("SELECT COUNT(*) FROM PALM_SCARICHI WHERE NUME_SCAR = 950"));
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
        {"two lengths", "Content-Length: 5\r\nContent-Length: 50\r\nX-Qlx-Session: " + session + "\r\n", " 400 "},
    };
    for (const auto& c : cases) {
        Raw raw(server.port());
        raw.send("POST /qlxJsSQL?function=select HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n");
        // The answer comes without a byte of the body sent (a bound for a loaded machine only).
        std::string reply = raw.receive(15000, true);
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
        {"SELECT printf('%.*c', 2147483647, 'x') FROM DUAL", "written in the format", "rows"},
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
    serverValue(server, "INSERT INTO KEBOCENT (SHAPE) VALUES ('1 1e999')");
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

// A guessing loop of ROSSI's password from another loopback address: few guesses are checked,
// the others refused at once, and ROSSI logs in from its own address all the while.
TEST(StandinServer, GuessedPasswordsAreSlowedWithoutKeepingTheUserOut) {
    testing_support::StandinProcess server;
    std::atomic<bool> stop{false};
    std::atomic<int> checked{0}, slowed{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 4; ++i)
        guessers.emplace_back([&, i] {
            for (int n = 0; !stop; ++n) {
                const std::string guess = "ROSSI:guess" + std::to_string(i) + "-" + std::to_string(n);
                const long status = request(server.base() + "qlxJsSDO", {}, guess.c_str(), {}, "127.0.0.2").status;
                if (status == 401) ++checked;
                if (status == 429) ++slowed;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    ASSERT_TRUE(waitFor([&] { return slowed > 20; }));
    const auto start = std::chrono::steady_clock::now();
    Reply r = request(server.base() + "qlxJsSDO", {}, "ROSSI:rossi");
    EXPECT_EQ(200, r.status) << r.body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    for (auto& t : guessers) t.join();
    // Ten free tries, then one after 1 s, 2 s, 4 s...: within some seconds, a handful more.
    EXPECT_LE(checked.load(), 18) << slowed.load() << " slowed";
    const std::string log = server.requestLog();
    EXPECT_NE(std::string::npos, log.find("(slowed after failed logins) -> 429")) << log.substr(0, 2000);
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

// A sign-on ticket opens one session, and none once its sign-on session has logged out; another
// sign-on session's logout leaves it alone.
TEST(StandinServer, ASignOnTicketDiesWithItsSignOnSession) {
    testing_support::StandinProcess server;
    struct SignOn {
        std::string ticket, session;
    };
    const auto signOn = [&] {
        const Reply r = request(server.base() + "qlxJsSSO?function=login", "BACK OFFICE", "VERDI:verdi");
        EXPECT_EQ(200, r.status) << r.body;
        const std::size_t end = r.body.find("\r\n");
        return SignOn{r.body.substr(0, end), r.body.substr(end + 2, r.body.find("\r\n", end + 2) - end - 2)};
    };
    const auto logout = [&](const std::string& session) {
        CURL* c = curl_easy_init();
        const std::string url = server.base() + "qlxJsSSO?function=logout", header = "X-Qlx-Sso: " + session;
        std::string body;
        curl_slist* headers = curl_slist_append(nullptr, header.c_str());
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, standin_test::collectBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        EXPECT_EQ(CURLE_OK, curl_easy_perform(c));
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
    };
    // The central session the ticket opens ("" for none).
    const auto opens = [&](const SignOn& s) {
        const std::string credentials = ":" + s.ticket;
        const Reply r = request(server.base() + "qlxJsSDO", {}, credentials.c_str());
        return r.status == 200 ? r.session : std::string();
    };
    const std::string sql = sqlMessage("SELECT 1 FROM DUAL");
    const auto usable = [&](const std::string& central) {
        return request(server.base() + "qlxJsSQL?function=select", sql, nullptr, central).status == 200;
    };
    const SignOn used = signOn();
    EXPECT_FALSE(opens(used).empty());
    EXPECT_TRUE(opens(used).empty()) << "a ticket is valid once";

    const SignOn kept = signOn(), ended = signOn(), opened = signOn(), spare = signOn();
    ASSERT_NE(kept.session, ended.session);
    const std::string keptCentral = opens(kept), endedCentral = opens(opened);
    ASSERT_TRUE(usable(keptCentral));
    ASSERT_TRUE(usable(endedCentral));
    logout(ended.session);
    logout(opened.session);
    EXPECT_TRUE(opens(ended).empty()) << "the ticket of a session that logged out";
    EXPECT_FALSE(usable(endedCentral)) << "the central session a ticket opened ends with its sign-on session";
    EXPECT_TRUE(usable(keptCentral)) << "another sign-on session's central session";
    EXPECT_FALSE(opens(spare).empty()) << "another session's ticket";
}

TEST(StandinServer, ARepeatedRequestIdIsAnsweredWithoutApplyingTheBatchAgain) {
    testing_support::StandinProcess server;
    const std::string demo = sessionOf(server, "DEMO:demo"), rossi = sessionOf(server, "ROSSI:rossi");
    const std::string bump = "UPDATE KEBOPLAV SET PROG_LAV=PROG_LAV+1 WHERE ID_LAV=8";
    auto execute = [&](const std::string& session, const std::string& id) {
        return request(server.base() + "qlxJsSQL?function=execute", sqlMessage(bump, id), nullptr, session).body;
    };
    auto times = [&] { return serverValue(server, "SELECT PROG_LAV FROM KEBOPLAV WHERE ID_LAV=8"); };
    EXPECT_EQ("1", times());
    const std::string first = execute(demo, "a1");
    EXPECT_NE(std::string::npos, first.find("result 1\n0\n")) << first;
    EXPECT_EQ(first, execute(demo, "a1"));
    EXPECT_EQ("2", times());
    // The ids are the user's, whatever session sends them (a sign-in after a restart of the
    // client): the user's new session is answered, another user's "a1" is applied.
    EXPECT_EQ(first, execute(sessionOf(server, "DEMO:demo"), "a1"));
    EXPECT_EQ("2", times());
    execute(rossi, "a1");
    EXPECT_EQ("3", times());
    // A failure keeps no id: sent again it runs again, and fails again.
    const std::string failed =
        request(server.base() + "qlxJsSQL?function=execute", sqlMessage("UPDATE NO_TABLE SET A=1", "b2"), nullptr, demo).body;
    EXPECT_NE(std::string::npos, failed.find("no such table")) << failed;
    EXPECT_EQ(failed,
              request(server.base() + "qlxJsSQL?function=execute", sqlMessage("UPDATE NO_TABLE SET A=1", "b2"), nullptr, demo).body);
    // Not an id.
    EXPECT_NE(std::string::npos, execute(demo, "a b").find("Malformed request: request id"));
    EXPECT_EQ("3", times());
}

// Asked whether an id was applied, the server applies nothing and tells an applied id (0) from
// one it does not hold (2), never applied or forgotten, which is no refusal (1).
TEST(StandinServer, AnAppliedQuestionTellsAnAppliedIdFromOneTheServerDoesNotHold) {
    testing_support::StandinProcess server;
    const std::string demo = sessionOf(server, "DEMO:demo"), rossi = sessionOf(server, "ROSSI:rossi");
    auto ask = [&](const std::string& session, const std::string& id) {
        return request(server.base() + "qlxJsSQL?function=applied",
                       "QLX1\n" + frame("user", "") + frame("requestid", id), nullptr, session)
            .body;
    };
    request(server.base() + "qlxJsSQL?function=execute",
            sqlMessage("UPDATE KEBOPLAV SET PROG_LAV=PROG_LAV+1 WHERE ID_LAV=8", "a1"), nullptr, demo);
    EXPECT_NE(std::string::npos, ask(demo, "a1").find("result 1\n0\n"));
    EXPECT_NE(std::string::npos, ask(demo, "a2").find("result 1\n2\n")) << "never applied";
    EXPECT_NE(std::string::npos, ask(rossi, "a1").find("result 1\n2\n")) << "another user's id";
    serverValue(server, "DELETE FROM STANDIN_REQUESTS");
    EXPECT_NE(std::string::npos, ask(demo, "a1").find("result 1\n2\n")) << "forgotten";
    EXPECT_EQ("2", serverValue(server, "SELECT PROG_LAV FROM KEBOPLAV WHERE ID_LAV=8")) << "asking applies nothing";
    EXPECT_NE(std::string::npos, ask(demo, "a b").find("Malformed request: request id"));
}

TEST(StandinServer, SlowAndBusyConnectionsLeaveAWorkerForTheNextClient) {
    testing_support::StandinProcess server;
    const std::string session = sessionOf(server, "DEMO:demo"), next = sessionOf(server, "ROSSI:rossi");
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
    // The next client (another user: one user's connections are bounded) is served while the
    // slow connections still hold theirs; the server would end them only past 10 s of reading.
    Reply r = request(server.base() + "qlxJsSQL?function=select", sqlMessage("SELECT 2 FROM DUAL"), nullptr, next);
    EXPECT_NE(std::string::npos, r.body.find("result 1\n0\n")) << r.body;
    for (auto& held : slow) EXPECT_TRUE(held->quiet()) << "a slow connection ended before the next client was served";
    stop = true;
    for (auto& t : threads) t.join();
}

// Strangers that connect and never finish their headers (or send nothing) take no worker: an
// honest login answers while 300 of them wait (goal 2 s; here a looser bound), and neither do
// anonymous connections that idle after a reply.
TEST(StandinServer, ConnectionsWithoutTheirHeadersTakeNoWorker) {
    testing_support::StandinProcess server;
    std::vector<std::unique_ptr<Raw>> strangers;
    for (int i = 0; i < 300; ++i) {
        strangers.push_back(std::make_unique<Raw>(server.port()));
        if (i % 2) strangers.back()->send("GET /qlxJsSDO HTTP/1.1\r\nHost: x\r\n");
    }
    // 80 more that were answered once and would idle on their worker.
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 80; ++i) {
        idle.push_back(std::make_unique<Raw>(server.port()));
        idle.back()->send("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    Reply r = request(server.base() + "qlxJsSDO", {}, "DEMO:demo");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(200, r.status);
    // Strangers holding workers would keep it for their 5 s read time-outs, many times over.
    EXPECT_LT(waited, 12.0) << "the honest login, s";
    std::printf("the honest login waited %.2f s\n", waited);
    // The answered anonymous connections were ended after their reply.
    for (auto& c : idle) EXPECT_NE(std::string::npos, c->receive(5000).find(" 404 "));
    // The strangers are shut past the header deadline.
    EXPECT_TRUE(waitFor([&] {
        for (auto& c : strangers)
            if (c->quiet()) return false;
        return true;
    }));
}

TEST(StandinServer, AClientThatReadsSlowlyHoldsNoOneUp) {
    testing_support::StandinProcess server;
    const std::string session = sessionOf(server, "DEMO:demo"), other = sessionOf(server, "ROSSI:rossi");
    // A reply of about 20 MB, read at 320 KB/s: a minute to send.
    Raw raw(server.port());
    raw.send(rawPost("qlxJsSQL?function=select", session, bigSelect()));
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> received{0};
    std::thread reader([&] {
        std::vector<char> buf(64 << 10);
        while (!stop) {
            const ssize_t n = recv(raw.fd(), buf.data(), buf.size(), MSG_DONTWAIT);
            if (n > 0) received += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // Once it is made (its log line), the database is free while the reply goes out.
    ASSERT_TRUE(waitFor([&] { return server.requestLog().find("function=select session=DEMO") != std::string::npos; }));
    const auto start = std::chrono::steady_clock::now();
    Reply r = request(server.base() + "qlxJsSQL?function=execute",
                      sqlMessage("UPDATE KEBOPLAV SET NOTE='n' WHERE ID_LAV=7"), nullptr, other);
    EXPECT_NE(std::string::npos, r.body.find("result 1\n0\n")) << r.body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_LT(received.load(), std::size_t(18) << 20) << "the slow reply was out before the other user asked";
    stop = true;
    reader.join();
}

TEST(StandinServer, OneUsersManyRequestsStarveNoOtherUser) {
    testing_support::StandinProcess server;
    const std::string hostile = sessionOf(server, "DEMO:demo"), other = sessionOf(server, "ROSSI:rossi");
    const std::string body(32u << 20, 'x');
    struct Case {
        const char* name;
        int connections;
        std::size_t refused;  // at least, by the bounds of one user
        std::function<void(Raw&)> behave;
    };
    const Case cases[] = {
        {"stalled readers of 20 MB replies", 80, 72,
         [&](Raw& raw) { raw.send(rawPost("qlxJsSQL?function=select", hostile, bigSelect())); }},
        {"bodies of 32 MB", 64, 56,
         [&](Raw& raw) {
             const std::string head = rawPost("qlxJsSQL?function=select", hostile, "");
             const std::string announced = head.substr(0, head.find("Content-Length: ")) +
                                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
             ::send(raw.fd(), announced.data(), announced.size(), MSG_NOSIGNAL);
             ::send(raw.fd(), body.data(), body.size(), MSG_NOSIGNAL);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.resetLog();
        std::vector<std::unique_ptr<Raw>> held;
        std::vector<std::thread> senders;
        for (int i = 0; i < c.connections; ++i) held.push_back(std::make_unique<Raw>(server.port()));
        for (auto& raw : held) senders.emplace_back([&c, r = raw.get()] { c.behave(*r); });
        std::atomic<bool> done{false};
        std::atomic<long> peakKb{0};
        std::thread memory([&] {
            while (!done) {
                peakKb = std::max(peakKb.load(), standin_test::residentKb(server.pid()));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        // Every request past the user's bounds was refused at once.
        EXPECT_TRUE(waitFor([&] { return count(server.requestLog(), " -> 429") >= c.refused; })) << server.requestLog();
        // The other user's small query is answered: the bound only tells a starved one from a loaded
        // machine.
        const auto start = std::chrono::steady_clock::now();
        Reply r = request(server.base() + "qlxJsSQL?function=select", sqlMessage("SELECT COUNT(*) FROM KEBOCOMU"), nullptr, other);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_NE(std::string::npos, r.body.find("result 1\n0\n")) << r.body.substr(0, 300);
        EXPECT_LT(waited, std::chrono::seconds(20));
        std::printf("%s: the other user waited %.2f s\n", c.name, std::chrono::duration<double>(waited).count());
        for (auto& raw : held) ::shutdown(raw->fd(), SHUT_RDWR);
        for (auto& t : senders) t.join();
        done = true;
        memory.join();
        EXPECT_LT(peakKb.load(), 1024 * 1024) << "resident memory of the server, kB";
    }
}

// One user looping statements that run their full 10 s, as selects and as an execute batch,
// holds neither the other users' selects nor their logins (the goal, 1 s at the median, is
// measured in bench/; here a looser bound).
TEST(StandinServer, AUserLoopingLongStatementsHoldsNoOtherUsersSelectsOrLogins) {
    testing_support::StandinProcess server;
    const std::string heavy = sessionOf(server, "DEMO:demo"), other = sessionOf(server, "ROSSI:rossi");
    ASSERT_FALSE(heavy.empty());
    ASSERT_FALSE(other.empty());
    const std::string count =
        "WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R) SELECT COUNT(*) FROM R";
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
    for (const char* function : {"select", "select", "select", "execute"})
        loops.emplace_back([&, function] {
            while (!stop) request(server.base() + "qlxJsSQL?function=" + function, sqlMessage(count), nullptr, heavy);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> waits;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Reply r = request(server.base() + "qlxJsSQL?function=select", sqlMessage("SELECT COUNT(*) FROM KEBOCOMU"), nullptr, other);
        waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_NE(std::string::npos, r.body.find("result 1\n0\n")) << r.body.substr(0, 300);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::sort(waits.begin(), waits.end());
    EXPECT_LT(waits[waits.size() / 2], 4.0) << "the median wait of the other user's selects, s";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(200, request(server.base() + "qlxJsSDO", {}, "VERDI:verdi").status);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << "a login";
    stop = true;
    for (auto& t : loops) t.join();
}

TEST(StandinServer, AUserChangesOnlyWhatItsRoleMay) {
    testing_support::StandinProcess server;
    const std::string session = sessionOf(server, "DEMO:demo");
    serverValue(server, "INSERT INTO PALMR_PART_DICH (ID_PART, NUME_SCAR) VALUES ('ROSSI1', 1)");
    const std::string users = "SELECT group_concat(UTENTE || RUOLO || ELENCO_DEF) FROM KEBOUTENTI";
    const std::string before = serverValue(server, users);
    const std::string units = serverValue(server, "SELECT COUNT(*) FROM KEBOUIU");
    auto rowWrite = [](const std::string& attribute, const std::string& value, const std::string& where) {
        return "QLX1\n" + frame("function", "write") + frame("requestid", "w" + std::to_string(attribute.size())) + frame("table", "KEBOUTENTI") +
               frame("operation", "U") + frame("id", "0") + frame("shapefile", "") + frame("n", "0") +
               frame("attributes", "1") + frame("name", attribute) + frame("value", value) + frame("where", where);
    };
    struct Case {
        const char* path;
        std::string message;
        const char* answer;
    };
    const Case cases[] = {
        {"qlxJsSQL?function=execute", sqlMessage("UPDATE KEBOUTENTI SET RUOLO=9 WHERE UTENTE='DEMO'"), "may not change this"},
        {"qlxJsSQL?function=execute", sqlMessage("DELETE FROM KEBOUTENTI WHERE UTENTE='ROSSI'"), "may not change this"},
        {"qlxJsSQL?function=execute", sqlMessage("UPDATE KEBOPARAM SET VALORE='9.9'"), "may not change this"},
        {"qlxJsSQL?function=execute", sqlMessage("DELETE FROM PALMR_PART_DICH WHERE ID_PART='ROSSI1'"), "may not change this"},
        // Nor through a conflict clause: a REPLACE deletes the row it meets.
        {"qlxJsSQL?function=execute",
         sqlMessage("INSERT OR REPLACE INTO PALMR_PART_DICH (ID_PART, NUME_SCAR, COD_AGRONOMO) VALUES ('ROSSI1', 1, 'DEMO')"),
         "may not change this"},
        {"qlxJsSQL?function=execute", sqlMessage("UPDATE OR REPLACE KEBOUIU SET PKID_UIU=1 WHERE PKID_UIU=(SELECT MAX(PKID_UIU) FROM KEBOUIU)"),
         "may not change this"},
        {"qlxJsSDO", rowWrite("RUOLO", "9", "UTENTE='DEMO'"), "may not change this"},
        // Another user's rows are passed over.
        {"qlxJsSQL?function=execute", sqlMessage("UPDATE KEBOUTENTI SET ELENCO_DEF=1 WHERE UTENTE='ROSSI'"), "result 1\n0\n"},
        {"qlxJsSDO", rowWrite("ELENCO_DEF", "1", "UTENTE='ROSSI'"), "result 1\n0\n"},
    };
    for (const auto& c : cases) {
        Reply r = request(server.base() + c.path, c.message, nullptr, session);
        EXPECT_NE(std::string::npos, r.body.find(c.answer)) << c.message << "\n" << r.body;
    }
    EXPECT_EQ(before, serverValue(server, users));
    EXPECT_EQ("2.1", serverValue(server, "SELECT VALORE FROM KEBOPARAM WHERE VARIABILE='KEBOCVERSION'"));
    EXPECT_EQ("1", serverValue(server, "SELECT COUNT(*) FROM PALMR_PART_DICH WHERE ID_PART='ROSSI1' AND COD_AGRONOMO IS NULL"));
    EXPECT_EQ(units, serverValue(server, "SELECT COUNT(*) FROM KEBOUIU"));
}

std::string escaped(const std::string& s) {
    char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
    std::string out(e);
    curl_free(e);
    return out;
}

std::string contentOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777u : 0u;
}

TEST(StandinServer, UploadsNeverReplaceWhatTheServerHoldsOrServes) {
    testing_support::StandinProcess server;
    std::ofstream(server.filesDir() / "VA0012400.ZIP", std::ios::binary) << "archive";
    const std::string demo = sessionOf(server, "DEMO:demo"), rossi = sessionOf(server, "ROSSI:rossi");
    auto upload = [&](const std::string& session, const std::string& name, const std::string& bytes) {
        return request(server.base() + "qlxJsFOT?function=upload&filename=" + escaped(name), bytes, nullptr, session).status;
    };
    auto download = [&](const std::string& name) {
        return request(server.base() + "qlxJsDWN?function=download&filename=" + escaped(name), {}, nullptr, demo);
    };
    struct Case {
        std::string name, bytes;
        long status;
    };
    const Case cases[] = {
        {"L68212campo1.jpg", "photo", 200},
        {"L68212campo1.jpg", "photo", 200},  // the same bytes again, after a lost reply: stored once
        {"L68212campo1.jpg", "other", 409},  // never replaced
        {"l68212CAMPO1.JPG", "other", 409},  // nor under another case
        {"VA0012400.ZIP", "forged", 409},    // a name downloads serve
        {"012U101_1.jpg", "plan", 200},      // a document of a unit in province 012: served like the others
        {"012U999_9.jpg", "plan", 409},      // no such document in that province: refused, not kept as a photo
        {"013U101_1.jpg", "plan", 409},
        // Plain names only.
        {"a\nb.jpg", "x", 400},
        {"caf\xC3\x9E.jpg", "x", 400},
        {"CON", "x", 400},
        {"con.jpg", "x", 400},
        {"LPT1.dat", "x", 400},
        {"../x.jpg", "x", 400},
        {"a/b.jpg", "x", 400},
        {"a\\b.jpg", "x", 400},
        {".hidden", "x", 400},
        {"name.", "x", 400},
        {"", "x", 400},
        {std::string(129, 'a'), "x", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, upload(demo, c.name, c.bytes)) << c.name;
    // Another user's photo of the same name is that user's own.
    EXPECT_EQ(200, upload(rossi, "L68212campo1.jpg", "rossi's"));

    const auto mine = server.uploadsDir() / "DEMO";
    EXPECT_EQ("photo", contentOf(mine / "L68212campo1.jpg"));
    EXPECT_EQ("rossi's", contentOf(server.uploadsDir() / "ROSSI" / "L68212campo1.jpg"));
    EXPECT_FALSE(std::filesystem::exists(mine / "012U999_9.jpg"));
    EXPECT_EQ("archive", download("VA0012400.ZIP").body);
    EXPECT_EQ("plan", download("U101_1.JPG").body);
    for (const char* photo : {"L68212campo1.jpg", "012U999_9.jpg", "U999_9.jpg"}) EXPECT_EQ(404, download(photo).status) << photo;
    // The owner's only.
    EXPECT_EQ(0700u, modeOf(server.uploadsDir()));
    EXPECT_EQ(0700u, modeOf(mine));
    EXPECT_EQ(0600u, modeOf(mine / "L68212campo1.jpg"));
    EXPECT_EQ(0600u, modeOf(server.filesDir() / "U101_1.jpg"));
    EXPECT_EQ(0600u, modeOf(server.dbPath()));

    // The client sees the refusal of a misfiled document as a failure, and keeps its file; a
    // user who may not add documents is refused the same way.
    const auto local = server.dir() / "013U101_1.jpg";
    std::ofstream(local, std::ios::binary) << "plan";
    std::string reply;
    remote::SetRequestTimeouts(10000, 30000);
    for (const char* userpwd : {"DEMO:demo", "NOROLE:norole"}) {
        const std::string user(userpwd, std::strchr(userpwd, ':'));
        if (user == "NOROLE") server.setPassword("NOROLE", "norole");
        EXPECT_EQ(0, remote::HttpUploadFile(server.base() + "qlxJsFOT?function=upload&filename=" +
                                                (user == "NOROLE" ? std::string("012U101_1.jpg") : local.filename().string()),
                                            local.string(), user, std::strchr(userpwd, ':') + 1, reply))
            << user;
        EXPECT_NE(std::string::npos, remote::LastErrorText().find("409")) << remote::LastErrorText();
        EXPECT_NE(std::string::npos, reply.find("is refused")) << reply;
        EXPECT_EQ("plan", contentOf(local));
    }
}

// A photo the store holds is kept by its content without its bytes being sent again ("hold"), in
// any user's folder and under any name, as a link to the one file; the index of the store
// follows its files: a file that went is stored again, one it did not know is taken in.
TEST(StandinServer, TheUploadStoreHoldsEachFileOnceByItsContent) {
    testing_support::StandinProcess server;
    std::ofstream(server.filesDir() / "VA0012400.ZIP", std::ios::binary) << "archive";
    const std::string demo = sessionOf(server, "DEMO:demo"), rossi = sessionOf(server, "ROSSI:rossi");
    // An upload carries the bytes; a hold, a POST of no body, their digest.
    const auto empty = server.dir() / "empty";
    std::ofstream(empty).close();
    remote::SetRequestTimeouts(10000, 30000);
    auto call = [&](const std::string& session, const std::string& function, const std::string& name,
                    const std::string& bytes) {
        std::string url = server.base() + "qlxJsFOT?function=" + function + "&filename=" + escaped(name);
        if (function != "hold") return request(url, bytes, nullptr, session);
        const std::string user = &session == &demo ? "DEMO" : "ROSSI";
        Reply r;
        remote::HttpUploadFile(url + "&sha256=" + core::Sha256Hex(bytes), empty.string(), user,
                               user == "DEMO" ? "demo" : "rossi", r.body);
        r.status = remote::LastHttpStatus();
        return r;
    };
    const auto inode = [](const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto uploads = server.uploadsDir();
    struct Case {
        const char* what;
        const std::string* session;
        const char* function;
        std::string name, bytes;
        long status;
        const char* folder;  // where the file is then; "" when none is made under that name
        bool linked;         // the same file as DEMO's A08541campo1.jpg
    };
    const Case cases[] = {
        {"nothing held yet", &demo, "hold", "A08541campo1.jpg", "photo", 404, "", false},
        {"the first upload", &demo, "upload", "A08541campo1.jpg", "photo", 200, "DEMO", true},
        {"the same again", &demo, "hold", "A08541campo1.jpg", "photo", 200, "DEMO", true},
        {"the same under another case", &demo, "hold", "a08541CAMPO1.JPG", "photo", 200, "", false},
        {"another user", &rossi, "hold", "A08541campo1.jpg", "photo", 200, "ROSSI", true},
        {"another name", &demo, "hold", "A08557campo1.jpg", "photo", 200, "DEMO", true},
        {"another name, sent whole", &demo, "upload", "A08558campo1.jpg", "photo", 200, "DEMO", true},
        {"the same name, other bytes", &demo, "hold", "A08541campo1.jpg", "other", 409, "DEMO", true},
        {"other bytes under a new name", &demo, "hold", "A08562campo1.jpg", "later", 404, "", false},
        {"a name downloads serve", &demo, "hold", "VA0012400.ZIP", "archive", 409, "", false},
        {"a unit document is sent whole", &demo, "hold", "012U101_1.jpg", "plan", 404, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = call(*c.session, c.function, c.name, c.bytes);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        if (c.status == 200) EXPECT_EQ(reply.body, "OK " + std::to_string(c.bytes.size()) + "\r\n");
        const auto file = uploads / c.folder / c.name;
        if (*c.folder) EXPECT_EQ(contentOf(file), c.linked ? "photo" : c.bytes);
        else EXPECT_FALSE(std::filesystem::exists(uploads / "DEMO" / c.name)) << "no file of its own";
        if (*c.folder) EXPECT_EQ(inode(file) == inode(uploads / "DEMO" / "A08541campo1.jpg"), c.linked);
    }
    EXPECT_EQ(request(server.base() + "qlxJsFOT?function=hold&filename=x.jpg&sha256=ABC", "x", nullptr, demo).status, 400);
    EXPECT_EQ(0600u, modeOf(uploads / "ROSSI" / "A08541campo1.jpg"));
    EXPECT_EQ(0600u, modeOf(server.dir() / "uploads.index.db"));

    // A file that went is stored again; one the index did not know is taken in by its bytes.
    std::filesystem::remove(uploads / "ROSSI" / "A08541campo1.jpg");
    EXPECT_EQ(call(rossi, "upload", "A08541campo1.jpg", "photo").status, 200);
    EXPECT_EQ(contentOf(uploads / "ROSSI" / "A08541campo1.jpg"), "photo");
    std::ofstream(uploads / "ROSSI" / "unknown.jpg", std::ios::binary) << "placed";
    EXPECT_EQ(call(rossi, "upload", "unknown.jpg", "other").status, 409);
    EXPECT_EQ(call(rossi, "hold", "unknown.jpg", "placed").status, 200);
    EXPECT_EQ(contentOf(uploads / "ROSSI" / "unknown.jpg"), "placed");
}

}  // namespace
