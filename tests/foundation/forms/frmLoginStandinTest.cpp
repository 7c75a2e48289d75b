#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/files/IniFiles.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/forms/frmSplash.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/forms/Application.h"
#include "platform/forms/Clock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

namespace fs = std::filesystem;

namespace {

// Counts how often the login hands over to the main form or ends the session. Ending also unloads
// a splash that is still registered and drops the server connection, as a program's shell would.
struct Hooks : ShellHooks {
    int shown = 0, ended = 0;
    void ShowMainForm() override { ++shown; }
    void EndSession() override {
        ++ended;
        if (FormRegistry().IsFormActive("frmSplash") != 0)
            for (forms::Form* f : forms::app().loadedForms())
                if (f->name() == "frmSplash") f->unload();
        Qlxicli::Disconnect();
    }
    std::string NotImplemented(std::string&, std::int32_t&, std::string, std::string) override { return ""; }
};

// A desktop program's start-up against the stand-in: context object, splash, login.
class LoginStandinTest : public testing_support::StandinStartupTest {
protected:
    void SetUp() override {
        StandinStartupTest::SetUp();
        InstallShell(&hooks);
        // The stored DATATABELLE equals the server's date, so a login that leaves it alone
        // refreshes no tables and shows no box for it.
        std::ofstream(file("defaults.ini")) << "[AGGIO]\r\nVERSION=3\r\n[GISPARAMS]\r\nDATATABELLE=20240301000000\r\n"
                                            << "DATACOLTURE=20240101000000\r\n";
        // A fatal failure here keeps the test body from running, while TearDown still runs.
        ASSERT_TRUE(StartAppContext());
    }
    void TearDown() override {
        // NowStamp is shared by the whole process. Left replaced, a fixed clock would carry over
        // into later tests.
        frmLogin::NowStamp() = [] { return UtilityVarie::GetNowStamp(); };
        StandinStartupTest::TearDown();
    }
    // The login runs to its end inside click(), boxes included, so expected boxes have to be
    // queued before this is called.
    void login(frmLogin& f, const std::string& user, const std::string& password) {
        f.txtUserName.setText(user);
        f.txtPassword.setText(password);
        f.cmdOK.click();
    }

    forms::ManualClock clock;
    Hooks hooks;
    testing_support::ScriptedPrompter boxes;
};

TEST_F(LoginStandinTest, StartsLogsInAndEndsCleanly) {
    frmSplash splash;
    splash.show();
    // The bytes C3 9E part the user from the password. The literal is split because "d" and "e"
    // are hex digits and would otherwise be read as part of the \x9E escape.
    CommandLineText = "demo\xC3\x9E" "demo";
    frmLogin f;
    f.show();
    clock.advance(100);  // the automatic login
    EXPECT_EQ(boxes.messages.size(), 0u);
    EXPECT_EQ(UserRole, 2);
    EXPECT_EQ(UserProvince, "012");
    EXPECT_EQ(ClientName, "Comune Demo");
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(hooks.shown, 1);
    EXPECT_EQ(IniFiles::ReadIniString("DEFAULT", "UID", "", file("servers.dat")), "demo");
    EXPECT_EQ(Qlxicli::SilentCounter(), 0);
    // The password never stands in a request as the client sent it (the user reads as 'DEMO').
    ASSERT_FALSE(requestsWith(" read ").empty());
    // The check before this one makes sure that reads were logged at all, so this one cannot pass
    // on an empty log.
    EXPECT_TRUE(requestsWith("demo'").empty()) << server->sentLog();
    // Taken down in reverse: the splash first, then the form registry, then the context, after
    // which utenti.dat must be gone.
    splash.unload();
    EndFormRegistry();
    EndAppContext();
    EXPECT_FALSE(fs::exists(fs::path(home) / "tmp/fglc/utenti.dat"));
}

TEST_F(LoginStandinTest, SheetListCacheReadsTheServersSheets) {
    frmLogin f;
    f.show();
    login(f, "rossi", "rossi");
    ASSERT_EQ(UserRole, 1);
    AppContext().PreparaKebo();
    clsListaFogli& cache = *AppContext().TabelleListaFogli();
    EXPECT_EQ(cache.InitFogliComune("L682"), 0);
    EXPECT_EQ(cache.InitFogliComune("A085"), 1);  // no sheets on the server: loaded, empty
    EXPECT_EQ(cache.rowCount(), 2);
    EXPECT_EQ(cache.GetFoglioFromTavola("L682", 13), 13);  // an ordinary comune: the table is the sheet
    // The expected key is built from the ID found in the local database, so the test does not
    // depend on how rows are numbered.
    const std::string id = mdbUtil::GetFirstValue(AppContext().DbDichiara, "SELECT ID FROM FOGLI WHERE FOGLIO=12");
    EXPECT_EQ(cache.GetKey("L682", 12, "0", "A"), "G0_" + id);
    // A combination that matches no row gives an empty key instead of an error.
    EXPECT_EQ(cache.GetKey("L682", 12, "1", ""), "");
}

TEST_F(LoginStandinTest, RefusedUserOrPasswordKeepsTheWindowOpen) {
    // A known user with a wrong password and an unknown user must look the same: the 401 box, then
    // the refusal.
    for (auto [user, password] : {std::pair<std::string, std::string>{"demo", "wrong"}, {"NOBODY", "x"}}) {
        frmLogin f;
        f.show();
        boxes.expectMessage("re:.*401.*").expectMessage("re:^Accesso non autorizzato, riprovare!\r.*");
        login(f, user, password);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(f.loaded());
        EXPECT_EQ(UserRole, 0);
        f.unload();
    }
    // Unloading the form while nobody is logged in ends the session, once for each of the two
    // rounds.
    EXPECT_EQ(hooks.ended, 2);
}

TEST_F(LoginStandinTest, ClockVersionAndTablesRefresh) {
    // A local clock far from the server's: a warning, and the credentials still decide.
    frmLogin::NowStamp() = [] { return std::string("20000101000000"); };
    // Version 2.03 brings up the advice about updates at the end of the login, which version 3
    // from SetUp does not. The older DATATABELLE on the next line forces the refresh.
    IniFiles::WriteIniString("AGGIO", "VERSION", "2.03", file("defaults.ini"));
    IniFiles::WriteIniString("GISPARAMS", "DATATABELLE", "19990101000000", file("defaults.ini"));
    frmLogin f;
    f.show();
    boxes.expectMessage("C'\xC3\xA8 una differenza maggiore di 5 ore, verificare la data e l'ora del sistema")
        .expectMessage("L'aggiornamento della tabella dei comuni \xC3\xA8 andato a buon fine.")
        .expectMessage("Si consiglia di controllare lo stato degli aggiornamenti.");
    login(f, "demo", "demo");
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(IniFiles::ReadIniString("GISPARAMS", "DATATABELLE", "", file("defaults.ini")), "20240301000000");
    localdb::Database& db = AppContext().DbTabelle;
    // The refresh has written new rows, so the database must have been put back to read-only
    // afterwards.
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM COMUNI"), 3);
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM PROVINCIE"), 2);
    EXPECT_EQ(GestTabelle::LeggiNomeComune("A085"), "AGRA");
}

TEST_F(LoginStandinTest, ServerDown) {
    server->stop();
    frmLogin f;
    f.show();
    boxes.expectMessage("re:.*").expectMessage("re:^Accesso non autorizzato, riprovare!\r.*");
    login(f, "demo", "demo");
    EXPECT_TRUE(f.loaded());
    f.unload();
    // The server object is shared between tests, so a running one is put back for those that
    // follow.
    server = std::make_unique<testing_support::StandinProcess>();
}

}  // namespace
