// The photo uploader against the stand-in, copied into a program folder as the station places it:
// every file sent is stored whole on the server and deleted here; a refused login, a cut reply or a
// bad command line leave the files for the next run; the password comes only from standard input.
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
    EXPECT_EQ(left(), (std::set<std::string>{"L68212campo1.DAT", "leggimi.txt"})) << "its reply was cut: it stays";
    EXPECT_EQ(run("demo", argument("DEMO")), 0);
    EXPECT_EQ(left(), std::set<std::string>{"leggimi.txt"});
    EXPECT_EQ(bytes(server->uploadsDir() / "DEMO" / "L68212campo1.DAT"), photos["L68212campo1.DAT"]);
}

}  // namespace
