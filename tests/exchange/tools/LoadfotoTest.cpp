// The photo uploader against the stand-in, copied into a program folder as the station places it:
// every file sent is stored whole on the server and deleted here, for a user of the server and for
// a user of the sign-on server alike; a refused login or sign-on, a cut reply, a refused file or a
// bad command line leave the files for the next run, and the result it leaves says why; the
// password comes only from standard input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <sqlite3.h>

#include "platform/core/Sha256.h"
#include "platform/process/Process.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The station's ledger naming the photos its returns put in the upload folder: its name and, for
// each, the print of its bytes ("" for an entry of before the prints).
void writeLedger(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& photos) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE FOTO_IMPORTATE (NUME_SCAR INTEGER, COD_NAZIONALE TEXT, NOME TEXT, FILENAME TEXT, "
                      "IMPRONTA TEXT);";
    for (const auto& [name, print] : photos)
        sql += "INSERT INTO FOTO_IMPORTATE VALUES (41, 'L682', 'x', '" + name + "', " +
               (print.empty() ? std::string("NULL") : "'" + print + "20060303100000'") + ");";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class LoadfotoTest : public ::testing::Test {
protected:
    // A server of each test's own: what another test sent, it would hold.
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        program = dir.path() / "colvara" / "loadfoto";
        upload = dir.path() / "colvara" / "tmp" / "fotoc" / "upload";
        fs::create_directories(upload);
        fs::copy_file(LOADFOTO_PATH, program);
        photos = {{"L68212campo1.jpg", std::string(200000, '\xFF') + "end"},
                  {"L68212campo1.DAT", "scrambled\r\nlines"},
                  {"L68212campo2.jpg", "small"}};
        for (const auto& [name, bytes] : photos) std::ofstream(upload / name, std::ios::binary) << bytes;
        std::ofstream(upload / "leggimi.txt") << "the working folder's warning file";
        // What the station's returns put in the upload folder, by name.
        writeLedger(upload.parent_path() / "rientrati.mdb", {{"L68212campo1", ""}, {"L68212campo2", ""}, {"A08541campo1", ""},
                                                             {"A08557campo1", ""}, {"A08562campo1", ""}});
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

    std::unique_ptr<testing_support::StandinProcess> server;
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
    EXPECT_THAT(result(), testing::EndsWith("\r\ngi\xC3\xA0 presenti 0\r\n"));
    fs::remove(server->uploadsDir() / "DEMO" / "L68212campo2.jpg");
    EXPECT_EQ(run("demo", argument("DEMO")), 0);
    EXPECT_EQ(left(), std::set<std::string>{"leggimi.txt"});
    EXPECT_EQ(result(), "inviati 1\r\nnon inviati 0\r\nmotivo \r\ngi\xC3\xA0 presenti 0\r\n");
}

// A file that a return held at the station for its owner left in the upload folder (its hold
// could not remove it) is sent by that owner only; another user's run leaves it and says why.
TEST_F(LoadfotoTest, AFileOfAReturnHeldForAnotherUserWaitsForThatUser) {
    const fs::path held = dir.path() / "colvara" / "tmp" / "palmare" / "toload" / "DEMO";
    fs::create_directories(held);
    fs::create_hard_link(upload / "L68212campo1.jpg", held / "L68212campo1.jpg");
    EXPECT_EQ(run("rossi", argument("ROSSI")), 1);
    EXPECT_EQ(left(), (std::set<std::string>{"L68212campo1.jpg", "leggimi.txt"}));
    EXPECT_FALSE(fs::exists(server->uploadsDir() / "ROSSI" / "L68212campo1.jpg"));
    EXPECT_THAT(result(), testing::StartsWith("inviati 2\r\nnon inviati 1\r\nmotivo L68212campo1.jpg: foto di dati messi "
                                              "da parte per un altro utente\r\n"));
    EXPECT_EQ(run("demo", argument("demo")), 0);
    EXPECT_EQ(left(), std::set<std::string>{"leggimi.txt"});
    EXPECT_EQ(bytes(server->uploadsDir() / "DEMO" / "L68212campo1.jpg"), photos["L68212campo1.jpg"]);
}

// Only what a return put in the upload folder goes, as the ledger names it: a photo of this return
// (and its info file), an older entry without a print by its name. With no ledger, none. A file
// no return put there, and one under a return's name with other bytes, stay where they are, named
// in the result; with a ledger made anew beside a damaged one set aside, what waited before it
// goes as before.
TEST_F(LoadfotoTest, OnlyWhatAReturnPutThereIsSent) {
    const fs::path fotoc = upload.parent_path(), ledger = fotoc / "rientrati.mdb";
    fs::remove(ledger);
    // No ledger: no return put anything here.
    EXPECT_EQ(run("demo", argument("DEMO")), 0);
    EXPECT_EQ(left().size(), 4u);
    EXPECT_FALSE(fs::exists(server->uploadsDir() / "DEMO"));
    EXPECT_THAT(result(), testing::EndsWith("\r\nestranei L68212campo1.DAT L68212campo1.jpg L68212campo2.jpg\r\n"));
    std::ofstream(upload / "L68213campo1.jpg", std::ios::binary) << "a photo no return put here";
    std::ofstream(upload / "L68213campo1.DAT", std::ios::binary) << "its info";
    writeLedger(ledger, {{"L68212campo1", core::FileSha256Hex(upload / "L68212campo1.jpg")},
                         {"L68212campo2", ""},
                         {"L68214campo1", core::FileSha256Hex(upload / "L68212campo1.jpg")}});
    std::ofstream(upload / "L68214campo1.jpg", std::ios::binary) << "other bytes under a return's name";
    EXPECT_EQ(run("demo", argument("DEMO")), 0);
    EXPECT_EQ(left(), (std::set<std::string>{"L68213campo1.DAT", "L68213campo1.jpg", "L68214campo1.jpg", "leggimi.txt"}));
    for (const auto& [name, content] : photos) EXPECT_EQ(bytes(server->uploadsDir() / "DEMO" / name), content) << name;
    for (const char* name : {"L68213campo1.jpg", "L68213campo1.DAT", "L68214campo1.jpg"})
        EXPECT_FALSE(fs::exists(server->uploadsDir() / "DEMO" / name)) << name;
    EXPECT_EQ(result(), "inviati 3\r\nnon inviati 0\r\nmotivo \r\ngi\xC3\xA0 presenti 0\r\n"
                        "estranei L68213campo1.DAT L68213campo1.jpg L68214campo1.jpg\r\n");

    std::ofstream(fotoc / "rientrati.mdb.danneggiato") << "not a database";
    EXPECT_EQ(run("demo", argument("DEMO")), 0);
    EXPECT_EQ(left(), std::set<std::string>{"leggimi.txt"});
    EXPECT_EQ(bytes(server->uploadsDir() / "DEMO" / "L68213campo1.jpg"), "a photo no return put here");
}

// Its list of files sent but kept (tmp/fotoc/loadfoto.inviati) in each state: missing, damaged
// bytes, a FIFO, and another user's run's line. Every photo reaches the server once, in the folder
// of the user who sent it; a list that is no regular file is set aside, never waited on.
TEST_F(LoadfotoTest, TheListOfFilesSentButKeptInEveryState) {
    const fs::path list = upload.parent_path() / "loadfoto.inviati";
    struct Case {
        const char* name;
        std::function<void()> lay;
        std::set<std::string> sentByRossi;
    };
    const std::string all[] = {"L68212campo1.jpg", "L68212campo1.DAT", "L68212campo2.jpg"};
    const std::vector<Case> cases = {
        {"missing", [] {}, {all[0], all[1], all[2]}},
        {"damaged", [&] { std::ofstream(list, std::ios::binary) << std::string(3000, '\xFF') << "\n\n x y\n"; },
         {all[0], all[1], all[2]}},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }, {all[0], all[1], all[2]}},
        // DEMO's run sent it and could not delete it: ROSSI's deletes it unsent.
        {"another user's line",
         [&] {
             fs::create_directories(server->uploadsDir() / "DEMO");
             fs::copy_file(upload / all[2], server->uploadsDir() / "DEMO" / all[2]);
             std::ofstream(list) << all[2] << " " << core::FileSha256Hex(upload / all[2]) << "\n";
         },
         {all[0], all[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(server->uploadsDir() / "ROSSI");
        fs::remove_all(server->uploadsDir() / "DEMO");
        for (const auto& e : fs::directory_iterator(upload.parent_path()))
            if (e.path() != upload && e.path().filename() != "rientrati.mdb") fs::remove_all(e.path());
        for (const auto& [name, bytes] : photos) std::ofstream(upload / name, std::ios::binary) << bytes;
        c.lay();
        EXPECT_EQ(process::Run("/bin/sh", {"-c", "printf 'rossi\\n' | timeout 120 \"$1\" \"$2\"", "sh", program.string(),
                                           argument("ROSSI")}),
                  0);
        EXPECT_EQ(left(), std::set<std::string>{"leggimi.txt"});
        std::set<std::string> rossi;
        if (fs::exists(server->uploadsDir() / "ROSSI"))
            for (const auto& e : fs::directory_iterator(server->uploadsDir() / "ROSSI")) rossi.insert(e.path().filename().string());
        EXPECT_EQ(rossi, c.sentByRossi);
        for (const std::string& name : rossi) EXPECT_EQ(bytes(server->uploadsDir() / "ROSSI" / name), photos[name]) << name;
        EXPECT_FALSE(fs::exists(list) && !fs::is_regular_file(list)) << "a list that is no regular file stays in the way";
    }
}

// The list of photos the station could not rename to the server's name (tmp/fotoc/
// loadfoto.trattenute): a name on it stays, said in the result; a list that is no regular file
// (a FIFO) is never waited on and names none.
TEST_F(LoadfotoTest, TheListOfPhotosToRenameInEveryState) {
    const fs::path list = upload.parent_path() / "loadfoto.trattenute";
    struct Case {
        const char* name;
        std::function<void()> lay;
        std::set<std::string> stays;
        int status;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}, {"leggimi.txt"}, 0},
        {"a name on it", [&] { std::ofstream(list, std::ios::binary) << "L68212campo2.jpg\r\n"; },
         {"leggimi.txt", "L68212campo2.jpg"}, 1},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }, {"leggimi.txt"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(server->uploadsDir() / "DEMO");
        fs::remove_all(list);
        for (const auto& [name, bytes] : photos) std::ofstream(upload / name, std::ios::binary) << bytes;
        c.lay();
        EXPECT_EQ(process::Run("/bin/sh", {"-c", "printf 'demo\\n' | timeout 120 \"$1\" \"$2\"", "sh", program.string(),
                                           argument("DEMO")}),
                  c.status);
        EXPECT_EQ(left(), c.stays);
        for (const auto& [name, content] : photos) {
            if (!c.stays.count(name)) EXPECT_TRUE(bytes(server->uploadsDir() / "DEMO" / name) == content) << name;
        }
        if (c.status != 0) {
            EXPECT_THAT(result(), testing::HasSubstr("da rinominare"));
        }
    }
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
        {"an empty password, never sent to the sign-on server", sso.c_str(), "",
         "accesso al server rifiutato per l'utente VERDI"},
        {"signed on", sso.c_str(), "verdi", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir.path() / "colvara" / "servers.dat") << c.servers;
        server->resetLog();
        const bool sends = std::string(c.reason).empty();
        EXPECT_EQ(run(c.password, argument("VERDI")), sends ? 0 : 1);
        EXPECT_THAT(result(), testing::HasSubstr("motivo " + std::string(c.reason) + "\r\n"));
        EXPECT_EQ(left().size(), sends ? 1u : 4u);
        EXPECT_EQ(server->requestLog().find("verdi"), std::string::npos) << "no password in the server's log";
        if (std::string(c.password).empty()) EXPECT_EQ(server->requestLog().find("sso login"), std::string::npos);
    }
    for (const auto& [name, content] : photos) EXPECT_EQ(bytes(server->uploadsDir() / "VERDI" / name), content) << name;
}

// The photos of a return the server holds already are not sent again, whichever station, user
// or name sends them: the server keeps the name from the bytes it has, on the disk once. Two
// look-alikes stay two: the same name with other bytes is sent and refused (neither replaces the
// other), another photo under another name is stored beside it.
TEST_F(LoadfotoTest, APhotoTheServerHoldsIsNotSentAgain) {
    server->setPassword("ROSSI", "rossi");
    for (const auto& e : fs::directory_iterator(upload)) fs::remove(e.path());
    // The first return's photo, sent once.
    const std::string photo = std::string(50000, '\x7F') + "first", info = "scrambled first";
    std::ofstream(upload / "A08541campo1.jpg", std::ios::binary) << photo;
    std::ofstream(upload / "A08541campo1.DAT", std::ios::binary) << info;
    ASSERT_EQ(run("demo", argument("DEMO")), 0);
    ASSERT_EQ(bytes(server->uploadsDir() / "DEMO" / "A08541campo1.jpg"), photo);
    const auto inode = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t first = inode(server->uploadsDir() / "DEMO" / "A08541campo1.jpg");
    struct Case {
        const char* name;
        const char* user;
        std::string file, bytes;
        bool sent;          // its bytes go to the server
        int status;         // the uploader's exit
        const char* folder; // where the server keeps it
        bool same;          // the server's file is the first photo's, on the disk once
    };
    const std::vector<Case> cases = {
        {"the same card again, here or at another station", "DEMO", "A08541campo1.jpg", photo, false, 0, "DEMO", true},
        {"another station's return number", "DEMO", "A08557campo1.jpg", photo, false, 0, "DEMO", true},
        {"another user", "ROSSI", "A08541campo1.jpg", photo, false, 0, "ROSSI", true},
        {"the same name, other bytes", "DEMO", "A08541campo1.DAT", "scrambled other", true, 1, "DEMO", false},
        {"another campaign's photo", "DEMO", "A08562campo1.jpg", std::string(50000, '\x7F') + "later", true, 0, "DEMO", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(upload)) fs::remove(e.path());
        std::ofstream(upload / c.file, std::ios::binary) << c.bytes;
        server->resetLog();
        EXPECT_EQ(run(std::string(c.user) == "DEMO" ? "demo" : "rossi", argument(c.user)), c.status);
        const std::string log = server->requestLog();
        EXPECT_EQ(log.find("function=upload") != std::string::npos, c.sent) << log;
        EXPECT_EQ(fs::exists(upload / c.file), c.status != 0) << "deleted once the server holds it";
        const fs::path held = server->uploadsDir() / c.folder / c.file;
        if (c.status == 0) {
            EXPECT_EQ(bytes(held), c.bytes);
            EXPECT_THAT(result(), testing::EndsWith("gi\xC3\xA0 presenti " + std::to_string(c.sent ? 0 : 1) + "\r\n"));
        }
        EXPECT_EQ(inode(held) == first, c.same);
    }
    EXPECT_EQ(bytes(server->uploadsDir() / "DEMO" / "A08541campo1.DAT"), info) << "never replaced";
}

}  // namespace
