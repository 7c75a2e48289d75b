#pragma once
// Text values as SQL literals: between single quotes (or double quotes) with each embedded quote
// doubled, the text kept as it is.
//
// Statements sent through the remote execute travel as a batch in which ";" ends a statement, so
// a ";" inside a value is written as U+00DE (the server turns it back). A value that holds U+00DE
// itself cannot travel: check it with CanTravel and refuse it with kMarkRefused before sending.
//
//     if (!SqlLiteral::CanTravel(name)) { MsgBox(SqlLiteral::kMarkRefused, ...); return; }
//     sql += SqlLiteral::BatchText(name);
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

// U+00DE in UTF-8: stands for ";" inside a statement of an execute batch.
inline constexpr std::string_view kSemicolonMark = "\xC3\x9E";
inline constexpr const char* kMarkRefused = "Il carattere \xC3\x9E non \xC3\xA8 ammesso.";

inline bool CanTravel(std::string_view text) { return text.find(kSemicolonMark) == std::string_view::npos; }

// A quoted text literal for an execute batch: quotes doubled, each ";" written as U+00DE.
inline std::string BatchText(std::string_view text) {
    std::string marked;
    marked.reserve(text.size());
    for (char c : text) {
        if (c == ';')
            marked += kSemicolonMark;
        else
            marked.push_back(c);
    }
    return Quote(marked);
}

}  // namespace SqlLiteral
