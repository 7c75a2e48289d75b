// The exchange station's context object: its working folders (tmp, tmp/fotoc, tmp/fotoc/upload
// kept; tmp/fglc, its map and zipagg emptied at every start and end), the transit file
// tmptransito.dat, tabelle.mdb and the catalog; no declarations database, no explicit connect.
// StationVariants::Install makes Class_Initialize and Class_Terminate clsKebocli's creation and end.
#include <filesystem>

#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/LogFiles.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "platform/remote/DownloadCaps.h"
#include "platform/remotedb/TableSink.h"

namespace fs = std::filesystem;

namespace {

std::string join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

}  // namespace

void clsKebocli::Class_Initialize() {
    DataFolder = ProgramFolder();
    mdbUtil::InitFileSystem();
    IniFiles::InitIni(1024, join(DataFolder, "defaults.ini"));
    // Each kind of file download keeps replies up to its own setting there.
    remote::SetDownloadCapsFile(join(DataFolder, "defaults.ini"));
    LogFiles::InitLogFiles(mdbUtil::SharedFileSystem());
    FileServerSetting = join(DataFolder, "servers.dat");
    NomeFileLogQlxicli = join(join(DataFolder, "log"), "httplog.log");
    const std::string tmp = join(DataFolder, "tmp");
    mdbUtil::PrepareWorkFolder(tmp, 1);
    mdbUtil::PrepareWorkFolder(join(tmp, "fotoc"), 1);
    mdbUtil::PrepareWorkFolder(join(join(tmp, "fotoc"), "upload"), 1);
    TempFolder = join(tmp, "fglc");
    FileTempTransito = join(TempFolder, "tmptransito.dat");
    mdbUtil::PrepareWorkFolder(TempFolder, 0);
    MapFolder = join(TempFolder, "map");
    mdbUtil::PrepareWorkFolder(MapFolder, 0);
    mdbUtil::PrepareWorkFolder(join(DataFolder, "log"), 1);
    mdbUtil::PrepareWorkFolder(join(TempFolder, "zipagg"), 0);
    GestTabelle::ApriTabelle(DataFolder + "/");
    DbTabelle = GestTabelle::Database();
    TabelleFieldKebo::LoadTableFields(DbTabelle);
    remotedb::InstallTableSink();
    ServerKebo = IniFiles::ReadIniString("SERVER", "LOCATION", "", FileServerSetting);
}

void clsKebocli::Class_Terminate() {
    for (const std::string& f : {TempFolder, join(TempFolder, "zipagg"), MapFolder})
        EndStep([&] { mdbUtil::DeleteFilesIn(f); });
    EndStep([] { GestTabelle::ChiudiTabelle(); });
    EndStep([] { Qlxicli::Disconnect(); });
}

std::int32_t clsKebocli::GetSequence(const std::string& nomeseq) {
    ClearTransito();
    if (SidSde::AppendSde(0, "DUAL|*|" + nomeseq + ".NEXTVAL", 0, 0, 0, 0, 0, 0, 0, 0, FileTempTransito, "", "", 1) != 0)
        return 0;
    std::int32_t largest = -10;
    ModFileSystem::CountLinesAndMax(FileTempTransito, largest);
    return largest;
}

std::int32_t clsKebocli::GetQueryString(const std::string& Qry, std::string& thestring) {
    ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser, Qry, 1, FileTempTransito, 0) != 0) return 0;
    return ModFileSystem::ReadLastLine(FileTempTransito, thestring);
}
