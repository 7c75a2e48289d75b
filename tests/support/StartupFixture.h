#pragma once
// A program folder for start-up tests: $VESTRUM_HOME on a fresh folder holding a small
// tabelle.mdb (catalog, municipalities, provinces, regions and TABCOM), and the foundation's
// program-wide state put back to that of a new process before and after each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/clsKebocli.h"
#include "foundation/server/ServerAccess.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/MsgHook.h"
#include "foundation/shell/ShellHooks.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/localdb/LocalDb.h"
#include "tests/support/TempDir.h"

namespace testing_support {

inline void resetFoundationState() {
    EndAppContext();
    GestTabelle::ResetForTests();
    ServerAccess::Bind({});
    InstallShell(nullptr);
    CommandLineText.clear();
    CommandLineIsFile = 0;
    CurrentUser.clear();
    CurrentPassword.clear();
    UserRole = 0;
    UserSector = 0;
    UserProvince.clear();
    UserRowCount = 0;
    UserProvinces.clear();
    ClientName.clear();
}

// Writes tabelle.mdb into `folder`.
inline void writeTabelle(const std::filesystem::path& folder, int extraTables = 0, int fieldsPerTable = 0) {
    using localdb::Database;
    Database db = Database::create(folder / "tabelle.mdb");
    db.execute("CREATE TABLE TEMATISMI (ID LONG, NOMETABELLA TEXT(50), TIPO LONG)");
    db.execute("CREATE TABLE CAMPIGENERALI (ID LONG, IDREF LONG, NOMECAMPO TEXT(50), TIPODATI LONG, "
               "FORMATO TEXT(50), VISIBILE BYTE)");
    db.execute("CREATE TABLE COMUNI (COD_NAZIONALE TEXT(4), ISTATP LONG, ISTATC LONG, ID_SEZC TEXT(10), "
               "NOME TEXT(60), FLAG_CATA LONG)");
    db.execute("CREATE UNIQUE INDEX PrimaryKey ON COMUNI (COD_NAZIONALE) WITH PRIMARY");
    db.execute("CREATE TABLE PROVINCIE (ISTATP LONG, DENO_PROV TEXT(60), SIGLA_PROV TEXT(2), ISTATR LONG)");
    db.execute("CREATE TABLE REGIONI (ISTATR LONG, DENO_REGI TEXT(60))");
    db.createQueryDef("TABCOM",
                      "SELECT C.COD_NAZIONALE, C.ISTATP, C.ISTATC, C.NOME, P.DENO_PROV, P.SIGLA_PROV, P.ISTATR "
                      "FROM COMUNI C INNER JOIN PROVINCIE P ON P.ISTATP = C.ISTATP");
    db.execute("INSERT INTO TEMATISMI VALUES (3, 'KEBOFGLC', 0)");
    db.execute("INSERT INTO TEMATISMI VALUES (6, 'V_COMUNI', 0)");
    db.execute("INSERT INTO TEMATISMI VALUES (31, 'KEBOPARAM', 0)");
    db.execute("INSERT INTO TEMATISMI VALUES (32, 'KEBOUTENTI', 0)");
    // The ids run without gaps from 1: the catalog holds ids 0 to its number of rows.
    for (int id = 1; id <= 40; ++id)
        if (id != 3 && id != 6 && id != 31 && id != 32)
            db.execute("INSERT INTO TEMATISMI VALUES (" + std::to_string(id) + ", 'KEBO" + std::to_string(id) + "', 0)");
    const char* userFields[] = {"UTENTE", "SETTORE", "PROV_RIF", "ELENCO_DEF", "RUOLO"};
    for (int i = 0; i < 5; ++i)
        db.execute("INSERT INTO CAMPIGENERALI VALUES (" + std::to_string(i + 1) + ", 32, '" + userFields[i] +
                   "', 1, NULL, 0)");
    db.execute("INSERT INTO CAMPIGENERALI VALUES (1, 3, 'COD_NAZIONALE', 1, NULL, 0)");
    db.execute("INSERT INTO CAMPIGENERALI VALUES (1, 31, 'VARIABILE', 1, NULL, 0)");
    for (int t = 0; t < extraTables; ++t) {
        const int id = 41 + t;
        db.execute("INSERT INTO TEMATISMI VALUES (" + std::to_string(id) + ", 'T" + std::to_string(id) + "', 0)");
        for (int f = 0; f < fieldsPerTable; ++f)
            db.execute("INSERT INTO CAMPIGENERALI VALUES (" + std::to_string(f) + ", " + std::to_string(id) + ", 'F" +
                       std::to_string(f) + "', 2, NULL, " + std::to_string(f % 3) + ")");
    }
    db.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3)");
    db.execute("INSERT INTO PROVINCIE VALUES (13, 'COMO', 'CO', 3)");
    db.execute("INSERT INTO PROVINCIE VALUES (58, 'ROMA', 'RM', 12)");
    db.execute("INSERT INTO COMUNI VALUES ('L682', 12, 133, NULL, 'VARESE', 1)");
    db.execute("INSERT INTO COMUNI VALUES ('B300', 12, 26, NULL, 'BUSTO ARSIZIO', 0)");
    db.execute("INSERT INTO COMUNI VALUES ('C933', 13, 75, '2', 'COMO', 0)");
    db.execute("INSERT INTO COMUNI VALUES ('H501', 58, 91, NULL, 'ROMA', 2)");
    db.execute("INSERT INTO COMUNI VALUES ('A123', 13, 5, NULL, 'SANT''ANGELO', 0)");
    db.execute("INSERT INTO REGIONI VALUES (3, 'LOMBARDIA')");
    db.execute("INSERT INTO REGIONI VALUES (12, 'LAZIO')");
    db.close();
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFoundationState();
        home = dir.path() / "home";
        std::filesystem::create_directories(home);
        ::setenv("VESTRUM_HOME", home.c_str(), 1);
        writeTabelle(home);
    }
    void TearDown() override {
        resetFoundationState();
        ::unsetenv("VESTRUM_HOME");
    }
    std::string file(const std::string& relative) const { return (home / relative).string(); }

    TempDir dir;
    std::filesystem::path home;
};

}  // namespace testing_support
