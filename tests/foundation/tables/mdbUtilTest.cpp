/*
 * Exercises the local database helpers: single value and column reads, the table lookup, the
 * copying of a table definition and the compaction of a database file. Each test builds its own
 * files in a temporary folder, calls the helpers and checks both the result and what is left on
 * disk. Two ways of failing are kept apart throughout: the reads and CopyTableDef let a
 * RuntimeError reach the caller, whereas TableExists and CompactDatabaseFile answer false or 0.
 * Finished files are also checked through plain SQLite, independently of the Database class.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/tables/mdbUtil.h"
#include "platform/core/RuntimeError.h"
#include "tests/support/TempDir.h"

using core::Variant;
using localdb::Database;
namespace fs = std::filesystem;

namespace {

// Turns a raised RuntimeError into its number, with 0 for no error, so that a call which wrongly
// succeeds fails the comparison. Other exception types pass through and fail the test.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

// Opens the file read-only so that the check cannot alter it. A healthy database gives the single
// row "ok"; the initial text remains if the file cannot be opened or the statement does not run.
// SQLite usually hands back a handle even when opening fails, hence the close on both paths.
std::string integrityOf(const fs::path& p) {
    sqlite3* db = nullptr;
    std::string out = "cannot open";
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The text has to be copied into out before this call, because finalizing the statement
        // invalidates SQLite's column pointer.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

class mdbUtilTest : public ::testing::Test {
protected:
    fs::path file(const char* name) const { return dir.path() / name; }
    testing_support::TempDir dir;
};

}  // namespace

TEST_F(mdbUtilTest, SingleValuesAndColumns) {
    auto db = Database::create(file("t.mdb"));
    db.execute("CREATE TABLE T(N LONG, D DOUBLE, S TEXT(10))");
    // MAX over an empty table returns one row holding Null, while the plain query returns no row.
    // Both must read as 0, or as "" for text.
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT MAX(N) FROM T"), 0);
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT N FROM T"), 0);
    EXPECT_EQ(mdbUtil::GetFirstValue(db, "SELECT S FROM T"), "");
    db.execute("INSERT INTO T VALUES (7, 2.5, NULL)");
    db.execute("INSERT INTO T VALUES (8, 3.5, '12')");
    db.execute("INSERT INTO T VALUES (9, NULL, 'abc')");
    struct Case {
        const char* sql;
        std::int32_t asLong;
        const char* asText;
    };
    // Longs round halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Text drops the zero
    // before the decimal point, so 2.5 / 4 = 0.625 reads ".625", and as a long it rounds to 1.
    const Case cases[] = {
        {"SELECT D FROM T WHERE N = 7", 2, "2.5"},
        {"SELECT D FROM T WHERE N = 8", 4, "3.5"},
        {"SELECT S FROM T WHERE N = 8", 12, "12"},
        {"SELECT S FROM T WHERE N = 7", 0, ""},
        {"SELECT D / 4 FROM T WHERE N = 7", 1, ".625"},
        {"SELECT N FROM T ORDER BY N DESC", 9, "9"},
    };
    for (const Case& c : cases) {
        std::string sql = c.sql;
        EXPECT_EQ(mdbUtil::GetFirstLong(db, sql), c.asLong) << sql;
        EXPECT_EQ(mdbUtil::GetFirstValue(db, sql), c.asText) << sql;
        // The helpers must leave the caller's SQL string as it was.
        EXPECT_EQ(sql, c.sql);
    }
    // Null and missing rows turn into 0, but text that is no number and a table that does not
    // exist still raise.
    EXPECT_EQ(errorOf([&] { mdbUtil::GetFirstLong(db, "SELECT S FROM T WHERE N = 9"); }),
              static_cast<int>(core::ErrorCode::TypeMismatch));
    EXPECT_EQ(errorOf([&] { mdbUtil::GetFirstLong(db, "SELECT X FROM NOSUCH"); }), localdb::err::NoSuchObject);

    // Starts with old values to show that a query without rows empties the vector.
    std::vector<std::int32_t> longs{1, 2, 3};
    EXPECT_EQ(mdbUtil::LoadLongColumn(db, "SELECT N FROM T WHERE N > 100", longs), 0);
    EXPECT_TRUE(longs.empty());
    std::vector<std::string> texts;
    // The first row by N has a Null in S. GetFirstValue reads that as "", but a column load
    // refuses it.
    EXPECT_EQ(errorOf([&] { mdbUtil::LoadTextColumn(db, "SELECT S FROM T ORDER BY N", texts); }),
              static_cast<int>(core::ErrorCode::InvalidUseOfNull));

    db.execute("CREATE TABLE R(N LONG)");
    db.beginTrans();
    for (int i = 1; i <= 65; ++i) db.execute("INSERT INTO R VALUES (" + std::to_string(i) + ")");
    db.commitTrans();
    // The vector grows in steps of 64 and is not trimmed: 64 rows fill one step exactly, and the
    // 65th makes the size 128. Slots past the returned count hold 0 or "", so a caller must loop
    // to the count and not to size().
    EXPECT_EQ(mdbUtil::LoadLongColumn(db, "SELECT N FROM R WHERE N <= 64", longs), 64);
    EXPECT_EQ(longs.size(), 64u);
    EXPECT_EQ(longs[63], 64);
    EXPECT_EQ(mdbUtil::LoadLongColumn(db, "SELECT N FROM R", longs), 65);
    EXPECT_EQ(longs.size(), 128u);
    EXPECT_EQ(longs[64], 65);
    EXPECT_EQ(longs[65], 0);
    EXPECT_EQ(mdbUtil::LoadTextColumn(db, "SELECT N * 1.5 FROM R WHERE N < 3", texts), 2);
    EXPECT_EQ(texts.size(), 64u);
    EXPECT_EQ(texts[0], "1.5");
    EXPECT_EQ(texts[1], "3");
    EXPECT_EQ(texts[2], "");
}

TEST_F(mdbUtilTest, TableExistsSeesOtherHandlesAndNeverRaises) {
    auto db = Database::create(file("t.mdb"));
    EXPECT_FALSE(mdbUtil::TableExists(db, "VERSIONI"));
    // The table is created through a second handle, so the first one cannot answer from a list it
    // read earlier.
    auto other = Database::open(file("t.mdb"));
    other.execute("CREATE TABLE VERSIONI(VERSIONE TEXT(20))");
    other.createQueryDef("Q", "SELECT * FROM VERSIONI");
    EXPECT_TRUE(mdbUtil::TableExists(db, "versioni"));
    // A saved query shares the name space of tables in many eyes, yet it does not count as a table
    // here.
    EXPECT_FALSE(mdbUtil::TableExists(db, "Q"));
    EXPECT_FALSE(mdbUtil::TableExists(db, ""));
    // Closed and never opened handles must give false as well, so callers may ask without checking
    // the handle first.
    db.close();
    EXPECT_FALSE(mdbUtil::TableExists(db, "VERSIONI"));
    Database none;
    EXPECT_FALSE(mdbUtil::TableExists(none, "VERSIONI"));
}

TEST_F(mdbUtilTest, CopyTableDefGivesTheSameTableUnderANewName) {
    auto db = Database::create(file("tabelle.mdb"));
    db.execute("CREATE TABLE COMUNI(COD_NAZIONALE TEXT(4) NOT NULL, NOME TEXT(70), ISTATP LONG, CODI_FISC_LUNA TEXT(16))");
    db.execute("CREATE INDEX PrimaryKey ON COMUNI(COD_NAZIONALE) WITH PRIMARY");
    db.execute("CREATE UNIQUE INDEX NOMEPROV ON COMUNI(NOME, ISTATP)");
    // One property on each level, table, field and index, since the copy has to carry all three
    // over.
    db.appendProperty({localdb::PropertyOwner::Kind::Table, "COMUNI", ""}, {"Description", 10, Variant("Comuni d'Italia")});
    db.appendProperty({localdb::PropertyOwner::Kind::Field, "COMUNI", "NOME"}, {"Description", 10, Variant("Nome")});
    db.appendProperty({localdb::PropertyOwner::Kind::Index, "COMUNI", "NOMEPROV"}, {"Note", 4, Variant(1)});
    db.execute("INSERT INTO COMUNI VALUES ('H501', 'Roma', 58, NULL)");

    localdb::TableDef source = db.tableDefs().item("COMUNI");
    // Changed in the definition held here, so the comparison below shows that the copy follows the
    // definition passed in, not the table stored in the file.
    source.fields[1].allowZeroLength = false;  // as if set on the source
    std::string name = "COMUNITMP";
    ASSERT_TRUE(mdbUtil::CopyTableDef(source, db, name));
    EXPECT_EQ(name, "COMUNITMP");
    localdb::TableDef copy = db.tableDefs().item("COMUNITMP");
    ASSERT_EQ(copy.fields.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(copy.fields[i].name, source.fields[i].name);
        EXPECT_EQ(copy.fields[i].type, source.fields[i].type);
        EXPECT_EQ(copy.fields[i].size, source.fields[i].size);
        EXPECT_EQ(copy.fields[i].required, source.fields[i].required);
        EXPECT_EQ(copy.fields[i].allowZeroLength, source.fields[i].allowZeroLength);
    }
    ASSERT_EQ(copy.indexes.size(), 2u);
    EXPECT_EQ(copy.indexes[0].name, "PrimaryKey");  // the same name on its own table
    EXPECT_TRUE(copy.indexes[0].primary);
    EXPECT_TRUE(copy.indexes[1].unique);
    ASSERT_EQ(copy.indexes[1].fields.size(), 2u);
    EXPECT_EQ(copy.indexes[1].fields[1].name, "ISTATP");
    ASSERT_EQ(copy.properties.size(), 1u);
    EXPECT_EQ(copy.properties[0].value, Variant("Comuni d'Italia"));
    ASSERT_EQ(copy.fields[1].properties.size(), 1u);
    EXPECT_EQ(copy.fields[1].properties[0].value, Variant("Nome"));
    ASSERT_EQ(copy.indexes[1].properties.size(), 1u);

    // The staging table takes the rows back and forth as the refresh does.
    db.execute("INSERT INTO COMUNITMP SELECT * FROM COMUNI");
    // The first copy already brought over the row H501. The repeat fails on the primary key, which
    // proves that the copied index is enforced and not merely listed.
    EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO COMUNITMP SELECT * FROM COMUNI"); }), localdb::err::DuplicateKey);
    // A target name already in use raises an error; the false result is kept for tables that are
    // not copied by design.
    EXPECT_EQ(errorOf([&] { mdbUtil::CopyTableDef(source, db, name); }), localdb::err::TableExists);

    // A linked table is not copied; a system field is left out and shifts no property.
    localdb::TableDef linked = source;
    linked.attributes = localdb::attr::AttachedTable;
    EXPECT_FALSE(mdbUtil::CopyTableDef(linked, db, "LINKED"));
    linked.attributes = localdb::attr::AttachedOdbc;
    EXPECT_FALSE(mdbUtil::CopyTableDef(linked, db, "LINKED"));
    EXPECT_FALSE(mdbUtil::TableExists(db, "LINKED"));
    localdb::TableDef withSystem = source;
    localdb::Field system;
    system.name = "s_GUID";
    system.attributes = localdb::attr::SystemField;
    system.properties.push_back({"Description", 10, Variant("system")});
    // Inserting at the front moves NOME from position 1 to 2 in the source, while it stays at 1 in
    // the copy. Matching properties by source position would put "system" on COD_NAZIONALE and the
    // text for NOME one field too far.
    withSystem.fields.insert(withSystem.fields.begin(), system);
    ASSERT_TRUE(mdbUtil::CopyTableDef(withSystem, db, "COMUNI2"));
    localdb::TableDef copy2 = db.tableDefs().item("COMUNI2");
    ASSERT_EQ(copy2.fields.size(), 4u);
    EXPECT_TRUE(copy2.fields[0].properties.empty());
    EXPECT_EQ(copy2.fields[1].properties.at(0).value, Variant("Nome"));
    // Closed first, so that the check reads the finished file with no handle of this test on it.
    db.close();
    EXPECT_EQ(integrityOf(file("tabelle.mdb")), "ok");
}

TEST_F(mdbUtilTest, CompactDatabaseFileReplacesTheFileOnlyWithAWholeCopy) {
    const fs::path p = file("tabelle.mdb");
    // The suffixes are added to the full name without a dot, giving tabelle.mdbbak and
    // tabelle.mdbcmp.
    const std::string bak = p.string() + "bak", cmp = p.string() + "cmp";
    {
        // The handle lives in this inner block alone, because compaction refuses a file that is
        // still open.
        auto db = Database::create(p);
        db.execute("CREATE TABLE COMUNI(COD_NAZIONALE TEXT(4), NOME TEXT(200))");
        db.execute("CREATE INDEX PrimaryKey ON COMUNI(COD_NAZIONALE) WITH PRIMARY");
        db.beginTrans();
        for (int i = 0; i < 800; ++i)
            db.execute("INSERT INTO COMUNI VALUES ('" + std::to_string(i) + "', '" + std::string(150, 'x') + "')");
        db.commitTrans();
        // Removing 799 of the 800 long rows leaves unused space in the file, which the size
        // comparison needs: compaction must make it smaller.
        db.execute("DELETE FROM COMUNI WHERE COD_NAZIONALE <> '7'");
    }
    // Leftovers of an earlier failure.
    std::ofstream(bak) << "old safety copy";
    std::ofstream(cmp) << "half a copy";
    auto size = fs::file_size(p);
    EXPECT_EQ(mdbUtil::CompactDatabaseFile(p.string()), 1);
    EXPECT_FALSE(fs::exists(bak));
    EXPECT_FALSE(fs::exists(cmp));
    EXPECT_LT(fs::file_size(p), size);
    EXPECT_EQ(integrityOf(p), "ok");
    {
        auto db = Database::open(p, localdb::OpenMode::ReadOnly);
        EXPECT_EQ(mdbUtil::GetFirstValue(db, "SELECT COD_NAZIONALE FROM COMUNI"), "7");
        // Seeking through the index by name shows that compaction keeps the index usable, not just
        // the rows.
        auto rs = db.openRecordset("COMUNI", localdb::RecordsetType::Table);
        rs.setIndex("PrimaryKey");
        rs.seek("=", {Variant("7")});
        EXPECT_FALSE(rs.noMatch());

        // Open elsewhere: 0, and the file stays as it is.
        std::string before = testing_support::readFile(p);
        EXPECT_EQ(mdbUtil::CompactDatabaseFile(p.string()), 0);
        EXPECT_EQ(testing_support::readFile(p), before);
        EXPECT_FALSE(fs::exists(cmp));
    }
    // A damaged file: 0, nothing replaced, and a safety copy of an earlier failure is kept.
    const fs::path bad = file("dichiara.mdb");
    // The bytes begin like a SQLite header and go on as filler, so the file exists and has a
    // plausible start but cannot be read as a database.
    std::ofstream(bad, std::ios::binary) << "SQLite format 3" << std::string(5000, '\x07');
    std::ofstream(bad.string() + "bak", std::ios::binary) << "the good copy";
    std::string badBytes = testing_support::readFile(bad);
    EXPECT_EQ(mdbUtil::CompactDatabaseFile(bad.string()), 0);
    EXPECT_EQ(testing_support::readFile(bad), badBytes);
    // After a success an old safety copy is deleted, but after a failure it has to stay, as it may
    // be the last good state of the data. The half-made copy is removed either way.
    EXPECT_EQ(testing_support::readFile(bad.string() + "bak"), "the good copy");
    EXPECT_FALSE(fs::exists(bad.string() + "cmp"));
    EXPECT_EQ(mdbUtil::CompactDatabaseFile(file("missing.mdb").string()), 0);
}

TEST_F(mdbUtilTest, DamagedDataReachesTheCallerAsAnError) {
    const fs::path p = file("dichiara.mdb");
    {
        auto db = Database::create(p);
        db.execute("CREATE TABLE T(V TEXT(200))");
        db.beginTrans();
        // 300 rows of 150 characters come to 45,000 bytes, so the data reaches far beyond the part
        // left intact below.
        for (int i = 0; i < 300; ++i) db.execute("INSERT INTO T VALUES ('" + std::string(150, 'v') + "')");
        db.commitTrans();
    }
    std::string bytes = testing_support::readFile(p);
    // The first 3 * 4096 = 12288 bytes, header included, stay as they are; everything after them
    // is overwritten.
    for (std::size_t i = 3 * 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    // Opening, loading and counting share one call, so whichever step meets the damage first
    // supplies the error number.
    int error = errorOf([&] {
        auto db = Database::open(p);
        std::vector<std::string> texts;
        mdbUtil::LoadTextColumn(db, "SELECT V FROM T", texts);
        mdbUtil::GetFirstLong(db, "SELECT count(*) FROM T WHERE V LIKE '*x*'");
    });
    EXPECT_EQ(error, localdb::err::Corrupt);
    // Compaction reports the same damage as 0 and must leave the file byte for byte as it was.
    EXPECT_EQ(mdbUtil::CompactDatabaseFile(p.string()), 0);
    EXPECT_EQ(testing_support::readFile(p), bytes);
}
