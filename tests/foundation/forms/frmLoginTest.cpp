#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/forms/Application.h"
#include "platform/forms/Clock.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

namespace fs = std::filesystem;

namespace {

const char* const kRefused =
    "Accesso non autorizzato, riprovare!\r\rVerificare che il nome utente e password siano corretti,\r\reventualmente "
    "controllare il percorso del server";
const char* const kWrong = "Nomeutente o Password sbagliata";

struct Hooks : ShellHooks {
    int shown = 0, ended = 0;
    void ShowMainForm() override { ++shown; }
    void EndSession() override { ++ended; }
    std::string NotImplemented(std::string&, std::int32_t&, std::string, std::string) override { return ""; }
};

// A server in the test: the authentication checks the password, the block batch writes the
// replies of the authenticated user.
class frmLoginTest : public testing_support::StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        std::ofstream(file("servers.dat")) << "[SERVER]\r\nLOCATION=http://server/\r\n";
        std::ofstream(file("defaults.ini")) << "[AGGIO]\r\nVERSION=2.03\r\n[GISPARAMS]\r\nDATATABELLE=20240301000000\r\n";
        ServerAccess::Calls c;
        c.HttpDownloadFile = [this](const std::string& url, const std::string& f, const std::string& user,
                                    const std::string& password) {
            authentications.push_back(url + " " + user);
            if (serverDown || passwords.count(user) == 0 || passwords[user] != password) return 0;
            std::ofstream(f) << "<html>\r\nxx<client>ENTE</client>yy\r\n";
            session = user;
            return 1;
        };
        c.GetLastErrorText = [] { return std::string("HTTP 401"); };
        c.AppendSdeBlockAdd = [this](const std::string& request, const std::string& destination, const std::string&) {
            queued.emplace_back(request, destination);
            return 0;
        };
        c.AppendSdeBlockGo = [this](std::int32_t, bool) {
            if (serverDown) return -1;
            for (auto& [request, destination] : queued) {
                std::ofstream out(destination, std::ios::binary);
                const std::string name = fs::path(destination).filename().string();
                if (name == "sysdate.dat") out << serverTime << ",\r\n";
                if (name == "gisparam.dat")
                    for (auto& [k, v] : params) out << k << "," << v << ",\r\n";
                if (name == "utenti.dat")
                    for (auto& row : rows[session]) out << row << "\r\n";
                if (name == "login.dat" && !rows[session].empty()) out << upper(session) << ",\r\n";
            }
            requests.clear();
            for (auto& q : queued) requests.push_back(q.first);
            queued.clear();
            return 0;
        };
        c.SelectToMdbTable = [this](const std::string&, const std::string&, std::int32_t, const std::string&,
                                    const std::string&, const std::string&, bool) {
            ++refreshReads;
            return 1;  // the refresh fails: its boxes, the date stays
        };
        c.SelectToTextFile = [this](const std::string& user, const std::string& sql, std::int32_t,
                                    const std::string& f, bool) {
            sqls.push_back(user + "|" + sql);
            if (functionFails) return 5;
            std::ofstream(f) << functionAnswer << "\r\n";
            return 0;
        };
        std::vector<std::string> attached;
        c.AttachForm = [this](const std::string& path, forms::Form*) { attaches.push_back(path); };
        c.AdjustSilentMode = [this](std::int16_t step) { silent += step; };
        ServerAccess::Bind(c);
        InstallShell(&hooks);
        passwords = {{"demo", "pw"}, {"O'Neil", "a'b"}};
        rows["demo"] = {"DEMO,1,012,1,2", "DEMO,3,013,0,1"};
        rows["O'Neil"] = {"O'NEIL,1,058,0,1"};
        serverTime = UtilityVarie::GetNowStamp();
        AppContext();
    }
    static std::string upper(std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    }
    void login(frmLogin& f, const std::string& user, const std::string& password) {
        f.txtUserName.setText(user);
        f.txtPassword.setText(password);
        f.cmdOK.click();
    }
    std::string tablesDate() { return IniFiles::ReadIniString("GISPARAMS", "DATATABELLE", "", file("defaults.ini")); }

public:
    forms::ManualClock clock;
    Hooks hooks;
    testing_support::ScriptedPrompter boxes;
    std::map<std::string, std::string> passwords;
    std::map<std::string, std::vector<std::string>> rows;
    std::vector<std::pair<std::string, std::string>> params{{"DATATABELLE", "20240301000000"}};
    std::vector<std::pair<std::string, std::string>> queued;
    std::vector<std::string> requests, authentications, sqls, attaches;
    std::string session, serverTime, functionAnswer = "1";
    bool serverDown = false, functionFails = false;
    int refreshReads = 0, silent = 0;
};

TEST_F(frmLoginTest, SuccessfulLoginFillsTheGlobalsAndHandsOver) {
    frmLogin f;
    f.show();
    EXPECT_EQ(f.caption(), "Login [KEBO CLIENT]");
    EXPECT_EQ(attaches, std::vector<std::string>{AppContext().NomeFileLogQlxicli});
    EXPECT_NE(FormRegistry().IsFormActive("frmLogin"), 0);
    login(f, "demo", "pw");
    EXPECT_EQ(boxes.messages.size(), 0u);
    EXPECT_EQ(authentications, std::vector<std::string>{"http://server/qlxJsSDO demo"});
    EXPECT_EQ(requests.at(0), "DUAL|*SYSDATE|SYSDATE");
    EXPECT_EQ(requests.at(1), "KEBOUTENTI|*UTENTE|UTENTE,SETTORE,PROV_RIF,ELENCO_DEF,RUOLO|UPPER(UTENTE)='DEMO'");
    EXPECT_EQ(requests.at(2), "KEBOPARAM|*VARIABILE|VARIABILE,VALORE");
    EXPECT_EQ(requests.at(3), "KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='DEMO'");
    EXPECT_EQ(CurrentUser, "demo");
    EXPECT_EQ(ClientName, "ENTE");
    EXPECT_EQ(UserRole, 2);
    EXPECT_EQ(UserSector, 1);
    EXPECT_EQ(UserProvince, "012");
    EXPECT_EQ(UserRowCount, 2);
    EXPECT_EQ(UserProvinces, (std::vector<std::string>{"012", "013"}));
    EXPECT_EQ(silent, 0);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(hooks.shown, 1);
    EXPECT_EQ(hooks.ended, 0);
    EXPECT_EQ(IniFiles::ReadIniString("DEFAULT", "UID", "", file("servers.dat")), "demo");
    EXPECT_EQ(FormRegistry().IsFormActive("frmLogin"), 0);
    EXPECT_EQ(refreshReads, 0);  // same tables' date, provinces present
    // The password is on no file of the program folder.
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(all.find("=pw"), std::string::npos) << e.path();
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
    const Case cases[] = {
        {"wrong password", "demo", "no", nullptr, {"HTTP 401", kRefused}, 0},
        {"unknown user", "nobody", "x", nullptr, {"HTTP 401", kRefused}, 0},
        {"server down", "demo", "pw", [](frmLoginTest& t) { t.serverDown = true; },
         {"HTTP 401", kRefused}, 0},
        {"no users row", "demo", "pw", [](frmLoginTest& t) { t.rows["demo"].clear(); }, {kWrong}, 0},
        {"role 0", "demo", "pw", [](frmLoginTest& t) { t.rows["demo"] = {"DEMO,1,012,1,0"}; },
         {"L'utente corrente non ha l'autorizzazione per utilizzare questo software."}, 0},
        {"short rows", "demo", "pw", [](frmLoginTest& t) { t.rows["demo"] = {"DEMO,1,012", "DEMO"}; },
         {"L'utente corrente non ha l'autorizzazione per utilizzare questo software."}, 0},
        {"role -1", "demo", "pw", [](frmLoginTest& t) { t.rows["demo"] = {"DEMO,1,012,1,-1"}; }, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serverDown = false;
        rows["demo"] = {"DEMO,1,012,1,2"};
        UserRole = 0;
        if (c.setup) c.setup(*this);
        boxes.messages.clear();
        frmLogin f;
        f.show();
        for (const auto& m : c.messages) boxes.expectMessage(m);
        login(f, c.user, c.password);
        EXPECT_EQ(boxes.pending(), 0u);
        ASSERT_EQ(boxes.messages.size(), c.messages.size());
        if (!c.messages.empty() && c.messages.back() == kRefused) {
            EXPECT_EQ(boxes.messages.back().title, "Login");
            EXPECT_EQ(f.txtPassword.selLength(), static_cast<int>(c.password.size()));
        }
        EXPECT_TRUE(f.loaded());
        EXPECT_EQ(UserRole, c.roleAfter);
        EXPECT_EQ(silent, 0);
        UserRole = 0;
        f.unload();
    }
    EXPECT_EQ(hooks.ended, static_cast<int>(std::size(cases)));
    EXPECT_EQ(hooks.shown, 0);
    EXPECT_EQ(IniFiles::ReadIniString("DEFAULT", "UID", "none", file("servers.dat")), "none");
}

TEST_F(frmLoginTest, BlockBatchFailureSetsRoleToZero) {
    frmLogin f;
    f.show();
    ServerAccess::Bound().AppendSdeBlockGo = [](std::int32_t, bool) { return 3; };
    UserRole = 5;
    boxes.expectMessage("Errore scaricando i dati dal server, riprovare!");
    login(f, "demo", "pw");
    EXPECT_EQ(UserRole, 0);
    EXPECT_TRUE(f.loaded());
}

TEST_F(frmLoginTest, ClockCheckWarnsAboveFiveHoursAndDecidesOnlyWithoutTheFilter) {
    struct Case {
        std::int64_t offset;
        bool filterNo;
        bool warned;
        bool loggedIn;
    };
    const Case cases[] = {{18000, false, false, true}, {18001, false, true, true}, {-18001, true, true, false},
                          {18000, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + (c.filterNo ? " NO" : ""));
        frmLogin::NowStamp() = [] { return std::string("20250615120000"); };
        // 2025-06-15 12:00:00 plus the offset
        const std::int64_t base = 12 * 3600, t = base + c.offset;
        auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
        std::int64_t day = 15 + (t >= 86400 ? 1 : 0) - (t < 0 ? 1 : 0);
        std::int64_t s = ((t % 86400) + 86400) % 86400;
        serverTime = "202506" + two(day) + two(s / 3600) + two(s / 60 % 60) + two(s % 60);
        params = {{"DATATABELLE", "20240301000000"}};
        if (c.filterNo) params.emplace_back("FILTERLOGIN", "NO");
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

TEST_F(frmLoginTest, FunctionModeAsksTheServerForYesOrNo) {
    params.emplace_back("DATOLOGIN", "pkg.CHECK_USER");
    struct Case {
        std::string answer;
        bool fails;
        std::vector<std::string> messages;
    };
    const Case cases[] = {{"1", false, {}},
                          {"0", false, {kWrong}},
                          {"", true, {"Errore sul server, riprovare il login", kWrong}}};
    for (const Case& c : cases) {
        functionAnswer = c.answer;
        functionFails = c.fails;
        sqls.clear();
        boxes.messages.clear();
        UserRole = 0;
        frmLogin f;
        f.show();
        for (const auto& m : c.messages) boxes.expectMessage(m);
        login(f, "O'Neil", "a'b");
        EXPECT_EQ(sqls, std::vector<std::string>{"|SELECT pkg.CHECK_USER('O''Neil') FROM DUAL"});
        EXPECT_FALSE(fs::exists(fs::path(TempFolder) / "login.dat"));
        EXPECT_EQ(f.loaded(), !c.messages.empty());
        if (f.loaded()) f.unload();
    }
    // A parameter that is no function name never reaches the SQL text.
    params.back().second = "x(1) FROM DUAL; DROP";
    AppContext().VariabiliGis().AggiungiVariabile("DATOLOGIN", "x(1) FROM DUAL; DROP");
    sqls.clear();
    frmLogin f;
    f.show();
    boxes.expectMessage("Errore sul server, riprovare il login").expectMessage(kWrong);
    login(f, "demo", "pw");
    EXPECT_TRUE(sqls.empty());
}

TEST_F(frmLoginTest, TablesRefreshNewerVersionAndCropDatabase) {
    params = {{"DATATABELLE", "20991231000000"}, {"KEBOCVERSION", "2.1"}, {"DATACOLTURE", "1"}};
    std::ofstream(file("colture.mdb")) << "x";
    frmLogin f;
    f.show();
    boxes.expectMessage("re:^L'aggiornamento della tabella dei comuni non .*");
    boxes.expectMessage("Si consiglia di controllare lo stato degli aggiornamenti.");
    login(f, "demo", "pw");
    EXPECT_EQ(refreshReads, 1);
    EXPECT_EQ(tablesDate(), "20240301000000");  // the failed refresh keeps the stored date
    EXPECT_TRUE(AppContext().DbTabelle.isOpen());
    EXPECT_TRUE(AppContext().DbTabelle.isReadOnly());
    EXPECT_FALSE(fs::exists(file("colture.mdb")));
    EXPECT_EQ(boxes.messages.back().icon, prompt::Icon::Information);
    EXPECT_FALSE(f.loaded());

    // A refresh that succeeds stores the server's date.
    ServerAccess::Bound().SelectToMdbTable = [](const std::string&, const std::string&, std::int32_t,
                                                const std::string&, const std::string&, const std::string&,
                                                bool) { return 0; };
    params = {{"DATATABELLE", "20991231000000"}};
    frmLogin g;
    g.show();
    boxes.expectMessage("re:^L'aggiornamento della tabella dei comuni .* buon fine\\.$");
    boxes.expectMessage("Si consiglia di controllare lo stato degli aggiornamenti.");  // kept for the run
    login(g, "demo", "pw");
    EXPECT_EQ(tablesDate(), "20991231000000");
}

TEST_F(frmLoginTest, LaunchTextLogsInOnceAndARefusalDoesNotRepeat) {
    CommandLineText = "demo\xC3\x9Epw\xC3\x9E" "L682";
    frmLogin f;
    f.show();
    EXPECT_EQ(f.txtUserName.text(), "demo");
    EXPECT_EQ(f.txtPassword.text(), "pw");
    clock.advance(100);
    EXPECT_EQ(authentications.size(), 1u);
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
        UserRole = 0;
        g.unload();
    }

    CommandLineText = "demo\xC3\x9Ewrong";
    UserRole = 0;
    frmLogin h;
    h.show();
    boxes.expectMessage("HTTP 401").expectMessage(kRefused);
    clock.advance(100);
    clock.advance(1000);  // after the refusal's boxes nothing fires again
    EXPECT_EQ(authentications.size(), 2u);
    EXPECT_TRUE(h.loaded());
    // A new activation (the person clicks the splash, then the login again) fills and arms anew.
    forms::Form other("frmSplash");
    other.show();
    ASSERT_TRUE(forms::app().activation().userSwitch(h));
    boxes.expectMessage("HTTP 401").expectMessage(kRefused);
    clock.advance(100);
    EXPECT_EQ(authentications.size(), 3u);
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
        g.TimerDoLogin.setEnabled(false);
        g.unload();
    }
    const std::string path = (fs::path(TempFolder) / "cmdline" / "start.kebcli").string();
    std::ofstream(path, std::ios::binary) << "P:pw\r\nX:other\r\nU:demo\r\n";
    CommandLineText = path;
    CommandLineIsFile = 1;
    frmLogin f;
    f.show();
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
    f.pressEscape();
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(hooks.ended, 1);
    EXPECT_EQ(IniFiles::ReadIniString("DEFAULT", "UID", "none", file("servers.dat")), "none");
    frmLogin g;
    g.show();
    g.userClose();
    EXPECT_EQ(hooks.ended, 2);
}

TEST(frmLoginClientName, TagsAreCutOut) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {{"xx<client>ENTE</client>yy", "ENTE"},
                          {"<client>ENTE", ""},
                          {"ENTE", ""},
                          {"<CLIENT>ENTE</CLIENT>", ""},
                          {"a</client><client>B</client>", "B"}};
    for (const Case& c : cases) {
        ClientName = c.in;
        frmLogin::ExtractClientName();
        EXPECT_EQ(ClientName, c.out) << c.in;
    }
    ClientName.clear();
}

}  // namespace
