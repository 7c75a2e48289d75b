// What a journal beside a handheld database is to it: saves cut short by killing the process
// that made them or kept their journal past the end, against journals of other databases and a
// journal with its first page taken out.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "handheld/package/CardJournal.h"
#include "tests/support/KilledAtStep.h"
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

std::string integrityCheck(const fs::path& file) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            h, "PRAGMA integrity_check",
            [](void* into, int, char** v, char**) {
                *static_cast<std::string*>(into) += v[0] ? v[0] : "";
                return 0;
            },
            &out, nullptr);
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
    const char reached = testing_support::killedAtStep([&](int step) {
        sqlite3* h = nullptr;
        const std::string sql = "PRAGMA journal_mode=DELETE; PRAGMA cache_size=10; BEGIN; " + save;
        const bool ok = sqlite3_open(file.c_str(), &h) == SQLITE_OK &&
                        sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        testing_support::reachedStep(step, ok ? '1' : '0');
    });
    ASSERT_EQ(reached, '1') << "the save did not start";
    ASSERT_EQ(CardJournal::JournalIsHot(file.string() + "-journal"), wroteTheFile);
}

// Runs `save` to its end while a second name holds its journal, which then goes back beside the
// database: the state of a save cut short between writing the file and deleting its journal.
void completedSaveKeepingItsJournal(const fs::path& file, const std::string& save) {
    const fs::path journal = file.string() + "-journal", kept = file.string() + ".kept";
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, ("PRAGMA journal_mode=DELETE; BEGIN; " + save).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(h);
    ASSERT_EQ(::link(journal.c_str(), kept.c_str()), 0);
    ASSERT_EQ(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    fs::rename(kept, journal);
}

std::uint32_t big32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}

// Takes the record of page 1 out of a journal of one segment, its other records kept valid.
void leaveOutPageOne(const fs::path& journal) {
    std::ifstream in(journal, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GE(bytes.size(), 28u);
    const std::uint32_t records = big32(bytes, 8), sector = big32(bytes, 20), pageSize = big32(bytes, 24);
    const std::size_t record = pageSize + 8;
    std::size_t found = 0;
    for (std::size_t at = sector, i = 0; i < records && at + record <= bytes.size() && !found; ++i, at += record)
        if (big32(bytes, at) == 1) found = at;
    ASSERT_NE(found, 0u) << "the journal holds no page 1";
    bytes.erase(found, record);
    const std::uint32_t left = records - 1;
    for (int k = 0; k < 4; ++k) bytes[8 + k] = char(left >> (24 - 8 * k));
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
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
    const std::string inPlace = "UPDATE T SET V = randomblob(500)";
    const auto written = [](const std::string& save, bool withoutPageOne) {
        return [=](const fs::path& db, const fs::path&) {
            completedSaveKeepingItsJournal(db, save);
            if (withoutPageOne) leaveOutPageOne(db.string() + "-journal");
        };
    };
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
         [&](const fs::path& db, const fs::path&) { killedInsideSave(db, inPlace); }, Journal::Own},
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
        // Cut between writing the file and deleting the journal: page 1 is in the journal and the
        // file. Taken out of the journal, what is rolled back must still be the committed rows.
        {"a save written to the file, its journal whole", written(inPlace, false), Journal::Own},
        {"the same, page 1 left out: it differed only in its change counter", written(inPlace, true), Journal::Own},
        {"a save that freed pages, page 1 left out", written("DELETE FROM T WHERE K > 100", true), Journal::Foreign},
        {"a save that grew the file, page 1 left out", written(grow, true), Journal::Foreign},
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
        if (c.expected == Journal::Own || c.expected == Journal::None) {
            EXPECT_EQ(rows(db), committed);
        } else if (c.expected == Journal::Foreign) {
            // Set aside, the database is read as it stands: sound, nothing of the journal in it.
            fs::remove(db.string() + "-journal");
            EXPECT_EQ(integrityCheck(db), "ok");
        }
    }
}

}  // namespace

namespace {

// `file` in write-ahead-log mode with `save` committed to the log only, not folded into the file.
void committedToTheLogOnly(const fs::path& file, const std::string& save) {
    const fs::path saving = file.string() + ".saving";
    fs::copy_file(file, saving, fs::copy_options::overwrite_existing);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(saving.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, ("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; " + save).c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(h);
    fs::copy_file(saving, file, fs::copy_options::overwrite_existing);
    fs::copy_file(saving.string() + "-wal", file.string() + "-wal", fs::copy_options::overwrite_existing);
    sqlite3_close(h);
    fs::remove(saving);
    fs::remove(saving.string() + "-wal");
    fs::remove(saving.string() + "-shm");
}

}  // namespace

// A log is the database's own when the database keeps one and the log writes its pages; another
// database's log, or a log beside a database that keeps none, is never played into it. A journal
// or log that is no regular file is set aside at once, never waited on.
TEST(CardJournal, ALogIsJudgedAgainstItsOwnDatabase) {
    const std::string save = "DELETE FROM T WHERE K > 200";
    struct Case {
        const char* name;
        std::function<void(const fs::path& db, const fs::path& other)> arrange;
        Journal log;
        std::vector<std::string> foreign;
    };
    const std::vector<Case> cases = {
        {"its own log with committed rows", [&](const fs::path& db, const fs::path&) { committedToTheLogOnly(db, save); },
         Journal::Own, {}},
        {"another database's log beside one that keeps none",
         [&](const fs::path& db, const fs::path& other) {
             fs::copy_file(db, other);
             committedToTheLogOnly(other, save);
             fs::copy_file(other.string() + "-wal", db.string() + "-wal");
         },
         Journal::Foreign, {"-wal"}},
        {"another database's log, of another mark, beside one that keeps a log",
         [&](const fs::path& db, const fs::path& other) {
             fs::copy_file(db, other);
             committedToTheLogOnly(other, "PRAGMA application_id = 7; " + save);
             committedToTheLogOnly(db, "UPDATE T SET V = x'00' WHERE K = 1");
             fs::copy_file(other.string() + "-wal", db.string() + "-wal", fs::copy_options::overwrite_existing);
         },
         Journal::Foreign, {"-wal"}},
        {"a log of its header alone", [](const fs::path& db, const fs::path&) { std::ofstream(db.string() + "-wal") << std::string(32, 'x'); },
         Journal::None, {}},
        {"a journal that is a FIFO",
         [](const fs::path& db, const fs::path&) { ASSERT_EQ(::mkfifo((db.string() + "-journal").c_str(), 0600), 0); },
         Journal::None, {"-journal"}},
        {"a log that is a folder, a journal a link to a device",
         [](const fs::path& db, const fs::path&) {
             fs::create_directory(db.string() + "-wal");
             fs::create_symlink("/dev/zero", db.string() + "-journal");
         },
         Journal::Foreign, {"-journal", "-wal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const fs::path db = dir.path() / "db_comu.db";
        build(db);
        c.arrange(db, dir.path() / "other.db");
        if (fs::is_regular_file(db.string() + "-wal") || !fs::exists(db.string() + "-wal")) {
            EXPECT_EQ(CardJournal::JudgeLog(db), c.log);
        }
        bool unjudged = true;
        EXPECT_EQ(CardJournal::Foreign(db, unjudged), c.foreign);
        EXPECT_FALSE(unjudged);
        std::vector<fs::path> moved;
        std::string why;
        ASSERT_TRUE(CardJournal::SetAside(db, c.foreign, moved, why)) << why;
        ASSERT_EQ(moved.size(), c.foreign.size());
        for (const fs::path& m : moved) EXPECT_EQ(m.parent_path(), dir.path() / CardJournal::kSetAsideFolder);
        // What stays beside it is its own: SQLite opens a sound database with every committed row.
        EXPECT_EQ(integrityCheck(db), "ok");
        if (c.log == Journal::Own) {
            const std::string kept = rows(db);
            EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 200) << "the log's committed save";
        }
    }
}

namespace {

// A package's comune database as the station writes it (marked): 300 parcels of `download`.
void package(const fs::path& file, int download) {
    exec(file, CardJournal::MarkStatement() +
                   "; PRAGMA journal_mode=DELETE; CREATE TABLE PART_DICH (ID_PART TEXT PRIMARY KEY, NUME_SCAR INTEGER, "
                   "FLAG_LAVO TEXT, NOTE BLOB); WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300) "
                   "INSERT INTO PART_DICH SELECT printf('L682%05d_', I), " + std::to_string(download) +
                   ", 'N', randomblob(300) FROM N");
}

}  // namespace

// Look-alikes of logs that write no first page (saves that rewrote rows in place), beside a
// package's database that keeps a log: its own, and an earlier package's of the same parcels. A
// log records nothing of its database; the rows it brings tell the download they are of, and the
// database the download it holds.
TEST(CardJournal, ALogIsTiedToItsDatabaseByTheDownloadOfItsRows) {
    const std::string closing = "UPDATE PART_DICH SET FLAG_LAVO = 'S' WHERE ID_PART = 'L68200002_'";
    struct Case {
        const char* name;
        std::function<void(const fs::path& db, const fs::path& other)> arrange;
        Journal log;
    };
    const std::vector<Case> cases = {
        {"an earlier package's log", [&](const fs::path& db, const fs::path& other) {
             package(other, 41);
             committedToTheLogOnly(other, closing);
             committedToTheLogOnly(db, "UPDATE PART_DICH SET FLAG_LAVO = 'N' WHERE ID_PART = 'L68200001_'");
             fs::copy_file(other.string() + "-wal", db.string() + "-wal", fs::copy_options::overwrite_existing);
         }, Journal::Foreign},
        {"its own log", [&](const fs::path& db, const fs::path&) { committedToTheLogOnly(db, closing); }, Journal::Own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const fs::path db = dir.path() / "db_comu.db";
        package(db, 42);
        c.arrange(db, dir.path() / "other.db");
        ASSERT_GT(fs::file_size(db.string() + "-wal"), 32u);
        EXPECT_EQ(CardJournal::JudgeLog(db), c.log);
        bool unjudged = true;
        const std::vector<std::string> foreign = CardJournal::Foreign(db, unjudged);
        EXPECT_FALSE(unjudged);
        std::vector<fs::path> moved;
        std::string why;
        ASSERT_TRUE(CardJournal::SetAside(db, foreign, moved, why)) << why;
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        const auto count = [&](const char* sql) {
            sqlite3_stmt* st = nullptr;
            long long n = -1;
            if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            return n;
        };
        EXPECT_EQ(count("SELECT COUNT(*) FROM PART_DICH WHERE NUME_SCAR <> 42"), 0) << "no parcel of the earlier package";
        EXPECT_EQ(count("SELECT COUNT(*) FROM PART_DICH WHERE FLAG_LAVO = 'S'"), c.log == Journal::Own ? 1 : 0);
        sqlite3_close(h);
        if (c.log == Journal::Foreign) EXPECT_TRUE(fs::exists(dir.path() / CardJournal::kSetAsideFolder / "db_comu.db-wal"));
    }
}
