#pragma once
// Folder walks of the exchange station: the files of a folder matching a mask (case-blind, "*"
// and "?"), optionally with its subfolders depth first, and the total size of a folder's files.
//
//     std::int32_t n = 0; std::vector<std::string> found;
//     TrovaFiles::FindFiles(folder, "servers*.dat", n, found, 4);   // full paths, this folder only
//
// The library exchange_trovafiles holds these without Qt (the device copy program links only it);
// GetFolderSize comes with exchange_variants.
#include <cstdint>
#include <string>
#include <vector>

namespace TrovaFiles {

inline constexpr std::uint8_t kSubfolders = 1;  // walk the subfolders too, after the folder's matches
inline constexpr std::uint8_t kBareNames = 2;   // store names, not folder + name
inline constexpr std::uint8_t kNoListing = 4;   // without kSubfolders: do not list the subfolders

// The text before its first NUL.
std::string TrimAtNul(const std::string& text);
// Whether a file name matches a mask, without case.
bool MatchesMask(const std::string& name, const std::string& mask);
// The sum of mdbUtil::GetFileSize (exchange_variants) over the matching files directly in the folder; names starting
// with "." and folders are skipped.
std::int32_t GetFolderSize(const std::string& folder, const std::string& mask);
// Adds the matching files to `files` from index `count`, growing it 256 slots at a time, and
// counts them in `count`. Names starting with "." and folders never match; a missing folder adds
// nothing. Entries of a folder come in name order.
void FindFiles(const std::string& folder, const std::string& mask, std::int32_t& count,
               std::vector<std::string>& files, std::uint8_t flags);

}  // namespace TrovaFiles
