#pragma once
// Field photos and their photo info files: names, numbering, the photo line scramble.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace FieldPhotos {

// A line scrambled with the photo info constants (PhotoInfo), which the station reverses.
std::string ScrambleLine(const std::string& line);

// Photo name prefixes hold letters, digits and "_" only.
bool SafePrefix(const std::string& prefix);
// The folder itself, or the sibling whose name matches it without case ("PHOTO" / "photo").
std::filesystem::path ResolveFolder(const std::filesystem::path& folder);
// The file in `folder` whose name equals `name` without case.
std::optional<std::filesystem::path> FindNoCase(const std::filesystem::path& folder, const std::string& name);
// Stems (prefix + three digits) of the parcel's photos, in text order.
std::vector<std::string> ListPhotos(const std::filesystem::path& folder, const std::string& prefix);
// The first number from 1 to 999 whose photo does not exist and whose info file's name holds
// nothing or a regular file (replaced by the new photo's); 0 when there is none.
int FreeNumber(const std::filesystem::path& folder, const std::string& prefix);
// "%.3ld"
std::string NumberText(int n);
// The five scrambled lines of a photo info file, each but the last ended by CR LF.
std::string InfoFileText(const std::string& stamp, double x, double y, long heading10, const std::string& codAgronomo);
// YYYYMMDDHHNNSS of the local time now.
std::string NowStamp();

}  // namespace FieldPhotos
