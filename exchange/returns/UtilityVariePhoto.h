#pragma once
// The station's inverse of the handheld's photo line scramble (the constants in
// handheld/package/PhotoInfo.h, shared with the handheld's writer).
//
//     std::string line = UtilityVarie::UnscrambleLine(PhotoInfo::kScrambleKey, scrambled);
#include <cstdint>
#include <string>

namespace UtilityVarie {

// With mask = C - K: each byte XOR mask, then - K at an odd position (from 1) and + K at an even
// one, kept to a byte. An empty line gives an empty text; a line has no line end of its own.
std::string UnscrambleLine(std::uint8_t key, const std::string& line);

}  // namespace UtilityVarie
