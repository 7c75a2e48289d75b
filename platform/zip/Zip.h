#pragma once
// Unpacking a zip archive flat into one folder with libzip: the folder names stored in the
// archive are dropped and every file lands directly in the folder under its last name component,
// a later entry of the same name replacing an earlier one. An absolute name (also "\x" or "C:x"),
// a name with a ".." component or a ":", and an entry that is a link, a device, a pipe or a
// socket are refused, and a refused archive writes nothing. Folder entries are skipped.
// UnpackTree keeps the stored folders under the target folder, with the same refusals. Every entry
// is checked before anything is written, and both unpacks stop at a cap on the unpacked bytes,
// counted as they are written whatever the headers say. Entries are written aside first and take
// their names only when all are whole, so a refused, damaged or oversized archive leaves nothing
// behind (no file and no folder of its own). No file gets execute bits. A placing rule given to
// UnpackTreePlaced may move an entry elsewhere inside the target folder (away from folders of the
// caller's own, say); what it gives is checked like an entry's name.
//
//     std::string why;
//     if (!archive::UnpackFlat("aggpalm.zip", "/tmp/x", why)) show(why);
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace archive {

// The cap on the bytes one unpack writes.
inline constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;

// Writes each entry to folder/name (replacing a file of that name). False with a one-line reason
// when the archive cannot be read, holds a refused entry or would unpack to more than `maxBytes`.
// `written` gets each written path once, in archive order.
bool UnpackFlat(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written = nullptr, std::uint64_t maxBytes = kMaxUnpackedBytes);

// As UnpackFlat, keeping the entries' folders.
bool UnpackTree(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written = nullptr, std::uint64_t maxBytes = kMaxUnpackedBytes);

// Where an entry goes: given its checked path inside the target folder ("scan/p1.tif"), the path
// to write it to. A path that is empty, absolute or holds a part that is no plain name refuses
// the archive.
using EntryPlace = std::function<std::filesystem::path(const std::filesystem::path& relative)>;

// As UnpackTree, each entry written where `place` puts it.
bool UnpackTreePlaced(const std::string& archive, const std::string& folder, const EntryPlace& place,
                      std::string& reason, std::vector<std::string>* written = nullptr,
                      std::uint64_t maxBytes = kMaxUnpackedBytes);

}  // namespace archive
