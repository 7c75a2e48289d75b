/*
 * Starts and ends the program: it finds the data root, settles interrupted saves beside the card's
 * databases, runs the login, opens the comune database and shows the main frame. InitInstance does
 * this in a fixed order, each step needing the one before: paths need the data root, and the
 * comune folder needs the code from the login. The database handle belongs to the application and
 * the map window only borrows it, so the window is always destroyed before the handle is closed.
 */
#include "handheld/app/CPelandraApp.h"

#include <algorithm>
#include <cstdlib>

#include <QCoreApplication>

#include "handheld/app/CMainFrame.h"
#include "handheld/inspection/CLoginDlg.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/package/CardJournal.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/PlainName.h"
#include "platform/core/RegularFile.h"
#include "platform/prompt/Prompter.h"

CPelandraApp theApp;
std::filesystem::path g_pszDataRoot;

// Repeats the cleanup of ExitInstance for a run that did not get there. After ExitInstance both
// members are null and nothing is closed twice.
CPelandraApp::~CPelandraApp() {
    m_pMainWnd.reset();
    if (m_db) HandheldSql::Close(m_db);
}

std::filesystem::path CPelandraApp::MainDbPath() const { return g_pszDataRoot / "tarvo" / "Pelagrino_ppc.db"; }

std::filesystem::path CPelandraApp::ComuneFolder() const { return g_pszDataRoot / "tarvo" / m_strCodNazionale; }

// The data root is the parent of the program folder, with or without a trailing separator:
// "/card/app/" loses its empty last part first, and both it and "/card/app" give "/card".
std::filesystem::path CPelandraApp::DeriveDataRoot(const std::filesystem::path& programFolder) {
    std::filesystem::path p = std::filesystem::absolute(programFolder).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // a trailing separator
    return p.parent_path();
}

// An empty PELANDRA_HOME counts as not set.
std::filesystem::path CPelandraApp::ProgramFolderFromEnvironment() {
    if (const char* home = std::getenv("PELANDRA_HOME"); home && *home) return home;
    return QCoreApplication::applicationDirPath().toStdString();
}

// Returns the databases that must not be opened, each already explained to the user in a box. For
// each one, files of another database are moved away before anything opens it, because SQLite
// would take a journal or log lying beside it for its own. A tarvo folder that cannot be read
// leaves just the main database to check.
std::vector<std::filesystem::path> CPelandraApp::SettleCardDatabases(const std::filesystem::path& dataRoot) {
    namespace fs = std::filesystem;
    const fs::path tarvo = dataRoot / "tarvo";
    std::vector<fs::path> databases{tarvo / "Pelagrino_ppc.db"}, unsettled;
    std::error_code ec;
    for (fs::directory_iterator it(tarvo, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && core::IsPlainName(it->path().filename().string()))
            databases.push_back(it->path() / "db_comu.db");
    // Sorting starts at the second entry, so the main database stays first and the rest follow in
    // the same order on every run, whatever order the directory gives.
    std::sort(databases.begin() + 1, databases.end());
    for (const fs::path& db : databases) {
        if (!core::IsRegularFile(db)) continue;  // the open that needs it says why
        bool unjudged = false;
        const std::vector<std::string> foreign = CardJournal::Foreign(db, unjudged);
        std::vector<fs::path> moved;
        std::string why;
        if (unjudged) {
            prompt::MsgBox("Impossibile verificare il salvataggio interrotto accanto al database " + db.string() +
                               ": liberare spazio sulla scheda e riavviare il programma.",
                           prompt::Exclamation);
            unsettled.push_back(db);
            continue;
        }
        if (!CardJournal::SetAside(db, foreign, moved, why)) {
            prompt::MsgBox("Impossibile mettere da parte il file accanto al database " + db.string() + ": " + why,
                           prompt::Exclamation);
            unsettled.push_back(db);
            continue;
        }
        std::string text;
        for (const fs::path& to : moved)
            text += "Accanto al database " + db.string() + " c'era un file di un altro database (" +
                    to.filename().string() + "): non \xC3\xA8 stato applicato ed \xC3\xA8 stato messo in " + to.string() +
                    ".\n";
        if (!text.empty()) prompt::MsgBox(text + "I dati salvati nel database restano come sono.", prompt::Exclamation);
        // What is left beside it is its own: an open read-write rolls the save back, replays the log.
        if (CardJournal::JournalIsHot(db.string() + "-journal") || CardJournal::LogHasFrames(db.string() + "-wal"))
            HandheldSql::Close(HandheldSql::Open(db, HandheldSql::OpenMode::ReadWrite));
    }
    return unsettled;
}

// False means the program should not go on; apart from a login that was not confirmed, the user
// has by then seen a box with the reason.
bool CPelandraApp::InitInstance(const std::filesystem::path& programFolder) {
    QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
    g_pszDataRoot = DeriveDataRoot(programFolder);
    const std::vector<std::filesystem::path> unsettled = SettleCardDatabases(g_pszDataRoot);
    // Compares paths as written, which works because both sides are built from g_pszDataRoot in
    // the same way.
    const auto settled = [&](const std::filesystem::path& db) {
        return std::find(unsettled.begin(), unsettled.end(), db) == unsettled.end();
    };
    if (!settled(MainDbPath())) return false;

    CLoginDlg login(MainDbPath());
    if (login.DoModal() != mfc::IDOK) return false;
    m_strCodNazionale = login.m_strCodNazionale;
    m_strCodAgronomo = login.m_strCodAgronomo;

    // The comune code comes from the package: it must name a folder inside tarvo/.
    std::string why = "the comune code '" + m_strCodNazionale + "' names no folder of the package";
    const std::filesystem::path comuneDb = ComuneFolder() / "db_comu.db";
    if (!settled(comuneDb)) return false;
    if (core::IsPlainName(m_strCodNazionale))
        m_db = HandheldSql::Open(comuneDb, HandheldSql::OpenMode::ReadWrite, nullptr, &why);
    if (!m_db) {
        prompt::MsgBox(HandheldSql::CantOpenText(comuneDb, why));
        return false;
    }
    // A database that cannot take it now refuses the first photo, which says so.
    PackagePhotos::OpenRecord(m_db, PhotoFolder());

    MapContext ctx{m_db, ComuneFolder(), PhotoFolder(), m_strCodAgronomo};
    m_pMainWnd = std::make_unique<CMainFrame>(std::move(ctx));
    m_pMainWnd->show();

    std::filesystem::path folder = std::filesystem::absolute(programFolder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    // Appending an empty part adds the trailing separator: "/card/app" becomes "/card/app/".
    m_strProgramFolder = (folder / "").string();
    return true;
}

// The window goes first because its dialogs and commands use the raw database pointer.
int CPelandraApp::ExitInstance() {
    m_pMainWnd.reset();  // the map window stops the GPS worker and frees the compass
    if (m_db) {
        HandheldSql::Close(m_db);
        m_db = nullptr;
    }
    g_pszDataRoot.clear();
    return 0;
}
