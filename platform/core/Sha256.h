#pragma once
// SHA-256 digests as 64 lower-case hex digits, of bytes in memory or of a file read a piece at a
// time (OpenSSL's EVP interface). Linked as platform_sha256.
//
//     const std::string h = core::Sha256Hex(body);
//     const std::string f = core::FileSha256Hex(path);  // "" when the file cannot be read or is no
//                                                       // regular file (core/RegularFile.h)
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

std::string Sha256Hex(std::string_view bytes);
std::string FileSha256Hex(const std::filesystem::path& file);
// Whether the text has the form of a digest: 64 hex digits in lower case.
bool IsSha256Hex(std::string_view text);

}  // namespace core
