#pragma once
// The field photo files a return brings back: the parts of a photo info file's name and the
// values of its lines, read strictly (a name out of the pattern or a value that is no number is
// refused, never guessed).
//
//     FieldPhotoFiles::InfoName n;
//     if (FieldPhotoFiles::ParseInfoName("A12300070045A001.dat", n)) use(n.idPart, n.number);
//     FieldPhotoFiles::InfoValues v; std::string why;
//     if (!FieldPhotoFiles::ReadInfoFile(folder + name, v, why)) leave(name, why);
#include <cstdint>
#include <map>
#include <string>

namespace FieldPhotoFiles {

struct InfoName {
    std::string code;    // 4 letters or digits
    std::string idPart;  // code + sheet (4 digits) + parcel (5) + sub ("_" when none)
    std::string stem;    // the name without ".dat"
    std::int32_t number = 0;  // the three digits before the extension
};

// The parcels of a package by the prefix the handheld gives their photos' names: code, sheet,
// parcel and sub as the parcel row holds them (no sub when it is blank), without case.
using ParcelPrefixes = std::map<std::string, std::string>;  // prefix in lower case -> ID_PART
void AddParcel(ParcelPrefixes& prefixes, const std::string& idPart, const std::string& sub);

// A photo name prefix, a three-digit number and ".dat" (the extension without case). The prefix
// of a parcel in `known` gives that parcel's key; any other is read by position: code, sheet
// (4 digits), parcel (5 characters) and the sub from there up to the number (0 to 5 letters,
// digits or "_"; "_" when there is none).
bool ParseInfoName(const std::string& fileName, InfoName& out, const ParcelPrefixes* known = nullptr);

struct InfoValues {
    std::string stamp;  // YYYYMMDDHHNNSS
    double x = 0, y = 0;
    std::int32_t heading = 0;  // tenths of a degree
};

// The first four lines, unscrambled with the handheld's key: the first 14 characters of line 1
// (14 digits), X and Y (whole lines that are finite numbers), and the whole number at the start
// of line 4 (0 when there is none). False with the reason for a file that cannot be read, has
// fewer than four lines or a value that does not parse.
bool ReadInfoFile(const std::string& path, InfoValues& out, std::string& why);

}  // namespace FieldPhotoFiles
