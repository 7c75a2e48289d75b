// The photo uploader against the stand-in, copied into a program folder as the station places it:
// every file sent is stored whole on the server and deleted here, for a user of the server and for
// a user of the sign-on server alike; a refused login or sign-on, a cut reply, a refused file or a
// bad command line leave the files for the next run, and the result it leaves says why; the
// password comes only from standard input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "platform/process/Process.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class LoadfotoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<testing_support::StandinProcess>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        server->resetLog();
        program = dir.path() / "colvara" / "loadfoto";
        upload = dir.path() / "colvara" / "tmp" / "fotoc" / "upload";
        fs::create_directories(upload);
        fs::copy_file(LOADFOTO_PATH, program);
        photos = {{"L68212campo1.jpg", std::string(200000, '\xFF') + "end"},
                  {"L68212campo1.DAT", "scrambled\r\nlines"},
                  {"L68212campo2.jpg", "small"}};
        for (const auto& [name, bytes] : photos) std::ofstream(upload / name, std::ios::binary) << bytes;
        std::ofstream(upload / "leggimi.txt") << "the working folder's warning file";
    }
    // Runs the uploader with `password` as its standard input; its exit status.
    int run(const std::string& password, const std::string& argument) {
        return process::Run("/bin/sh", {"-c", "printf '%s\\n' \"$1\" | \"$2\" \"$3\"", "sh", password, program.string(),
                                        argument});
    }
    std::string argument(const std::string& user) const { return server->base() + "\xC3\x9E" + user + "\xC3\x9E"; }
    std::set<std::string> left() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(upload)) out.insert(e.path().filename().string());
        return out;
    }
    // The result the last run left for the station.
    std::string result() const { return bytes(dir.path() / "colvara" / "tmp" / "fotoc" / "loadfoto.esito"); }
    static std::string bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    inline static std::unique_ptr<testing_support::StandinProcess> server;
    testing_support::TempDir dir;
    fs::path program, upload;
    std::map<std::string, std::string> photos;
};

TEST_F(LoadfotoTest, SendsEveryFileWholeAndDeletesIt) {
    EXPECT_EQ(run("demo", argument("DEMO")), 0);
    EXPECT_EQ(left(), std::set<std::string>{"leggimi.txt"}) << "only photos and info files are sent";
    for (const auto& [name, content] : photos) EXPECT_EQ(bytes(server->uploadsDir() / "DEMO" / name), content) << name;
    EXPECT_FALSE(fs::exists(server->uploadsDir() / "DEMO" / "leggimi.txt"));
    const std::string log = server->requestLog();
    EXPECT_EQ(log.find("demo"), std::string::npos) << "no password in the server's log";
}

TEST_F(LoadfotoTest, WhatFailsStaysForTheNextRun) {
    EXPECT_EQ(run("wrong", argument("DEMO")), 1);
    EXPECT_EQ(left().size(), 4u);
    EXPECT_EQ(run("demo", "no separator"), 2);
    EXPECT_EQ(run("demo", server->base()), 2);
    EXPECT_EQ(left().size(), 4u);
    server->fault("cut");
    EXPECT_EQ(run("demo", argument("DEMO")), 1);
    EXPECT_EQ(left().size(), 4u) << "the sign-in's reply was cut: nothing is sent";
    // A file the server holds under its name with other bytes is refused; the others go.
    fs::create_directories(server->uploadsDir() / "DEMO");
    std::ofstream(server->uploadsDir() / "DEMO" / "L68212campo2.jpg") << "another photo";
    EXPECT_EQ(run("demo", argument("DEMO")), 1);
    EXPECT_EQ(left(), (std::set<std::string>{"L68212campo2.jpg", "leggimi.txt"}));
    EXPECT_EQ(bytes(server->uploadsDir() / "DEMO" / "L68212campo1.DAT"), photos["L68212campo1.DAT"]);
    EXPECT_THAT(result(), testing::StartsWith("inviati 2\r\nnon inviati 1\r\nmotivo L68212campo2.jpg: "));
    fs::remove(server->uploadsDir() / "DEMO" / "L68212campo2.jpg");
    EXPECT_EQ(run("demo", argument("DEMO")), 0);
    EXPECT_EQ(left(), std::set<std::string>{"leggimi.txt"});
    EXPECT_EQ(result(), "inviati 1\r\nnon inviati 0\r\nmotivo \r\n");
}

// A user the server sends to its sign-on server: the uploader signs on there with the typed
// password (servers.dat names the server), as the station's login does, and sends as that user.
TEST_F(LoadfotoTest, ASignOnUserSendsThroughTheSignOnServer) {
    struct Case {
        const char* name;
        const char* servers;  // servers.dat [SSO], "" for none
        const char* password;
        const char* reason;   // the result's reason, "" when every file went
    };
    const std::string sso = "[SSO]\r\nSSODEMO=" + server->base() + "\r\n";
    const std::vector<Case> cases = {
        {"no sign-on server in servers.dat", "", "verdi", "Server di single sign-on non configurato: SSODEMO"},
        {"a wrong password", sso.c_str(), "wrong", "Single sign-on: nome utente o password non validi"},
        {"signed on", sso.c_str(), "verdi", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir.path() / "colvara" / "servers.dat") << c.servers;
        server->resetLog();
        const bool sends = std::string(c.reason).empty();
        EXPECT_EQ(run(c.password, argument("VERDI")), sends ? 0 : 1);
        EXPECT_THAT(result(), testing::EndsWith("motivo " + std::string(c.reason) + "\r\n"));
        EXPECT_EQ(left().size(), sends ? 1u : 4u);
        EXPECT_EQ(server->requestLog().find("verdi"), std::string::npos) << "no password in the server's log";
    }
    for (const auto& [name, content] : photos) EXPECT_EQ(bytes(server->uploadsDir() / "VERDI" / name), content) << name;
}

}  // namespace
