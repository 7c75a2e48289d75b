/*
 * Finds, numbers and describes the photos of one folder, where a ".jpg" and a ".dat" of the same
 * stem belong together. Lookups list the folder and compare names in lower case, so they do not
 * depend on how the file system treats case. Nothing is cached: a number from FreeNumber holds
 * only until another file takes that name.
 */
#include "handheld/inspection/FieldPhotos.h"

#include <algorithm>
#include <charconv>

#include <QDateTime>

#include "handheld/package/PhotoInfo.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/RegularFile.h"

namespace FieldPhotos {

namespace fs = std::filesystem;

namespace {

std::string sixDecimals(double v) {
    // The longest double takes 317 characters here: a sign, 309 digits, the point and six
    // decimals.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code overloads a missing or unreadable folder gives an empty list instead of
    // an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    return out;
}

bool isPhotoOf(const std::string& name, const std::string& lowPrefix) {
    const std::string low = core::asciiLower(name);
    // The 7 is three digits plus ".jpg". The fixed length keeps parcels apart: for prefix "x45",
    // "x451001.jpg" has 8 characters after it and is refused.
    if (low.size() != lowPrefix.size() + 7 || low.compare(0, lowPrefix.size(), lowPrefix) != 0) return false;
    for (std::size_t i = lowPrefix.size(); i < lowPrefix.size() + 3; ++i)
        if (low[i] < '0' || low[i] > '9') return false;
    return low.compare(low.size() - 4, 4, ".jpg") == 0;
}

}  // namespace

std::string ScrambleLine(const std::string& line) {
    const int key = PhotoInfo::kScrambleKey, mask = PhotoInfo::kScrambleOffset - key;
    std::string out = line;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const int a = static_cast<unsigned char>(line[i]);
        // Undoing this takes the XOR first, then the opposite shift at the same position. The mask
        // with 0xFF below wraps results outside a byte: -3 becomes 253.
        const int shifted = (i % 2 == 0) ? a + key : a - key;  // i = 0 is position 1
        out[i] = static_cast<char>((shifted & 0xFF) ^ mask);
    }
    return out;
}

bool SafePrefix(const std::string& prefix) {
    if (prefix.empty()) return false;
    return std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    });
}

fs::path ResolveFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return folder;
    fs::path f = folder;
    // A trailing separator leaves an empty filename: "card/PHOTO/" becomes "card/PHOTO", which has
    // a name to match.
    if (!f.has_filename()) f = f.parent_path();
    const std::string want = core::asciiLower(f.filename().string());
    for (const auto& n : names(f.parent_path()))
        if (core::asciiLower(n) == want && fs::is_directory(f.parent_path() / n, ec)) return f.parent_path() / n;
    return folder;
}

std::optional<fs::path> FindNoCase(const fs::path& folder, const std::string& name) {
    const std::string want = core::asciiLower(name);
    for (const auto& n : names(folder))
        if (core::asciiLower(n) == want) return folder / n;
    return std::nullopt;
}

std::vector<std::string> ListPhotos(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    const std::string lowPrefix = core::asciiLower(prefix);
    for (const auto& n : names(folder))
        if (isPhotoOf(n, lowPrefix)) out.push_back(n.substr(0, n.size() - 4));
    std::sort(out.begin(), out.end());
    return out;
}

std::string NumberText(int n) {
    std::string s = std::to_string(n);
    if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
    return s;
}

int FreeNumber(const fs::path& folder, const std::string& prefix) {
    // A photo's name holds its number, and so does its info file's name when what is there is no
    // file the new info file could replace (a folder): the photo would be taken in vain.
    std::vector<std::string> taken;
    for (const auto& n : names(folder)) {
        std::string low = core::asciiLower(n);
        const bool info = low.size() > 4 && low.compare(low.size() - 4, 4, ".dat") == 0;
        if (info && core::IsRegularFile(folder / n)) continue;  // the new info file replaces it
        // Under a ".jpg" ending one search covers both cases: with "x001.jpg" and a folder
        // "x002.dat" the result is 3.
        if (info) low.replace(low.size() - 4, 4, ".jpg");
        taken.push_back(std::move(low));
    }
    std::sort(taken.begin(), taken.end());
    const std::string lowPrefix = core::asciiLower(prefix);
    for (int n = 1; n <= 999; ++n)
        if (!std::binary_search(taken.begin(), taken.end(), lowPrefix + NumberText(n) + ".jpg")) return n;
    return 0;
}

std::string InfoFileText(const std::string& stamp, double x, double y, long heading10, const std::string& codAgronomo) {
    const std::string lines[] = {stamp, sixDecimals(x), sixDecimals(y), std::to_string(heading10), codAgronomo};
    std::string out;
    for (std::size_t i = 0; i < 5; ++i) {
        // Each line is scrambled on its own, so the alternation restarts at its first character
        // and the CR LF stays plain.
        out += ScrambleLine(lines[i]);
        if (i < 4) out += "\r\n";
    }
    return out;
}

std::string NowStamp() {
    // In Qt formats MM is the month and mm the minute.
    return QDateTime::currentDateTime().toString("yyyyMMddHHmmss").toStdString();
}

}  // namespace FieldPhotos
