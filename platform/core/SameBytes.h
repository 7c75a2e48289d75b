#pragma once
// Whether two files hold the same bytes: a copy left where a hard link could not be made, or a
// file that waits under a second name, counts as the file it was made from.
//
//     if (fs::exists(to) && core::SameBytes(from, to)) alreadyThere();
#include <filesystem>

namespace core {

// True when both files can be read and hold the same bytes (a file is the same as itself).
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace core
