// Database::openStream: rows stepped in order with their declared types, several streams merged
// on one handle, a stream run again with new values, the order of text keys, the handle's close
// and the refused statements.
#include <gtest/gtest.h>

#include "tests/platform/localdb/LocalDbTestSupport.h"

namespace {

using core::Variant;
using localdb::Database;
using localdb_test::errorOf;
using localdb_test::LocalDbTest;
namespace err = localdb::err;

TEST_F(LocalDbTest, StreamStepsTypedRowsInOrderAndMergesWithAnother) {
    Database db = fresh();
    db.execute("CREATE TABLE P (ID TEXT(8), N LONG, F YESNO)");
    db.execute("CREATE TABLE D (ID TEXT(8), V TEXT(10))");
    db.execute("INSERT INTO P VALUES ('b', 2, 0), ('A', 1, -1), ('c', NULL, 0)");
    db.execute("INSERT INTO D VALUES ('a', 'x'), ('C', 'z'), ('a', 'y')");
    localdb::RowStream p = db.openStream("SELECT rowid, ID, N, F FROM P WHERE N IS NULL OR N > ? ORDER BY rowid", {Variant(0)});
    // The detail rows in the parcel order, joined without case as the text columns compare.
    localdb::RowStream d =
        db.openStream("SELECT P.rowid, D.V FROM P JOIN D ON D.ID = P.ID ORDER BY P.rowid, D.rowid");
    ASSERT_EQ(p.fieldCount(), 4);
    std::string seen;
    for (; !p.eof(); p.moveNext()) {
        seen += p.field(1).toString() + (p.field(2).isNull() ? "~" : p.field(2).toString()) + ":";
        for (; !d.eof() && d.field(0).integer() == p.field(0).integer(); d.moveNext()) seen += d.field(1).toString();
        seen += ";";
    }
    EXPECT_EQ(seen, "b2:;A1:xy;c~:z;");
    EXPECT_TRUE(d.eof());
    EXPECT_EQ(errorOf([&] { p.moveNext(); }), err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { p.field(0); }), err::NoCurrentRecord);
    // A finished stream holds no lock: another handle writes the file.
    Database other = Database::open(file("test.mdb"));
    other.execute("INSERT INTO P VALUES ('d', 4, 0)");
    other.close();
    db.close();
}

TEST_F(LocalDbTest, StreamRunsAgainWithNewValuesAndTextKeysCompareAsTheColumnsOrderThem) {
    Database db = fresh();
    db.execute("CREATE TABLE D (ID TEXT(8), V LONG)");
    db.execute("INSERT INTO D VALUES ('b', 1), ('A', 2), ('a', 3)");
    localdb::RowStream s = db.openStream("SELECT V FROM D WHERE ID = ? ORDER BY rowid", {Variant("a")});
    auto values = [&s] {
        std::string seen;
        for (; !s.eof(); s.moveNext()) seen += s.field(0).toString() + ";";
        return seen;
    };
    EXPECT_EQ(values(), "2;3;");
    s.restart({Variant("B")});
    EXPECT_EQ(values(), "1;");
    s.restart({Variant("none")});
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(errorOf([&] { s.restart({}); }), err::InvalidOperation);

    // Every pair of texts compares as the database compares them in a text column.
    const std::vector<std::string> texts{"a", "A", "ab", "AB", "b", "_", "Z",
                                         "z", "",  "\xC3\xA9", "E", "L682", "l6820"};
    for (const std::string& a : texts)
        for (const std::string& b : texts) {
            localdb::RowStream sql = db.openStream("SELECT (? COLLATE NOCASE) < ?, (? COLLATE NOCASE) = ?",
                                                   {Variant(a), Variant(b), Variant(a), Variant(b)});
            const int expected = sql.field(0).integer() != 0 ? -1 : (sql.field(1).integer() != 0 ? 0 : 1);
            const int got = localdb::compareText(a, b);
            EXPECT_EQ((got > 0) - (got < 0), expected) << "'" << a << "' '" << b << "'";
        }
    db.close();
}

TEST_F(LocalDbTest, StreamRefusesWritesAndEndsWithItsHandle) {
    Database db = fresh();
    db.execute("CREATE TABLE T (N LONG)");
    db.execute("INSERT INTO T VALUES (1), (2)");
    EXPECT_EQ(errorOf([&] { db.openStream("DELETE FROM T"); }), err::InvalidOperation);
    EXPECT_EQ(errorOf([&] { db.openStream("SELECT N FROM T WHERE N = ?"); }), err::InvalidOperation);
    EXPECT_EQ(errorOf([&] { db.openStream("SELECT N FROM T; DELETE FROM T"); }), err::InvalidOperation);
    EXPECT_NE(errorOf([&] { db.openStream("SELECT NOPE FROM T"); }), 0);
    localdb::RowStream s = db.openStream("SELECT N FROM T ORDER BY N");
    EXPECT_EQ(s.field(0).integer(), 1);
    EXPECT_EQ(errorOf([&] { s.field(1); }), err::ItemNotFound);
    db.close();
    EXPECT_EQ(errorOf([&] { s.eof(); }), err::ObjectClosed);
    EXPECT_FALSE(localdb::isDatabaseOpen(file("test.mdb")));
    localdb::RowStream none;
    EXPECT_EQ(errorOf([&] { none.moveNext(); }), err::ObjectClosed);
    // The file is free again once the stream lets its statement go.
    s.close();
    Database again = Database::open(file("test.mdb"));
    EXPECT_EQ(localdb_test::rows(again, "SELECT N FROM T"), "1;2");
    again.close();
}

}  // namespace
