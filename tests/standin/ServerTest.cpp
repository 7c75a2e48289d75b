// The stand-in as a program: start-up, control requests only in test mode, refusals.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstdio>

#include "tests/platform/remote/StandinProcess.h"
#include "tests/standin/HttpRequest.h"

namespace {

using standin_test::Reply;
using standin_test::request;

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
