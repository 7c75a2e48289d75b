#pragma once
// The application object: derives the data root from the program folder, settles what lies beside
// the card's databases, runs the login, opens the chosen comune's database for the whole run and
// creates the main frame.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
class CMainFrame;

class CPelandraApp {
public:
    CPelandraApp() = default;
    ~CPelandraApp();

    // `programFolder` is the installation folder (on the card: <card>/Pelagrino). False ends the
    // program; ExitInstance runs in either case.
    bool InitInstance(const std::filesystem::path& programFolder);
    int ExitInstance();

    std::string m_strProgramFolder;  // with its trailing separator
    std::string m_strCodNazionale;
    std::string m_strCodAgronomo;
    sqlite3* m_db = nullptr;
    std::unique_ptr<CMainFrame> m_pMainWnd;

    std::filesystem::path MainDbPath() const;
    std::filesystem::path ComuneFolder() const;
    std::filesystem::path PhotoFolder() const { return ComuneFolder() / "PHOTO"; }

    // The folder that holds the program folder: the card's root, where tarvo/ lies.
    static std::filesystem::path DeriveDataRoot(const std::filesystem::path& programFolder);
    // $PELANDRA_HOME, else the folder of the running program.
    static std::filesystem::path ProgramFolderFromEnvironment();
    // Before any database of the card is opened: what lies beside the main database and every
    // comune database under `dataRoot`/tarvo (CardJournal) that is not the database's own is set
    // aside into the folder's CardJournal::kSetAsideFolder, never played into it, and a box names
    // it; the database's own interrupted save is rolled back (its own log replayed) by an open,
    // so that starting the program and closing it settles every database of the card. The
    // databases that could not be settled (a journal that could not be judged or moved, said in
    // a box): they are not to be opened.
    static std::vector<std::filesystem::path> SettleCardDatabases(const std::filesystem::path& dataRoot);
};

extern CPelandraApp theApp;

// The data root: the folder that holds the program folder and tarvo/ (on the card, its root).
// InitInstance sets it, ExitInstance empties it; every path into the package starts with it.
extern std::filesystem::path g_pszDataRoot;
