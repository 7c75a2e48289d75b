/*
 * Splits text one token per call; the caller's shrinking view is the only state.
 */
#include "handheld/framework/Tokens.h"

namespace tokens {

std::string NextToken(std::string_view& line, bool blankIsSeparator) {
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '|' || c == '\r' || c == '\n' || (blankIsSeparator && c == ' ')) break;
        ++i;
    }
    std::string token(line.substr(0, i));
    // Without a separator i equals the size, so nothing extra is removed.
    line.remove_prefix(i < line.size() ? i + 1 : i);
    return token;
}

}  // namespace tokens
