#include "platform/remote/RequestText.h"

#include <set>

namespace remote {

namespace {

constexpr std::string_view kThorn = "\xC3\x9E";  // U+00DE

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#'; }

bool isSimpleName(std::string_view s) {
    if (s.empty() || !isNameStart(s[0])) return false;
    for (char c : s)
        if (!isNameChar(c)) return false;
    return true;
}

// The condition's quoted values must not hold "|"; a quote left open is refused as well.
bool checkCondition(std::string_view cond, std::string& error) {
    bool inLiteral = false;
    for (std::size_t i = 0; i < cond.size(); ++i) {
        char c = cond[i];
        if (c == '\'') {
            if (inLiteral && i + 1 < cond.size() && cond[i + 1] == '\'') {
                ++i;
                continue;
            }
            inLiteral = !inLiteral;
        } else if (inLiteral && c == '|') {
            error = "A value in the condition holds the separator \"|\", which a request cannot carry.";
            return false;
        }
    }
    if (inLiteral) {
        error = "A quoted value in the condition is not closed.";
        return false;
    }
    return true;
}

}  // namespace

bool isPlainName(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return isSimpleName(name);
    return isSimpleName(name.substr(0, dot)) && isSimpleName(name.substr(dot + 1));
}

bool parseReadRequest(std::string_view text, ReadRequest& out, std::string& error) {
    if (text.find(kThorn) != std::string_view::npos) {
        error = "The read request holds the character \xC3\x9E, which a request cannot carry.";
        return false;
    }
    std::size_t star = text.find("|*");
    if (star == std::string_view::npos) {
        error = "The read request has no \"|*\" after the table name.";
        return false;
    }
    out.table = std::string(text.substr(0, star));
    std::string_view rest = text.substr(star + 2);
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
        error = "The read request has no field list.";
        return false;
    }
    out.orderField = std::string(rest.substr(0, bar));
    rest = rest.substr(bar + 1);
    bar = rest.find('|');
    out.fields = std::string(rest.substr(0, bar));
    out.condition = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1));
    if (!isPlainName(out.table)) {
        error = "The read request names no plain table: \"" + out.table + "\".";
        return false;
    }
    if (!out.orderField.empty() && !isPlainName(out.orderField)) {
        error = "The read request's order field is not a plain name: \"" + out.orderField + "\".";
        return false;
    }
    if (out.fields.find_first_not_of(' ') == std::string::npos) {
        error = "The read request's field list is empty.";
        return false;
    }
    return checkCondition(out.condition, error);
}

bool parseAttributes(std::string_view text, std::vector<std::pair<std::string, std::string>>& out,
                     std::string& error) {
    out.clear();
    if (text.find(kThorn) != std::string_view::npos) {
        error = "The attribute list holds the character \xC3\x9E, which a row write cannot carry.";
        return false;
    }
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (true) {
        std::size_t bar = text.find('|', pos);
        pieces.push_back(text.substr(pos, bar == std::string_view::npos ? bar : bar - pos));
        if (bar == std::string_view::npos) break;
        pos = bar + 1;
    }
    // A closing "|" after the last value leaves one empty piece.
    if (pieces.size() % 2 == 1 && pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
    if (pieces.size() % 2 != 0) {
        error = "The attribute list does not pair every field with a value; a value may hold the "
                "separator \"|\", which a row write cannot carry.";
        return false;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
        std::string name(pieces[i]);
        if (!isSimpleName(name)) {
            error = "The attribute list names no plain field: \"" + name +
                    "\"; a value may hold the separator \"|\", which a row write cannot carry.";
            return false;
        }
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!seen.insert(upper).second) {
            error = "The attribute list names the field \"" + name + "\" twice.";
            return false;
        }
        out.emplace_back(std::move(name), std::string(pieces[i + 1]));
    }
    return true;
}

bool checkWriteCondition(std::string_view where, std::string& error) {
    if (where.find(kThorn) != std::string_view::npos) {
        error = "The condition holds the character \xC3\x9E, which a row write cannot carry.";
        return false;
    }
    return checkCondition(where, error);
}

}  // namespace remote
