/*
 * Tests loading the catalog of tables and their fields from a local database, and reading program
 * variables from a text file. The catalog tests write rows into TEMATISMI and CAMPIGENERALI, call
 * LoadTableFields, and then check the shared arrays it fills, which are indexed by table id. Rows
 * must therefore be written before the load, and a later load replaces what an earlier test left
 * there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/files/mdbUtilFiles.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/tables/clsGisVariables.h"
#include "tests/support/TempDir.h"

using localdb::Database;
namespace fs = std::filesystem;

namespace {

// Gives each catalog test an empty database with the two tables that LoadTableFields reads.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = Database::create(dir.path() / "tabelle.mdb");
        db.execute("CREATE TABLE TEMATISMI (ID LONG, NOMETABELLA TEXT(50), TIPO LONG)");
        db.execute("CREATE TABLE CAMPIGENERALI (ID LONG, IDREF LONG, NOMECAMPO TEXT(50), TIPODATI LONG, "
                   "FORMATO TEXT(50), VISIBILE BYTE)");
    }
    // Closed before the temporary directory, a member of the fixture, is destroyed together with
    // the file in it.
    void TearDown() override { db.close(); }
    // Writes one field row, where idref is the id of the table it belongs to. An empty formato is
    // stored as NULL, which lets the tests check that a missing format loads as an empty string.
    void field(int id, int idref, const std::string& name, int tipo, const std::string& formato, int visibile) {
        db.execute("INSERT INTO CAMPIGENERALI VALUES (" + std::to_string(id) + "," + std::to_string(idref) + ",'" +
                   name + "'," + std::to_string(tipo) + "," + (formato.empty() ? "NULL" : "'" + formato + "'") + "," +
                   std::to_string(visibile) + ")");
    }
    testing_support::TempDir dir;
    Database db;
};

TEST_F(CatalogTest, FieldsInVisibilityOrderAndTheFieldList) {
    db.execute("INSERT INTO TEMATISMI VALUES (1, 'T1', 0)");
    db.execute("INSERT INTO TEMATISMI VALUES (2, 'T2', 0)");
    field(1, 1, "A", 2, "", 1);
    field(2, 1, "B", 10, "0.00", 0);
    field(3, 1, "C", 3, "", 2);
    field(1, 2, "HIDDEN", 1, "", 2);
    TabelleFieldKebo::LoadTableFields(db);
    // Ids 1 and 2 need three entries, because the id is the index and entry 0 stays empty.
    ASSERT_EQ(TabelleFieldKebo::TableNames.size(), 3u);
    EXPECT_EQ(TabelleFieldKebo::TableName(0), "");
    EXPECT_EQ(TabelleFieldKebo::TableName(2), "T2");
    EXPECT_EQ(TabelleFieldKebo::FieldCount(1), 3);
    // Sorted by VISIBILE before ID: B has 0, A has 1 and C has 2, although A has the lowest id.
    const auto& f = TabelleFieldKebo::TableFields[1];
    EXPECT_EQ(f[0].NOMECAMPO, "B");
    EXPECT_EQ(f[0].FORMATO, "0.00");
    // B, with type 10 and a format, gets 1; A, with type 2 and no format, gets 0.
    EXPECT_EQ(f[0].typeFlag, 1);
    EXPECT_EQ(f[1].NOMECAMPO, "A");
    EXPECT_EQ(f[1].typeFlag, 0);
    EXPECT_EQ(f[2].NOMECAMPO, "C");
    EXPECT_EQ(f[2].FORMATO, "");
    // C is loaded as a field but left out of the list because its VISIBILE is 2. For the same
    // reason table 2, whose single field has 2, gives an empty list.
    EXPECT_EQ(TabelleFieldKebo::FieldList(1), "B,A");
    EXPECT_EQ(TabelleFieldKebo::FirstField(1), "B");
    EXPECT_EQ(TabelleFieldKebo::FieldList(2), "");
    // An id beyond the loaded tables answers an empty name instead of failing.
    EXPECT_EQ(TabelleFieldKebo::TableName(99), "");
}

TEST_F(CatalogTest, SeventeenFieldsGrowTheRoomOfEveryId) {
    db.execute("INSERT INTO TEMATISMI VALUES (1, 'T1', 0)");
    for (int i = 1; i <= 17; ++i) field(i, 1, "F" + std::to_string(i), 2, "", 0);
    TabelleFieldKebo::LoadTableFields(db);
    // The room is shared by all ids: 17 fields of table 1 raise it to 21, and entry 0, which has
    // no fields, gets 21 places as well.
    EXPECT_EQ(TabelleFieldKebo::FieldRoom(), 21);
    EXPECT_EQ(TabelleFieldKebo::FieldCount(1), 17);
    EXPECT_EQ(TabelleFieldKebo::TableFields[0].size(), 21u);
    EXPECT_EQ(TabelleFieldKebo::TableFields[1][16].NOMECAMPO, "F17");
}

TEST_F(CatalogTest, ARepeatedIdLoadsAsItsLastRowAndEqualKeysKeepTheirOrder) {
    // Three rows allow ids up to 3, so the repeated 1 leaves id 3 within range but without a name.
    for (const char* row : {"(2, 'SECOND', 0)", "(1, 'FIRST', 0)", "(1, 'AGAIN', 0)"})
        db.execute(std::string("INSERT INTO TEMATISMI VALUES ") + row);
    // Z and Y have the same visibility and id: they stay in the order they were written in.
    struct Row {
        int id, idref;
        const char* name;
        int visibile;
    };
    // X has the lowest id but VISIBILE 1, so it comes after Z and Y, which have 0.
    for (const Row& r : {Row{4, 1, "Z", 0}, Row{4, 1, "Y", 0}, Row{1, 1, "X", 1}, Row{7, 3, "ORPHAN", 0}})
        field(r.id, r.idref, r.name, 2, "", r.visibile);
    TabelleFieldKebo::LoadTableFields(db);
    EXPECT_EQ(TabelleFieldKebo::TableName(1), "AGAIN");
    EXPECT_EQ(TabelleFieldKebo::FieldCount(1), 3);
    EXPECT_EQ(TabelleFieldKebo::FieldList(1), "Z,Y,X");
    EXPECT_EQ(TabelleFieldKebo::FieldCount(2), 0);
    EXPECT_EQ(TabelleFieldKebo::FieldCount(3), 0);  // fields of an id without a catalog row are not loaded
    EXPECT_EQ(TabelleFieldKebo::TableName(3), "");
}

TEST_F(CatalogTest, BrokenCatalogStopsWithAClearError) {
    struct Case {
        const char* sql;
    };
    const Case cases[] = {
        {"INSERT INTO TEMATISMI VALUES (5, 'GAP', 0)"},   // id above the number of rows
        {"INSERT INTO TEMATISMI VALUES (1, NULL, 0)"},    // no name
        {"INSERT INTO TEMATISMI VALUES (NULL, 'X', 0)"},  // no id
    };
    for (const Case& c : cases) {
        // Leaves the row of this round as the only one, so that id 5 is above the row count of 1.
        db.execute("DELETE FROM TEMATISMI");
        db.execute(c.sql);
        try {
            TabelleFieldKebo::LoadTableFields(db);
            // Reached only when the load did not throw. It records the failure with the statement
            // that caused it and lets the remaining cases run.
            ADD_FAILURE() << c.sql;
        } catch (const localdb::DbError& e) {
            EXPECT_NE(std::string(e.what()).find("Catalogo delle tabelle non valido"), std::string::npos);
        }
    }
    db.execute("DELETE FROM TEMATISMI");
    db.execute("INSERT INTO TEMATISMI VALUES (1, 'T1', 0)");
    field(1, 1, "A", 2, "", 1);
    // Set by an update because field() takes a number and cannot write NULL. The catalog row is
    // valid here, so the error has to come from the missing visibility.
    db.execute("UPDATE CAMPIGENERALI SET VISIBILE=NULL");
    EXPECT_THROW(TabelleFieldKebo::LoadTableFields(db), localdb::DbError);
}

TEST(clsGisVariables, ParameterFileAndLookups) {
    mdbUtil::InitFileSystem();
    testing_support::TempDir dir;
    const auto path = (dir.path() / "gisparam.dat").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is read. A line gives a name and a value up to the next comma; what follows, like
    // the x after 2.1, is ignored.
    std::ofstream(path, std::ios::binary) << "FILTERLOGIN,NO,\r\nNOCOMMA\r\n\r\nKEBOCVERSION,2.1,x,\r\nDATOLOGIN, f ,\r\n"
                                             "FILTERLOGIN,SI,\r\n";
    clsGisVariables v;
    v.GetVarsFromFile(path);
    // A missing file raises no error and leaves the variables already read in place.
    v.GetVarsFromFile((dir.path() / "missing.dat").string());
    // Six lines give three variables: the line without a comma and the empty one add nothing, and
    // the second FILTERLOGIN replaces the first.
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.GetVariabile("FILTERLOGIN", ""), "SI");  // a later line replaces
    EXPECT_EQ(v.GetVariabile("KEBOCVERSION", ""), "2.1");
    EXPECT_EQ(v.GetVariabile("DATOLOGIN", ""), " f ");  // not trimmed
    // Names are compared with case, so the lower-case name is unknown and the given default comes
    // back.
    EXPECT_EQ(v.GetVariabile("filterlogin", "def"), "def");
    EXPECT_EQ(v.GetVariabile("NOCOMMA", ""), "");
}

}  // namespace
