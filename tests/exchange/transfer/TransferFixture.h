#pragma once
// The station against the stand-in for the download tests: its variants, the built tabelle.mdb,
// the context object made and DEMO logged in with the provinces of the demo data, and a reader
// of the SQLite files a download writes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/variants/StationVariants.h"
#include "foundation/clsKebocli.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "platform/localdb/LocalDb.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SqliteRows.h"
#include "tests/support/StartupFixture.h"

namespace testing_support {

class TransferTest : public StandinStartupTest {
protected:
    void SetUp() override {
        StandinStartupTest::SetUp();
        StationVariants::Install();
        ::setenv("COLVARA_HOME", home.c_str(), 1);
        std::filesystem::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb",
                                   std::filesystem::copy_options::overwrite_existing);
        {
            localdb::Database db = localdb::Database::open(home / "tabelle.mdb");
            db.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3)");
            db.execute("INSERT INTO PROVINCIE VALUES (13, 'COMO', 'CO', 3)");
            db.execute("INSERT INTO COMUNI (COD_NAZIONALE, ISTATP, ISTATC, ID_SEZC, NOME) VALUES "
                       "('L682', 12, 133, NULL, 'VARESE')");
            db.execute("INSERT INTO COMUNI (COD_NAZIONALE, ISTATP, ISTATC, ID_SEZC, NOME) VALUES "
                       "('C933', 13, 75, NULL, 'COMO')");
            db.execute("INSERT INTO COMUNI (COD_NAZIONALE, ISTATP, ISTATC, ID_SEZC, NOME) VALUES "
                       "('A085', 12, 2, NULL, 'AGRA')");
            db.close();
        }
        ASSERT_TRUE(StartAppContext());
        logIn("DEMO", "demo", (home / "login.dat").string());
        CurrentUser = "DEMO";
        UserSector = 1;
        UserProvince = "012";
        UserProvinces = {"012", "013"};
        UserRowCount = 2;
        SidSde::SetSdeBatchMode(0);
        SidSde::SetSdeBatchCount(0);
        server->resetLog();
    }
    void TearDown() override {
        EXPECT_EQ(0u, boxes.pending());
        Qlxicli::CloseHttpLog();
        StandinStartupTest::TearDown();
        ::unsetenv("COLVARA_HOME");
    }

    // The rows of a select on an SQLite file, each value as text ("<null>" for NULL).
    static std::vector<std::vector<std::string>> rows(const std::filesystem::path& db, const std::string& sql) {
        return sqliteRows(db, sql);
    }
    static std::string one(const std::filesystem::path& db, const std::string& sql) {
        auto r = rows(db, sql);
        return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0];
    }

    ScriptedPrompter boxes;
};

}  // namespace testing_support
