/*
 * Exercises the SQLite wrapper against real database files in temporary folders. Errors come back
 * as values: Execute returns a text that is empty on success, Open returns a null handle, and
 * Rows, FirstRow and Count return a result with a value and ok(). The tests insist that a failure
 * stays distinct from an empty answer, that a database file is made only in Create mode, and that
 * a damaged or odd file is refused while opening. Handles are raw pointers, so whoever opens one
 * passes it to Close.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "handheld/package/HandheldSql.h"
#include "tests/support/TempDir.h"

namespace {

using HandheldSql::Value;

// The member order matters: dir is built before db, which needs its path, and is destroyed after
// the destructor body has closed the database, so the folder outlives the handle.
struct Db {
    testing_support::TempDir dir;
    sqlite3* db = HandheldSql::Open(dir.path() / "t.db", HandheldSql::OpenMode::Create);
    Db() { EXPECT_EQ(HandheldSql::Execute(db, "CREATE TABLE T (K VARCHAR(3) PRIMARY KEY, N INTEGER, S VARCHAR(9))"), ""); }
    ~Db() { HandheldSql::Close(db); }
};

TEST(HandheldSql, TypedValuesAreBoundInOrder) {
    Db d;
    ASSERT_EQ(HandheldSql::Execute(d.db, "INSERT INTO T VALUES (?,?,?)", {"a'1", Value::integer(7), Value::null()}), "");
    // The text "12" goes into an INTEGER column, whose affinity converts it on storing, so
    // typeof(N) below gives integer for this row too.
    ASSERT_EQ(HandheldSql::Execute(d.db, "INSERT INTO T VALUES (?,?,?)", {"b", Value("12"), "x"}), "");
    // quote(S) tells a stored NULL from text, which the plain column cannot do because the wrapper
    // turns NULL into "".
    const auto rows = HandheldSql::Rows(d.db, "SELECT K, typeof(N), N, quote(S) FROM T ORDER BY K");
    EXPECT_TRUE(rows.ok());
    EXPECT_EQ(rows.value, (std::vector<HandheldSql::Row>{{"a'1", "integer", "7", "NULL"}, {"b", "integer", "12", "'x'"}}));
    const auto first = HandheldSql::FirstRow(d.db, "SELECT S FROM T WHERE K = ?", {"a'1"});
    ASSERT_TRUE(first.value);
    EXPECT_EQ(*first.value, HandheldSql::Row{""});  // NULL reads as empty text
    EXPECT_FALSE(HandheldSql::FirstRow(d.db, "SELECT S FROM T WHERE K = ?", {"none"}).value);
    EXPECT_EQ(HandheldSql::Count(d.db, "SELECT SUM(N) FROM T").value, 19);
    EXPECT_EQ(HandheldSql::Count(d.db, "SELECT N FROM T WHERE K = 'none'").value, 0);
}

TEST(HandheldSql, FailuresAreErrorsNeverNoRows) {
    Db d;
    ASSERT_EQ(HandheldSql::Execute(d.db, "INSERT INTO T VALUES ('a', 1, NULL)"), "");
    struct Case {
        const char* name;
        sqlite3* db;
        const char* sql;
        const char* error;  // a part of the error text
    };
    // Each statement goes through all four entry points, so one that dropped its error shows up
    // here. The row inserted above is the witness for the two-statement case: had DELETE run, the
    // final count would be 0.
    const Case cases[] = {
        {"missing table", d.db, "SELECT * FROM NO_SUCH", "NO_SUCH"},
        {"syntax", d.db, "SELEC 1", "syntax"},
        {"second statement", d.db, "SELECT 1; DELETE FROM T", "one statement"},
        {"no database", nullptr, "SELECT 1", "no database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = HandheldSql::Rows(c.db, c.sql);
        EXPECT_NE(rows.error.find(c.error), std::string::npos) << rows.error;
        EXPECT_FALSE(HandheldSql::FirstRow(c.db, c.sql).ok());
        EXPECT_FALSE(HandheldSql::Count(c.db, c.sql).ok());
        EXPECT_NE(HandheldSql::Execute(c.db, c.sql), "");
    }
    EXPECT_EQ(HandheldSql::Count(d.db, "SELECT COUNT(*) FROM T").value, 1);  // the second statement did not run
    // A failure while the statement runs.
    HandheldSql::Statement st(d.db, "INSERT INTO T VALUES ('a', 2, NULL)");
    // Key 'a' is already taken, which SQLite finds only when the statement steps, not when it is
    // prepared. The outcome is then read from the same object.
    st.run();
    EXPECT_EQ(st.code(), 19);  // SQLITE_CONSTRAINT
    EXPECT_NE(st.error().find("UNIQUE"), std::string::npos);
}

TEST(HandheldSql, OpenNeverCreatesUnlessAsked) {
    testing_support::TempDir dir;
    EXPECT_EQ(HandheldSql::Open(dir.path() / "x.db", HandheldSql::OpenMode::ReadWrite), nullptr);
    EXPECT_EQ(HandheldSql::Open(dir.path() / "x.db", HandheldSql::OpenMode::ReadOnly), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.db"));
    sqlite3* db = HandheldSql::Open(dir.path() / "x.db", HandheldSql::OpenMode::Create);
    ASSERT_NE(db, nullptr);
    HandheldSql::Close(db);
    db = HandheldSql::Open(dir.path() / "x.db", HandheldSql::OpenMode::ReadOnly);
    ASSERT_NE(db, nullptr);
    EXPECT_NE(HandheldSql::Execute(db, "CREATE TABLE T (A)"), "");  // read only
    HandheldSql::Close(db);
}

TEST(HandheldSql, OpenRefusesADamagedFile) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "card.db";
    sqlite3* db = HandheldSql::Open(file, HandheldSql::OpenMode::Create);
    ASSERT_NE(db, nullptr);
    HandheldSql::Execute(db, "CREATE TABLE T (N INTEGER PRIMARY KEY, V TEXT)");
    // 400 rows of 150 characters make some 60,000 bytes, spread over many pages, so the middle of
    // the file is table content and not the header at its start.
    HandheldSql::Execute(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                             "INSERT INTO T SELECT i, printf('%.150c', 'a') FROM n");
    HandheldSql::Close(db);
    testing_support::spoilMiddle(file);
    for (auto mode : {HandheldSql::OpenMode::ReadOnly, HandheldSql::OpenMode::ReadWrite}) {
        std::string error;
        EXPECT_EQ(HandheldSql::Open(file, mode, &error), nullptr);
        EXPECT_NE(error.find("corrupt"), std::string::npos) << error;
    }
}

// A card's database, journal or write-ahead log that is no regular file is refused at once with
// which file and why: a FIFO would make the open wait for a writer for ever.
TEST(HandheldSql, OpenRefusesWhatIsNoRegularFileWithoutWaiting) {
    struct Case {
        const char* name;
        const char* beside;  // "" the database itself, else the file beside it that is made odd
        const char* kind;    // "" when the open succeeds
    };
    const Case cases[] = {
        {"a FIFO", "", "a FIFO"},
        {"a folder", "", "a folder"},
        {"a device", "", "a device"},
        {"a FIFO as the journal", "-journal", "a FIFO"},
        {"a FIFO as the write-ahead log", "-wal", "a FIFO"},
        {"a link to a database", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const auto real = dir.path() / "real.db";
        HandheldSql::Close(HandheldSql::Open(real, HandheldSql::OpenMode::Create));
        const auto file = dir.path() / "db_comu.db";
        const std::string odd = file.string() + c.beside;
        // The database itself has to be a good one here, so that only the odd file beside it can
        // cause the refusal.
        if (*c.beside) std::filesystem::copy_file(real, file);
        const std::string kind = c.kind;
        if (kind == "a FIFO") ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
        if (kind == "a folder") std::filesystem::create_directory(odd);
        // The type that counts is that of the link's target: this link to /dev/null is refused as
        // a device, while the link to real.db below has to open.
        if (kind == "a device") std::filesystem::create_symlink("/dev/null", odd);
        if (kind.empty()) std::filesystem::create_symlink(real, odd);
        for (auto mode : {HandheldSql::OpenMode::ReadOnly, HandheldSql::OpenMode::ReadWrite, HandheldSql::OpenMode::Create}) {
            // The open runs on its own thread so that a blocked one can be timed. The handle is
            // closed there too, and only whether it was non-null comes back.
            auto opened = std::async(std::launch::async, [&] {
                std::string error;
                sqlite3* db = HandheldSql::Open(file, mode, &error);
                HandheldSql::Close(db);
                return std::make_pair(db != nullptr, error);
            });
            if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                // Let a reader waiting on the FIFO go, so the test fails instead of hanging.
                const int writer = ::open(odd.c_str(), O_WRONLY | O_NONBLOCK);
                ADD_FAILURE() << "the open waits";
                // Opening the write end above releases a reader stuck on the FIFO. With O_NONBLOCK
                // that open fails instead of waiting when no reader is there, which leaves writer
                // at -1. The wait lets the thread finish while file and mode, which it holds by
                // reference, still exist.
                opened.wait();
                if (writer >= 0) ::close(writer);
                continue;
            }
            const auto [ok, error] = opened.get();
            EXPECT_EQ(ok, kind.empty()) << error;
            const std::string what = *c.beside ? "the file beside it, '" + odd + "', is" : "it is";
            if (!kind.empty())
                EXPECT_EQ(error, "Impossibile aprire il database '" + file.string() + "': " + what +
                                     " not a regular file (" + kind + ")");
        }
    }
}

}  // namespace
