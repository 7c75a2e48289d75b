#include "exchange/variants/TrovaFiles.h"

#include <QString>
#include <algorithm>
#include <filesystem>

#include "exchange/variants/mdbUtilStation.h"

namespace fs = std::filesystem;

namespace TrovaFiles {
namespace {

bool match(const QString& name, int i, const QString& mask, int j) {
    while (j < mask.size()) {
        const QChar m = mask[j];
        if (m == '*') {
            while (j < mask.size() && mask[j] == '*') ++j;
            if (j == mask.size()) return true;
            for (int k = i; k <= name.size(); ++k)
                if (match(name, k, mask, j)) return true;
            return false;
        }
        if (i >= name.size()) return false;
        if (m != '?' && m.toCaseFolded() != name[i].toCaseFolded()) return false;
        ++i;
        ++j;
    }
    return i == name.size();
}

// The entries of a folder in name order: files and subfolders, without "." names.
void list(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>& folders) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code dec;
        if (e.is_directory(dec)) folders.push_back(name);
        else files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
}

std::string withSeparator(std::string folder) {
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    return folder;
}

}  // namespace

std::string TrimAtNul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool MatchesMask(const std::string& name, const std::string& mask) {
    return match(QString::fromStdString(name), 0, QString::fromStdString(mask), 0);
}

std::int32_t GetFolderSize(const std::string& folder, const std::string& mask) {
    const std::string base = withSeparator(folder);
    std::vector<std::string> files, folders;
    list(base, files, folders);
    std::int32_t total = 0;
    for (const auto& f : files)
        if (MatchesMask(f, mask)) total = static_cast<std::int32_t>(total + mdbUtil::GetFileSize(base + f));
    return total;
}

void FindFiles(const std::string& folder, const std::string& mask, std::int32_t& count,
               std::vector<std::string>& files, std::uint8_t flags) {
    const std::string base = withSeparator(folder);
    std::vector<std::string> names, subfolders;
    list(base, names, subfolders);
    for (const auto& n : names) {
        if (!MatchesMask(n, mask)) continue;
        ++count;
        if (files.size() < static_cast<std::size_t>(count)) files.resize(files.size() + 256);
        files[static_cast<std::size_t>(count - 1)] = (flags & kBareNames) ? n : base + n;
    }
    if (flags & kSubfolders)
        for (const auto& s : subfolders) FindFiles(base + s + "/", mask, count, files, flags);
}

}  // namespace TrovaFiles
