#include "handheld/app/CPelandraApp.h"

#include <cstdlib>

#include <QCoreApplication>

#include "handheld/app/CMainFrame.h"
#include "handheld/inspection/CLoginDlg.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/PlainName.h"
#include "platform/prompt/Prompter.h"

CPelandraApp theApp;
std::filesystem::path g_pszDataRoot;

CPelandraApp::~CPelandraApp() {
    m_pMainWnd.reset();
    if (m_db) HandheldSql::Close(m_db);
}

std::filesystem::path CPelandraApp::MainDbPath() const { return g_pszDataRoot / "tarvo" / "Pelagrino_ppc.db"; }

std::filesystem::path CPelandraApp::ComuneFolder() const { return g_pszDataRoot / "tarvo" / m_strCodNazionale; }

std::filesystem::path CPelandraApp::DeriveDataRoot(const std::filesystem::path& programFolder) {
    std::filesystem::path p = std::filesystem::absolute(programFolder).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // a trailing separator
    return p.parent_path();
}

std::filesystem::path CPelandraApp::ProgramFolderFromEnvironment() {
    if (const char* home = std::getenv("PELANDRA_HOME"); home && *home) return home;
    return QCoreApplication::applicationDirPath().toStdString();
}

bool CPelandraApp::InitInstance(const std::filesystem::path& programFolder) {
    QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
    g_pszDataRoot = DeriveDataRoot(programFolder);

    CLoginDlg login(MainDbPath());
    if (login.DoModal() != mfc::IDOK) return false;
    m_strCodNazionale = login.m_strCodNazionale;
    m_strCodAgronomo = login.m_strCodAgronomo;

    // The comune code comes from the package: it must name a folder inside tarvo/.
    std::string why = "the comune code '" + m_strCodNazionale + "' names no folder of the package";
    const std::filesystem::path comuneDb = ComuneFolder() / "db_comu.db";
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
    m_strProgramFolder = (folder / "").string();
    return true;
}

int CPelandraApp::ExitInstance() {
    m_pMainWnd.reset();  // the map window stops the GPS worker and frees the compass
    if (m_db) {
        HandheldSql::Close(m_db);
        m_db = nullptr;
    }
    g_pszDataRoot.clear();
    return 0;
}
