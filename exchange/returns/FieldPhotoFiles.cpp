/*
 * Reads the names and contents of photo info files into parcel keys and checked values. AddParcel
 * fills a map from lower-case name prefixes to parcel keys, which ParseInfoName consults before it
 * falls back to reading the name by position, so the map has to be filled first. ReadInfoFile
 * works on the contents alone. ParseInfoName writes its result only on success, while ReadInfoFile
 * may have set some values before it returns false, so these count only after true.
 */
#include "exchange/returns/FieldPhotoFiles.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

#include "exchange/returns/UtilityVariePhoto.h"
#include "handheld/package/PhotoInfo.h"

namespace FieldPhotoFiles {
namespace {

// The range must lie inside `s`, which callers check by size first; a count of 0 gives true. The
// cast matters because the character tests are undefined for negative values.
bool all(const std::string& s, std::size_t from, std::size_t count, int (*test)(int)) {
    for (std::size_t i = from; i < from + count; ++i)
        if (!test(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

int isSubChar(int c) { return std::isalnum(c) || c == '_'; }

// The number must fill the whole text: "12.5" passes, "12.5 " and "+3" do not. The finite test is
// needed because from_chars also accepts "inf" and "nan".
bool wholeNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// The whole number at the start (blanks and a sign allowed), 0 when there is none; false when it
// does not fit in 32 bits.
bool leadingNumber(const std::string& text, std::int32_t& out) {
    // from_chars skips no blanks and takes "-" but not "+", so both are stepped over here: "  +450
    // x" gives 450.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const char* begin = text.data() + i;
    if (i < text.size() && text[i] == '+') ++begin;
    const auto r = std::from_chars(begin, text.data() + text.size(), out);
    if (r.ec == std::errc::result_out_of_range) return false;
    if (r.ec != std::errc()) out = 0;
    return true;
}

}  // namespace

// For key "A12300070045A_" with a blank sub the prefix is "a12300070045a". When two parcels give
// the same prefix, the first one added stays.
void AddParcel(ParcelPrefixes& prefixes, const std::string& idPart, const std::string& sub) {
    if (idPart.empty()) return;
    const bool blank = sub.find_first_not_of(' ') == std::string::npos;
    // A blank sub stands as "_" in the key and as nothing in the photo names.
    std::string prefix = blank && idPart.back() == '_' ? idPart.substr(0, idPart.size() - 1) : idPart;
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    prefixes.emplace(std::move(prefix), idPart);
}

bool ParseInfoName(const std::string& fileName, InfoName& out, const ParcelPrefixes* known) {
    constexpr std::size_t kKey = 13, kMaxSub = 5, kNumber = 3;  // code + sheet + parcel; sub; photo number
    if (fileName.size() < 4) return false;
    std::string ext = fileName.substr(fileName.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string stem = fileName.substr(0, fileName.size() - 4);
    // At least seven characters are required, so that taking off the three digits leaves the four
    // of the code and no size below wraps round.
    if (ext != ".dat" || stem.size() < 4 + kNumber || !all(stem, stem.size() - kNumber, kNumber, [](int c) { return std::isdigit(c); }))
        return false;
    const std::string prefix = stem.substr(0, stem.size() - kNumber);
    std::string idPart;
    // A match takes the key as stored, so a sub with characters the positional reading refuses is
    // still recognised.
    if (known) {
        std::string lower = prefix;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const auto it = known->find(lower); it != known->end()) idPart = it->second;
    }
    if (idPart.empty()) {
        // Also reached when `known` is given but lacks the prefix. "A12300070045A001.dat" has a
        // prefix of 13 characters, so its sub is empty, the key ends in "_" and the number is 1.
        if (prefix.size() < kKey || prefix.size() > kKey + kMaxSub) return false;
        const std::size_t subLength = prefix.size() - kKey;
        if (!all(prefix, 0, 4, [](int c) { return std::isalnum(c); }) || !all(prefix, 4, 4, [](int c) { return std::isdigit(c); }) ||
            !all(prefix, 8, 5, [](int c) { return std::isalnum(c); }) || !all(prefix, kKey, subLength, isSubChar))
            return false;
        idPart = prefix.substr(0, kKey) + (subLength == 0 ? std::string("_") : prefix.substr(kKey));
    }
    out.code = stem.substr(0, 4);
    out.idPart = idPart;
    out.stem = stem;
    out.number = std::stoi(stem.substr(stem.size() - kNumber));
    return true;
}

bool ReadInfoFile(const std::string& path, InfoValues& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "file non leggibile";
        return false;
    }
    std::vector<std::string> lines;
    // The count is tested before getline, so nothing past the fourth line is read.
    for (std::string l; lines.size() < 4 && std::getline(in, l);) {
        // The file is opened in binary, so a carriage return stays on the line and has to go
        // before unscrambling.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(UtilityVarie::UnscrambleLine(PhotoInfo::kScrambleKey, l));
    }
    if (lines.size() < 4) {
        why = "meno di quattro righe";
        return false;
    }
    // Only the digits are checked, not whether they form a real date; what follows the first 14
    // characters is ignored.
    if (lines[0].size() < 14 || !all(lines[0], 0, 14, [](int c) { return std::isdigit(c); })) {
        why = "data della foto non valida";
        return false;
    }
    if (!wholeNumber(lines[1], out.x) || !wholeNumber(lines[2], out.y)) {
        why = "coordinate non numeriche";
        return false;
    }
    if (!leadingNumber(lines[3], out.heading)) {
        why = "direzione non valida";
        return false;
    }
    out.stamp = lines[0].substr(0, 14);
    return true;
}

}  // namespace FieldPhotoFiles
