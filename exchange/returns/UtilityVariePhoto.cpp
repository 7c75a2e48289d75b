/*
 * Recovers a photo line from its scrambled form, one byte at a time.
 */
#include "exchange/returns/UtilityVariePhoto.h"

#include "handheld/package/PhotoInfo.h"

namespace UtilityVarie {

std::string UnscrambleLine(std::uint8_t key, const std::string& line) {
    const auto mask = static_cast<std::int16_t>(PhotoInfo::kScrambleOffset - key);
    std::string out(line.size(), '\0');
    for (std::size_t p = 1; p <= line.size(); ++p) {
        int v = static_cast<unsigned char>(line[p - 1]) ^ mask;
        // The sum may leave the byte range: 3 - 5 gives -2, which & 0xFF keeps as 254.
        v = (p % 2 == 1) ? v - key : v + key;
        out[p - 1] = static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace UtilityVarie
