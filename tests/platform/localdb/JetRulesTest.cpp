// Jet's rules on SQLite: text without case, LIKE patterns, FORMAT, FIRST, counters, stored order,
// two handles on one file.
#include "tests/platform/localdb/LocalDbTestSupport.h"

using namespace localdb;
using namespace localdb_test;
using core::Variant;

TEST_F(LocalDbTest, TextComparesWithoutCase) {
    auto db = fresh();
    db.execute("CREATE TABLE T(K TEXT(10), N LONG)");
    for (const char* row : {"('abc', 1)", "('ABC', 2)", "('Abd', 3)", "('n', 4)", "('N', 5)"})
        db.execute(std::string("INSERT INTO T VALUES ") + row);
    EXPECT_EQ(rows(db, "SELECT count(*) FROM T WHERE K = 'aBc'"), "2");
    // Both 'n' and 'N' drop out of the five rows.
    EXPECT_EQ(rows(db, "SELECT count(*) FROM T WHERE K <> 'n'"), "3");
    // The three values are abc, Abd and n; spellings that differ only in case fall together, and
    // GROUP BY below must agree.
    EXPECT_EQ(rows(db, "SELECT count(*) FROM (SELECT DISTINCT K FROM T)"), "3");
    EXPECT_EQ(rows(db, "SELECT count(*) FROM (SELECT K FROM T GROUP BY K)"), "3");
    // 'n' and 'N' tie for the maximum, and the one stored first is given.
    EXPECT_EQ(rows(db, "SELECT MAX(K) FROM T"), "n");
    // 'abc' equals 'ABC' and so is not greater. 'n' and 'N' tie on K, and the second sort key N
    // settles their order.
    EXPECT_EQ(rows(db, "SELECT N FROM T WHERE K > 'ABC' ORDER BY K, N"), "3;4;5");
    // Table and column names ignore case too. The subquery gives 'ABC', which matches rows 1 and
    // 2.
    EXPECT_EQ(rows(db, "SELECT N FROM t WHERE k IN (SELECT K FROM T WHERE N = 2) ORDER BY N"), "1;2");
}

TEST_F(LocalDbTest, LikeTakesJetPatterns) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // "%" and "_" are plain characters here, while SQLite's own LIKE takes them as wildcards:
    // "100%" must not match "1000". "?" stands for exactly one character, so "R?ma" fits Roma and
    // "R?a" does not. Case is ignored for accented letters too, but the accent counts: "à" equals
    // "À", "á" does not.
    const Case cases[] = {
        {"Roma", "ro*", true},          {"Roma", "R?ma", true},       {"Roma", "R?a", false},
        {"Roma", "*", true},            {"", "*", true},              {"Roma", "rom", false},
        {"A12", "A##", true},           {"A1x", "A##", false},        {"b", "[a-c]", true},
        {"B", "[a-c]", true},           {"d", "[a-c]", false},        {"x", "[!x]", false},
        {"y", "[!x]", true},            {"100%", "100%", true},       {"1000", "100%", false},
        {"a_c", "a_c", true},           {"abc", "a_c", false},        {"a*c", "a[*]c", true},
        {"L'Aquila", "L?Aquila*", true},  // a typed apostrophe becomes "?"
        {"ÀNCONA", "àn*", true},        {"Città", "CITTÀ", true},     {"Cittá", "CITTÀ", false},
        {"San Giovanni in Fiore", "*giovanni*fiore", true},
        {"aaab", "*a*b", true},         {"ab", "*a*a*b", false},
    };
    auto db = fresh();
    db.execute("CREATE TABLE T(V TEXT(50))");
    for (const Case& c : cases) {
        // The table holds one row at a time, so the count is 1 for a match and 0 for none.
        db.execute("DELETE FROM T");
        std::string literal;
        // Apostrophes are doubled for the SQL literal: L'Aquila becomes L''Aquila. Going byte by
        // byte does not harm UTF-8, where an apostrophe byte is never part of a longer character.
        for (const char* t = c.text; *t; ++t) literal += *t == '\'' ? std::string("''") : std::string(1, *t);
        db.execute("INSERT INTO T VALUES ('" + literal + "')");
        // Patterns go in as they are, since none in the table has an apostrophe; a new one that
        // does must be doubled like the text above.
        std::string pattern = c.pattern;
        EXPECT_EQ(rows(db, "SELECT count(*) FROM T WHERE V LIKE '" + pattern + "'"), c.match ? "1" : "0")
            << c.text << " LIKE " << c.pattern;
    }
    // Null on the left gives Null, not false.
    EXPECT_EQ(rows(db, "SELECT NULL LIKE 'a'"), "~");
}

TEST_F(LocalDbTest, FormatAndFirstAsTheProgramsUseThem) {
    auto db = fresh();
    db.execute("CREATE TABLE P(ISTATP LONG, NUME TEXT(5))");
    // Without rows FIRST still gives one row, holding Null.
    EXPECT_EQ(rows(db, "SELECT FIRST(NUME) FROM P"), "~");
    db.execute("INSERT INTO P VALUES (58, 'b')");
    db.execute("INSERT INTO P VALUES (1234, 'a')");
    db.execute("INSERT INTO P VALUES (NULL, 'c')");
    // '000' is a minimum width: 58 is padded to 058, 1234 is not cut, and Null stays Null.
    EXPECT_EQ(rows(db, "SELECT FORMAT(ISTATP,'000') FROM P"), "058;1234;~");
    // The first row stored decides; a minimum would give 'a'.
    EXPECT_EQ(rows(db, "SELECT FIRST(NUME) FROM P"), "b");
    EXPECT_EQ(rows(db, "SELECT FIRST(ISTATP) FROM P WHERE NUME <> 'b'"), "1234");
    // A format for dates on a number must raise rather than give back some text.
    EXPECT_NE(errorOf([&] { rows(db, "SELECT FORMAT(ISTATP,'dd/mm') FROM P"); }), 0);
    // Numbers beyond a whole 64-bit number are the statement's error, not undefined arithmetic.
    for (const char* huge : {"1e300", "-9.3e18", "'1e999'"})
        EXPECT_NE(errorOf([&] { rows(db, std::string("SELECT FORMAT(") + huge + ",'000')"); }), 0) << huge;
}

TEST_F(LocalDbTest, CounterNeverReusesANumberAndScansKeepInsertionOrder) {
    auto db = fresh();
    db.execute("CREATE TABLE LISTAPART(COD TEXT(4), ROWNUM COUNTER)");
    // The primary index is on COD, yet the scans below, which have no ORDER BY, must come in the
    // order of insertion and not of this index.
    db.execute("CREATE INDEX CATA ON LISTAPART(COD) WITH PRIMARY");
    db.execute("INSERT INTO LISTAPART(COD) VALUES ('a')");
    db.execute("INSERT INTO LISTAPART(COD) VALUES ('b')");
    db.execute("INSERT INTO LISTAPART(COD) VALUES ('c')");
    db.execute("DELETE FROM LISTAPART WHERE COD = 'c'");
    // 'c' had 3 and was the highest row. Taking the highest number left plus one would give 3
    // again; 'd' must get 4.
    db.execute("INSERT INTO LISTAPART(COD) VALUES ('d')");
    db.execute("DELETE FROM LISTAPART WHERE COD = 'a'");
    auto rs = db.openRecordset("LISTAPART", RecordsetType::Table);
    // Rows added through a record set draw on the same counter as INSERT statements, so 'e' gets
    // 5.
    rs.addNew();
    rs.setField("COD", "e");
    rs.update();
    EXPECT_EQ(rows(db, "SELECT COD, ROWNUM FROM LISTAPART"), "b|2;d|4;e|5");
    db.execute("DELETE FROM LISTAPART");
    // Emptying the table does not reset the counter. A number written by hand moves it forward,
    // from 5 to 10, and 'g' follows with 11.
    db.execute("INSERT INTO LISTAPART(COD, ROWNUM) VALUES ('f', 10)");
    db.execute("INSERT INTO LISTAPART(COD) VALUES ('g')");
    EXPECT_EQ(rows(db, "SELECT COD, ROWNUM FROM LISTAPART"), "f|10;g|11");
    // A table created anew under the same name starts again.
    db.execute("DROP TABLE LISTAPART");
    // The old table's count must go with the table; otherwise 'h' would get 12.
    db.execute("CREATE TABLE LISTAPART(COD TEXT(4), ROWNUM COUNTER)");
    db.execute("INSERT INTO LISTAPART(COD) VALUES ('h')");
    EXPECT_EQ(rows(db, "SELECT ROWNUM FROM LISTAPART"), "1");
}

TEST_F(LocalDbTest, SecondHandleWritesAreSeenAtOnce) {
    auto db = fresh("dichiara.mdb");
    db.execute("CREATE TABLE FOGLI(ID COUNTER, COD_NAZIONALE TEXT(4), TAVOLA LONG)");
    db.execute("CREATE INDEX TAVO ON FOGLI(COD_NAZIONALE, TAVOLA)");
    // Both record sets are opened while FOGLI is empty and stay open during the other handle's
    // writes, so they must neither block those writes nor hide them.
    auto cursor = db.openRecordset("FOGLI", RecordsetType::Table);
    cursor.setIndex("TAVO");
    auto reading = db.openRecordset("SELECT * FROM FOGLI", RecordsetType::ForwardOnly);

    auto other = Database::open(db.name());
    for (int tavola : {5, 5, 7}) {
        auto rs = other.openRecordset("FOGLI", RecordsetType::Dynaset);
        rs.addNew();
        // Field names are matched without case.
        rs.setField("cod_nazionale", "H501");
        rs.setField("TAVOLA", tavola);
        rs.update();
    }
    // A change of structure must reach the first handle as well, whose tableDefs() is asked below.
    other.execute("CREATE TABLE NUOVA(X LONG)");
    EXPECT_EQ(rows(db, "SELECT ID, TAVOLA FROM FOGLI"), "1|5;2|5;3|7");
    EXPECT_TRUE(db.tableDefs().exists("nuova"));
    // Rows 1 and 2 share the key (H501, 5).
    cursor.seek("=", {Variant("h501"), Variant(5)});
    ASSERT_FALSE(cursor.noMatch());
    EXPECT_EQ(cursor.field("ID"), Variant(1));  // the lowest ID among equal keys

    EXPECT_TRUE(isDatabaseOpen(db.name()));
    EXPECT_EQ(errorOf([&] { removeDatabaseFile(db.name()); }), err::FileInUse);
    EXPECT_EQ(errorOf([&] { compactDatabase(db.name(), file("copy.mdb")); }), err::FileInUse);
    other.close();
    // The file counts as open until the last handle on it is closed.
    EXPECT_TRUE(isDatabaseOpen(db.name()));
    db.close();
    EXPECT_FALSE(isDatabaseOpen(file("dichiara.mdb")));
}
