/*
 * Signs a user in from the station's login form and lets the session be renewed later. Install
 * hands DoLogin and Form_KeyDown to the form and SignIn to the renewal. DoLogin settles in order
 * the HTTP authentication or single sign-on, one batch of server reads into temp files, the
 * verdict on the password, then the user's rows and the client version. It returns nothing: the
 * outcome lies in shared globals, where UserRole 0 means no access. Form_KeyDown changes the
 * server that the next DoLogin addresses, while SignIn and CloseSignIn share one renewal session.
 */
#include "exchange/shell/frmLoginStation.h"

#include <memory>

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <QWidget>
#include <filesystem>

#include "foundation/forms/ListPicker.h"
#include "exchange/signon/SignOnSession.h"
#include "exchange/signon/SsoClient.h"
#include "exchange/variants/TrovaFiles.h"
#include "exchange/variants/UtilityVarieStation.h"
#include "exchange/variants/ornik_sso.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/server/QlxExt.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SessionRenewal.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"
#include "platform/forms/KeyCodes.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"

namespace fs = std::filesystem;

namespace {

std::string temp(const char* name) { return (fs::path(TempFolder) / name).string(); }

// Goes through QString so that accented letters are raised too ("è" to "È"), which a bytewise
// conversion of UTF-8 would miss.
std::string upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// An empty text counts as blank as well.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The server's numbers never stop a login: one that does not fit reads as 0.
std::int32_t whole(const std::string& field) {
    try {
        return core::toInt32(core::leadingNumber(field));
    } catch (const core::RuntimeError&) {
        // A role that ends up here as 0 is treated by DoLogin as no authorisation.
        return 0;
    }
}
double number(const std::string& field) { return core::leadingNumberInRange(field).value_or(0); }

// Seconds between two YYYYMMDDHHNNSS stamps; false when either is not one.
bool secondsApart(const std::string& a, const std::string& b, std::int64_t& seconds) {
    // Only the first fourteen characters are parsed, so a separator after the stamp does no harm:
    // 20240101000000 and 20240101050000 are 18000 seconds apart, in either order.
    const auto format = QStringLiteral("yyyyMMddHHmmss");
    const QDateTime x = QDateTime::fromString(QString::fromStdString(a.substr(0, 14)), format);
    const QDateTime y = QDateTime::fromString(QString::fromStdString(b.substr(0, 14)), format);
    if (!x.isValid() || !y.isValid()) return false;
    seconds = std::llabs(x.secsTo(y));
    return true;
}

// Holds silent mode raised for its own lifetime, so that every early return of DoLogin lowers it
// again.
struct Bracket {
    Bracket() { Qlxicli::AdjustSilentMode(1); }
    ~Bracket() { Qlxicli::AdjustSilentMode(-1); }
};

void refuse(frmLogin& f) {
    f.window().repaint();
    f.ShowRefusal();
}

// The user rows of utenti.dat; false (with the reason shown) when a row lacks fields.
bool readUserRows() {
    std::vector<std::string> lines, f;
    const std::int32_t n = ModFileSystem::ReadAllLines(temp("utenti.dat"), lines);
    // One slot more than there are rows, so that index 0 exists even for an empty answer: role 0
    // then comes out, and DoLogin refuses the user.
    std::vector<std::string> provinces(static_cast<std::size_t>(n) + 1);
    std::vector<std::int32_t> roles(static_cast<std::size_t>(n) + 1, 0), sectors(static_cast<std::size_t>(n) + 1, 0);
    std::int32_t def = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        ModFileSystem::SplitFields(lines[static_cast<std::size_t>(i)], ",", f);
        // A line with fewer than two fields is passed over and its slot keeps role 0; one with two
        // to four is a cut row and ends the login.
        if (f.size() < 2) continue;
        if (f.size() < 5) {
            prompt::MsgBox("Dati dell'utente incompleti dal server: " + lines[static_cast<std::size_t>(i)],
                           prompt::Exclamation);
            UserRole = 0;
            return false;
        }
        const auto at = static_cast<std::size_t>(i);
        provinces[at] = f[2];
        roles[at] = whole(f[4]);
        sectors[at] = whole(f[1]);
        // The last row with a positive ELENCO_DEF becomes the default; when none has one, row 0
        // stays.
        if (number(f[3]) > 0) def = i;
    }
    // The shared lists are replaced only after the whole file has been read, so a cut row leaves
    // them as they were. The three lists keep the same index for the same row.
    UserRowCount = n;
    UserProvinces = provinces;
    UserRoles = roles;
    UserSectors = sectors;
    const auto d = static_cast<std::size_t>(def);
    UserRole = roles[d];
    UserSector = sectors[d];
    UserProvince = provinces[d];
    return true;
}

// Compares the installed version with two server variables. With 5 installed, KEBOCVERSION 6 and
// KEBOCMINVERSION 4, the user is only advised to update; with a minimum of 5.5 the role is zeroed,
// which undoes the login. A variable the server does not give reads as 0 and so asks for nothing.
void checkVersion(const std::string& installed) {
    clsGisVariables& gis = AppContext().VariabiliGis();
    const double have = number(installed);
    if (have >= number(gis.GetVariabile("KEBOCVERSION", ""))) return;
    const std::string portal = "\rAccedere al portale di FRONT OFFICE alla pagina Download e documentazione.";
    if (have >= number(gis.GetVariabile("KEBOCMINVERSION", ""))) {
        prompt::MsgBox("Si consiglia di controllare lo stato degli aggiornamenti." + portal, prompt::Information,
                       "KEBOClient Versione " + installed);
    } else {
        prompt::MsgBox("E' necessario aggiornare KEBOClient." + portal, prompt::Information,
                       "KEBOClient Versione " + installed);
        UserRole = 0;
    }
}

}  // namespace

namespace StationLogin {

// Runs the whole login for the credentials typed in the form. UserRole is assigned late, from the
// user rows, and can still be zeroed by the version check after that, so it is to be read only
// once this has returned.
void DoLogin(frmLogin& form) {
    clsKebocli& ctx = AppContext();
    const std::string installed = IniFiles::ReadDefaultIni("AGGIO", "VERSION", "");
    form.window().repaint();
    Bracket silent;
    ctx.ClearTransito();
    LoginHttpAuth = 0;
    const std::string address = ctx.ServerKebo + "qlxJsSDO";
    const std::string user = form.txtUserName.text(), password = form.txtPassword.text();

    // The probe: made-up credentials; a server that answers 401 wants the typed ones.
    auto randomText = [] { return UtilityVarie::ToText(core::Variant(QRandomGenerator::global()->generateDouble())); };
    int ok = remote::HttpDownloadFile(address, ctx.FileTempTransito, randomText(), randomText(), remote::Fetch::Login);
    if (ok == 0 && contains(SidSde::GetLastErrorText(), " 401")) {
        // Set before the second try: -1 records that the server itself checks the typed
        // credentials, which later makes the PWD query needless.
        LoginHttpAuth = -1;
        ok = remote::HttpDownloadFile(address, ctx.FileTempTransito, user, password, remote::Fetch::Login);
    }
    // A 401 that remains means wrong credentials and gets the form's refusal alone; any other
    // error is shown first, as its text is the only clue to the cause.
    if (ok == 0) {
        const std::string error = SidSde::GetLastErrorText();
        if (!contains(error, " 401")) prompt::MsgBox(error, prompt::Exclamation);
        return refuse(form);
    }
    // The answer's last line is either the client's name or a text holding "sso_server", which
    // asks for the single sign-on.
    ModFileSystem::ReadLastLine(ctx.FileTempTransito, ClientName);
    bool signedOn = false;
    if (contains(ClientName, "sso_server")) {
        SsoServer = UtilityVarie::ExtractSsoServer(ClientName);
        ornik_sso::OpenSession(SsoServer, ctx.ServerKebo);
        // The callback tries the ticket as password with an empty user name. It downloads into the
        // same transit file, so a successful sign-on has replaced the answer and ClientName must
        // be read again.
        signedOn = signon::SignOn(ornik_sso::SsoHandle(), user, password, [&](const std::string& ticket) {
                       return remote::HttpDownloadFile(address, ctx.FileTempTransito, "", ticket, remote::Fetch::Login) != 0;
                   }) == signon::Outcome::SignedOn;
        if (signedOn) ModFileSystem::ReadLastLine(ctx.FileTempTransito, ClientName);
    }
    // Tested a second time on purpose: it catches both a failed sign-on, which left ClientName
    // unchanged, and a server that still asks for one after accepting the ticket.
    if (contains(ClientName, "sso_server")) {
        // Only the sign-on's own reason: the HTTP client's last error is the probe's 401 here.
        const std::string error = ornik_sso_lasterror();
        if (!blank(error)) prompt::MsgBox(error, prompt::Exclamation);
        return refuse(form);
    }

    frmLogin::ExtractClientName();
    form.window().repaint();
    CurrentUser = user;
    CurrentPassword = password;
    remote::DrvSDESetHttpParams(address, "", "");
    remote::B1_SetHTTPParams(ctx.ServerKebo + "qlxJsSQL?function=", "", "");
    const std::string sysdate = temp("sysdate.dat"), utenti = temp("utenti.dat"), gisparam = temp("gisparam.dat"),
                      login = temp("login.dat");
    // Answers left from an earlier login must go first, or a read that writes nothing would leave
    // the old file to be taken for this user's.
    for (const auto& f : {sysdate, utenti, gisparam, login}) mdbUtil::DeleteFileIfExists(f);

    // The server authenticated the typed credentials (or the sign-on did): that is the verdict on
    // them. Only a probe the server accepted leaves the password to read 4.
    const bool authenticated = LoginHttpAuth == -1 || signedOn;
    const std::string users = TabelleFieldKebo::TableName(32), key = TabelleFieldKebo::FirstField(32);
    // Both sides are upper-cased, so the user name is matched without regard to case.
    const std::string condition = "UPPER(UTENTE)=" + SqlLiteral::Quote(upper(user));
    auto queue = [](const std::string& request, const std::string& file) {
        SidSde::AppendSdeBlockAdd(0, request, file, "", "", "", 0, 0, 0, 0, 0, 0, "");
    };
    queue("DUAL|*SYSDATE|SYSDATE", sysdate);
    // The order of these columns is a contract with readUserRows, which takes SETTORE from field
    // 1, PROV_RIF from 2, ELENCO_DEF from 3 and the highest role from 4. A column added or moved
    // here has to be followed there.
    queue(users + "|*" + key +
              "|UTENTE,SETTORE,PROV_RIF,ELENCO_DEF,(SELECT MAX(RUOLO) FROM GISUSERS WHERE UPPER(USR)=UPPER(UTENTE))|" +
              condition,
          utenti);
    queue(TabelleFieldKebo::TableName(31) + "|*VARIABILE|VARIABILE,VALORE", gisparam);
    if (!authenticated)
        queue(users + "|*" + key + "|UPPER(UTENTE)|" + condition + " AND PWD=" + SqlLiteral::Quote(password), login);
    // The four files are read only after this call has returned 0; on failure the role is zeroed
    // and none of them is looked at.
    if (SidSde::AppendSdeBlockGo(QlxExt::MapHandle(), 0, 0, 0, 0, 0, 0, 0, 0, 0) != 0) {
        prompt::MsgBox("Errore scaricando i dati dal server, riprovare!", prompt::Exclamation);
        UserRole = 0;
        return;
    }
    form.window().repaint();

    bool verdict = true;
    std::string last;
    // A missing or unreadable server time skips the clock check instead of stopping the login.
    if (ModFileSystem::ReadLastLine(sysdate, last) > 0) {
        std::int64_t apart = 0;
        if (secondsApart(last, frmLogin::NowStamp()(), apart) && apart > frmLogin::kMaxClockOffset) {
            prompt::MsgBox("C'\xC3\xA8 una differenza maggiore di 5 ore, verificare la data e l'ora del sistema",
                           prompt::Exclamation);
            verdict = false;
        }
    }
    clsGisVariables& gis = ctx.VariabiliGis();
    gis.GetVarsFromFile(gisparam);
    // The function mode (DATOLOGIN) asks the server's function after the server's own
    // authentication; otherwise that authentication, or read 4, is the verdict on the password.
    const bool filter = gis.GetVariabile("FILTERLOGIN", "") != "NO";
    const std::string function = gis.GetVariabile("DATOLOGIN", "");
    // With a function set and the filter on, its answer alone counts, even for a user already
    // authenticated. Otherwise login.dat is read only when the server did not authenticate: its
    // row ends with the field separator, so user "rossi" must give "ROSSI,".
    const bool credentials =
        filter && !function.empty()
            ? frmLogin::PasswordFunctionAnswers(function)
            : authenticated || (ModFileSystem::ReadLastLine(login, last) > 0 && upper(last) == upper(CurrentUser) + ",");
    mdbUtil::DeleteFileIfExists(login);
    // With the filter on, the credentials alone decide and the clock message was just a warning.
    // With FILTERLOGIN "NO", the clock must be right too.
    if (filter) verdict = credentials;
    else verdict = verdict && credentials;
    if (!credentials) prompt::MsgBox("Nomeutente o Password sbagliata", prompt::Exclamation);
    if (!verdict) return;

    if (!readUserRows()) return;
    if (UserRole != 0) {
        frmLogin::refreshTables();
        // A differing DATACOLTURE marks the local colture.mdb as out of date. When both sides lack
        // the value they compare equal and the file stays.
        if (gis.GetVariabile("DATACOLTURE", "") != IniFiles::ReadDefaultIni("GISPARAMS", "DATACOLTURE", ""))
            mdbUtil::DeleteFileIfExists((fs::path(DataFolder) / "colture.mdb").string());
        checkVersion(installed);
    } else {
        prompt::MsgBox("L'utente corrente non ha l'autorizzazione per utilizzare questo software.",
                       prompt::Exclamation);
    }
}

// On Shift and the OEM 102 key, lets the user pick one of the saved servers*.dat files as the
// server settings. The key is swallowed only when the bak folder exists; otherwise it reaches the
// text box as typed.
void Form_KeyDown(frmLogin& form, int& keyCode, int shift) {
    if (keyCode != forms::vbKeyOem102 || shift != forms::vbKeyShiftMask) return;
    const fs::path bak = fs::path(DataFolder) / "bak";
    std::error_code ec;
    if (!fs::is_directory(bak, ec)) return;
    keyCode = 0;
    std::int32_t n = 0;
    std::vector<std::string> files;
    TrovaFiles::FindFiles(bak.string(), "servers*.dat", n, files, TrovaFiles::kNoListing);
    std::string rows;
    for (std::int32_t i = 0; i < n; ++i)
        rows += UtilityVarie::ToText(core::Variant(static_cast<std::int32_t>(i))) + "|" +
                files[static_cast<std::size_t>(i)] + "\xC3\x9E";
    // The literals are split after the separator because a hex escape takes in every hex digit
    // that follows: joined, the "0" or "1500" would become part of it.
    initlist("Selezionare servers.dat da usare", "ID\xC3\x9E" "0\xC3\x9ESERVER\xC3\x9E" "1500\xC3\x9E", rows, "|",
             "\xC3\x9E");
    std::int32_t chosen = 0;
    // The chosen value indexes `files`, so it is checked against the range; with no files found,
    // the initial 0 fails this test too.
    if (showlist(chosen, 0) != 0 || chosen < 0 || chosen >= n) return;
    const std::string source = files[static_cast<std::size_t>(chosen)];
    // Read before the copy, so that a file naming no server never overwrites the working settings.
    const std::string location = IniFiles::ReadIniString("SERVER", "LOCATION", "", source);
    if (location.empty()) {
        prompt::MsgBox("Il file scelto non contiene [SERVER] LOCATION: " + source, prompt::Exclamation);
        return;
    }
    clsKebocli& ctx = AppContext();
    // The error code keeps a failed copy from throwing. User name and server change only after it
    // succeeds, so the form and the settings file stay in step.
    fs::copy_file(source, ctx.FileServerSetting, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        prompt::MsgBox("Impossibile copiare " + source + ": " + ec.message(), prompt::Exclamation);
        return;
    }
    form.txtUserName.setText(IniFiles::ReadIniString("DEFAULT", "UID", "", ctx.FileServerSetting));
    ctx.ServerKebo = location;
}

namespace {

// The renewal's sign-on session stays open for the rest of the run, as the login's does: the
// central session its ticket opened ends with it. The next renewal or CloseSignIn closes it.
std::unique_ptr<SignOnSession>& renewal() {
    static std::unique_ptr<SignOnSession> session;
    return session;
}

}  // namespace

// Opens a fresh session while the last one is still held, then puts it in that one's place. The
// result, `why` and `refused` come from Open unchanged; no message is shown here.
bool SignIn(const std::string& user, const std::string& password, std::string& why, bool& refused) {
    clsKebocli& ctx = AppContext();
    auto session = std::make_unique<SignOnSession>(ctx.ServerKebo, ctx.FileServerSetting);
    const bool open = session->Open(user, password, why, refused);
    renewal() = std::move(session);  // the last one closes once this one holds the server's session
    return open;
}

// Harmless when no renewal took place, and a later SignIn simply stores a new session.
void CloseSignIn() { renewal().reset(); }

// Only assigns the hooks, so calling it again changes nothing; it has to come before the login
// form is used.
void Install() {
    frmLogin::Procedure() = DoLogin;
    frmLogin::KeyHandler() = Form_KeyDown;
    SessionRenewal::SetSignIn(SignIn);
}

}  // namespace StationLogin
