/*
 * Runs the login window: it authenticates against the server, loads the user's rows and the server
 * parameters, and refreshes local tables. OK, or the timer after a launch with complete
 * credentials, leads through cmdOk_Click to DoLogin, which fetches several small files into
 * TempFolder and reads them back. The result travels in the global UserRole: above 0 the window
 * unloads itself, and Form_Unload then opens the main form; otherwise unloading ends the session.
 * Procedure and KeyHandler let a program replace the login steps or take the keys.
 */
#include "foundation/forms/frmLogin.h"

#include <QString>
#include <algorithm>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <vector>

#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/forms/LaunchLogin.h"
#include "foundation/forms/SessionLogin.h"
#include "foundation/server/QlxExt.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SessionRenewal.h"
#include "foundation/server/SidSde.h"
#include "foundation/shell/ShellHooks.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/Screen.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"

namespace {

std::string inTemp(const char* name) { return (std::filesystem::path(TempFolder) / name).string(); }

// Goes through QString so that accented letters change too: "è" becomes "È", which a byte-by-byte
// conversion of UTF-8 would miss.
std::string upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

// Seconds since the epoch of a YYYYMMDDHHNNSS stamp at the start of the text; false when the text
// does not begin with a valid one.
bool stampSeconds(const std::string& text, std::int64_t& seconds) {
    if (text.size() < 14) return false;
    for (int i = 0; i < 14; ++i)
        if (text[static_cast<std::size_t>(i)] < '0' || text[static_cast<std::size_t>(i)] > '9') return false;
    // The 14 characters are known to be digits by now, so stoi meets neither a bad character nor a
    // number too long for it.
    auto num = [&](int at, int len) { return std::stoi(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(len))); };
    using namespace std::chrono;
    year_month_day ymd{year(num(0, 4)), month(static_cast<unsigned>(num(4, 2))), day(static_cast<unsigned>(num(6, 2)))};
    int h = num(8, 2), n = num(10, 2), s = num(12, 2);
    if (!ymd.ok() || h > 23 || n > 59 || s > 59) return false;
    // Day count times 86400 plus the time of day: one day after the epoch at 01:02:03 gives 86400
    // + 3600 + 120 + 3 = 90123. No time zone enters, so two stamps compare by their written clock
    // times.
    seconds = sys_days(ymd).time_since_epoch().count() * 86400LL + h * 3600 + n * 60 + s;
    return true;
}

// The server's numbers never stop a login: one that does not fit reads as 0.
std::int32_t wholeNumber(const std::string& field) {
    try {
        return core::toInt32(core::leadingNumber(field));
    } catch (const core::RuntimeError&) {
        return 0;
    }
}
// A text without a usable number counts as 0, so a missing version or flag compares like a zero.
double number(const std::string& field) { return core::leadingNumberInRange(field).value_or(0); }

// A server function name: letters, digits, "_", "." and "$" only.
bool isIdentifier(const std::string& s) {
    // The name is joined into the SQL text without quotes, hence the narrow set: "PKG.CHECK$1"
    // passes, while an empty name, a space or a parenthesis fails.
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
                  c == '$';
        if (!ok) return false;
    }
    return true;
}

// Raises the silent mode for the life of the object and lowers it in the destructor, so the early
// returns and exceptions of DoLogin leave it balanced.
struct SilentBracket {
    SilentBracket() { Qlxicli::AdjustSilentMode(1); }
    ~SilentBracket() { Qlxicli::AdjustSilentMode(-1); }
};

}  // namespace

std::function<std::string()>& frmLogin::NowStamp() {
    static std::function<std::string()> now = [] { return UtilityVarie::GetNowStamp(); };
    return now;
}

frmLogin::frmLogin() : Form("frmLogin", {.caption = "Login [KEBO CLIENT]", .at = {0, 0, 4200, 2000}}) {
    forms::fixedDialog(*this);
    TimerDoLogin.Tick = [this] { TimerDoLogin_Timer(); };
    cmdOK.Click = [this] { cmdOk_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    // Keys are hooked up only when a handler exists at this moment; one installed after the window
    // was built gets no keys from it.
    if (KeyHandler()) {
        setKeyPreview(true);
        KeyDown = [this](int& keyCode, int shift) { Form_KeyDown(keyCode, shift); };
    }
}

void frmLogin::TimerDoLogin_Timer() {
    // Stopped before the click, so that arming the timer once gives one login attempt.
    TimerDoLogin.setEnabled(false);
    cmdOK.click();
}

void frmLogin::cmdOk_Click() {
    // Message boxes and repaints inside DoLogin can let another click through; this flag drops it
    // while a login is still running.
    if (loggingIn_) return;
    loggingIn_ = true;
    try {
        DoLogin();
    } catch (...) {
        // A login that failed half way admits nobody: Cancel must not open the main window.
        UserRole = 0;
        loggingIn_ = false;
        throw;
    }
    loggingIn_ = false;
    if (UserRole > 0) {
        hide();
        unload();
    }
}

// Unloading without a role above 0 makes Form_Unload end the session.
void frmLogin::cmdCancel_Click() { unload(); }

void frmLogin::Form_KeyDown(int& keyCode, int shift) {
    if (KeyHandler()) KeyHandler()(*this, keyCode, shift);
}

// When set, this function takes the place of the whole of DoLogin. It must set UserRole itself,
// since cmdOk_Click looks at nothing else to decide whether the user is in.
std::function<void(frmLogin&)>& frmLogin::Procedure() {
    static std::function<void(frmLogin&)> f;
    return f;
}

std::function<void(frmLogin&, int&, int)>& frmLogin::KeyHandler() {
    static std::function<void(frmLogin&, int&, int)> f;
    return f;
}

void frmLogin::Form_Load() {
    FormRegistry().AddForm(*this);
    // The name that Form_Unload stored after the last successful login.
    txtUserName.setText(IniFiles::ReadIniString("DEFAULT", "UID", "", AppContext().FileServerSetting));
    // Centred on the screen.
    forms::Geometry g = geometry();
    move((forms::Screen::widthTwips() - g.width) / 2, (forms::Screen::heightTwips() - g.height) / 2);
}

void frmLogin::Form_Activate() {
    Qlxicli::AttachForm(AppContext().NomeFileLogQlxicli, this);
    if (!txtUserName.text().empty()) {
        try {
            txtPassword.setFocus();
        } catch (const core::RuntimeError&) {
        }
    }
    // The launch values come after Form_Load has filled the user name, because that name stands
    // where the launch gives none. CommandLineText is the text itself for 0 and a file path for 1;
    // another value fills nothing.
    if (!CommandLineText.empty() && CommandLineIsFile == 0) fillFromLaunchText();
    if (!CommandLineText.empty() && CommandLineIsFile == 1) fillFromCommandLineFile();
}

void frmLogin::onLoad() { Form_Load(); }
void frmLogin::onActivate() { Form_Activate(); }
void frmLogin::onUnload(bool& cancel) { Form_Unload(cancel); }

void frmLogin::fillFromLaunchText() {
    fill(CredentialsFromLaunchText(CommandLineText, txtUserName.text(), txtPassword.text()));
}

void frmLogin::fillFromCommandLineFile() {
    std::vector<std::string> lines;
    std::int32_t n = ModFileSystem::ReadAllLines(CommandLineText, lines);
    // The copy may hold a password: it goes as soon as it has been read. Only a copy in a cmdline
    // folder of the program is deleted, never a file of the person's own.
    const std::filesystem::path parent = std::filesystem::path(CommandLineText).parent_path();
    // The parent folder must equal one of the two paths exactly, so a file in a subfolder of
    // cmdline is kept.
    if (parent == std::filesystem::path(TempFolder) / "cmdline" ||
        parent == std::filesystem::path(DataFolder) / "tmp" / "cmdline")
        mdbUtil::DeleteFileIfExists(CommandLineText);
    // A negative count is taken as no lines, which leaves the boxes as they were.
    lines.resize(static_cast<std::size_t>(std::max<std::int32_t>(n, 0)));
    fill(CredentialsFromLines(lines, txtUserName.text(), txtPassword.text()));
}

void frmLogin::fill(const LaunchCredentials& c) {
    txtUserName.setText(c.user);
    txtPassword.setText(c.password);
    // The login starts from the timer's tick and not from here, so the activation that filled the
    // boxes can finish first.
    if (c.complete) TimerDoLogin.setEnabled(true);
}

// The window's outcome is decided here from UserRole, however it was closed. The user name is
// stored only after a successful login, and SessionLogin is installed only then, when there is a
// run's user for it to sign in again. The form leaves the registry in both cases, matching AddForm
// in Form_Load.
void frmLogin::Form_Unload(bool&) {
    if (UserRole <= 0) {
        Shell().EndSession();
    } else {
        IniFiles::WriteIniString("DEFAULT", "UID", txtUserName.text(), AppContext().FileServerSetting);
        SessionRenewal::SetAsk(SessionLogin::Ask);
        Shell().ShowMainForm();
    }
    FormRegistry().RemForm(*this);
}

// Cuts ClientName down to the text between the tags: "ab<client>North</client>cd" first loses its
// 10 leading characters and then everything from position 5, leaving "North". The closing tag is
// looked for after the opening one is gone, so an earlier stray one does not count. If either tag
// is missing the name becomes empty.
void frmLogin::ExtractClientName() {
    const std::string open = "<client>", close = "</client>";
    auto at = ClientName.find(open);
    if (at == std::string::npos) {
        ClientName.clear();
        return;
    }
    ClientName.erase(0, at + open.size());
    auto end = ClientName.find(close);
    if (end == std::string::npos) {
        ClientName.clear();
        return;
    }
    ClientName.erase(end);
}

void frmLogin::ShowRefusal() {
    prompt::MsgBox(UtilityVarie::ReplaceWithCR("Accesso non autorizzato, riprovare!||Verificare che il nome utente "
                                               "e password siano corretti,||eventualmente controllare il percorso "
                                               "del server",
                                               '|'),
                   prompt::Exclamation, "Login");
    try {
        txtPassword.setFocus();
    } catch (const core::RuntimeError&) {
    }
    txtPassword.setSelStart(0);
    txtPassword.setSelLength(static_cast<int>(QString::fromStdString(txtPassword.text()).size()));
}

// Works in a fixed order: authenticate, fetch four files in one block, check clock and
// credentials, read the user's rows, refresh tables. Of these steps only readUserRows can give
// UserRole a value above 0.
void frmLogin::DoLogin() {
    if (Procedure()) return Procedure()(*this);
    clsKebocli& ctx = AppContext();
    const std::string installed = IniFiles::ReadDefaultIni("AGGIO", "VERSION", "");
    SilentBracket silent;
    ctx.ClearTransito();

    // A result of 0 means failure. This request carries the typed user and password, and nothing
    // else is fetched until it succeeds.
    if (remote::HttpDownloadFile(ctx.ServerKebo + "qlxJsSDO", ctx.FileTempTransito, txtUserName.text(),
                                 txtPassword.text(), remote::Fetch::Login) == 0) {
        prompt::MsgBox(SidSde::GetLastErrorText(), prompt::Exclamation);
        ShowRefusal();
        return;
    }
    window().repaint();

    ModFileSystem::ReadLastLine(ctx.FileTempTransito, ClientName);
    ExtractClientName();
    CurrentUser = txtUserName.text();
    CurrentPassword = txtPassword.text();
    remote::DrvSDESetHttpParams(ctx.ServerKebo + "qlxJsSDO", "", "");
    remote::B1_SetHTTPParams(ctx.ServerKebo + "qlxJsSQL?function=", "", "");

    const std::string sysdate = inTemp("sysdate.dat"), utenti = inTemp("utenti.dat"),
                      gisparam = inTemp("gisparam.dat"), login = inTemp("login.dat");
    // The steps below read whatever file they find, so a leftover of an earlier run would pass for
    // this server's answer.
    mdbUtil::DeleteFileIfExists(sysdate);
    mdbUtil::DeleteFileIfExists(utenti);
    mdbUtil::DeleteFileIfExists(gisparam);
    // A login.dat of an earlier attempt must never answer for this one.
    mdbUtil::DeleteFileIfExists(login);

    const std::string users = TabelleFieldKebo::TableName(32);
    // Both sides are in capitals, so the name matches in whatever case it was typed or stored.
    const std::string userCondition = "UPPER(UTENTE)=" + SqlLiteral::Quote(upper(CurrentUser));
    // Only queues a read; the four are carried out together by AppendSdeBlockGo below. A request
    // is the table, a starred field, the wanted fields and, where needed, a condition, parted by
    // "|".
    auto queueRead = [](const std::string& request, const std::string& destination) {
        SidSde::AppendSdeBlockAdd(0, request, destination, "", "", "", 0, 0, 0, 0, 0, 0, "");
    };
    queueRead("DUAL|*SYSDATE|SYSDATE", sysdate);
    queueRead(users + "|*" + TabelleFieldKebo::FirstField(32) + "|" + TabelleFieldKebo::FieldList(32) + "|" +
                  userCondition,
              utenti);
    queueRead(TabelleFieldKebo::TableName(31) + "|*VARIABILE|VARIABILE,VALORE", gisparam);
    // The password was checked by the server in the authentication; this read answers whether
    // the authenticated user has a row in the users table.
    queueRead(users + "|*" + TabelleFieldKebo::FirstField(32) + "|UPPER(UTENTE)|" + userCondition, login);
    if (SidSde::AppendSdeBlockGo(QlxExt::MapHandle(), 0, 0, 0, 0, 0, 0, 0, 0, 0) != 0) {
        prompt::MsgBox("Errore scaricando i dati dal server, riprovare!", prompt::Exclamation);
        UserRole = 0;
        return;
    }
    window().repaint();

    bool ok = true;
    std::string last;
    if (ModFileSystem::ReadLastLine(sysdate, last) > 0) {
        std::int64_t server = 0, local = 0;
        // The comparison is passed over when either stamp is missing or malformed. The difference
        // has no sign, so a clock 6 hours ahead and one 6 hours behind both give 21600 seconds.
        if (stampSeconds(last, server) && stampSeconds(NowStamp()(), local)) {
            std::int64_t diff = server > local ? server - local : local - server;
            if (diff > kMaxClockOffset) {
                prompt::MsgBox("C'\xC3\xA8 una differenza maggiore di 5 ore, verificare la data e l'ora del sistema",
                               prompt::Exclamation);
                ok = false;
            }
        }
    }

    clsGisVariables& gis = ctx.VariabiliGis();
    // Must come before the GetVariabile calls here, in checkCredentials and in refreshTables,
    // which read the values loaded from this file.
    gis.GetVarsFromFile(gisparam);
    // Only the exact value "NO" skips the credential check; a missing setting reads as empty and
    // the check is made.
    if (gis.GetVariabile("FILTERLOGIN", "") != "NO") ok = checkCredentials();
    if (!ok) return;

    readUserRows();
    if (UserRole == 0) {
        prompt::MsgBox("L'utente corrente non ha l'autorizzazione per utilizzare questo software.", prompt::Exclamation);
        return;
    }
    window().repaint();
    refreshTables();

    // Any difference counts, whether the server's value is older or newer than the stored one; the
    // local file is then dropped.
    if (gis.GetVariabile("DATACOLTURE", "") != IniFiles::ReadDefaultIni("GISPARAMS", "DATACOLTURE", ""))
        mdbUtil::DeleteFileIfExists((std::filesystem::path(DataFolder) / "colture.mdb").string());
    // A missing installed version counts as 0 and so brings up the notice for any positive server
    // version. Without a server version, 0 < 0 is false and nothing is shown.
    if (number(installed) < number(gis.GetVariabile("KEBOCVERSION", "")))
        prompt::MsgBox("Si consiglia di controllare lo stato degli aggiornamenti.", prompt::Information);
}

// Calls the given server function with the current user's name and compares the last line of its
// answer with the typed password, case included. It reuses login.dat, so the users-table answer is
// deleted first, and the file is deleted again whether the request fails or the comparison is
// done.
bool frmLogin::PasswordFunctionAnswers(const std::string& function) {
    const std::string login = inTemp("login.dat");
    mdbUtil::DeleteFileIfExists(login);
    // A parameter that is no function name is never sent; it fails as the request would.
    const std::string sql = "SELECT " + function + "(" + SqlLiteral::Quote(CurrentUser) + ") FROM DUAL";
    // A name that fails isIdentifier gives -1 and takes the same path as a failed request.
    if ((isIdentifier(function) ? SidSde::SelectToTextFile("", sql, 1, login, 0) : -1) != 0) {
        mdbUtil::DeleteFileIfExists(login);
        UserRole = 0;
        prompt::MsgBox("Errore sul server, riprovare il login", prompt::Exclamation);
        return false;
    }
    std::string last;
    const bool ok = ModFileSystem::ReadLastLine(login, last) > 0 && last == CurrentPassword;
    mdbUtil::DeleteFileIfExists(login);
    return ok;
}

bool frmLogin::checkCredentials() {
    const std::string function = AppContext().VariabiliGis().GetVariabile("DATOLOGIN", "");
    bool ok = false;
    std::string last;
    // Without a DATOLOGIN function, the row queued by DoLogin decides: for the user "user1" its
    // last line must read "USER1,", the comma being the field end in the downloaded file.
    if (function.empty())
        ok = ModFileSystem::ReadLastLine(inTemp("login.dat"), last) > 0 && upper(last) == upper(CurrentUser) + ",";
    else
        ok = PasswordFunctionAnswers(function);
    if (!ok) prompt::MsgBox("Nomeutente o Password sbagliata", prompt::Exclamation);
    return ok;
}

// Reads the user's rows into parallel lists and takes role, sector and province from one default
// row. The field positions follow FieldList(32), with which DoLogin asked for the rows: 1 is the
// sector, 2 the province, 3 the default mark and 4 the role.
void frmLogin::readUserRows() {
    std::vector<std::string> lines;
    const std::int32_t n = ModFileSystem::ReadAllLines(inTemp("utenti.dat"), lines);
    UserRowCount = n;
    UserProvinces.assign(static_cast<std::size_t>(n), std::string());
    std::vector<std::int32_t> roles(static_cast<std::size_t>(n), 0), sectors(static_cast<std::size_t>(n), 0);
    std::int32_t defaultRow = -1;
    std::vector<std::string> f;
    for (std::int32_t i = 0; i < n; ++i) {
        ModFileSystem::SplitFields(lines[static_cast<std::size_t>(i)], ",", f);
        // A row needs the five fields read here; a shorter one is passed over.
        if (f.size() < 5) continue;
        const auto at = static_cast<std::size_t>(i);
        UserProvinces[at] = f[2];
        roles[at] = wholeNumber(f[4]);
        sectors[at] = wholeNumber(f[1]);
        // The last marked row wins: marks 0, 1, 1 choose row 2. With no mark the first row is
        // used.
        if (number(f[3]) > 0) defaultRow = i;
    }
    if (defaultRow < 0) defaultRow = 0;
    // Without rows there is nothing to index, so this return must come before the lookups below.
    // Role 0 makes DoLogin refuse the user.
    if (n == 0) {
        UserRole = 0;
        UserSector = 0;
        UserProvince.clear();
        return;
    }
    const auto d = static_cast<std::size_t>(defaultRow);
    UserRole = roles[d];
    UserSector = sectors[d];
    UserProvince = UserProvinces[d];
}

void frmLogin::refreshTables() {
    clsKebocli& ctx = AppContext();
    try {
        const std::int32_t n = mdbUtil::GetFirstLong(ctx.DbTabelle, "SELECT count(*) from provincie");
        const std::string d = ctx.VariabiliGis().GetVariabile("DATATABELLE", "20040301000000");
        const std::string s = IniFiles::ReadDefaultIni("GISPARAMS", "DATATABELLE", "");
        // An empty provincie table forces the update even when the stored date equals the
        // server's.
        if (s != d || n == 0) {
            std::uint8_t r = 1;
            try {
                r = GestTabelle::AggiornaComuni();
            } catch (...) {
                // The database is taken anew from GestTabelle after a failed update as well, so
                // DbTabelle is set again before the error goes on to the outer handler.
                ctx.DbTabelle = GestTabelle::Database();
                throw;
            }
            ctx.DbTabelle = GestTabelle::Database();
            // The date is stored only after a result of 0; after a failure the old one stays, and
            // the next login tries the update again.
            if (r == 0) IniFiles::WriteIniString("GISPARAMS", "DATATABELLE", d, IniFiles::DefaultFile());
        }
    } catch (...) {
        // the refresh ends without a message of its own; the login goes on
    }
}
