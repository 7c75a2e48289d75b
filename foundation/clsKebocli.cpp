/*
 * Builds, hands out and ends the program's one context object, which holds the paths, databases
 * and settings other code works with. AppContext creates it on first use, through an installed
 * Creation function or the default steps; EndAppContext destroys it, through Ending or the default
 * end. The creation steps depend on their order, since later ones use the folders, settings and
 * databases of earlier ones. An exception stops the creation, while each step of the end is
 * shielded from the failures of the others.
 */
#include "foundation/clsKebocli.h"

#include <filesystem>

#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/files/LogFiles.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SessionRenewal.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/tables/modComune.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/DownloadCaps.h"
#include "platform/remotedb/TableSink.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<clsKebocli>& holder() {
    static std::unique_ptr<clsKebocli> h;
    return h;
}

std::string join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

}  // namespace

std::function<void(clsKebocli&)>& clsKebocli::Creation() {
    static std::function<void(clsKebocli&)> f;
    return f;
}

std::function<void(clsKebocli&)>& clsKebocli::Ending() {
    static std::function<void(clsKebocli&)> f;
    return f;
}

clsKebocli::clsKebocli() {
    // An installed Creation replaces every step below, so it has to fill the paths and databases
    // itself.
    if (Creation()) {
        Creation()(*this);
        return;
    }
    DataFolder = ProgramFolder();
    TempFolder = join(DataFolder, "tmp");
    mdbUtil::InitFileSystem();
    IniFiles::InitIni(1024, join(DataFolder, "defaults.ini"));
    // Each kind of file download keeps replies up to its own setting there.
    remote::SetDownloadCapsFile(join(DataFolder, "defaults.ini"));
    LogFiles::InitLogFiles(mdbUtil::SharedFileSystem());
    FileServerSetting = join(DataFolder, "servers.dat");
    NomeFileLogQlxicli = join(join(DataFolder, "log"), "httplog.log");
    mdbUtil::PrepareWorkFolder(TempFolder, 1);
    // From here on TempFolder is tmp/fglc; tmp itself was prepared first because the new folder
    // lies in it.
    TempFolder = join(join(DataFolder, "tmp"), "fglc");
    DownloadFolder = join(TempFolder, "dwnui");
    FileTempTransito = join(TempFolder, "tmpui.dat");
    // The folders prepared with 0 are the ones the default end empties; those with 1 (tmp, upload,
    // log) are not emptied there.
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
    // Remote reads into local tables go through the local database layer.
    remotedb::InstallTableSink();
    Qlxicli::Connect(0);
    ServerKebo = IniFiles::ReadIniString("SERVER", "LOCATION", "", FileServerSetting);
}

clsKebocli::~clsKebocli() {
    // The cache was made from DbDichiara, so it goes before that database closes, and also before
    // an installed Ending runs.
    EndStep([&] { listaFogli_.reset(); });
    if (Ending()) {
        EndStep([&] { Ending()(*this); });
        return;
    }
    for (const std::string& f : {TempFolder, join(TempFolder, "zipagg"), MapFolder, DownloadFolder,
                                 join(DownloadFolder, "load"), join(DownloadFolder, "current")})
        EndStep([&] { mdbUtil::DeleteFilesIn(f); });
    EndStep([] { GestTabelle::ChiudiTabelle(); });
    EndStep([&] {
        if (DbDichiara.isOpen()) DbDichiara.close();
    });
    EndStep([] { Qlxicli::Disconnect(); });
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
    if (!h) {
        // The holder is filled only once the constructor returns: creation steps must use the
        // object they are given, as AppContext() there would start a second creation. If a step
        // throws, the holder stays empty and the next call tries again.
        h = std::make_unique<clsKebocli>();
        // A session the server ended is opened anew at the address of the run's server.
        SessionRenewal::SetAddress([] { return AppContext().ServerKebo + "qlxJsSDO"; });
    }
    return *h;
}

void EndStep(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
    }
}

bool AppContextExists() { return holder() != nullptr; }

// reset empties the holder before the destructor runs, so AppContextExists() already answers false
// during the end steps.
void EndAppContext() { holder().reset(); }

bool StartAppContext() {
    try {
        AppContext();
        return true;
    } catch (const std::exception& e) {
        prompt::MsgBox(std::string("Impossibile avviare il programma:\r") + e.what(), prompt::Critical);
        return false;
    }
}
