/*
 * Turns SQL written for Oracle into text SQLite can run, and answers questions about a statement
 * from its tokens. tokenize cuts the text without losing a character, the passes change token
 * texts in place, and join glues them together, so what no pass touches comes out as it went in.
 * translateSql goes over the words from left to right first and leaves ROWNUM to the end, since
 * that step inserts a token and shifts the indexes. splitBatch works on raw text instead, cutting
 * a batch into single statements. Nothing is kept between calls but two constants of splitBatch.
 */
#include "standin/Dialect.h"

#include <cctype>
#include <regex>

namespace standin {

namespace {

// Space and Comment are the blanks that nextSolid and prevSolid step over. String is a '...'
// literal and Quoted a "..." name, both with their quotes in the text.
enum class Kind { Space, Comment, Word, Number, String, Quoted, Punct };

// After a rewrite the text may hold more than one lexical token, such as a whole call. Tests for
// "(" or ")" compare the full text, so brackets inside such a token are not counted.
struct Token {
    Kind kind;
    std::string text;
};

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one token. The parameter is
// unsigned because isalpha is undefined for negative values.
bool wordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool wordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

// Each turn takes at least the character at i, so the loop ends, and the token texts joined in
// order equal the input. An unclosed literal or bracket comment runs to the end of the text.
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t j = i + 1;
        Kind k;
        if (std::isspace(c)) {
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            k = Kind::Space;
        } else if (c == '-' && j < s.size() && s[j] == '-') {
            // A comment is a blank: to the end of the line, or of a bracket left open.
            j = s.find('\n', j);
            j = j == std::string::npos ? s.size() : j;
            k = Kind::Comment;
        } else if (c == '/' && j < s.size() && s[j] == '*') {
            j = s.find("*/", j + 1);
            j = j == std::string::npos ? s.size() : j + 2;
            k = Kind::Comment;
        } else if (c == '\'' || c == '"') {
            while (j < s.size()) {
                if (s[j] == static_cast<char>(c)) {
                    // A doubled quote is an escaped one and stays inside: 'it''s' is one token.
                    // Rewrites therefore never see words that stand within a literal.
                    if (j + 1 < s.size() && s[j + 1] == static_cast<char>(c)) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            k = c == '\'' ? Kind::String : Kind::Quoted;
        } else if (std::isdigit(c)) {
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
            k = Kind::Number;
        } else if (wordStart(c)) {
            while (j < s.size() && wordChar(static_cast<unsigned char>(s[j]))) ++j;
            k = Kind::Word;
        } else {
            if (j < s.size()) {
                // Two-character operators must stay whole: rewriteRownum looks at one token for
                // "<=" and would otherwise find "<" with no number after it.
                std::string two = s.substr(i, 2);
                if (two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == "||") ++j;
            }
            k = Kind::Punct;
        }
        out.push_back({k, s.substr(i, j - i)});
        i = j;
    }
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The word w must be given in capitals, as only the token is converted.
bool isWord(const Token& t, const char* w) { return t.kind == Kind::Word && upper(t.text) == w; }

// Index of the next / previous token that is not a blank, or -1.
long nextSolid(const std::vector<Token>& t, long i) {
    for (long k = i + 1; k < static_cast<long>(t.size()); ++k)
        if (t[k].kind != Kind::Space && t[k].kind != Kind::Comment) return k;
    return -1;
}
long prevSolid(const std::vector<Token>& t, long i) {
    for (long k = i - 1; k >= 0; --k)
        if (t[k].kind != Kind::Space && t[k].kind != Kind::Comment) return k;
    return -1;
}

std::string join(const std::vector<Token>& t) {
    std::string s;
    for (const auto& x : t) s += x.text;
    return s;
}

// The token stays in the vector so that indexes held by the caller remain right, and its space
// keeps the neighbours apart.
void blank(Token& t) {
    t.kind = Kind::Space;
    t.text = " ";
}

// Removes ROWNUM comparisons and puts LIMIT on their SELECT. Returns false when none is left.
bool rewriteRownum(std::vector<Token>& t) {
    for (long i = 0; i < static_cast<long>(t.size()); ++i) {
        if (!isWord(t[i], "ROWNUM")) continue;
        long op = nextSolid(t, i);
        long num = op < 0 ? -1 : nextSolid(t, op);
        if (op < 0 || num < 0 || t[num].kind != Kind::Number) continue;
        long n = 0;
        try {
            n = std::stol(t[num].text);
        } catch (...) {
            // A number too large for long leaves the comparison as it was.
            continue;
        }
        // LIMIT counts inclusively, so ROWNUM < 11 becomes LIMIT 10, while ROWNUM <= 10 keeps its
        // 10.
        if (t[op].text == "<") --n;
        else if (t[op].text != "=" && t[op].text != "<=") continue;
        // ROWNUM < 0 would give -1, and SQLite takes a negative LIMIT as no limit.
        if (n < 0) n = 0;
        long before = prevSolid(t, i);
        long after = nextSolid(t, num);
        blank(t[i]);
        blank(t[op]);
        blank(t[num]);
        // One connecting word has to go with the comparison. In "WHERE ROWNUM <= 5 AND A = 1" the
        // AND after it goes and WHERE stays for A; WHERE itself goes only when no AND stands on
        // either side.
        if (before >= 0 && isWord(t[before], "AND")) {
            blank(t[before]);
        } else if (after >= 0 && isWord(t[after], "AND")) {
            blank(t[after]);
        } else if (before >= 0 && isWord(t[before], "WHERE")) {
            blank(t[before]);
        }
        // The end of the enclosing SELECT: the bracket that closes its level, or the end.
        int depth = 0;
        long end = static_cast<long>(t.size());
        for (long k = num + 1; k < static_cast<long>(t.size()); ++k) {
            if (t[k].text == "(") ++depth;
            else if (t[k].text == ")") {
                if (depth == 0) {
                    end = k;
                    break;
                }
                --depth;
            }
        }
        // The insertion shifts the later tokens, so the function returns at once and the caller
        // starts again. The ROWNUM just blanked cannot match a second time, which lets that loop
        // end.
        t.insert(t.begin() + end, Token{Kind::Word, " LIMIT " + std::to_string(n) + " "});
        return true;
    }
    return false;
}

// The bracket that closes the one at `open`, or -1.
long closingBracket(const std::vector<Token>& t, long open) {
    // A negative index is accepted, so the result of nextSolid can be passed in directly.
    if (open < 0 || t[open].text != "(") return -1;
    int depth = 0;
    for (long k = open; k < static_cast<long>(t.size()); ++k) {
        if (t[k].text == "(") ++depth;
        else if (t[k].text == ")" && --depth == 0) return k;
    }
    return -1;
}

// A date (tokens `first` to `last`) plus or minus a number of days, the number a literal or a
// literal fraction (1/86400 is one second): standin_add_days(date, days), days counted as a real
// number, as Oracle counts them. A number followed by * or / is left as it was.
void addDays(std::vector<Token>& t, long first, long last) {
    // SYSDATE - 1/86400 becomes standin_add_days(sysdate() ,-( 1*1.0/86400)). The text is added to
    // existing tokens, so their number and the caller's indexes do not change.
    const long op = nextSolid(t, last);
    if (op < 0 || (t[op].text != "-" && t[op].text != "+")) return;
    const long num = nextSolid(t, op);
    if (num < 0 || t[num].kind != Kind::Number) return;
    long end = num;
    const long slash = nextSolid(t, num);
    if (slash >= 0 && t[slash].text == "/") {
        const long den = nextSolid(t, slash);
        if (den < 0 || t[den].kind != Kind::Number) return;
        end = den;
    }
    const long after = nextSolid(t, end);
    if (after >= 0 && (t[after].text == "*" || t[after].text == "/")) return;
    t[first].text = "standin_add_days(" + t[first].text;
    // The bracket makes the minus sign apply to the whole fraction.
    t[op].text = std::string(",") + (t[op].text == "-" ? "-" : "") + "(";
    // Without the real factor SQLite would divide integers, and 1/86400 would be 0.
    t[num].text += "*1.0";
    t[end].text += "))";
}

}  // namespace

std::string translateSql(const std::string& sql) {
    std::vector<Token> t = tokenize(sql);
    // No token is inserted or removed in this loop, only its text changed, so the reference tok
    // and the indexes stay valid.
    for (long i = 0; i < static_cast<long>(t.size()); ++i) {
        Token& tok = t[i];
        // Oracle treats an empty string as null, SQLite does not.
        if (tok.kind == Kind::String && tok.text == "''") {
            tok = {Kind::Word, "NULL"};
            continue;
        }
        if (tok.kind != Kind::Word) continue;
        // name.NEXTVAL and pkg.func(
        if (i + 2 < static_cast<long>(t.size()) && t[i + 1].text == "." && t[i + 2].kind == Kind::Word) {
            if (upper(t[i + 2].text) == "NEXTVAL") {
                std::string name = tok.text;
                tok = {Kind::Word, "nextval('" + name + "')"};
                t[i + 1].text.clear();
                t[i + 2].text.clear();
                t[i + 1].kind = t[i + 2].kind = Kind::Space;
                continue;
            }
            long open = nextSolid(t, i + 2);
            if (open >= 0 && t[open].text == "(") {
                // SQLite has no packages, so PKG.FUNC( is joined to the single function name
                // PKG__FUNC(. The emptied tokens become Space, which lets nextSolid find the
                // bracket.
                tok.text = tok.text + "__" + t[i + 2].text;
                t[i + 1].text.clear();
                t[i + 2].text.clear();
                t[i + 1].kind = t[i + 2].kind = Kind::Space;
                continue;
            }
        }
        long prev = prevSolid(t, i);
        bool qualified = prev >= 0 && t[prev].text == ".";
        if (isWord(tok, "SYSDATE") && !qualified) {
            long nx = nextSolid(t, i);
            // SYSDATE already followed by a bracket is left alone, or it would get a second pair.
            if (nx < 0 || t[nx].text != "(") {
                tok.text = "sysdate()";
                addDays(t, i, i);
            }
            continue;
        }
        if (isWord(tok, "TO_DATE") && !qualified) {
            const long close = closingBracket(t, nextSolid(t, i));
            if (close >= 0) addDays(t, i, close);
            continue;
        }
        // PWD = 'x' becomes standin_password_ok(UTENTE,'x'), so the function decides instead of a
        // comparison with the column. Other uses, such as PWD in a select list, stay as they are.
        if (isWord(tok, "PWD")) {
            long eq = nextSolid(t, i);
            long lit = eq < 0 ? -1 : nextSolid(t, eq);
            if (eq >= 0 && lit >= 0 && t[eq].text == "=" && t[lit].kind == Kind::String) {
                // For U.PWD the alias and its dot are dropped, since a function call cannot be
                // qualified; UTENTE is then read without an alias.
                if (qualified) {
                    long alias = prevSolid(t, prev);
                    if (alias >= 0 && t[alias].kind == Kind::Word) {
                        t[alias].text.clear();
                        t[prev].text.clear();
                    }
                }
                tok.text = "standin_password_ok(UTENTE," + t[lit].text + ")";
                t[eq].text.clear();
                t[lit].text.clear();
                t[eq].kind = t[lit].kind = Kind::Space;
            }
        }
    }
    while (rewriteRownum(t)) {
    }
    return join(t);
}

// Keeps the shape of a statement while hiding its literals: "ID = 12 AND N = 'x'" gives "ID = ***
// AND N = '***'". Words and double-quoted names pass unchanged.
std::string maskCredentials(const std::string& sql) {
    std::vector<Token> t = tokenize(sql);
    for (Token& tok : t) {
        if (tok.kind == Kind::String) tok.text = "'***'";
        else if (tok.kind == Kind::Number) tok.text = "***";
        else if (tok.kind == Kind::Comment) tok.text = "/**/";
    }
    return join(t);
}

// Finds REPLACE INTO and OR REPLACE in any case and with comments between the words. Working on
// tokens means the same words inside a literal do not count.
bool replacesOnConflict(const std::string& sql) {
    const std::vector<Token> t = tokenize(sql);
    for (long i = 0; i < static_cast<long>(t.size()); ++i) {
        if (!isWord(t[i], "REPLACE")) continue;
        const long next = nextSolid(t, i), prev = prevSolid(t, i);
        // REPLACE( is the function.
        if (next >= 0 && t[next].text == "(") continue;
        if ((prev >= 0 && isWord(t[prev], "OR")) || (next >= 0 && isWord(t[next], "INTO"))) return true;
    }
    return false;
}

// A plain text search, so a literal or comment holding the word also gives true; false means the
// word is not there at all.
bool mayUseSequence(const std::string& sql) { return upper(sql).find("NEXTVAL") != std::string::npos; }

// Cuts at every semicolon, even inside a literal, so one that belongs to a statement has to arrive
// as the thorn character and is put back after the cut. Pieces are trimmed and empty ones dropped.
std::vector<std::string> splitBatch(const std::string& text) {
    static const std::string thorn = "\xC3\x9E";
    static const std::regex block(R"(^\s*BEGIN\s+([A-Za-z_][A-Za-z0-9_$#.]*\s*\(.*\))\s*;\s*END\s*;?\s*$)",
                                  std::regex::icase);
    std::vector<std::string> out;
    std::size_t pos = 0;
    // After a final semicolon pos equals the size; substr still accepts that and gives an empty
    // piece.
    while (pos <= text.size()) {
        std::size_t semi = text.find(';', pos);
        std::string piece = text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        std::size_t a = piece.find_first_not_of(" \t\r\n");
        std::size_t b = piece.find_last_not_of(" \t\r\n");
        piece = a == std::string::npos ? std::string() : piece.substr(a, b - a + 1);
        if (!piece.empty()) {
            std::string restored;
            for (std::size_t k = 0; k < piece.size();) {
                if (piece.compare(k, thorn.size(), thorn) == 0) {
                    restored.push_back(';');
                    k += thorn.size();
                } else {
                    restored.push_back(piece[k++]);
                }
            }
            std::smatch m;
            // The length bound and the prefix test keep long or ordinary statements away from
            // std::regex, whose matching can recurse deeply on long input.
            bool maybeBlock = restored.size() < 4000 && restored.size() > 5 &&
                              (restored.compare(0, 5, "BEGIN") == 0 || restored.compare(0, 5, "begin") == 0);
            // "BEGIN PKG.PROC(1); END;" becomes "SELECT PKG.PROC(1)", a form whose package call
            // translateSql can join to PKG__PROC. The block's inner semicolons must have come as
            // thorns, or the cut would have parted it.
            if (maybeBlock && std::regex_match(restored, m, block)) restored = "SELECT " + m[1].str();
            out.push_back(restored);
        }
        if (semi == std::string::npos) break;
        pos = semi + 1;
    }
    return out;
}

}  // namespace standin
