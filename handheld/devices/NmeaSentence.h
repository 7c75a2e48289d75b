#pragma once
// NMEA 0183 sentences as the GPS receiver sends them: the checksum, the position fix of a
// "$GPGGA" sentence, and the sentence as a debug text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace devices::nmea {

// Exclusive or of the characters between "$" and "*" (the text passed is what lies between them).
std::uint8_t checksum(std::string_view body);

struct GgaFix {
    double longitude = 0;  // degrees, negative west
    double latitude = 0;   // degrees, negative south
    std::int32_t satellites = 0;
};

// The fix of one sentence as read from the receiver, from "$" to its line feed. Nothing unless it
// is a "$GPGGA" sentence with a matching checksum ("*hh", then any line end of CRs and LFs), at
// most 99 characters before the "*", with a fix (quality other than 0), a position with its
// hemisphere letters and a count of satellites. Fields are counted with the empty ones: latitude ddmm.mmmm
// (field 2, at most 90 degrees), longitude dddmm.mmmm (field 4, at most 180 degrees), minutes
// below 60, satellites in use (field 7).
std::optional<GgaFix> parseGga(std::string_view sentence);

// How the receiver reads the line in one attempt, byte by byte through `readByte` (false: the line
// gave nothing more). A sentence starts at a "$", looked for among at most 1000 bytes, and ends at
// its line feed; one of 128 bytes or more is dropped. Before each further byte of the search
// `keepSearching` runs (the receiver pauses there); false ends the search.
using ByteReader = std::function<bool(char&)>;
// The last of at most 10 sentences, the first "$GPGGA" one ending the attempt early; empty when
// no sentence came; nothing when the line stalled inside a sentence.
std::optional<std::string> readAttempt(const ByteReader& readByte, const std::function<bool()>& keepSearching);

// The sentence with every "," turned into a line break.
std::string debugText(std::string_view sentence);

// Received bytes as text: each byte is one character (U+0000 to U+00FF), written in UTF-8.
std::string bytesAsText(std::string_view bytes);

}  // namespace devices::nmea
