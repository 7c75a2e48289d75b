// The folder walks of TrovaFiles.h without Qt, so that the device copy program links only this
// library and starts quickly. GetFolderSize lives in TrovaFilesSize.cpp (exchange_variants).
#include "exchange/variants/TrovaFiles.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <filesystem>

#include "platform/core/Utf8.h"

namespace fs = std::filesystem;

namespace TrovaFiles {
namespace {

// Case folding of one UTF-16 unit by the Unicode tables of C.UTF-8; ASCII only where that
// locale is missing. Surrogates fold to themselves.
char16_t fold(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // Loaded on the first non-ASCII letter only: most runs of the copy program never need it.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!unicode) return c;
    const wint_t lower = ::towlower_l(static_cast<wint_t>(c), unicode);
    return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

// "*" and "?" against the whole name; a star's match grows only when the rest fails, so the
// time stays within name length x mask length.
bool match(const std::u16string& name, const std::u16string& mask) {
    std::size_t i = 0, j = 0, star = std::u16string::npos, resume = 0;
    while (i < name.size()) {
        if (j < mask.size() && mask[j] == u'*') {
            star = j++;
            resume = i;
        } else if (j < mask.size() && (mask[j] == u'?' || fold(mask[j]) == fold(name[i]))) {
            ++i;
            ++j;
        } else if (star != std::u16string::npos) {
            j = star + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    while (j < mask.size() && mask[j] == u'*') ++j;
    return j == mask.size();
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
    return match(core::utf8::toUtf16(name), core::utf8::toUtf16(mask));
}

void FindFiles(const std::string& folder, const std::string& mask, std::int32_t& count,
               std::vector<std::string>& files, std::uint8_t flags) {
    const std::string base = withSeparator(folder);
    const std::u16string wanted = core::utf8::toUtf16(mask);
    std::vector<std::string> names, subfolders;
    list(base, names, subfolders);
    for (const auto& n : names) {
        if (!match(core::utf8::toUtf16(n), wanted)) continue;
        ++count;
        if (files.size() < static_cast<std::size_t>(count)) files.resize(files.size() + 256);
        files[static_cast<std::size_t>(count - 1)] = (flags & kBareNames) ? n : base + n;
    }
    if (flags & kSubfolders)
        for (const auto& s : subfolders) FindFiles(base + s + "/", mask, count, files, flags);
}

}  // namespace TrovaFiles
