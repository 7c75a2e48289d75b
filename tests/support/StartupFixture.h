#pragma once
// A program folder for start-up tests: $VESTRUM_HOME on a fresh folder holding a small
// tabelle.mdb (catalog, municipalities, provinces, regions and TABCOM), and the foundation's
// program-wide state put back to that of a new process before and after each test.
// StandinStartupTest adds the stand-in server, named by servers.dat, for the tests that reach it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/MsgHook.h"
#include "foundation/shell/ShellHooks.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/localdb/LocalDb.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace testing_support {

inline void resetFoundationState() {
    EndAppContext();
    GestTabelle::ResetForTests();
    Qlxicli::AttachForm("", nullptr);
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

// A start-up test against the stand-in: one server for the suite with the demo data, its log and
// injected faults emptied before each test, and servers.dat naming it.
class StandinStartupTest : public StartupTest {
protected:
    static void SetUpTestSuite() { server = std::make_unique<StandinProcess>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        StartupTest::SetUp();
        server->resetLog();
        std::ofstream(file("servers.dat")) << "[SERVER]\r\nLOCATION=" << server->base() << "\r\n";
    }

    // Runs statements on the server's database directly, to set up its data; the first value of
    // the last row, if any.
    static std::string serverSql(const std::string& sql) {
        sqlite3* db = nullptr;
        char* error = nullptr;
        std::string value;
        auto keep = [](void* into, int columns, char** values, char**) {
            if (columns > 0 && values[0]) *static_cast<std::string*>(into) = values[0];
            return 0;
        };
        sqlite3_open(server->dbPath().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        const int rc = sqlite3_exec(db, sql.c_str(), keep, &value, &error);
        const std::string text = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error("server data: " + text);
        return value;
    }
    // The server's clock: the stand-in runs on this machine, in its local time.
    static std::string serverNow() { return serverSql("SELECT strftime('%Y%m%d%H%M%S','now','localtime')"); }
    // Waits until the server's clock is past `stamp` (YYYYMMDDHHNNSS): a write dated by the
    // server after this lands in a later second.
    static bool serverClockPast(const std::string& stamp) {
        return waitUntil([&] { return serverNow() > stamp; });
    }
    // Authenticates at the server and points the client libraries at it, as the login does.
    static void logIn(const std::string& user, const std::string& password, const std::string& transit) {
        ASSERT_NE(0, remote::HttpDownloadFile(server->base() + "qlxJsSDO", transit, user, password, remote::Fetch::Login))
            << remote::LastErrorText();
        remote::DrvSDESetHttpParams(server->base() + "qlxJsSDO", "", "");
        remote::B1_SetHTTPParams(server->base() + "qlxJsSQL?function=", "", "");
    }
    // The lines of the server's request log (as the client sent them) that hold `part`, each
    // without its number.
    static std::vector<std::string> requestsWith(const std::string& part) {
        std::vector<std::string> out;
        std::string log = server->sentLog();
        std::size_t at = 0;
        while (at < log.size()) {
            std::size_t end = log.find('\n', at);
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(at, end - at);
            if (line.find(part) != std::string::npos) out.push_back(line.substr(line.find(' ') + 1));
            at = end + 1;
        }
        return out;
    }

    // The requests of the last block run, in their order.
    static std::vector<std::string> blockReads() {
        std::vector<std::string> lines = requestsWith(" read ");
        if (lines.empty()) return {};
        std::string reads = lines.back().substr(lines.back().find(" read ") + 6);
        reads.erase(reads.rfind(" -> "));
        return ModFileSystem::SplitFields(reads, " ; ");
    }

    // The statements of the SQL selects the server was sent.
    static std::vector<std::string> selects() {
        std::vector<std::string> out;
        for (std::string line : requestsWith("function=select")) {
            line.erase(0, line.find(' ', line.find("function=select ") + 16) + 1);
            out.push_back(line.substr(0, line.rfind(" -> ")));
        }
        return out;
    }

    inline static std::unique_ptr<StandinProcess> server;
};

}  // namespace testing_support
