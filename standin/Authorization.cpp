/*
 * Turns a Basic Authorization header into user and password, basicFromHeader passing the text
 * after the scheme to base64Decode and splitting the result.
 */
#include "standin/Authorization.h"

namespace standin {

std::optional<std::string> base64Decode(const std::string& in) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0, acc = 0;
    for (char c : in) {
        if (c == '=') break;
        int v = val(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | v;
        bits += 6;
        // Leftover bits under eight are dropped: "QQ==" gives 16, then 1040 with 12 bits, so 1040
        // >> 4 yields 65, "A".
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

std::optional<Basic> basicFromHeader(const std::string& header, bool* malformed) {
    if (malformed) *malformed = false;
    if (header.rfind("Basic ", 0) != 0) return std::nullopt;
    auto decoded = base64Decode(header.substr(6));
    // Undecodable base64 also ends as npos, sharing the missing colon's branch.
    std::size_t colon = decoded ? decoded->find(':') : std::string::npos;
    if (colon == std::string::npos) {
        if (malformed) *malformed = true;
        return std::nullopt;
    }
    // Splits at the first colon, so a password may itself contain colons.
    return Basic{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace standin
