#include <gtest/gtest.h>

#include "handheld/package/HandheldSql.h"
#include "tests/support/TempDir.h"

namespace {

using HandheldSql::Value;

struct Db {
    testing_support::TempDir dir;
    sqlite3* db = HandheldSql::Open(dir.path() / "t.db", HandheldSql::OpenMode::Create);
    Db() { EXPECT_EQ(HandheldSql::Execute(db, "CREATE TABLE T (K VARCHAR(3) PRIMARY KEY, N INTEGER, S VARCHAR(9))"), ""); }
    ~Db() { HandheldSql::Close(db); }
};

TEST(HandheldSql, TypedValuesAreBoundInOrder) {
    Db d;
    ASSERT_EQ(HandheldSql::Execute(d.db, "INSERT INTO T VALUES (?,?,?)", {"a'1", Value::integer(7), Value::null()}), "");
    ASSERT_EQ(HandheldSql::Execute(d.db, "INSERT INTO T VALUES (?,?,?)", {"b", Value("12"), "x"}), "");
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

}  // namespace
