#pragma once
// Unpacking a zip archive flat into one folder with libzip: the folder names stored in the
// archive are dropped and every file lands directly in the folder under its last name component,
// a later entry of the same name replacing an earlier one. An absolute name (also "\x" or "C:x"),
// a name with a ".." component or a ":", and an entry that is a link, a device, a pipe or a
// socket are refused, and a refused archive writes nothing. Folder entries are skipped.
// UnpackTree keeps the stored folders under the target folder, with the same refusals and a cap on
// the unpacked size; every entry is checked before anything is written. No file gets execute bits.
//
//     std::string why;
//     if (!archive::UnpackFlat("aggpalm.zip", "/tmp/x", why)) show(why);
#include <cstdint>
#include <string>
#include <vector>

namespace archive {

// Writes each entry to folder/name (replacing a file of that name) through a temporary name.
// False with a one-line reason when the archive cannot be read or holds a refused entry.
// `written` gets each written path once, in archive order.
bool UnpackFlat(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written = nullptr);

// As UnpackFlat, keeping the entries' folders; an archive whose files sum to more than
// `maxBytes` unpacked is refused as a whole.
inline constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;
bool UnpackTree(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written = nullptr, std::uint64_t maxBytes = kMaxUnpackedBytes);

}  // namespace archive
