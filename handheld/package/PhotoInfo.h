#pragma once
// The line scramble of the photo info files: the handheld writes each line scrambled, the station
// reads it back with the inverse. With mask = C - K, a character at an odd position (from 1) is
// written as (a + K) XOR mask, at an even position as (a - K) XOR mask.
// Digits, letters, ".", "-" and "_" stay printable; no byte from 0x20 on becomes NUL, LF, CR or 0x1A.

namespace PhotoInfo {

inline constexpr int kScrambleKey = 3;     // K
inline constexpr int kScrambleOffset = 4;  // C

}  // namespace PhotoInfo
