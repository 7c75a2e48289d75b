#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/IniFiles.h"
#include "foundation/files/LogFiles.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/RuntimeError.h"
#include "platform/forms/Application.h"
#include "platform/forms/Clock.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

namespace fs = std::filesystem;

namespace {

// The parts of this text are separated by bare carriage returns, with no line feeds, and the
// comparison is exact.
const char* const kRefused =
    "Accesso non autorizzato, riprovare!\r\rVerificare che il nome utente e password siano corretti,\r\reventualmente "
    "controllare il percorso del server";
// Shown when the server accepted the credentials but the user has no row, or when the login
// function's answer is not the typed password.
const char* const kWrong = "Nomeutente o Password sbagliata";

// The YYYYMMDDHHNNSS stamp moved by `by` seconds, calendar-exact.
std::string shifted(const std::string& stamp, std::int64_t by) {
    using namespace std::chrono;
    // Reads one fixed-width field of the stamp as a number. For "20240301000000" moved by -1 the
    // date is 1 March 2024, and the result is "20240229235959", as 2024 is a leap year.
    auto num = [&](std::size_t at, std::size_t len) { return std::stoi(stamp.substr(at, len)); };
    const sys_days date{year(num(0, 4)) / static_cast<unsigned>(num(4, 2)) / static_cast<unsigned>(num(6, 2))};
    const sys_seconds t = date + hours(num(8, 2)) + minutes(num(10, 2)) + seconds(num(12, 2)) + seconds(by);
    // Rounding down to whole days, not towards zero, keeps the time of day from turning negative
    // for dates before 1970.
    const year_month_day ymd{floor<days>(t)};
    const hh_mm_ss hms{t - floor<days>(t)};
    // Fourteen digits and the closing zero fit as long as the year has no more than four digits.
    char out[16];
    std::snprintf(out, sizeof out, "%04d%02u%02u%02d%02d%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return out;
}

// EndSession merely counts here and touches neither forms nor connection, so tests unload their
// own forms.
struct Hooks : ShellHooks {
    int shown = 0, ended = 0;
    void ShowMainForm() override { ++shown; }
    void EndSession() override { ++ended; }
    std::string NotImplemented(std::string&, std::int32_t&, std::string, std::string) override { return ""; }
};

// The login against the stand-in: users "demo" (password "pw") and "O'Neil" (password "a'b"),
// the users' rows and the server parameters set by each test.
class frmLoginTest : public testing_support::StandinStartupTest {
protected:
    void SetUp() override {
        StandinStartupTest::SetUp();
        // This date is the one setParams gives the server below, and the server gets no
        // KEBOCVERSION. An ordinary login therefore shows neither the refresh box nor the update
        // advice.
        std::ofstream(file("defaults.ini")) << "[AGGIO]\r\nVERSION=2.03\r\n[GISPARAMS]\r\nDATATABELLE=20240301000000\r\n";
        InstallShell(&hooks);
        server->setPassword("demo", "pw");
        // Both the user and the password hold an apostrophe, so a place that forgets to quote SQL
        // text breaks visibly.
        server->setPassword("O'Neil", "a'b");
        serverSql("DELETE FROM KEBOUTENTI");
        setRows("demo", {"DEMO,1,012,1,2", "DEMO,3,013,0,1"});
        setRows("O'Neil", {"O'NEIL,1,058,0,1"});
        setParams({{"DATATABELLE", "20240301000000"}});
        serverSql("UPDATE STANDIN_CONFIG SET VALUE='ENTE' WHERE NAME='CLIENT_NAME'");
        AppContext();
    }
    void TearDown() override {
        frmLogin::NowStamp() = [] { return UtilityVarie::GetNowStamp(); };
        // Like NowStamp, Procedure is process-wide; a replacement left in place would take over
        // the logins of later tests.
        frmLogin::Procedure() = nullptr;
        EndFormRegistry();  // a form left loaded shows its box here, in the test that left it
        StandinStartupTest::TearDown();
    }
    static std::string upper(std::string s) {
        // The cast to unsigned char is needed because a byte above 127 may be negative as a plain
        // char, and toupper is undefined for such values.
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    }
    // The user's rows in the server's users table, each as its comma-separated fields.
    static void setRows(const std::string& user, const std::vector<std::string>& rows) {
        // The old rows go in the same batch as the new ones come in, so calls replace and do not
        // add up. An empty list just deletes, which leaves a user the server authenticates but has
        // no row for.
        std::string sql = "DELETE FROM KEBOUTENTI WHERE UPPER(UTENTE)=" + SqlLiteral::Quote(upper(user)) + ";";
        for (const std::string& row : rows) {
            std::vector<std::string> f = ModFileSystem::SplitFields(row);
            // The user and the province are quoted as text, which keeps the leading zero of "012".
            // The other three fields go in as bare numbers, so they must be valid SQL numbers.
            sql += "INSERT INTO KEBOUTENTI VALUES (" + SqlLiteral::Quote(f[0]) + ", " + f[1] + ", " +
                   SqlLiteral::Quote(f[2]) + ", " + f[3] + ", " + f[4] + ");";
        }
        serverSql(sql);
    }
    // The server's parameters, in place of all others.
    static void setParams(const std::vector<std::pair<std::string, std::string>>& params) {
        // The table is emptied first, so a test has to repeat DATATABELLE if it wants to keep it.
        std::string sql = "DELETE FROM KEBOPARAM;";
        for (auto& [k, v] : params)
            sql += "INSERT INTO KEBOPARAM VALUES (" + SqlLiteral::Quote(k) + ", " + SqlLiteral::Quote(v) + ");";
        serverSql(sql);
    }
    void login(frmLogin& f, const std::string& user, const std::string& password) {
        f.txtUserName.setText(user);
        f.txtPassword.setText(password);
        f.cmdOK.click();
    }
    std::string tablesDate() { return IniFiles::ReadIniString("GISPARAMS", "DATATABELLE", "", file("defaults.ini")); }
    // Every authentication the server was asked for: its address and user.
    static std::vector<std::string> authentications() {
        std::vector<std::string> out;
        for (const std::string& line : requestsWith("GET /qlxJsSDO user=")) {
            // The 5 skips "user=", and the name runs to the next blank. Without a blank the rest
            // of the line is taken, since the length computed from npos is cut to what is there.
            const std::size_t user = line.find("user=") + 5;
            out.push_back(server->base() + "qlxJsSDO " + line.substr(user, line.find(' ', user) - user));
        }
        return out;
    }

public:
    // Time moves just when a test calls advance, so the login timer fires at a known point.
    forms::ManualClock clock;
    Hooks hooks;
    testing_support::ScriptedPrompter boxes;
};

TEST_F(frmLoginTest, SuccessfulLoginFillsTheGlobalsAndHandsOver) {
    frmLogin f;
    f.show();
    EXPECT_EQ(f.caption(), "Login [KEBO CLIENT]");
    ASSERT_NE(LogFiles::LogFile(Qlxicli::HttpLogHandle()), nullptr);
    EXPECT_EQ(LogFiles::LogFile(Qlxicli::HttpLogHandle())->path, AppContext().NomeFileLogQlxicli);
    EXPECT_EQ(LogFiles::LogFileCount(), 1);
    EXPECT_NE(FormRegistry().IsFormActive("frmLogin"), 0);
    login(f, "demo", "pw");
    EXPECT_EQ(boxes.messages.size(), 0u);
    // One authentication, carrying the user as typed, while the table reads below compare the
    // upper-cased name.
    EXPECT_EQ(authentications(), std::vector<std::string>{server->base() + "qlxJsSDO demo"});
    const std::vector<std::string> requests = blockReads();
    // The order matters as much as the number: server time, the user's rows, the parameters, then
    // a last look at the user. The size is asserted first because the lines below index into the
    // list.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.at(0), "DUAL|*SYSDATE|SYSDATE");
    EXPECT_EQ(requests.at(1), "KEBOUTENTI|*UTENTE|UTENTE,SETTORE,PROV_RIF,ELENCO_DEF,RUOLO|UPPER(UTENTE)='DEMO'");
    EXPECT_EQ(requests.at(2), "KEBOPARAM|*VARIABILE|VARIABILE,VALORE");
    EXPECT_EQ(requests.at(3), "KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='DEMO'");
    EXPECT_EQ(CurrentUser, "demo");
    EXPECT_EQ(ClientName, "ENTE");
    // The values come from the row "DEMO,1,012,1,2", the one row with ELENCO_DEF above 0: sector
    // 1, province "012", role 2. The second row still counts in UserRowCount and UserProvinces.
    EXPECT_EQ(UserRole, 2);
    EXPECT_EQ(UserSector, 1);
    EXPECT_EQ(UserProvince, "012");
    EXPECT_EQ(UserRowCount, 2);
    EXPECT_EQ(UserProvinces, (std::vector<std::string>{"012", "013"}));
    // Whatever raised the counter during the login has to lower it again on the way out; the
    // failure tests check the same.
    EXPECT_EQ(Qlxicli::SilentCounter(), 0);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(hooks.shown, 1);
    EXPECT_EQ(hooks.ended, 0);
    EXPECT_EQ(IniFiles::ReadIniString("DEFAULT", "UID", "", file("servers.dat")), "demo");
    EXPECT_EQ(FormRegistry().IsFormActive("frmLogin"), 0);
    EXPECT_TRUE(selects().empty());  // same tables' date, provinces present
    // The password is on no file of the program folder.
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        // The two letters alone could turn up in a file by chance, so the search is for a value
        // after an equals sign.
        EXPECT_EQ(all.find("=pw"), std::string::npos) << e.path();
    }
}

// Of the rows whose ELENCO_DEF is above 0 the last one read is the default row, whatever its value;
// without one, row 0 is.
TEST_F(frmLoginTest, TheLastQualifyingRowIsTheDefault) {
    struct Case {
        std::vector<std::string> rows;  // UTENTE,SETTORE,PROV_RIF,ELENCO_DEF,RUOLO
        std::int32_t role, sector;
        const char* province;
    } cases[] = {
        {{"DEMO,1,012,1,2", "DEMO,3,013,2,1"}, 1, 3, "013"},
        {{"DEMO,1,012,2,2", "DEMO,3,013,1,1"}, 1, 3, "013"},
        {{"DEMO,1,012,1,2", "DEMO,3,013,0,1", "DEMO,5,014,1,3", "DEMO,7,015,0,4"}, 3, 5, "014"},
        {{"DEMO,1,012,0,2", "DEMO,3,013,0,1"}, 2, 1, "012"},
    };
    // The first two cases swap the values 1 and 2 and still pick the later row, so the values are
    // not ranked. In the third, rows 0 and 2 qualify and row 2 wins although another row follows.
    // In the fourth no row qualifies and row 0 is used.
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        setRows("demo", c.rows);
        // Cleared so that the role of the previous case cannot make this one pass.
        UserRole = 0;
        frmLogin f;
        f.show();
        login(f, "demo", "pw");
        EXPECT_EQ(boxes.messages.size(), 0u);
        EXPECT_FALSE(f.loaded());
        // Fatal on a mismatch, because the loop below indexes UserProvinces by the number of rows
        // written.
        ASSERT_EQ(UserRowCount, static_cast<std::int32_t>(c.rows.size()));
        // The rows come in the order they were written.
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(UserProvinces.at(i), ModFileSystem::SplitFields(c.rows[i]).at(2));
        EXPECT_EQ(UserRole, c.role);
        EXPECT_EQ(UserSector, c.sector);
        EXPECT_EQ(UserProvince, c.province);
    }
}

TEST_F(frmLoginTest, FailuresKeepTheWindowOpenWithTheirMessages) {
    struct Case {
        const char* name;
        std::string user, password;
        std::function<void(frmLoginTest&)> setup;
        std::vector<std::string> messages;
        int roleAfter;
    };
    const char* const kUnauthorized = "re:.*HTTP 401.*";
    // The messages are listed in the order they must appear. A failed authentication gives the
    // transport's own box and then the refusal, while a problem with the user's row gives a single
    // box. A role of -1 shows nothing, yet it is no login either: the form stays open.
    const Case cases[] = {
        {"wrong password", "demo", "no", nullptr, {kUnauthorized, kRefused}, 0},
        {"unknown user", "nobody", "x", nullptr, {kUnauthorized, kRefused}, 0},
        {"server down", "demo", "pw", [](frmLoginTest&) { server->fault("status", "503"); },
         {"re:.*HTTP 503.*", kRefused}, 0},
        {"no users row", "demo", "pw", [](frmLoginTest&) { setRows("demo", {}); }, {kWrong}, 0},
        {"role 0", "demo", "pw", [](frmLoginTest&) { setRows("demo", {"DEMO,1,012,1,0"}); },
         {"L'utente corrente non ha l'autorizzazione per utilizzare questo software."}, 0},
        // A catalog that names three fields of the users table: rows of three values.
        {"short rows", "demo", "pw",
         [](frmLoginTest&) { TabelleFieldKebo::TableFieldLists[32] = "UTENTE,SETTORE,PROV_RIF"; },
         {"L'utente corrente non ha l'autorizzazione per utilizzare questo software."}, 0},
        {"role -1", "demo", "pw", [](frmLoginTest&) { setRows("demo", {"DEMO,1,012,1,-1"}); }, {}, -1},
    };
    // Kept because one case shortens the field list. It is put back at the start of the next
    // round, so a case that changes it must not be the last one, or later tests would inherit the
    // short list.
    const std::string userFields = TabelleFieldKebo::TableFieldLists[32];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRows("demo", {"DEMO,1,012,1,2"});
        TabelleFieldKebo::TableFieldLists[32] = userFields;
        UserRole = 0;
        // Runs after the defaults above, so a case states just its difference from a login that
        // would succeed.
        if (c.setup) c.setup(*this);
        boxes.messages.clear();
        frmLogin f;
        f.show();
        for (const auto& m : c.messages) boxes.expectMessage(m);
        login(f, c.user, c.password);
        EXPECT_EQ(boxes.pending(), 0u);
        // Fatal, because back() below needs the list to be non-empty when messages are expected.
        ASSERT_EQ(boxes.messages.size(), c.messages.size());
        if (!c.messages.empty() && c.messages.back() == kRefused) {
            EXPECT_EQ(boxes.messages.back().title, "Login");
            // After a refusal the whole password is selected, so the next typing replaces it.
            EXPECT_EQ(f.txtPassword.selLength(), static_cast<int>(c.password.size()));
        }
        EXPECT_TRUE(f.loaded());
        EXPECT_EQ(UserRole, c.roleAfter);
        EXPECT_EQ(Qlxicli::SilentCounter(), 0);
        // Makes the unload below count as leaving without a login, also after the case that ends
        // with -1. This is why ended equals the number of cases after the loop.
        UserRole = 0;
        f.unload();
    }
    EXPECT_EQ(hooks.ended, static_cast<int>(std::size(cases)));
    EXPECT_EQ(hooks.shown, 0);
    // A failed login must not store its user: the default "none" comes back, so the key was not
    // written.
    EXPECT_EQ(IniFiles::ReadIniString("DEFAULT", "UID", "none", file("servers.dat")), "none");
}

TEST_F(frmLoginTest, BlockBatchFailureSetsRoleToZero) {
    frmLogin f;
    f.show();
    server->fault("result", "3");  // the block run
    // A role left over from before. The failed read has to clear it, or closing the form would
    // look like the end of a successful login.
    UserRole = 5;
    boxes.expectMessage("re:^Errore lettura SDO: Injected result 3");  // the remote access layer's own box
    boxes.expectMessage("Errore scaricando i dati dal server, riprovare!");
    login(f, "demo", "pw");
    EXPECT_EQ(UserRole, 0);
    EXPECT_TRUE(f.loaded());
    f.unload();
}

TEST_F(frmLoginTest, ClockCheckWarnsAboveFiveHoursAndDecidesOnlyWithoutTheFilter) {
    struct Case {
        std::int64_t offset;
        bool filterNo;
        bool warned;
        bool loggedIn;
    };
    // The limit is 5 hours, 18000 seconds, and is itself still allowed; 18001 warns. The sign does
    // not matter, so a clock running ahead warns too. The warning alone does not stop the login:
    // that takes FILTERLOGIN set to "NO", as in the third case, and the fourth shows that "NO"
    // does no harm within the limit.
    const Case cases[] = {{18000, false, false, true}, {18001, false, true, true}, {-18001, true, true, false},
                          {18000, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + (c.filterNo ? " NO" : ""));
        // The local clock `offset` seconds behind the server's time of this login.
        frmLogin::NowStamp() = [offset = c.offset] {
            // The file holds the time this login has just read from the server, so the difference
            // is exact however slow the run is. With offset 18001 and a server time of 12:00:00
            // the local clock reads 06:59:59.
            const std::string serverTime = testing_support::readFile((fs::path(TempFolder) / "sysdate.dat").string());
            return shifted(serverTime.substr(0, 14), -offset);
        };
        std::vector<std::pair<std::string, std::string>> params{{"DATATABELLE", "20240301000000"}};
        if (c.filterNo) params.emplace_back("FILTERLOGIN", "NO");
        setParams(params);
        // The context's own value is set to match the server's, and emptied when the case has no
        // filter.
        AppContext().VariabiliGis().AggiungiVariabile("FILTERLOGIN", c.filterNo ? "NO" : "");
        UserRole = 0;
        boxes.messages.clear();
        frmLogin f;
        f.show();
        if (c.warned)
            boxes.expectMessage("C'\xC3\xA8 una differenza maggiore di 5 ore, verificare la data e l'ora del sistema");
        login(f, "demo", "pw");
        EXPECT_EQ(boxes.messages.size(), c.warned ? 1u : 0u);
        EXPECT_EQ(f.loaded(), !c.loggedIn);
        if (f.loaded()) f.unload();
    }
    frmLogin::NowStamp() = [] { return UtilityVarie::GetNowStamp(); };
}

TEST_F(frmLoginTest, FunctionModeComparesTheAnswerWithThePassword) {
    // The stand-in's demo login function answers what STANDIN_DATOLOGIN keeps for the user; the
    // login passes only when that is the typed password, exactly.
    struct Case {
        const char* name;
        std::string function;
        const char* answer;  // nullptr: no answer kept for the user
        std::vector<std::string> messages;
    };
    // The comparison respects case, so "A'B" fails against "a'b". A missing answer counts as a
    // wrong password, and a function the server cannot run adds the server error box in front of
    // it.
    const Case cases[] = {{"the password", "KEBOLOGIN.DATOLOGIN", "a'b", {}},
                          {"another text", "KEBOLOGIN.DATOLOGIN", "A'B", {kWrong}},
                          {"no answer", "KEBOLOGIN.DATOLOGIN", nullptr, {kWrong}},
                          {"an error", "pkg.CHECK_USER", "a'b", {"Errore sul server, riprovare il login", kWrong}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setParams({{"DATATABELLE", "20240301000000"}, {"DATOLOGIN", c.function}});
        // The user is stored with its apostrophe doubled for SQL, so the row really belongs to
        // O'Neil. A null answer leaves the table empty.
        serverSql(std::string("DELETE FROM STANDIN_DATOLOGIN;") +
                  (c.answer ? "INSERT INTO STANDIN_DATOLOGIN VALUES ('O''Neil', " + SqlLiteral::Quote(c.answer) + ")"
                            : std::string()));
        // Emptied in each round, so that selects() holds the statement of this case alone.
        server->resetLog();
        boxes.messages.clear();
        UserRole = 0;
        frmLogin f;
        f.show();
        for (const auto& m : c.messages) boxes.expectMessage(m);
        login(f, "O'Neil", "a'b");
        // The function name goes into the statement as it is, while the user goes in as a quoted
        // literal.
        EXPECT_EQ(selects(), std::vector<std::string>{"SELECT " + c.function + "('O''Neil') FROM DUAL"});
        // Checked for the failing cases too: login.dat must not stay behind on any of these paths.
        EXPECT_FALSE(fs::exists(fs::path(TempFolder) / "login.dat"));
        EXPECT_EQ(f.loaded(), !c.messages.empty());
        if (f.loaded()) f.unload();
    }
    // A parameter that is no function name never reaches the SQL text.
    setParams({{"DATATABELLE", "20240301000000"}, {"DATOLOGIN", "x(1) FROM DUAL; DROP"}});
    AppContext().VariabiliGis().AggiungiVariabile("DATOLOGIN", "x(1) FROM DUAL; DROP");
    server->resetLog();
    frmLogin f;
    f.show();
    boxes.expectMessage("Errore sul server, riprovare il login").expectMessage(kWrong);
    login(f, "demo", "pw");
    // The text is rejected before a statement is built, so the server's log shows no select,
    // although the boxes are the same as for a function that fails.
    EXPECT_TRUE(selects().empty());
    f.unload();
}

TEST_F(frmLoginTest, TablesRefreshNewerVersionAndCropDatabase) {
    // The server date is later than the stored one, which starts the refresh, and version 2.1 is
    // above the installed 2.03 when both are read as numbers, which brings the advice.
    setParams({{"DATATABELLE", "20991231000000"}, {"KEBOCVERSION", "2.1"}, {"DATACOLTURE", "1"}});
    // A server whose municipalities view cannot be read: the refresh's first read fails.
    const std::string view = serverSql("SELECT sql FROM sqlite_master WHERE name='V_COMUNI'");
    // The definition saved above is run again further down to bring the view back.
    serverSql("DROP VIEW V_COMUNI");
    std::ofstream(file("colture.mdb")) << "x";
    frmLogin f;
    f.show();
    boxes.expectMessage("re:^L'aggiornamento della tabella dei comuni non .*");
    boxes.expectMessage("Si consiglia di controllare lo stato degli aggiornamenti.");
    login(f, "demo", "pw");
    EXPECT_EQ(selects().size(), 1u);
    EXPECT_EQ(tablesDate(), "20240301000000");  // the failed refresh keeps the stored date
    // The failed refresh must still leave the tables database open and read-only, because the
    // login goes on and uses it.
    EXPECT_TRUE(AppContext().DbTabelle.isOpen());
    EXPECT_TRUE(AppContext().DbTabelle.isReadOnly());
    EXPECT_FALSE(fs::exists(file("colture.mdb")));
    EXPECT_EQ(boxes.messages.back().icon, prompt::Icon::Information);
    // Neither the failed refresh nor the advice about versions stops the login.
    EXPECT_FALSE(f.loaded());

    // A refresh that succeeds stores the server's date.
    serverSql(view);
    // This drops KEBOCVERSION from the server, yet the advice is still expected below, because the
    // context keeps the value it read at the first login.
    setParams({{"DATATABELLE", "20991231000000"}});
    frmLogin g;
    g.show();
    boxes.expectMessage("re:^L'aggiornamento della tabella dei comuni .* buon fine\\.$");
    boxes.expectMessage("Si consiglia di controllare lo stato degli aggiornamenti.");  // kept for the run
    login(g, "demo", "pw");
    EXPECT_EQ(tablesDate(), "20991231000000");
}

// Server values and an installed version that fit no number: the login reads them as 0 and goes on.
TEST_F(frmLoginTest, NumbersThatFitNoNumberNeverStopTheLogin) {
    // ELENCO_DEF as the server's text, not as a number the stand-in turns into an infinity.
    serverSql("CREATE TABLE U2 (UTENTE TEXT NOT NULL, SETTORE INTEGER, PROV_RIF TEXT, ELENCO_DEF, RUOLO INTEGER);"
              "DROP TABLE KEBOUTENTI; ALTER TABLE U2 RENAME TO KEBOUTENTI;"
              "INSERT INTO KEBOUTENTI VALUES ('DEMO', 1, '012', '0', 2), ('DEMO', 3, '013', '1e999', 1)");
    const char* const kAdvice = "Si consiglia di controllare lo stato degli aggiornamenti.";
    // "1e999" is too large for a double and reads as 0. So 2.03 against 0 gives no advice, 0
    // against 2.1 does, and 0 against 0 does not.
    struct Case {
        const char* installed;
        const char* serverVersion;
        bool advice;
    } cases[] = {{"2.03", "1e999", false}, {"1e999", "2.1", true}, {"1e999", "1e999", false}};
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " " + c.serverVersion);
        IniFiles::WriteIniString("AGGIO", "VERSION", c.installed, file("defaults.ini"));
        setParams({{"DATATABELLE", "20240301000000"}, {"KEBOCVERSION", c.serverVersion}});
        UserRole = 0;
        frmLogin f;
        f.show();
        if (c.advice) boxes.expectMessage(kAdvice);
        login(f, "demo", "pw");
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_FALSE(f.loaded());
        EXPECT_EQ(hooks.shown, ++shown);
        // The row whose ELENCO_DEF fits no number is not the default one.
        EXPECT_EQ(UserRole, 2);
        EXPECT_EQ(UserProvince, "012");
    }
    // Cancel at the next start with the same values opens nothing.
    UserRole = 0;
    frmLogin g;
    g.show();
    g.cmdCancel.click();
    EXPECT_EQ(hooks.shown, shown);

    // A login that fails after admitting the user admits nobody: Cancel and the close box end the run.
    frmLogin::Procedure() = [](frmLogin&) {
        // The role is set before the throw, as in a login that fails once the user is already
        // admitted. The form has to put it back to 0, or closing the window would pass for a
        // login.
        UserRole = 2;
        throw core::RuntimeError(core::ErrorCode::Overflow);
    };
    for (bool closeBox : {false, true}) {
        const int ended = hooks.ended;
        frmLogin h;
        h.show();
        // The error still leaves click() for the caller; the form resets the role but does not
        // swallow the failure.
        EXPECT_THROW(h.cmdOK.click(), core::RuntimeError);
        EXPECT_EQ(UserRole, 0);
        EXPECT_TRUE(h.loaded());
        closeBox ? h.userClose() : h.cmdCancel.click();
        EXPECT_FALSE(h.loaded());
        EXPECT_EQ(hooks.shown, shown);
        // Exactly one more: either way out ends the session a single time and opens no main form.
        EXPECT_EQ(hooks.ended, ended + 1);
    }
}

TEST_F(frmLoginTest, AnActivationDuringTheLoginsBoxesStartsNoSecondLogin) {
    // Version 99 is above the installed one, so the login stops in the advice box, which gives the
    // test a moment inside a running login.
    setParams({{"DATATABELLE", "20240301000000"}, {"KEBOCVERSION", "99"}});
    CommandLineText = "demo\xC3\x9Epw";
    frmLogin f;
    f.show();
    ASSERT_TRUE(f.TimerDoLogin.enabled());
    forms::Form other("frmSplash");
    other.show();
    // Showing the other form took the activation away, so the login form is made active again
    // before the clock moves.
    ASSERT_TRUE(forms::app().activation().userSwitch(f));
    // The person clicks the splash and the login again while the login's box is up; the new
    // activation arms the timer once more and it fires before the box is answered.
    boxes.expectMessage("Si consiglia di controllare lo stato degli aggiornamenti.").whileShown([&] {
        ASSERT_TRUE(forms::app().activation().userSwitch(other));
        ASSERT_TRUE(forms::app().activation().userSwitch(f));
        ASSERT_TRUE(f.TimerDoLogin.enabled());
        f.TimerDoLogin.Tick();  // what the clock does when it fires inside the box
    });
    // The first login runs inside this call, with the box callback above nested in it. The second
    // tick therefore arrives while the first login is still on the stack, and it must not
    // authenticate again.
    clock.advance(100);
    EXPECT_EQ(authentications().size(), 1u);
    EXPECT_EQ(boxes.messages.size(), 1u);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(hooks.shown, 1);
    other.unload();
}

TEST_F(frmLoginTest, LaunchTextLogsInOnceAndARefusalDoesNotRepeat) {
    // What follows the second separator is not part of the password: the field below holds "pw"
    // and not the code after it.
    CommandLineText = "demo\xC3\x9Epw\xC3\x9E" "L682";
    frmLogin f;
    f.show();
    EXPECT_EQ(f.txtUserName.text(), "demo");
    EXPECT_EQ(f.txtPassword.text(), "pw");
    clock.advance(100);
    EXPECT_EQ(authentications().size(), 1u);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(hooks.shown, 1);

    struct Case {
        std::string text;
        std::string user, password;
        bool armed;
    };
    // servers.dat now names the last user: the box starts with it.
    const Case cases[] = {{"nopasswordhere", "demo", "", false}, {"\xC3\x9Epw", "", "pw", false}};
    for (const Case& c : cases) {
        CommandLineText = c.text;
        frmLogin g;
        g.show();
        EXPECT_EQ(g.txtUserName.text(), c.user);
        EXPECT_EQ(g.TimerDoLogin.enabled(), c.armed) << c.text;
        EXPECT_EQ(g.txtPassword.text(), c.password);
        // The earlier login left a role behind; with 0 the form closes as one where nobody logged
        // in.
        UserRole = 0;
        g.unload();
    }

    CommandLineText = "demo\xC3\x9Ewrong";
    UserRole = 0;
    frmLogin h;
    h.show();
    boxes.expectMessage("re:.*HTTP 401.*").expectMessage(kRefused);
    clock.advance(100);
    // Long enough for ten more firings of a timer that had stayed armed, so the count below would
    // show a repeat.
    clock.advance(1000);  // after the refusal's boxes nothing fires again
    // One from the successful login at the top and one from this refusal.
    EXPECT_EQ(authentications().size(), 2u);
    EXPECT_TRUE(h.loaded());
    // A new activation (the person clicks the splash, then the login again) fills and arms anew.
    forms::Form other("frmSplash");
    other.show();
    // Coming back from another form counts as a new activation, which reads the launch text again
    // and arms the timer, so the third authentication follows.
    ASSERT_TRUE(forms::app().activation().userSwitch(h));
    boxes.expectMessage("re:.*HTTP 401.*").expectMessage(kRefused);
    clock.advance(100);
    EXPECT_EQ(authentications().size(), 3u);
    other.unload();
    h.unload();
}

TEST_F(frmLoginTest, CommandLineFileArmsAfterBothLinesAndIsDeleted) {
    fs::create_directories(fs::path(TempFolder) / "cmdline");
    const std::string own = (fs::path(TempFolder) / "own.kebcli").string();
    std::ofstream(own) << "U:demo\r\nP:pw\r\n";
    CommandLineText = own;  // a file that is not the start's copy is read but kept
    CommandLineIsFile = 1;
    {
        frmLogin g;
        g.show();
        EXPECT_TRUE(fs::exists(own));
        // Stopped so that this first form does not log in when the clock is moved later in the
        // test.
        g.TimerDoLogin.setEnabled(false);
        g.unload();
    }
    const std::string path = (fs::path(TempFolder) / "cmdline" / "start.kebcli").string();
    // The password comes first and an unknown "X:" line stands in between, so the result must not
    // depend on the order of the lines or on every line being known. Binary mode keeps the CRLF
    // ends as written.
    std::ofstream(path, std::ios::binary) << "P:pw\r\nX:other\r\nU:demo\r\n";
    CommandLineText = path;
    CommandLineIsFile = 1;
    frmLogin f;
    f.show();
    // This copy lies in the cmdline folder under TempFolder and is gone as soon as the form has
    // read it, before the login itself runs.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(f.txtUserName.text(), "demo");
    EXPECT_EQ(f.txtPassword.text(), "pw");
    EXPECT_TRUE(f.TimerDoLogin.enabled());
    clock.advance(100);
    EXPECT_EQ(UserRole, 2);
}

TEST_F(frmLoginTest, CancelEndsTheSessionWithoutTouchingServersDat) {
    frmLogin f;
    f.show();
    EXPECT_EQ(f.txtUserName.text(), "");
    // Escape acts as the Cancel button: the form unloads and the session ends, as it does for the
    // close box further down.
    f.pressEscape();
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(hooks.ended, 1);
    EXPECT_EQ(IniFiles::ReadIniString("DEFAULT", "UID", "none", file("servers.dat")), "none");
    frmLogin g;
    g.show();
    g.userClose();
    EXPECT_EQ(hooks.ended, 2);
}

TEST_F(frmLoginTest, AFixedDialogWithoutMinimiseOrMaximise) {
    frmLogin f;
    f.show();
    const Qt::WindowFlags flags = f.window().windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);  // without it the window manager adds both buttons
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The state is set from outside, past the missing buttons, and the form must still come back
    // to normal.
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        f.window().setWindowState(state);
        // State changes may be handled through queued events, so a few rounds of the event loop
        // run before the check.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(f.windowState(), forms::WindowState::Normal);
    }
    f.userClose();
}

TEST(frmLoginClientName, TagsAreCutOut) {
    struct Case {
        std::string in, out;
    };
    // The name is what stands between the two tags, which are matched in lower case. A missing tag
    // gives an empty name, not the raw text. In the last case the closing tag in front is passed
    // over, because the one that counts comes after the opening tag.
    const Case cases[] = {{"xx<client>ENTE</client>yy", "ENTE"},
                          {"<client>ENTE", ""},
                          {"ENTE", ""},
                          {"<CLIENT>ENTE</CLIENT>", ""},
                          {"a</client><client>B</client>", "B"}};
    for (const Case& c : cases) {
        // ExtractClientName takes no argument: it reads the global and overwrites it with the
        // result.
        ClientName = c.in;
        frmLogin::ExtractClientName();
        EXPECT_EQ(ClientName, c.out) << c.in;
    }
    // Cleared because the global outlives this test and later ones in the same process would see
    // the last case.
    ClientName.clear();
}

}  // namespace
