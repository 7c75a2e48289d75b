/*
 * Splits the "|"-separated texts of reads and writes into their parts and refuses those the format
 * cannot carry. The three entry points turn away the kThorn character first, then cut or check the
 * text, and on failure return false with an Italian reason in error. Read and write conditions
 * share checkCondition(), which looks at quoting and separators but not at the syntax of the
 * condition. Output parameters may be partly filled after a failure, so use them only when the
 * result is true.
 */
#include "platform/remote/RequestText.h"

#include <set>

namespace remote {

namespace {

constexpr std::string_view kThorn = "\xC3\x9E";  // U+00DE

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#'; }

// ASCII letters, digits, "_", "$" and "#", but no digit, "$" or "#" in first place; an empty name
// fails.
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
            // A doubled quote inside a value stands for one quote and does not close it: 'it''s'
            // is a single value. Skipping the second quote keeps the open or closed state right.
            if (inLiteral && i + 1 < cond.size() && cond[i + 1] == '\'') {
                ++i;
                continue;
            }
            inLiteral = !inLiteral;
        } else if (inLiteral && c == '|') {
            error = "Un valore della condizione contiene il separatore \"|\", che una richiesta non pu\xC3\xB2 portare.";
            return false;
        }
    }
    if (inLiteral) {
        error = "Un valore tra apici nella condizione non \xC3\xA8 chiuso.";
        return false;
    }
    return true;
}

}  // namespace

// Allows one qualifier: "a.b" passes, while "a.b.c" fails because the rest, "b.c", still holds a
// dot. A missing half, as in ".b", fails as empty.
bool isPlainName(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return isSimpleName(name);
    return isSimpleName(name.substr(0, dot)) && isSimpleName(name.substr(dot + 1));
}

// Expected shape is table|*order|fields|condition. "T|*K|A,B|X='1'" gives table T, order field K,
// fields "A,B" and condition "X='1'". The order field may be empty, and the last part may be left
// out.
bool parseReadRequest(std::string_view text, ReadRequest& out, std::string& error) {
    if (text.find(kThorn) != std::string_view::npos) {
        error = "La lettura contiene il carattere \xC3\x9E, che una richiesta non pu\xC3\xB2 portare.";
        return false;
    }
    std::size_t star = text.find("|*");
    if (star == std::string_view::npos) {
        error = "La lettura non ha \"|*\" dopo il nome della tabella.";
        return false;
    }
    out.table = std::string(text.substr(0, star));
    std::string_view rest = text.substr(star + 2);
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
        error = "La lettura non ha l'elenco dei campi.";
        return false;
    }
    out.orderField = std::string(rest.substr(0, bar));
    rest = rest.substr(bar + 1);
    // This bar is optional. Without it, the rest is the field list and the condition is empty;
    // with it, everything behind it belongs to the condition.
    bar = rest.find('|');
    out.fields = std::string(rest.substr(0, bar));
    out.condition = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1));
    if (!isPlainName(out.table)) {
        error = "La lettura non nomina una tabella semplice: \"" + out.table + "\".";
        return false;
    }
    if (!out.orderField.empty() && !isPlainName(out.orderField)) {
        error = "Il campo di ordinamento della lettura non \xC3\xA8 un nome semplice: \"" + out.orderField + "\".";
        return false;
    }
    // A list of nothing but spaces counts as empty; the individual fields are not checked here.
    if (out.fields.find_first_not_of(' ') == std::string::npos) {
        error = "L'elenco dei campi della lettura \xC3\xA8 vuoto.";
        return false;
    }
    return checkCondition(out.condition, error);
}

bool parseAttributes(std::string_view text, std::vector<std::pair<std::string, std::string>>& out,
                     std::string& error) {
    out.clear();
    if (text.find(kThorn) != std::string_view::npos) {
        error = "L'elenco degli attributi contiene il carattere \xC3\x9E, che una scrittura non pu\xC3\xB2 portare.";
        return false;
    }
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    // Cuts at each bar and keeps empty pieces, since an empty value is legal: "A|" gives "A" and
    // "".
    while (true) {
        std::size_t bar = text.find('|', pos);
        pieces.push_back(text.substr(pos, bar == std::string_view::npos ? bar : bar - pos));
        if (bar == std::string_view::npos) break;
        pos = bar + 1;
    }
    // A closing "|" after the last value leaves one empty piece.
    if (pieces.size() % 2 == 1 && pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
    if (pieces.size() % 2 != 0) {
        error = "L'elenco degli attributi non accoppia ogni campo a un valore; un valore pu\xC3\xB2 contenere il "
                "separatore \"|\", che una scrittura non pu\xC3\xB2 portare.";
        return false;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
        std::string name(pieces[i]);
        if (!isSimpleName(name)) {
            error = "L'elenco degli attributi non nomina un campo semplice: \"" + name +
                    "\"; un valore pu\xC3\xB2 contenere il separatore \"|\", che una scrittura non pu\xC3\xB2 portare.";
            return false;
        }
        // Duplicates are found without regard to ASCII case, so "id" and "ID" collide, while the
        // output keeps the spelling given.
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!seen.insert(upper).second) {
            error = "L'elenco degli attributi nomina il campo \"" + name + "\" due volte.";
            return false;
        }
        out.emplace_back(std::move(name), std::string(pieces[i + 1]));
    }
    return true;
}

// An empty condition passes, so whether a write may go without one has to be decided by the
// caller.
bool checkWriteCondition(std::string_view where, std::string& error) {
    if (where.find(kThorn) != std::string_view::npos) {
        error = "La condizione contiene il carattere \xC3\x9E, che una scrittura non pu\xC3\xB2 portare.";
        return false;
    }
    return checkCondition(where, error);
}

}  // namespace remote
