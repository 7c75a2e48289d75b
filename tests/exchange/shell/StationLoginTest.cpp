/*
 * Runs login attempts through the form's DoLogin and judges them by the globals they leave
 * (UserRole, UserProvince and others), the message boxes shown and the requests in the server's
 * log. Each fixture test starts from fresh local files; server rows are set by SQL before a login.
 * Since role, clock hook and list runner are global, tests reset the role before a case where a
 * leftover would mislead, and put the hooks back afterwards. The list picker, the window caption
 * and the command line joining are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTableWidget>
#include <array>
#include <filesystem>
#include <fstream>

#include "foundation/forms/ListPicker.h"
#include "exchange/shell/frmLoginStation.h"
#include "exchange/shell/frmMain.h"
#include "exchange/shell/modMain.h"
#include "exchange/variants/GestTabelleStation.h"
#include "exchange/variants/ornik_sso.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/forms/KeyCodes.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

namespace fs = std::filesystem;

namespace {

// The re: prefix marks an expected message as a pattern; expectations without it give the message
// as plain text.
const std::string kRefusal = "re:^Accesso non autorizzato";

// The station's start-up against the stand-in: its variants, the built tabelle.mdb, servers.dat
// naming the server and its sign-on server.
class StationLoginTest : public testing_support::StandinStartupTest {
protected:
    // The base SetUp comes first because home and server are used right after it. The files must
    // be in place and InstallStation done before StartAppContext. The fixture's members, the form
    // included, are built before any of this runs.
    void SetUp() override {
        StandinStartupTest::SetUp();
        ::setenv("COLVARA_HOME", home.c_str(), 1);
        fs::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb", fs::copy_options::overwrite_existing);
        writeServers(true);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the start-up below can read it.
        std::ofstream(file("defaults.ini")) << "[AGGIO]\r\nVERSION=3.05\r\n[GISPARAMS]\r\nDATATABELLE=20240301000000\r\n"
                                            << "DATACOLTURE=20240101000000\r\n";
        modMain::InstallStation();
        // A fatal failure here makes gtest skip the test body, so no login runs on a context that
        // did not start.
        ASSERT_TRUE(StartAppContext());
    }
    // The session is closed before the base TearDown, while the fixture is still standing.
    void TearDown() override {
        ornik_sso::CloseSession();
        // NowStamp hands out a reference to a global function, so a test's fake clock would
        // otherwise stay in force for the tests after it.
        frmLogin::NowStamp() = [] { return UtilityVarie::GetNowStamp(); };
        StandinStartupTest::TearDown();
        ::unsetenv("COLVARA_HOME");
    }
    // Rewrites the whole file at each call, so a test can switch the sign-on server off and on
    // between logins. With false the [SSO] section is absent, and SSODEMO has no address.
    void writeServers(bool withSso) {
        std::ofstream out(file("servers.dat"));
        out << "[SERVER]\r\nLOCATION=" << server->base() << "\r\n[DEFAULT]\r\nUID=\r\n";
        if (withSso) out << "[SSO]\r\nSSODEMO=" << server->base() << "\r\n";
    }
    // The demo user's two rows (the first the default) and role, and the demo's version rows.
    static void demoRows() {
        // Deleting before inserting leaves exactly two rows however often this runs. Both server
        // versions, 2.1 and 2.0, are below the local 3.05, so no version message appears unless a
        // case raises them.
        serverSql("DELETE FROM KEBOUTENTI WHERE UTENTE='DEMO'; INSERT INTO KEBOUTENTI VALUES ('DEMO', 1, '012', 1, 2),"
                  "('DEMO', 1, '013', 0, 2); UPDATE GISUSERS SET RUOLO=2 WHERE USR='DEMO';"
                  "UPDATE KEBOPARAM SET VALORE='2.1' WHERE VARIABILE='KEBOCVERSION';"
                  "INSERT OR REPLACE INTO KEBOPARAM VALUES ('KEBOCMINVERSION', '2.0');");
    }
    // Fresh local settings and a filled PROVINCIE keep the tables' refresh out of a login.
    void keepRefreshOut() {
        std::ofstream(file("defaults.ini")) << "[AGGIO]\r\nVERSION=3.05\r\n[GISPARAMS]\r\nDATATABELLE=20240301000000\r\n"
                                            << "DATACOLTURE=20240101000000\r\n";
        // The tables are closed before the file is opened a second time for writing, and opened
        // again once that handle is closed.
        GestTabelle::ChiudiTabelle();
        {
            auto db = localdb::Database::open(home / "tabelle.mdb", localdb::OpenMode::ReadWrite);
            // The row goes in only when the table is empty, so calling this before each case of a
            // loop does not pile up rows.
            if (mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM PROVINCIE") == 0)
                db.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3)");
            db.close();
        }
        GestTabelle::ApriTabelle(home.string() + "/");
        // The context keeps its own reference to the database, which has to be set again after the
        // tables are closed and reopened.
        AppContext().DbTabelle = GestTabelle::Database();
    }
    // Fills the fields and calls the login directly, without showing the form. It returns nothing:
    // callers read the outcome from the globals, the boxes and the server's log.
    void login(const std::string& user, const std::string& password) {
        form.txtUserName.setText(user);
        form.txtPassword.setText(password);
        form.DoLogin();
    }

    testing_support::ScriptedPrompter boxes;
    frmLogin form;
};

TEST_F(StationLoginTest, TypedCredentialsAfterTheProbesRefusal) {
    // This test does not call keepRefreshOut, so the login also refreshes the tables and reports
    // it in this box.
    boxes.expectMessage("re:^L'aggiornamento della tabella dei comuni .* buon fine");
    login("DEMO", "demo");
    EXPECT_EQ(2, UserRole);
    EXPECT_EQ(-1, LoginHttpAuth);
    EXPECT_EQ("Comune Demo", ClientName);
    EXPECT_EQ(2, UserRowCount);
    EXPECT_EQ("012", UserProvince);
    // The probe was refused, then the typed credentials opened the session.
    const auto auth = requestsWith("/qlxJsSDO");
    // Fatal, because the next lines index the first two requests.
    ASSERT_GE(auth.size(), 2u);
    EXPECT_NE(std::string::npos, auth[0].find("401"));
    EXPECT_NE(std::string::npos, auth[1].find("user=DEMO"));
    // The password was checked by the authentication, so no read carries it.
    EXPECT_TRUE(requestsWith("PWD").empty());
    // The user's rows are read once per login, not once for the probe and again for the typed
    // credentials.
    EXPECT_EQ(1u, requestsWith("UPPER(UTENTE)='DEMO'").size());
    // The refresh filled COMUNI with CODI_FISC_LUNA through the layer.
    EXPECT_EQ("VARESE", GestTabelle::LeggiNomeComune("L682"));
    EXPECT_EQ("L682[012133] - VARESE", GestTabelle::LeggiDescrizioneComune("L682"));
}

TEST_F(StationLoginTest, RefusalsAndTheirMessages) {
    struct Case {
        const char* user;
        const char* password;
        bool sso;
        std::vector<std::string> messages;
    } cases[] = {
        {"DEMO", "wrong", true, {kRefusal}},
        {"VERDI", "", true, {kRefusal}},
        {"VERDI", "nope", true, {"Single sign-on: nome utente o password non validi", kRefusal}},
        {"VERDI", "verdi", false, {"Server di single sign-on non configurato: SSODEMO", kRefusal}},
    };
    for (const auto& c : cases) {
        writeServers(c.sso);
        // The log is emptied for each case, so the check for absent sign-on requests sees this
        // login only.
        server->resetLog();
        for (const auto& m : c.messages) boxes.expectMessage(m);
        // The role is global: a value left by an earlier login would look like one granted here.
        UserRole = 0;
        login(c.user, c.password);
        EXPECT_EQ(0, UserRole) << c.user;
        // Nothing pending means that every expected message was really shown.
        EXPECT_EQ(0u, boxes.pending()) << c.user << "/" << c.password;
        // An empty password never reaches the sign-on server; an unconfigured one is never asked.
        if (std::string(c.password).empty() || !c.sso) {
            EXPECT_TRUE(requestsWith("sso login").empty()) << c.user;
        }
    }
}

TEST_F(StationLoginTest, SignOnOpensTheSession) {
    // The boxes are not the subject here, so whatever appears is accepted.
    boxes.acceptAll();
    login("VERDI", "verdi");
    EXPECT_EQ(2, UserRole);
    EXPECT_EQ("SSODEMO", SsoServer);
    // The flag is -1 while the session is open and 0 once it is closed.
    EXPECT_EQ(-1, ornik_sso::SsoOpen());
    EXPECT_EQ(1u, requestsWith("sso login").size());
    EXPECT_EQ(1u, requestsWith("ticket of VERDI").size());
    // The shutdown closes the sign-on once.
    modMain::EndSession();
    EXPECT_EQ(0, ornik_sso::SsoOpen());
    // A second EndSession finds the sign-on already closed and must send no further logout, hence
    // the count of one below.
    modMain::EndSession();
    EXPECT_EQ(1u, requestsWith("sso logout").size());
}

TEST_F(StationLoginTest, ChecksAfterTheReads) {
    struct Case {
        std::string sql, now;
        std::vector<std::string> messages;
        std::int32_t role;
    } cases[] = {
        {"", "", {}, 2},
        {"UPDATE KEBOPARAM SET VALORE='3.10' WHERE VARIABILE='KEBOCVERSION';"
         "INSERT OR REPLACE INTO KEBOPARAM VALUES ('KEBOCMINVERSION', '')",
         "", {"re:^Si consiglia"}, 2},
        {"UPDATE KEBOPARAM SET VALORE='3.10' WHERE VARIABILE='KEBOCVERSION';"
         "INSERT OR REPLACE INTO KEBOPARAM VALUES ('KEBOCMINVERSION', '3.06')",
         "", {"re:^E' necessario aggiornare"}, 0},
        // Versions that fit no number read as 0: they never stop the login.
        {"UPDATE KEBOPARAM SET VALORE='1e999' WHERE VARIABILE='KEBOCVERSION'", "", {}, 2},
        {"UPDATE KEBOPARAM SET VALORE='3.10' WHERE VARIABILE='KEBOCVERSION';"
         "INSERT OR REPLACE INTO KEBOPARAM VALUES ('KEBOCMINVERSION', '1e999')",
         "", {"re:^Si consiglia"}, 2},
        {"UPDATE KEBOUTENTI SET RUOLO=-1 WHERE UTENTE='DEMO'; UPDATE GISUSERS SET RUOLO=-1 WHERE USR='DEMO'", "", {}, -1},
        {"UPDATE GISUSERS SET RUOLO=0 WHERE USR='DEMO'", "", {"re:non ha l'autorizzazione"}, 0},
        {"DELETE FROM KEBOUTENTI WHERE UTENTE='DEMO'", "", {"re:non ha l'autorizzazione"}, 0},
    };
    for (auto& c : cases) {
        // The demo's rows: the first case is the demo user at the gate.
        demoRows();
        if (!c.sql.empty()) serverSql(c.sql);
        keepRefreshOut();
        for (const auto& m : c.messages) boxes.expectMessage(m);
        UserRole = 0;
        login("DEMO", "demo");
        EXPECT_EQ(c.role, UserRole) << c.sql;
        EXPECT_EQ(0u, boxes.pending()) << c.sql;
    }
    demoRows();
}

// Of the rows whose ELENCO_DEF is above 0 the last one read is the default row, whatever its value;
// without one, row 0 is. The role is the user's in GISUSERS, the same for every row.
TEST_F(StationLoginTest, TheLastQualifyingRowIsTheDefault) {
    struct Case {
        const char* rows;  // (UTENTE, SETTORE, PROV_RIF, ELENCO_DEF, RUOLO), ...
        std::vector<std::string> provinces;
        std::int32_t sector;
        const char* province;
    } cases[] = {
        {"('DEMO', 1, '012', 1, 2), ('DEMO', 3, '013', 2, 2)", {"012", "013"}, 3, "013"},
        {"('DEMO', 1, '012', 2, 2), ('DEMO', 3, '013', 1, 2)", {"012", "013"}, 3, "013"},
        {"('DEMO', 1, '012', 1, 2), ('DEMO', 3, '013', 0, 2), ('DEMO', 5, '014', 1, 2), ('DEMO', 7, '015', 0, 2)",
         {"012", "013", "014", "015"}, 5, "014"},
        {"('DEMO', 1, '012', 0, 2), ('DEMO', 3, '013', 0, 2)", {"012", "013"}, 1, "012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        demoRows();
        serverSql(std::string("DELETE FROM KEBOUTENTI WHERE UTENTE='DEMO'; INSERT INTO KEBOUTENTI VALUES ") + c.rows);
        keepRefreshOut();
        UserRole = 0;
        login("DEMO", "demo");
        // The messages are not cleared between cases, so this holds only if no login so far has
        // shown a box.
        EXPECT_EQ(0u, boxes.messages.size());
        // Fatal, so that the loop below does not index rows that were not read.
        ASSERT_EQ(static_cast<std::int32_t>(c.provinces.size()), UserRowCount);
        // The rows come in the order they were written.
        for (std::size_t i = 0; i < c.provinces.size(); ++i) EXPECT_EQ(c.provinces[i], UserProvinces.at(i));
        EXPECT_EQ(2, UserRole);
        EXPECT_EQ(c.sector, UserSector);
        EXPECT_EQ(c.province, UserProvince);
    }
    demoRows();
}

TEST_F(StationLoginTest, ClockDifferenceOfMoreThanFiveHours) {
    const std::string serverNow = serverSql("SELECT strftime('%Y%m%d%H%M%S','now','localtime')");
    // Five hours are 18000 seconds. The server's time is read once, before the logins, so a login
    // d seconds later sees a difference of 17990 - d or 18100 - d. The first stays under the
    // limit, and the second stays over it as long as d is below 100.
    for (auto [offset, warns] : std::vector<std::pair<int, bool>>{{17990, false}, {18100, true}}) {
        frmLogin::NowStamp() = [serverNow, offset] {
            QDateTime t = QDateTime::fromString(QString::fromStdString(serverNow), "yyyyMMddHHmmss").addSecs(offset);
            return t.toString("yyyyMMddHHmmss").toStdString();
        };
        boxes.acceptAll();
        // Cleared for each pass, so a warning from one offset is not counted for the next.
        boxes.messages.clear();
        login("DEMO", "demo");
        bool warned = false;
        for (const auto& m : boxes.messages) warned |= m.text.find("differenza maggiore di 5 ore") != std::string::npos;
        EXPECT_EQ(warns, warned) << offset;
        // FILTERLOGIN is not "NO": the authentication decides, the warning does not refuse.
        EXPECT_EQ(2, UserRole);
    }
}

// The password check and the clock against the stand-in: the demo login function answering the
// password, another text, or failing; FILTERLOGIN "NO"; the clock 18000 and 18001 seconds off.
TEST_F(StationLoginTest, PasswordFunctionFilterAndClock) {
    const std::string wrong = "Nomeutente o Password sbagliata";
    const std::string clock = "C'\xC3\xA8 una differenza maggiore di 5 ore, verificare la data e l'ora del sistema";
    struct Case {
        const char* name;
        std::string datologin, answer, filter;
        std::int64_t offset;
        std::vector<std::string> messages;
        std::int32_t role;
        bool asked;  // the function was called
    } cases[] = {
        {"answers the password", "KEBOLOGIN.DATOLOGIN", "demo", "SI", 0, {}, 2, true},
        {"answers another text", "KEBOLOGIN.DATOLOGIN", "Demo", "SI", 0, {wrong}, 0, true},
        {"fails", "KEBOLOGIN.NESSUNA", "demo", "SI", 0, {"Errore sul server, riprovare il login", wrong}, 0, true},
        {"filter NO: no password check", "KEBOLOGIN.DATOLOGIN", "altro", "NO", 0, {}, 2, false},
        {"clock 18000", "", "", "SI", 18000, {}, 2, false},
        {"clock 18001 warns", "", "", "SI", 18001, {clock}, 2, false},
        {"clock -18001 with filter NO refuses", "", "", "NO", -18001, {clock}, 0, false},
    };
    // A filled PROVINCIE keeps the refresh out of these cases.
    GestTabelle::ChiudiTabelle();
    {
        auto db = localdb::Database::open(home / "tabelle.mdb", localdb::OpenMode::ReadWrite);
        db.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3)");
        db.close();
    }
    GestTabelle::ApriTabelle(home.string() + "/");
    AppContext().DbTabelle = GestTabelle::Database();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parameters are deleted first, so an empty datologin leaves no DATOLOGIN row and the
        // login has no function to call.
        serverSql("DELETE FROM KEBOPARAM WHERE VARIABILE IN ('DATOLOGIN', 'FILTERLOGIN');"
                  "INSERT INTO KEBOPARAM VALUES ('FILTERLOGIN', '" + c.filter + "');"
                  "UPDATE STANDIN_DATOLOGIN SET RISPOSTA='" + c.answer + "' WHERE UTENTE='DEMO';" +
                  (c.datologin.empty() ? "" : "INSERT INTO KEBOPARAM VALUES ('DATOLOGIN', '" + c.datologin + "');"));
        // The local clock `offset` seconds behind the server's time of this very login.
        frmLogin::NowStamp() = [offset = c.offset] {
            std::ifstream in(fs::path(TempFolder) / "sysdate.dat");
            std::string stamp;
            std::getline(in, stamp);
            const QDateTime t = QDateTime::fromString(QString::fromStdString(stamp.substr(0, 14)), "yyyyMMddHHmmss");
            return t.addSecs(-offset).toString("yyyyMMddHHmmss").toStdString();
        };
        // Parameters read earlier stay until the server sends them again.
        AppContext().VariabiliGis().AggiungiVariabile("DATOLOGIN", "");
        server->resetLog();
        for (const auto& m : c.messages) boxes.expectMessage(m);
        UserRole = 0;
        login("DEMO", "demo");
        EXPECT_EQ(c.role, UserRole);
        EXPECT_EQ(0u, boxes.pending());
        // Compared both ways: the function must be called in the cases that ask for it and must
        // not be in the others.
        EXPECT_EQ(c.asked, !requestsWith("SELECT KEBOLOGIN.").empty());
        // The login's working file must be gone after a refusal as well as after a success.
        EXPECT_FALSE(fs::exists(fs::path(TempFolder) / "login.dat"));
    }
    serverSql("DELETE FROM KEBOPARAM WHERE VARIABILE IN ('DATOLOGIN', 'FILTERLOGIN');"
              "INSERT INTO KEBOPARAM VALUES ('FILTERLOGIN', 'SI'); UPDATE STANDIN_DATOLOGIN SET RISPOSTA='demo'");
}

TEST_F(StationLoginTest, ShiftLessGreaterSwitchesTheSettingsFile) {
    // The key is passed by reference: the handler sets it to 0 when it has used it and leaves it
    // alone otherwise.
    int key = forms::vbKeyOem102;
    StationLogin::Form_KeyDown(form, key, forms::vbKeyShiftMask);
    EXPECT_EQ(forms::vbKeyOem102, key);  // no bak folder: the key goes on

    fs::create_directories(home / "bak");
    std::ofstream(home / "bak" / "servers_a.dat") << "[SERVER]\r\nLOCATION=http://a.example/\r\n[DEFAULT]\r\nUID=ANNA\r\n";
    std::ofstream(home / "bak" / "servers_b.dat") << "not a settings file";
    // Switching the server file replaces the user name with the file's UID but must keep a
    // password already typed.
    form.txtPassword.setText("secret");
    // Sorted by the SERVER column, descending: the view's first row is servers_b, the second a.
    ListPickerRunner() = [](ListPickerDialog& d) {
        d.table().sortItems(1, Qt::DescendingOrder);
        d.selectViewRow(1);
        return int(QDialog::Accepted);
    };
    StationLogin::Form_KeyDown(form, key, forms::vbKeyShiftMask);
    EXPECT_EQ(0, key);
    EXPECT_EQ("ANNA", form.txtUserName.text());
    EXPECT_EQ("http://a.example/", AppContext().ServerKebo);
    EXPECT_EQ("secret", form.txtPassword.text());
    EXPECT_EQ("Selezionare servers.dat da usare", PreparedList().title);

    // The other file is no settings file: a message, servers.dat unchanged.
    ListPickerRunner() = [](ListPickerDialog& d) {
        d.table().sortItems(1, Qt::DescendingOrder);
        d.selectViewRow(0);
        return int(QDialog::Accepted);
    };
    boxes.expectMessage("re:non contiene \\[SERVER\\] LOCATION");
    // The key has to be set again, since the handled call above left it at 0.
    key = forms::vbKeyOem102;
    StationLogin::Form_KeyDown(form, key, forms::vbKeyShiftMask);
    // The servers.dat in use is still the one chosen in the previous step, not the original.
    EXPECT_NE(std::string::npos, testing_support::readFile(home / "servers.dat").find("a.example"));

    // Cancel changes nothing.
    ListPickerRunner() = [](ListPickerDialog& d) {
        // A row is selected before the dialog is cancelled, so the result code alone must decide
        // that nothing changes.
        d.selectViewRow(0);
        return int(QDialog::Rejected);
    };
    key = forms::vbKeyOem102;
    StationLogin::Form_KeyDown(form, key, forms::vbKeyShiftMask);
    EXPECT_EQ("ANNA", form.txtUserName.text());
    // The runner is global; this puts back the one that really shows the dialog.
    ListPickerRunner() = [](ListPickerDialog& d) { return d.exec(); };
}

TEST(ListPickerTest, ParsesColumnsAndRowsAndHidesZeroWidths) {
    // The bytes C3 9E are the separator Þ in UTF-8. The literals are split after it because a hex
    // escape would swallow a following digit. Columns come as name and width pairs, so ID has
    // width 0 and SERVER 1500; cells within a row are split at the bar. The trailing separator
    // adds neither a column nor a row.
    const ListContent c = ParseList("T", "ID\xC3\x9E" "0\xC3\x9ESERVER\xC3\x9E" "1500\xC3\x9E",
                                    "0|/a\xC3\x9E" "1|/b\xC3\x9E", "|", "\xC3\x9E");
    ASSERT_EQ(2u, c.columns.size());
    EXPECT_EQ(0, c.columns[0].width);
    EXPECT_EQ(1500, c.columns[1].width);
    ASSERT_EQ(2u, c.rows.size());
    EXPECT_EQ("/b", c.rows[1][1]);
    ListPickerDialog d(c, true);
    EXPECT_TRUE(d.table().isColumnHidden(0));
    EXPECT_FALSE(d.table().isColumnHidden(1));

    initlist("T", "A\xC3\x9E" "1\xC3\x9E", "", "|", "\xC3\x9E");
    // An arbitrary starting value, to show that a call without a choice leaves the index
    // untouched.
    std::int32_t index = 7;
    // The runner reports acceptance even though the list is empty, so the nonzero result below
    // must come from showlist itself.
    ListPickerRunner() = [](ListPickerDialog& dlg) {
        dlg.selectViewRow(0);
        return int(QDialog::Accepted);
    };
    EXPECT_NE(0, showlist(index, 0));  // no rows: no choice
    EXPECT_EQ(7, index);
    ListPickerRunner() = [](ListPickerDialog& dlg) { return dlg.exec(); };
}

TEST(MainWindowTest, Caption) {
    EXPECT_EQ("Gestione - PALMARE V3.05 - ABC", frmMain::CaptionFor("3.05", "ABC"));
    EXPECT_EQ("Gestione - PALMARE V3.05", frmMain::CaptionFor("3.05", ""));
    // An empty version leaves the bare V, while an empty client name drops its separator too.
    EXPECT_EQ("Gestione - PALMARE V", frmMain::CaptionFor("", ""));
    // The program name in the first argument is left out, and the rest are joined by a space with
    // their non-ASCII bytes unchanged. The literal is split before "c" because c is a hex digit
    // and would be read into the escape.
    EXPECT_EQ("a b\xC3\x9E" "c", modMain::JoinCommandLine(3, std::array<char*, 3>{(char*)"colvara", (char*)"a",
                                                                                 (char*)"b\xC3\x9E" "c"}.data()));
}

}  // namespace
