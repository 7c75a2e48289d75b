// Database files: create and open, damaged files, companions, compaction.
#include <fstream>

#include "tests/platform/core/FileSizeLimit.h"
#include "tests/platform/localdb/LocalDbTestSupport.h"
#include "tests/support/TempDir.h"

using namespace localdb;
using namespace localdb_test;
namespace fs = std::filesystem;

namespace {
// Binary mode lets zero bytes and "\r\n" through unchanged, and trunc drops whatever the file held
// before. The stream closes when the function returns, so the caller can open or compare the file
// at once.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}
}  // namespace

TEST_F(LocalDbTest, CreateAndOpenKeepToTheirFiles) {
    auto db = Database::create(file("a.mdb"), kLangGeneral);
    EXPECT_EQ(db.name(), file("a.mdb").string());
    db.close();
    // The handle is closed by now, so the refusal comes from the file on disk and not from an open
    // database.
    EXPECT_EQ(errorOf([&] { Database::create(file("a.mdb"), kLangGeneral); }), err::DatabaseExists);
    EXPECT_EQ(errorOf([&] { Database::open(file("missing.mdb")); }), err::FileNotFound);
    // SQLite can create a missing file on open; a failed open() here must not leave an empty one
    // behind.
    EXPECT_FALSE(fs::exists(file("missing.mdb")));
    EXPECT_EQ(errorOf([&] { Database::create(dir.path() / "no" / "such" / "x.mdb"); }), err::DiskIo);

    // A journal left next to a deleted file is not applied to a new file of that name.
    {
        // The handle lives in its own block: leaving it closes the database, so the file can be
        // read and deleted below.
        auto old = fresh("b.mdb");
        old.execute("CREATE TABLE T(V LONG)");
        old.execute("INSERT INTO T VALUES (1)");
    }
    // The content is the old database itself, not a journal in SQLite's form. What counts is the
    // name, the database's own plus "-journal", which is where SQLite looks for pages to roll
    // back.
    writeBytes(file("b.mdb-journal"), testing_support::readFile(file("b.mdb")));
    fs::remove(file("b.mdb"));
    auto again = fresh("b.mdb");
    EXPECT_FALSE(fs::exists(file("b.mdb-journal")));
    EXPECT_FALSE(again.tableDefs().exists("T"));
    again.close();
    removeDatabaseFile(file("b.mdb"));
    EXPECT_FALSE(fs::exists(file("b.mdb")));
    // Removing a file that is already gone is an error, not a silent success.
    EXPECT_EQ(errorOf([&] { removeDatabaseFile(file("b.mdb")); }), err::FileNotFound);
}

TEST_F(LocalDbTest, DamagedFilesRaiseAtOpenOrAtTheirFirstRead) {
    {
        auto db = fresh("good.mdb");
        db.execute("CREATE TABLE T(V TEXT(200))");
        // One transaction for the whole loop; without it SQLite would commit, and sync to disk,
        // once per row.
        db.beginTrans();
        // 400 rows of 150 letters make about 60,000 bytes of text, so the table spreads over many
        // pages and the damage done below hits row data.
        for (int i = 0; i < 400; ++i) db.execute("INSERT INTO T VALUES ('" + std::string(150, static_cast<char>('a' + i % 26)) + "')");
        db.commitTrans();
    }
    std::string good = testing_support::readFile(file("good.mdb"));
    // Not a database at all: a leftover file of the old format, an empty file, text.
    writeBytes(file("bad-old.mdb"), std::string("\x00\x01\x00\x00Other format\x00\x00\x00", 19) + std::string(4000, '\x11'));
    writeBytes(file("bad-empty.mdb"), "");
    writeBytes(file("bad-text.mdb"), "hello, world\r\n");
    for (const char* name : {"bad-old.mdb", "bad-empty.mdb", "bad-text.mdb"})
        EXPECT_EQ(errorOf([&] { Database::open(file(name)); }), err::UnrecognizedFormat) << name;
    // Cut short, or with its data pages overwritten: open or the first read fails, never silently.
    writeBytes(file("bad-short.mdb"), good.substr(0, good.size() / 3));
    std::string scrambled = good;
    // The first 8192 bytes stay as they were, SQLite header included, so the file still looks like
    // a database and the damage may show only when rows are read. From there on one byte in seven
    // changes; XOR with a value other than zero always alters the byte.
    for (std::size_t i = 4096 * 2; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    writeBytes(file("bad-pages.mdb"), scrambled);
    for (const char* name : {"bad-short.mdb", "bad-pages.mdb"}) {
        // Open and both reads share one call, and the first to raise gives the number.
        // max(length(V)) and the plain SELECT go through the stored texts, so damage in the row
        // pages is met.
        int error = errorOf([&] {
            auto db = Database::open(file(name));
            rows(db, "SELECT count(*), max(length(V)) FROM T");
            rows(db, "SELECT V FROM T");
        });
        // Two numbers are accepted because the damage may be noticed at open or only at a read. A
        // 0 would mean that it passed unnoticed.
        EXPECT_TRUE(error == err::Corrupt || error == err::UnrecognizedFormat) << name << " " << error;
        EXPECT_EQ(errorOf([&] { compactDatabase(file(name), file("out.mdb")); }) != 0, true) << name;
        // Both names compact to the same target. A leftover from the first pass would make the
        // second fail with DatabaseExists and hide whether the damage was found.
        EXPECT_FALSE(fs::exists(file("out.mdb")));
    }
}

TEST_F(LocalDbTest, CompactionWritesAWholeNewFileAndLeavesTheSource) {
    {
        auto db = fresh("src.mdb");
        db.execute("CREATE TABLE COMUNI(COD_NAZIONALE TEXT(4), NOME TEXT(70), N COUNTER)");
        db.execute("CREATE INDEX PrimaryKey ON COMUNI(COD_NAZIONALE) WITH PRIMARY");
        db.beginTrans();
        // N is left out, so the counter fills it: 'C0' gets 1, 'C9' gets 10 and 'C499' gets 500.
        for (int i = 0; i < 500; ++i) db.execute("INSERT INTO COMUNI(COD_NAZIONALE, NOME) VALUES ('C" + std::to_string(i) + "', 'x')");
        db.commitTrans();
        // Ten rows stay. By default SQLite keeps the freed pages inside the file, which gives the
        // compaction something to win back.
        db.execute("DELETE FROM COMUNI WHERE N > 10");
    }
    std::string before = testing_support::readFile(file("src.mdb"));
    compactDatabase(file("src.mdb"), file("dst.mdb"));
    EXPECT_EQ(testing_support::readFile(file("src.mdb")), before);
    EXPECT_LT(fs::file_size(file("dst.mdb")), before.size());
    auto dst = Database::open(file("dst.mdb"));
    EXPECT_EQ(rows(dst, "SELECT count(*), max(N) FROM COMUNI"), "10|10");
    // The new row gets 501 although the highest N left is 10: the number after the last one ever
    // given is carried over, not worked out from the rows. The lookup by 'z' also shows that the
    // column still compares without case.
    dst.execute("INSERT INTO COMUNI(COD_NAZIONALE) VALUES ('Z')");
    EXPECT_EQ(rows(dst, "SELECT N FROM COMUNI WHERE COD_NAZIONALE = 'z'"), "501");  // the counter came along
    auto rs = dst.openRecordset("COMUNI", RecordsetType::Table);
    rs.setIndex("PrimaryKey");
    // 'C5' has N 6 and so outlived the delete. Finding it as "c5" shows that the index came along
    // under its name and with its case rule.
    rs.seek("=", {core::Variant("c5")});
    EXPECT_FALSE(rs.noMatch());
    dst.close();
    EXPECT_EQ(errorOf([&] { compactDatabase(file("src.mdb"), file("dst.mdb")); }), err::DatabaseExists);
    EXPECT_EQ(errorOf([&] { compactDatabase(file("none.mdb"), file("x.mdb")); }), err::FileNotFound);
}

TEST_F(LocalDbTest, CompactionInPlaceNeverLosesTheGoodCopy) {
    // The endings ".mdbcmp" and ".mdbbak" are not ".mdb", so TearDown() passes these files by; the
    // test checks the copy itself with integrityOf().
    const fs::path p = file("tabelle.mdb"), cmp = file("tabelle.mdbcmp"), bak = file("tabelle.mdbbak");
    {
        auto db = fresh("tabelle.mdb");
        db.execute("CREATE TABLE COMUNI(COD_NAZIONALE TEXT(4))");
        for (const char* code : {"'A'", "'B'", "'C'"}) db.execute(std::string("INSERT INTO COMUNI VALUES (") + code + ")");
        // 'b' deletes the row 'B', since text compares without case. A and C remain for the last
        // check.
        db.execute("DELETE FROM COMUNI WHERE COD_NAZIONALE = 'b'");
    }
    const std::string before = testing_support::readFile(p);
    // The safety copy cannot be written: the compaction stops, the file is untouched.
    fs::create_directories(bak / "occupied");
    EXPECT_EQ(errorOf([&] { compactInPlace(p, cmp, bak); }), err::DiskIo);
    EXPECT_EQ(testing_support::readFile(p), before);
    EXPECT_EQ(integrityOf(cmp), "ok");  // the compacted copy of that moment stays, whole
    fs::remove_all(bak);

    // A damaged file is never put in place, and the safety copy of an earlier attempt stays.
    writeBytes(file("bad.mdb"), before.substr(0, 1024) + std::string(before.size() - 1024, '\x3C'));
    writeBytes(file("bad.mdbbak"), before);
    EXPECT_NE(errorOf([&] { compactInPlace(file("bad.mdb"), file("bad.mdbcmp"), file("bad.mdbbak")); }), 0);
    // If the old safety copy were replaced or removed before the compaction has succeeded, the
    // last good data would be lost here.
    EXPECT_EQ(testing_support::readFile(file("bad.mdbbak")), before);
    EXPECT_FALSE(fs::exists(file("bad.mdbcmp")));

    // With the way clear it goes through, leftovers included.
    writeBytes(bak, "stale");
    // cmp still holds the copy from the first attempt and bak holds "stale"; neither may block
    // this run.
    compactInPlace(p, cmp, bak);
    EXPECT_FALSE(fs::exists(cmp));
    EXPECT_FALSE(fs::exists(bak));
    auto db = Database::open(p);
    EXPECT_EQ(rows(db, "SELECT COD_NAZIONALE FROM COMUNI"), "A;C");
    // db still has the file open, so the swap is refused, and the next line checks that no
    // compacted copy stays behind.
    EXPECT_EQ(errorOf([&] { compactInPlace(p, cmp, bak); }), err::FileInUse);
    EXPECT_FALSE(fs::exists(cmp));
}

namespace {
// A file of `rows` rows of T(K LONG, V TEXT(200)), closed.
void makeTable(Database db, int rows) {
    db.execute("CREATE TABLE T(K LONG, V TEXT(200))");
    db.beginTrans();
    for (int i = 0; i < rows; ++i)
        db.execute("INSERT INTO T VALUES (" + std::to_string(i) + ", '" + std::string(150, static_cast<char>('a' + i % 26)) + "')");
    db.commitTrans();
    // Closed explicitly, so that the callers can measure, copy or reopen a finished file straight
    // away.
    db.close();
}
}  // namespace

TEST_F(LocalDbTest, AFullDiskAtCommitKeepsTheOldRowsAndRollbackDoesNotRaise) {
    makeTable(fresh(), 10);
    const auto size = fs::file_size(file("test.mdb"));
    // The file may not grow: the commit of 2000 new rows fails, and rollback() after it is quiet.
    int code = testing_support::inChildWithFileLimit(size, [&] {
        // The child opens a connection of its own; makeTable() has closed the earlier one, and a
        // SQLite connection must not be carried into a forked process.
        auto db = Database::open(file("test.mdb"));
        db.beginTrans();
        // The new keys start at 100, clear of the old 0 to 9, so a row that slipped through would
        // show in max(K) as well as in the count.
        for (int i = 0; i < 2000; ++i) db.execute("INSERT INTO T VALUES (" + std::to_string(100 + i) + ", 'new row')");
        int error = errorOf([&] { db.commitTrans(); });
        // The return code tells the parent which step went wrong: 10 the commit, 11 the rollback,
        // 12 the read after it. Success is 1, so a child that just ends with 0 does not pass.
        if (error != err::DiskIo) return 10;
        if (errorOf([&] { db.rollback(); }) != 0) return 11;
        // The handle goes on working, with nothing of the failed transaction in it.
        return rows(db, "SELECT count(*) FROM T") == "10" ? 1 : 12;
    });
    EXPECT_EQ(code, 1);
    // Read without the layer, to see what is really on disk.
    EXPECT_EQ(rawRows(file("test.mdb"), "SELECT count(*), max(K) FROM T"), "10|9");
    EXPECT_EQ(testing_support::filesIn(dir.path()), std::set<std::string>{"test.mdb"});
}

TEST_F(LocalDbTest, TheNextOpenRollsBackAJournalLeftByAFailedWrite) {
    makeTable(fresh(), 10);
    const std::string before = testing_support::readFile(file("test.mdb"));
    // A writer that dies in the middle of a transaction whose pages already reached the file.
    int code = testing_support::inChildWithFileLimit(RLIM_INFINITY, [&] {
        auto db = Database::open(file("test.mdb"));
        // With room for one page SQLite has to write changed pages to the file before the commit.
        // With a larger cache they could stay in memory, and the child's death would leave nothing
        // to roll back.
        db.execute("PRAGMA cache_size = 1");
        db.beginTrans();
        db.execute("UPDATE T SET V = 'changed'");
        for (int i = 0; i < 500; ++i) db.execute("INSERT INTO T VALUES (" + std::to_string(100 + i) + ", '" + std::string(150, 'z') + "')");
        ::_exit(fs::exists(file("test.mdb-journal")) && testing_support::readFile(file("test.mdb")) != before ? 1 : 2);
        // _exit() ends the process without running destructors, so the handle gets no chance to
        // roll back and remove the journal. The return gives the lambda its int result.
        return 0;
    });
    ASSERT_EQ(code, 1);
    // The order matters: the journal is there only for the first pass, so it is the read-only open
    // that has to roll back. The second pass opens the file already restored.
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
        auto db = Database::open(file("test.mdb"), mode);
        // Rows left from the UPDATE would lower the count, rows left from the INSERTs would raise
        // it. The smallest text is that of row 0, 150 times 'a'.
        EXPECT_EQ(rows(db, "SELECT count(*), min(V) FROM T WHERE V <> 'changed'"), "10|" + std::string(150, 'a'));
        db.close();
        EXPECT_FALSE(fs::exists(file("test.mdb-journal")));
    }
}

TEST_F(LocalDbTest, AFileFromOutsideIsCheckedWhole) {
    makeTable(fresh("card.mdb"), 400);
    std::string bytes = testing_support::readFile(file("card.mdb"));
    // 3 KB of noise in the middle of the file.
    std::uint32_t seed = 12345;
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3072; ++i) {
        // The seed is fixed, so each run writes the same noise. The unsigned product wraps at 32
        // bits by definition, and the top byte is taken because the low bits of such a generator
        // repeat quickly.
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    writeBytes(file("bad-card.mdb"), bytes);
    // With OpenCheck::Quick the open itself raises, before a row is asked for.
    EXPECT_EQ(errorOf([&] { Database::open(file("bad-card.mdb"), OpenMode::ReadOnly, OpenCheck::Quick); }), err::Corrupt);
    // A refused open must not leave the path marked as open, or later work on the file would fail
    // with FileInUse.
    EXPECT_FALSE(isDatabaseOpen(file("bad-card.mdb")));
    auto good = Database::open(file("card.mdb"), OpenMode::ReadOnly, OpenCheck::Quick);
    EXPECT_EQ(rows(good, "SELECT count(*) FROM T"), "400");
}
