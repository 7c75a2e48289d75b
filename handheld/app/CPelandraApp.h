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

    const std::filesystem::path& DataRoot() const { return dataRoot_; }
    std::filesystem::path MainDbPath() const { return dataRoot_ / "tarvo" / "Pelagrino_ppc.db"; }
    std::filesystem::path ComuneFolder() const { return dataRoot_ / "tarvo" / m_strCodNazionale; }
    std::filesystem::path PhotoFolder() const { return ComuneFolder() / "PHOTO"; }

    // The folder that holds the program folder: the card's root, where tarvo/ lies.
    static std::filesystem::path DeriveDataRoot(const std::filesystem::path& programFolder);
    // $PELANDRA_HOME, else the folder of the running program.
    static std::filesystem::path ProgramFolderFromEnvironment();

private:
    std::filesystem::path dataRoot_;
};

extern CPelandraApp theApp;
