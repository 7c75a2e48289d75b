/*
 * Covers how ApriDbDichiara opens the local database dichiara.mdb: a file with the expected
 * version is kept, and one with another version, no version table or foreign bytes is built anew.
 * The version is read and written through DbVersion. The ini entry DATACATALOGHI tells the two
 * paths apart, since a rebuild clears it and a plain reopening leaves it alone. The fixture must
 * set DataFolder and the ini file before a test opens the database.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/tables/DbVersion.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/tables/modComune.h"
#include "tests/support/StartupFixture.h"

namespace fs = std::filesystem;
using localdb::Database;

namespace {

class modComuneTest : public testing_support::StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        DataFolder = home.string();
        IniFiles::InitIni(1024, file("defaults.ini"));
    }
    void TearDown() override {
        // A test that stops early can leave the database open, so it is closed before the base
        // class clears up.
        if (db.isOpen()) db.close();
        StartupTest::TearDown();
    }
    Database db;
};

TEST_F(modComuneTest, CreatesTheSchemaAndKeepsRowsWhileTheVersionMatches) {
    IniFiles::WriteIniString("GISPARAMS", "DATACATALOGHI", "20200101", file("defaults.ini"));
    modComune::ApriDbDichiara(db);
    EXPECT_EQ(DbVersion::LeggiVersione(db), "200405060000000");
    EXPECT_EQ(IniFiles::ReadIniString("GISPARAMS", "DATACATALOGHI", "x", file("defaults.ini")), "");
    for (const char* t : {"LISTAPART", "GRUPPOPART", "FOGLI", "PARTFOG", "PARTTMP", "KEBOCATALOG", "KEBOCATALOG_DECO",
                          "VERSIONI"})
        EXPECT_TRUE(mdbUtil::TableExists(db, t)) << t;
    db.execute("INSERT INTO FOGLI (COD_NAZIONALE, FOGLIO) VALUES ('L682', 1)");
    db.execute("INSERT INTO GRUPPOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB) VALUES ('L682', 1, '00001', ' ')");
    db.close();
    // Written again because the first opening cleared it; this time the date must survive.
    IniFiles::WriteIniString("GISPARAMS", "DATACATALOGHI", "20200101", file("defaults.ini"));

    modComune::ApriDbDichiara(db);
    EXPECT_FALSE(db.isReadOnly());
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM FOGLI"), 1);
    // Even with a matching version GRUPPOPART is emptied on opening, while the row in FOGLI stays.
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM GRUPPOPART"), 0);
    EXPECT_EQ(IniFiles::ReadIniString("GISPARAMS", "DATACATALOGHI", "x", file("defaults.ini")), "20200101");
}

TEST_F(modComuneTest, AnotherVersionNoVersionTableOrAFileOfOtherBytesIsRebuilt) {
    enum Kind { OtherVersion, NoVersions, NotADatabase };
    for (Kind kind : {OtherVersion, NoVersions, NotADatabase}) {
        // The previous round left a rebuilt file with the current version, which would be kept and
        // hide the case under test.
        fs::remove(home / "dichiara.mdb");
        if (kind == NotADatabase) {
            std::ofstream(home / "dichiara.mdb", std::ios::binary) << "garbage\x00\x01";
        } else {
            Database old = Database::create(home / "dichiara.mdb");
            // This FOGLI has the wrong columns, so the old file cannot serve as it is.
            old.execute("CREATE TABLE FOGLI (X LONG)");
            if (kind == OtherVersion) DbVersion::ScriviVersione(old, 0, "199901010000000");
            old.close();
        }
        modComune::ApriDbDichiara(db);
        EXPECT_EQ(DbVersion::LeggiVersione(db), "200405060000000") << kind;
        EXPECT_TRUE(mdbUtil::TableExists(db, "PARTFOG")) << kind;
        db.close();
    }
}

TEST_F(modComuneTest, ScriviVersioneWithReopenLeavesItReadOnlyAndQuotesTheText) {
    Database d = Database::create(home / "v.mdb");
    // The second argument 1 reopens the database read-only after writing; with 0, as above, it
    // stays writable. The apostrophe checks that the text is quoted for SQL.
    DbVersion::ScriviVersione(d, 1, "a'b");
    EXPECT_TRUE(d.isReadOnly());
    EXPECT_EQ(DbVersion::LeggiVersione(d), "a'b");
    d.close();
    Database e = Database::create(home / "w.mdb");
    // Without a version table the answer is empty text and no error.
    EXPECT_EQ(DbVersion::LeggiVersione(e), "");
    e.close();
}

}  // namespace
