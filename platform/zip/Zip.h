#pragma once
// Unpacking a zip archive flat into one folder with libzip. Every entry must be a plain file
// name: an absolute name, a name with a folder part or "..", and a link entry are refused, and
// a refused archive writes nothing. Folder entries are skipped.
//
//     std::string why;
//     if (!archive::UnpackFlat("aggpalm.zip", "/tmp/x", why)) show(why);
#include <string>
#include <vector>

namespace archive {

// Writes each entry to folder/name (replacing a file of that name) through a temporary name.
// False with a one-line reason when the archive cannot be read or holds a refused entry.
bool UnpackFlat(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written = nullptr);

}  // namespace archive
