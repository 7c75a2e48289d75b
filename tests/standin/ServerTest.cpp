// The stand-in as a program: start-up, control requests only in test mode, refusals.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstdio>

#include "tests/platform/remote/StandinProcess.h"

namespace {

struct Reply {
    long status = 0;
    std::string body;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

Reply request(const std::string& url, const std::string& post = {}, const char* userpwd = nullptr,
              const std::string& session = {}) {
    Reply r;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    if (!post.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, post.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(post.size()));
    }
    if (userpwd) curl_easy_setopt(c, CURLOPT_USERPWD, userpwd);
    struct curl_slist* headers = nullptr;
    std::string h = "X-Qlx-Session: " + session;
    if (!session.empty()) headers = curl_slist_append(headers, h.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return r;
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

}  // namespace
