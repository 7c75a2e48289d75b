#include "foundation/files/ProgramFolders.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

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

// What a new program folder takes from the installation: the read-only data, and for the station
// the programs it starts from its own folder.
std::vector<std::string> installedFiles(const std::string& folder) {
    if (folder == "colvara") return {"tabelle.mdb", "RAPIFileCopy", "loadfoto"};
    return {"tabelle.mdb"};
}

// Copies each of those files that the program folder lacks from beside the executable (a build
// tree) or from the installed data and program folders under the prefix.
void provideInstalledFiles(const fs::path& programFolder, const std::string& folderName) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const fs::path bin = exe.parent_path();
    const fs::path sources[] = {bin, bin.parent_path() / "share" / folderName, bin.parent_path() / "libexec" / folderName};
    for (const std::string& name : installedFiles(folderName)) {
        const fs::path target = programFolder / name;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        for (const fs::path& source : sources) {
            if (!fs::is_regular_file(source / name, ec)) continue;
            fs::copy_file(source / name, target, ec);
            if (!ec) fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
            break;
        }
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
    // Absolute, so that the folder names stay right for the programs the station starts.
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    std::string s = (ec ? folder : absolute).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    provideInstalledFiles(s, p.folder);
    return s;
}
