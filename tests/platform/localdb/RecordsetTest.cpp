// Record sets: forward-only reads, table cursors with Seek, dynasets with AddNew/Edit/Update.
#include "tests/platform/localdb/LocalDbTestSupport.h"

using namespace localdb;
using namespace localdb_test;
using core::Variant;

namespace {
// Starts at the current record and moves on, so afterwards the record set stands at the end unless
// the limit came first. The limit keeps a cursor that fails to advance from looping forever.
std::string walk(Recordset& rs, const char* field, int limit = 100) {
    std::string out;
    for (int i = 0; i < limit && !rs.eof(); ++i, rs.moveNext()) out += (out.empty() ? "" : ",") + rs.field(field).toString();
    return out;
}
}  // namespace

TEST_F(LocalDbTest, SeekAtLeastFollowsTheIndexWithoutCaseAndSeesLaterWrites) {
    auto db = fresh();
    db.execute("CREATE TABLE STRVALUES(VALORE TEXT(255),INDICE LONG,TIPO BYTE)");
    db.execute("CREATE INDEX RICERCA ON STRVALUES(TIPO, VALORE)");
    for (const char* row : {"(1, 'roma', 1)", "(1, 'Milano', 2)", "(2, 'Aosta', 3)", "(1, 'Napoli', 4)"})
        db.execute(std::string("INSERT INTO STRVALUES(TIPO, VALORE, INDICE) VALUES ") + row);
    auto rs = db.openRecordset("STRVALUES", RecordsetType::Table);
    // A table cursor has no index until setIndex() names one, and seek() cannot work without it.
    EXPECT_EQ(errorOf([&] { rs.seek("=", {Variant(1)}); }), err::NoCurrentIndex);
    auto query = db.openRecordset("SELECT * FROM STRVALUES", RecordsetType::Dynaset);
    // Indexes are chosen on table cursors only; a dynaset refuses even a name that exists.
    EXPECT_EQ(errorOf([&] { query.setIndex("RICERCA"); }), err::NotSupported);
    // The index name is matched without case. Choosing it also puts the cursor on the first record
    // in index order, so the walk needs no move before it.
    rs.setIndex("ricerca");
    // TIPO leads the index, so Aosta, with TIPO 2, comes after the TIPO 1 rows.
    EXPECT_EQ(walk(rs, "VALORE"), "Milano,Napoli,roma,Aosta");  // index order, text without case

    // "RO" sorts just before "roma", so the first key not below it is the first one with that
    // beginning. This is how a search by prefix works.
    rs.seek(">=", {Variant(1), Variant("RO")});
    ASSERT_FALSE(rs.noMatch());
    EXPECT_EQ(rs.field("VALORE"), Variant("roma"));
    // "ROMB" lies beyond "roma", the last text with TIPO 1, so the cursor runs on into TIPO 2. A
    // caller that wants to stay within a group or prefix must look at the record it got.
    rs.seek(">=", {Variant(1), Variant("ROMB")});
    ASSERT_FALSE(rs.noMatch());
    EXPECT_EQ(rs.field("VALORE"), Variant("Aosta"));  // the next key in index order
    // (2, Aosta) is the last key, and nothing follows (2, B).
    rs.seek(">=", {Variant(2), Variant("B")});
    EXPECT_TRUE(rs.noMatch());
    EXPECT_TRUE(rs.eof());

    // The cursor stays open while statements change the table; the next seek sees them.
    db.execute("INSERT INTO STRVALUES(TIPO, VALORE, INDICE) VALUES (1, 'Rovigo', 5)");
    // 'ROMA' deletes the row 'roma'. Of the TIPO 1 rows Milano, Napoli and Rovigo are left, so
    // "ro" must now land on Rovigo.
    db.execute("DELETE FROM STRVALUES WHERE VALORE = 'ROMA'");
    rs.seek(">=", {Variant(1), Variant("ro")});
    ASSERT_FALSE(rs.noMatch());
    EXPECT_EQ(rs.field("VALORE"), Variant("Rovigo"));
    rs.seek("=", {Variant(1), Variant("napoli")});
    ASSERT_FALSE(rs.noMatch());
    EXPECT_EQ(rs.field("INDICE"), Variant(4));

    // Seek knows no "<"; the operator is refused rather than taken for another.
    EXPECT_EQ(errorOf([&] { rs.seek("<", {Variant(1)}); }), err::InvalidArgument);
    // No index of that name was created on this table, and the name alone does not bring one
    // about.
    EXPECT_EQ(errorOf([&] { rs.setIndex("PrimaryKey"); }), err::ItemNotFound);
}

TEST_F(LocalDbTest, SeekEqualThenWalkKeepsEqualKeysInInsertionOrder) {
    auto db = fresh();
    db.execute("CREATE TABLE UTIL_RILE(ID_PART TEXT(16), PROG LONG)");
    db.execute("CREATE INDEX UTIL_RILE_IP ON UTIL_RILE(ID_PART)");
    // 'B' and 'b' are equal keys in the index, so rows 1, 3 and 5 form one group.
    for (const char* row : {"('B', 1)", "('A', 2)", "('b', 3)", "('C', 4)", "('B', 5)", (const char*)"(NULL, 6)"})
        db.execute(std::string("INSERT INTO UTIL_RILE VALUES ") + row);
    auto rs = db.openRecordset("UTIL_RILE", RecordsetType::Table);
    rs.setIndex("UTIL_RILE_IP");
    EXPECT_EQ(walk(rs, "PROG"), "6,2,1,3,5,4");  // Null first, ties in insertion order
    // The walk has left the cursor at the end; a seek works from there without a move back.
    rs.seek("=", {Variant("b")});
    ASSERT_FALSE(rs.noMatch());
    std::string seen;
    // The group holds both spellings, so both are tested. eof() comes first because reading a
    // field without a current record raises.
    auto isB = [&] { return !rs.eof() && (rs.field("ID_PART") == Variant("B") || rs.field("ID_PART") == Variant("b")); };
    while (isB()) {
        seen += rs.field("PROG").toString();
        rs.moveNext();
    }
    EXPECT_EQ(seen, "135");
    // The loop ends on the first record past the group, and that record stays current.
    EXPECT_EQ(rs.field("ID_PART"), Variant("C"));
    rs.seek("=", {Variant("Z")});
    EXPECT_TRUE(rs.noMatch());
    // A seek that finds nothing leaves no current record, although the cursor stood on C just
    // before.
    EXPECT_EQ(errorOf([&] { rs.field("PROG"); }), err::NoCurrentRecord);
    // Null is a key like others for Seek and can be found with "=", unlike in SQL, where a
    // comparison with Null is never true.
    rs.seek("=", {Variant::null()});
    EXPECT_EQ(rs.field("PROG"), Variant(6));
    // From the Null key the cursor goes on in index order, to A.
    rs.moveNext();
    EXPECT_EQ(rs.field("PROG"), Variant(2));
}

TEST_F(LocalDbTest, TableCursorAddsRowsAndRefusesCaseOnlyDuplicates) {
    auto db = fresh();
    db.execute("CREATE TABLE PARTICELLE(PKPART LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3))");
    db.execute("CREATE UNIQUE INDEX PART ON PARTICELLE(PKPART)");
    db.execute("CREATE UNIQUE INDEX PARTCAT ON PARTICELLE(COD_NAZIONALE, FOGLIO, PARTICELLA, SUB)");
    auto rs = db.openRecordset("PARTICELLE", RecordsetType::Table);
    rs.setIndex("PARTCAT");
    // Look for the key, and add the row only when it is missing: the seek leaves no match, and
    // addNew() needs no current record.
    rs.seek("=", {Variant("H501"), Variant(12), Variant("00034"), Variant("a")});
    ASSERT_TRUE(rs.noMatch());
    rs.addNew();
    rs.setField("PKPART", 1);
    rs.setField("COD_NAZIONALE", "H501");
    // The number is given as text to a LONG column and must be stored as a number: the seek below
    // finds it with 12, and field(2) reads 12 back.
    rs.setField("FOGLIO", "12");
    rs.setField("PARTICELLA", "00034");
    rs.setField("SUB", "a");
    rs.update();
    rs.seek("=", {Variant("h501"), Variant(12), Variant("00034"), Variant("A")});
    ASSERT_FALSE(rs.noMatch());
    EXPECT_EQ(rs.field("PKPART"), Variant(1));
    // Fields count from 0, so 2 is FOGLIO.
    EXPECT_EQ(rs.field(2), Variant(12));

    rs.addNew();
    // PKPART 2 is new, so the refusal can come only from PARTCAT, where "A" equals the "a" already
    // stored.
    rs.setField("PKPART", 2);
    rs.setField("COD_NAZIONALE", "H501");
    rs.setField("FOGLIO", 12);
    rs.setField("PARTICELLA", "00034");
    rs.setField("SUB", "A");
    EXPECT_EQ(errorOf([&] { rs.update(); }), err::DuplicateKey);
    // The row that failed is given up here, before edit() begins another change.
    rs.cancelUpdate();
    EXPECT_EQ(rows(db, "SELECT count(*) FROM PARTICELLE"), "1");

    // The edit applies to the record found by the last seek; the add that failed and was cancelled
    // has not moved the cursor.
    rs.edit();
    rs.setField("SUB", Variant());  // Empty writes Null
    rs.update();
    EXPECT_EQ(rows(db, "SELECT PKPART, SUB FROM PARTICELLE"), "1|~");
    // update() has ended the edit, so another setField() needs a new edit() or addNew().
    EXPECT_EQ(errorOf([&] { rs.setField("SUB", "x"); }), err::UpdateWithoutEdit);
    EXPECT_EQ(errorOf([&] { rs.field("NOPE"); }), err::ItemNotFound);
}

TEST_F(LocalDbTest, DynasetAddsOrEditsAndWalksWhileOtherQueriesRun) {
    auto db = fresh();
    db.execute("CREATE TABLE FOTO_RILE(ID_PART TEXT(16), FILENAME TEXT(25), DATA_LAV TEXT(14))");
    for (int i = 1; i <= 3; ++i)
        db.execute("INSERT INTO FOTO_RILE VALUES ('P" + std::to_string(i) + "', 'f" + std::to_string(i) + ".jpg', NULL)");

    // A condition that matches nothing gives an empty dynaset that can still take new rows.
    auto rs = db.openRecordset("SELECT * FROM FOTO_RILE WHERE ID_PART = 'none'", RecordsetType::Dynaset);
    EXPECT_TRUE(rs.eof());
    rs.addNew();
    rs.setField("ID_PART", "P9");
    rs.setField("FILENAME", "n.jpg");
    // DATA_LAV was not set and stays Null, so P9 is a fourth row for the loop below to fill.
    rs.update();
    rs.close();
    // After close() even a plain question such as eof() raises.
    EXPECT_EQ(errorOf([&] { rs.eof(); }), err::ObjectClosed);

    auto walkRs = db.openRecordset("select ID_PART, DATA_LAV from FOTO_RILE", RecordsetType::Dynaset);
    int n = 0;
    while (!walkRs.eof()) {
        // Another query between the rows, as the photo pass does.
        std::string count = rows(db, "SELECT count(*) FROM FOTO_RILE WHERE DATA_LAV IS NOT NULL");
        // n rows have been filled so far. The count shows that each update can be seen by another
        // query at once, while the dynaset is still open.
        EXPECT_EQ(count, std::to_string(n));
        walkRs.edit();
        // The last digit is n before it grows: P1 gets 0 and P9, the fourth row, gets 3.
        walkRs.setField("DATA_LAV", "2026121500000" + std::to_string(n++));
        walkRs.update();
        walkRs.moveNext();
    }
    // Four means that writing to the rows under the cursor made it neither skip one nor meet one
    // twice.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(rows(db, "SELECT ID_PART, DATA_LAV FROM FOTO_RILE WHERE ID_PART IN ('P1','P9')"),
              "P1|20261215000000;P9|20261215000003");

    // A value changed by a statement after the open is read afresh at the move.
    auto fresh = db.openRecordset("SELECT FILENAME FROM FOTO_RILE", RecordsetType::Dynaset);
    // The record set stands on P1 and P2 is changed before the move reaches it, so a value fetched
    // ahead at the open would show as the old f2.jpg.
    db.execute("UPDATE FOTO_RILE SET FILENAME = 'new.jpg' WHERE ID_PART = 'P2'");
    fresh.moveNext();
    EXPECT_EQ(fresh.field(0), Variant("new.jpg"));

    // Rows of a join or of an expression cannot be written.
    auto join = db.openRecordset("SELECT A.ID_PART FROM FOTO_RILE A, FOTO_RILE B WHERE A.ID_PART = B.ID_PART",
                                 RecordsetType::Dynaset);
    // A row of a join belongs to no single table row, so edit() itself is refused.
    EXPECT_EQ(errorOf([&] { join.edit(); }), err::ReadOnly);
    auto expr = db.openRecordset("SELECT ID_PART, FILENAME || 'x' AS F FROM FOTO_RILE", RecordsetType::Dynaset);
    // Here the row does come from one table, so edit() is allowed; only the computed column F is
    // refused, at setField().
    expr.edit();
    EXPECT_EQ(errorOf([&] { expr.setField("F", "a"); }), err::FieldNotUpdatable);
    auto snap = db.openRecordset("SELECT * FROM FOTO_RILE", RecordsetType::ForwardOnly);
    EXPECT_EQ(errorOf([&] { snap.edit(); }), err::ReadOnly);
}

TEST_F(LocalDbTest, ClosedAndReadOnlyHandlesRefuseUse) {
    Database none;
    // A Database that was never opened answers like a closed one.
    EXPECT_EQ(errorOf([&] { none.execute("SELECT 1"); }), err::ObjectClosed);
    {
        auto db = fresh();
        db.execute("CREATE TABLE T(V TEXT(5))");
        db.execute("INSERT INTO T VALUES ('a')");
        auto copy = db;  // the same object
        auto rs = db.openRecordset("T", RecordsetType::Table);
        auto fw = db.openRecordset("SELECT * FROM T", RecordsetType::ForwardOnly);
        // Closing one copy closes the database for the other and for the record sets opened from
        // it.
        copy.close();
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(errorOf([&] { db.execute("DELETE FROM T"); }), err::ObjectClosed);
        EXPECT_EQ(errorOf([&] { rs.field(0); }), err::ObjectClosed);
        EXPECT_EQ(errorOf([&] { fw.moveNext(); }), err::ObjectClosed);
        // A second close() raises instead of being ignored.
        EXPECT_EQ(errorOf([&] { db.close(); }), err::ObjectClosed);
    }
    auto ro = Database::open(file("test.mdb"), OpenMode::ReadOnly);
    EXPECT_TRUE(ro.isReadOnly());
    EXPECT_EQ(rows(ro, "SELECT V FROM T"), "a");
    EXPECT_EQ(errorOf([&] { ro.execute("DELETE FROM T"); }), err::ReadOnly);
    EXPECT_EQ(errorOf([&] { ro.execute("CREATE TABLE U(X LONG)"); }), err::ReadOnly);
    // A read-only database still gives a table cursor for reading; the refusal comes with
    // addNew().
    auto rs = ro.openRecordset("T", RecordsetType::Table);
    EXPECT_EQ(errorOf([&] { rs.addNew(); }), err::ReadOnly);
    EXPECT_EQ(rows(ro, "SELECT count(*) FROM T"), "1");
}

TEST_F(LocalDbTest, ExecuteFailsWholeAndReportsMisuse) {
    auto db = fresh();
    db.execute("CREATE TABLE A(K TEXT(4))");
    db.execute("CREATE UNIQUE INDEX AK ON A(K)");
    db.execute("CREATE TABLE B(K TEXT(4))");
    for (const char* k : {"'x1'", "'x2'", "'X1'"}) db.execute(std::string("INSERT INTO B VALUES (") + k + ")");
    // 'X1' collides with 'x1' after two rows have gone in. Both options must take those two back,
    // and the second pass relies on finding A empty again.
    for (Execute option : {Execute::FailOnError, Execute::NoOptions}) {
        EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO A SELECT K FROM B", option); }), err::DuplicateKey);
        EXPECT_EQ(rows(db, "SELECT count(*) FROM A"), "0");
    }
    // rowid below 3 takes the first two rows, 'x1' and 'x2', and leaves out the one that collides.
    db.execute("INSERT INTO A SELECT K FROM B WHERE rowid < 3");
    EXPECT_EQ(db.recordsAffected(), 2);
    EXPECT_EQ(errorOf([&] { db.execute("SELECT * FROM A"); }), err::SelectInExecute);
    // Text after the first statement is refused instead of being dropped or run; the count of B
    // further down must still be 3.
    EXPECT_EQ(errorOf([&] { db.execute("DELETE FROM A; DELETE FROM B"); }), err::TrailingText);
    for (RecordsetType type : {RecordsetType::ForwardOnly, RecordsetType::Dynaset})
        EXPECT_EQ(errorOf([&] { db.openRecordset("SELECT * FROM A; DELETE FROM B", type); }), err::TrailingText);
    // The mirror of SelectInExecute: a statement without rows cannot open a record set.
    EXPECT_EQ(errorOf([&] { db.openRecordset("DELETE FROM B", RecordsetType::ForwardOnly); }), err::InvalidOperation);
    EXPECT_EQ(errorOf([&] { db.execute("DELETE FROM NOSUCH"); }), err::NoSuchObject);
    EXPECT_EQ(errorOf([&] { db.execute("SELEC 1"); }), err::SyntaxError);
    // By default SQLite takes a double-quoted word that names no column as a text, which would let
    // this UPDATE through.
    EXPECT_EQ(errorOf([&] { db.execute("UPDATE A SET K = \"x\""); }), err::SyntaxError);  // no double-quoted texts
    EXPECT_EQ(rows(db, "SELECT count(*) FROM B"), "3");

    db.beginTrans();
    db.execute("DELETE FROM B");
    db.rollback();
    EXPECT_EQ(rows(db, "SELECT count(*) FROM B"), "3");
    // The rollback has ended the transaction, so there is nothing left to commit.
    EXPECT_EQ(errorOf([&] { db.commitTrans(); }), err::NoTransaction);
}

TEST_F(LocalDbTest, BoundQueriesKeepJetRulesAndSeeEachWrite) {
    auto db = fresh();
    db.execute("CREATE TABLE FOGLI(ID COUNTER, COD TEXT(4), FOGLIO LONG, ALLEGATO TEXT(1))");
    for (const char* row : {"('A001', 1, 'A')", "('a001', 2, NULL)", "('B002', 1, 'x')"})
        db.execute(std::string("INSERT INTO FOGLI(COD, FOGLIO, ALLEGATO) VALUES ") + row);
    const std::string sql = "SELECT ID, FOGLIO FROM FOGLI WHERE COD = ? AND FOGLIO >= ? ORDER BY FOGLIO";
    // Values fill the question marks from left to right: COD, then the lowest FOGLIO.
    auto rs = db.openRecordset(sql, {Variant("A001"), Variant(1)});
    EXPECT_EQ(walk(rs, "FOGLIO"), "1,2");  // text compared without case, as in a literal
    // The kept statement gives the rows of the moment, with other values and after writes.
    db.execute("INSERT INTO FOGLI(COD, FOGLIO) VALUES ('A001', 7)");
    // The same SQL text with a bound of 2 drops FOGLIO 1 and takes in the 7 written since. The
    // earlier record set has not been closed, and the two must not disturb each other.
    auto again = db.openRecordset(sql, {Variant("a001"), Variant(2)}, RecordsetType::Snapshot);
    EXPECT_EQ(walk(again, "FOGLIO"), "2,7");
    // One row does hold Null in ALLEGATO, but "=" with a bound Null matches nothing, as in SQL and
    // unlike Seek on an index.
    auto none = db.openRecordset("SELECT ID FROM FOGLI WHERE ALLEGATO = ?", {Variant::null()});
    EXPECT_TRUE(none.eof());
    struct Bad {
        const char* name;
        std::function<void()> call;
    };
    // These misuses must be refused with the same error: too few values, a statement that writes,
    // and a type that would allow edits.
    const Bad bad[] = {
        {"a parameter missing", [&] { db.openRecordset(sql, {Variant("A001")}); }},
        {"a statement that writes", [&] { db.openRecordset("DELETE FROM FOGLI WHERE COD = ?", {Variant("A001")}); }},
        {"an updatable type", [&] { db.openRecordset(sql, {Variant("A001"), Variant(1)}, RecordsetType::Dynaset); }},
    };
    for (const Bad& b : bad) EXPECT_EQ(errorOf(b.call), err::InvalidOperation) << b.name;
    // Three rows and the one added later. The refused DELETE would have taken three of them, as
    // 'A001' also matches 'a001'.
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM FOGLI"), "4");
    db.close();
    // This text has run before on this handle; a statement kept from then must not outlive
    // close().
    EXPECT_EQ(errorOf([&] { db.openRecordset(sql, {Variant("A001"), Variant(1)}); }), err::ObjectClosed);
}
