#pragma once
// Field photos and their photo info files: names, numbering, the photo line scramble.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace FieldPhotos {

// The photo line scramble, shared with the station's inverse: with mask = C - K, a character at an
// odd position (from 1) is written as (a + K) XOR mask, at an even position as (a - K) XOR mask.
// Digits, letters, ".", "-" and "_" stay printable; no byte from 0x20 on becomes NUL, LF, CR or 0x1A.
inline constexpr int kScrambleKey = 3;     // K
inline constexpr int kScrambleOffset = 4;  // C

std::string ScrambleLine(const std::string& line);

// Photo name prefixes hold letters, digits and "_" only.
bool SafePrefix(const std::string& prefix);
// The folder itself, or the sibling whose name matches it without case ("PHOTO" / "photo").
std::filesystem::path ResolveFolder(const std::filesystem::path& folder);
// The file in `folder` whose name equals `name` without case.
std::optional<std::filesystem::path> FindNoCase(const std::filesystem::path& folder, const std::string& name);
// Stems (prefix + three digits) of the parcel's photos, in text order.
std::vector<std::string> ListPhotos(const std::filesystem::path& folder, const std::string& prefix);
// The first number from 1 to 999 whose photo does not exist; 0 when every one does.
int FreeNumber(const std::filesystem::path& folder, const std::string& prefix);
// "%.3ld"
std::string NumberText(int n);
// The five scrambled lines of a photo info file, each but the last ended by CR LF.
std::string InfoFileText(const std::string& stamp, double x, double y, long heading10, const std::string& codAgronomo);
// YYYYMMDDHHNNSS of the local time now.
std::string NowStamp();

}  // namespace FieldPhotos
