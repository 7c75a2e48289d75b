#include "foundation/files/ProgramFolders.h"

#include <cstdlib>
#include <filesystem>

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
    return s;
}
