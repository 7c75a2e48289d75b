#pragma once
// The application object: derives the data root from the program folder, runs the login, opens
// the chosen comune's database for the whole run and creates the main frame.
#include <filesystem>
#include <memory>
#include <string>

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
};

extern CPelandraApp theApp;

// The data root: the folder that holds the program folder and tarvo/ (on the card, its root).
// InitInstance sets it, ExitInstance empties it; every path into the package starts with it.
extern std::filesystem::path g_pszDataRoot;
