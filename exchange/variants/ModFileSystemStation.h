#pragma once
// The exchange station's additions to ModFileSystem: whether a file can be appended to, and
// writing a text file whole or at its end.
#include <cstdint>
#include <string>

namespace ModFileSystem {

// 1 when the file can be opened for appending (created empty when missing), else 0.
std::uint8_t CanAppendFile(const std::string& path);
// Writes the text unchanged (no line end added), replacing the file or, with `append` non-zero,
// at its end; 1 when the text was written whole, 0 when the file cannot be opened for appending
// or the writing failed (a full disk, a file-size limit).
std::uint8_t WriteTextFile(const std::string& path, const std::string& text, std::uint8_t append);

}  // namespace ModFileSystem
