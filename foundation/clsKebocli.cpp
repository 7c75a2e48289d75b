#include "foundation/clsKebocli.h"

#include <cstdlib>
#include <filesystem>

#include "foundation/GestTabelle.h"
#include "foundation/IniFiles.h"
#include "foundation/ServerAccess.h"
#include "foundation/TabelleFieldKebo.h"
#include "foundation/mdbUtilFiles.h"
#include "foundation/modComune.h"

namespace fs = std::filesystem;

namespace {

struct ProgramName {
    std::string env = "VESTRUM_HOME";
    std::string folder = "vestrum";
};

ProgramName& programName() {
    static ProgramName p;
    return p;
}

std::unique_ptr<clsKebocli>& holder() {
    static std::unique_ptr<clsKebocli> h;
    return h;
}

std::string join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

// Deletes every file directly in the folder (read-only ones too); subfolders stay.
void emptyFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::error_code fec;
        if (e.is_symlink(fec) || e.is_regular_file(fec)) mdbUtil::DeleteFileIfExists(e.path().string());
    }
}

}  // namespace

void SetProgramName(const std::string& envVariable, const std::string& folderName) {
    programName() = {envVariable, folderName};
}

std::string ProgramFolder() {
    const ProgramName& p = programName();
    fs::path folder;
    if (const char* home = std::getenv(p.env.c_str()); home && *home) {
        folder = home;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        folder = fs::path(xdg) / p.folder;
    } else {
        const char* user = std::getenv("HOME");
        folder = fs::path(user ? user : ".") / ".local" / "share" / p.folder;
    }
    fs::create_directories(folder);
    std::string s = folder.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

clsKebocli::clsKebocli() {
    DataFolder = ProgramFolder();
    TempFolder = join(DataFolder, "tmp");
    mdbUtil::InitFileSystem();
    IniFiles::InitIni(1024, join(DataFolder, "defaults.ini"));
    ServerAccess::InitLogFiles();
    FileServerSetting = join(DataFolder, "servers.dat");
    NomeFileLogQlxicli = join(join(DataFolder, "log"), "httplog.log");
    mdbUtil::PrepareWorkFolder(TempFolder, 1);
    TempFolder = join(join(DataFolder, "tmp"), "fglc");
    DownloadFolder = join(TempFolder, "dwnui");
    FileTempTransito = join(TempFolder, "tmpui.dat");
    mdbUtil::PrepareWorkFolder(TempFolder, 0);
    mdbUtil::PrepareWorkFolder(DownloadFolder, 0);
    mdbUtil::PrepareWorkFolder(join(DownloadFolder, "upload"), 1);
    mdbUtil::PrepareWorkFolder(join(DownloadFolder, "load"), 0);
    mdbUtil::PrepareWorkFolder(join(DownloadFolder, "current"), 0);
    MapFolder = join(TempFolder, "map");
    mdbUtil::PrepareWorkFolder(MapFolder, 0);
    mdbUtil::PrepareWorkFolder(join(DataFolder, "log"), 1);
    mdbUtil::PrepareWorkFolder(join(TempFolder, "zipagg"), 0);
    GestTabelle::ApriTabelle(DataFolder + "/");
    DbTabelle = GestTabelle::Database();
    modComune::ApriDbDichiara(DbDichiara);
    TabelleFieldKebo::LoadTableFields(DbTabelle);
    ServerAccess::Connect(0);
    ServerKebo = IniFiles::ReadIniString("SERVER", "LOCATION", "", FileServerSetting);
}

clsKebocli::~clsKebocli() {
    try {
        listaFogli_.reset();
        for (const std::string& f : {TempFolder, join(TempFolder, "zipagg"), MapFolder, DownloadFolder,
                                     join(DownloadFolder, "load"), join(DownloadFolder, "current")})
            emptyFolder(f);
        GestTabelle::ChiudiTabelle();
        if (DbDichiara.isOpen()) DbDichiara.close();
        ServerAccess::Disconnect();
    } catch (...) {
        // the end goes on whatever a step met
    }
}

clsGisVariables& clsKebocli::VariabiliGis() {
    if (!gis_) gis_ = std::make_unique<clsGisVariables>();
    return *gis_;
}

void clsKebocli::ClearTransito() { mdbUtil::DeleteFileIfExists(FileTempTransito); }

void clsKebocli::PreparaKebo() {
    listaFogli_.reset();
    listaFogli_ = std::make_unique<clsListaFogli>(DbDichiara);
}

clsKebocli& AppContext() {
    auto& h = holder();
    if (!h) h = std::make_unique<clsKebocli>();
    return *h;
}

bool AppContextExists() { return holder() != nullptr; }

void EndAppContext() { holder().reset(); }

#include "platform/prompt/Prompter.h"

bool StartAppContext() {
    try {
        AppContext();
        return true;
    } catch (const std::exception& e) {
        prompt::MsgBox(std::string("Impossibile avviare il programma:\r") + e.what(), prompt::Critical);
        return false;
    }
}
