#pragma once
// Text values as SQL literals: between single quotes (or double quotes) with each embedded quote
// doubled, the text kept as it is.
#include <string>
#include <string_view>

namespace SqlLiteral {

inline std::string Quote(std::string_view text, char mark = '\'') {
    std::string out(1, mark);
    for (char c : text) {
        out.push_back(c);
        if (c == mark) out.push_back(mark);
    }
    out.push_back(mark);
    return out;
}

}  // namespace SqlLiteral
