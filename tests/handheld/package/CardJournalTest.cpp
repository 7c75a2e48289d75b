// What a journal beside a handheld database is to it: saves cut short by killing the process
// that made them, against journals of other databases.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "handheld/package/CardJournal.h"
#include "tests/support/TempDir.h"
#include "tests/support/Undeletable.h"

namespace {

namespace fs = std::filesystem;
using CardJournal::Journal;

void exec(const fs::path& file, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

// Every row of T, as text; "" when the database cannot be read.
std::string rows(const fs::path& file) {
    sqlite3* h = nullptr;
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(h, "SELECT K, hex(V) FROM T ORDER BY K", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out += std::to_string(sqlite3_column_int64(st, 0)) + reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + "\n";
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// A database of 300 committed rows, some 40 pages, as the station writes it (marked).
void build(const fs::path& file) {
    exec(file, CardJournal::MarkStatement() +
                   "; PRAGMA journal_mode=DELETE; CREATE TABLE T (K INTEGER PRIMARY KEY, V BLOB); WITH RECURSIVE "
                   "N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300) INSERT INTO T SELECT I, "
                   "randomblob(500) FROM N");
}

// Runs `save` inside a transaction in a child process, with a cache small enough that a large
// save writes pages to the file before its end, and kills the child before it commits.
void killedInsideSave(const fs::path& file, const std::string& save, bool wroteTheFile = true) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* h = nullptr;
        const std::string sql = "PRAGMA journal_mode=DELETE; PRAGMA cache_size=10; BEGIN; " + save;
        const bool ok = sqlite3_open(file.c_str(), &h) == SQLITE_OK &&
                        sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        const char byte = ok ? '1' : '0';
        if (::write(ready[1], &byte, 1) != 1) std::_Exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool told = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(told && byte == '1') << "the save did not start";
    ASSERT_EQ(CardJournal::JournalIsHot(file.string() + "-journal"), wroteTheFile);
}

TEST(CardJournal, AnInterruptedSaveIsJudgedAgainstItsOwnDatabase) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& db, const fs::path& other)> arrange;
        Journal expected;
    };
    const std::string grow =
        "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 400) INSERT INTO T SELECT 1000 + I, "
        "randomblob(1000) FROM N";
    // The journal of `save` cut short on `other`, a copy of `db` one save (`later`) further on, beside `db`.
    const auto earlier = [](const fs::path& db, const fs::path& other, const std::string& later, const std::string& save) {
        fs::copy_file(db, other);
        exec(other, later);
        killedInsideSave(other, save);
        fs::copy_file(other.string() + "-journal", db.string() + "-journal");
    };
    const std::vector<Case> cases = {
        {"a save that grew the file, cut short", [&](const fs::path& db, const fs::path&) { killedInsideSave(db, grow); },
         Journal::Own},
        {"a save of rows rewritten in place (the first page untouched), cut short",
         [](const fs::path& db, const fs::path&) { killedInsideSave(db, "UPDATE T SET V = randomblob(500)"); },
         Journal::Own},
        // SQLite writes a journal's header whole only when it syncs it, before it writes the file.
        {"a save cut short before it wrote the file",
         [](const fs::path& db, const fs::path&) {
             killedInsideSave(db, "UPDATE T SET V = randomblob(500) WHERE K = 1", false);
         },
         Journal::None},
        {"the same, of a database without the station's mark",
         [&](const fs::path& db, const fs::path&) {
             exec(db, "PRAGMA application_id = 0");
             killedInsideSave(db, grow);
         },
         Journal::Own},
        {"a cut save of an earlier package of the same database, one save later",
         [&](const fs::path& db, const fs::path& other) { earlier(db, other, "DELETE FROM T WHERE K > 250", grow); },
         Journal::Foreign},
        {"the same, its rows rewritten in place",
         [&](const fs::path& db, const fs::path& other) {
             earlier(db, other, "INSERT INTO T SELECT K + 1000, V FROM T WHERE K <= 50", "UPDATE T SET V = randomblob(500)");
         },
         Journal::Foreign},
        {"the same, beside a database without the station's mark",
         [&](const fs::path& db, const fs::path& other) {
             exec(db, "PRAGMA application_id = 0");
             earlier(db, other, "DELETE FROM T WHERE K > 250", grow);
         },
         Journal::Foreign},
        {"bytes that are no journal",
         [](const fs::path& db, const fs::path&) { std::ofstream(db.string() + "-journal") << "not a journal"; },
         Journal::Foreign},
        {"the empty file the send leaves", [](const fs::path& db, const fs::path&) { std::ofstream(db.string() + "-journal"); },
         Journal::None},
        {"no journal", [](const fs::path&, const fs::path&) {}, Journal::None},
        // A folder that takes no scratch copy: nothing is known, nothing is applied.
        {"a save cut short whose trial cannot be made",
         [&](const fs::path& db, const fs::path&) {
             killedInsideSave(db, grow);
             ASSERT_TRUE(testing_support::makeUnwritableFolder(db.parent_path(), true));
         },
         Journal::Unjudged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const fs::path db = dir.path() / "db_comu.db";
        build(db);
        const std::string committed = rows(db);
        // Files beside it under names a trial might take (another run's, or the card's own).
        const std::string beside = "the card's own bytes";
        for (const char* suffix : {".prova", ".prova-journal"}) std::ofstream(db.string() + suffix) << beside;
        c.arrange(db, dir.path() / "other.db");
        EXPECT_EQ(CardJournal::JudgeJournal(db), c.expected);
        testing_support::makeUnwritableFolder(dir.path(), false);
        for (const char* suffix : {".prova", ".prova-journal"})
            EXPECT_EQ(testing_support::readFile(db.string() + suffix), beside) << suffix;
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
        for (const std::string& name : left) EXPECT_NE(name.rfind(".prova-", 0), 0u) << name << ": a trial left behind";
        // What is judged its own, or no journal, gives the committed rows once SQLite opens it.
        if (c.expected == Journal::Own || c.expected == Journal::None) EXPECT_EQ(rows(db), committed);
    }
}

}  // namespace
