// Functions the programs' SQL expects of the engine: LIKE with Jet's patterns, FORMAT with
// zero patterns and the FIRST aggregate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/core/NumberText.h"
#include "platform/localdb/Connection.h"

namespace localdb {

namespace {

// Gives a SQLite connection its own LIKE, FORMAT and FIRST through registerJetFunctions. A LIKE
// runs from likeFunction to jetLike, which decodes pattern and text into code points, compiles the
// pattern to tokens and walks both, going back to the latest star on a mismatch. Decoding comes
// first so that ? and a set take one whole character instead of one byte; a byte that starts no
// complete UTF-8 sequence stands for itself. FIRST keeps its state in memory that SQLite provides
// for each group.
std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Lower case of the letters of the Windows-1252 repertoire.
char32_t fold(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // These capitals lie 32 below their small letters (0xC9 to 0xE9). 0xD7, the multiplication
    // sign among them, has no case, and the letters in the switch lie at other distances.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
    case 0x152: return 0x153;
    case 0x160: return 0x161;
    case 0x17D: return 0x17E;
    case 0x178: return 0xFF;
    default: return c;
    }
}

// One step of a compiled pattern: ch counts for Literal only, negated and ranges for Set only.
// Both are stored folded, so matchOne folds just the character of the text.
struct Token {
    enum Kind { AnyRun, One, Digit, Set, Literal } kind;
    explicit Token(Kind k, char32_t c = 0) : kind(k), ch(c) {}
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

// One pass over the pattern: a*[0-9] becomes Literal a, AnyRun and a Set with the range 0 to 9.
// Characters without a branch of their own, % and _ among them, become literals.
std::vector<Token> compile(const std::vector<char32_t>& p) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == '*') {
            // Adjacent stars match what one star matches, so they share a token.
            if (tokens.empty() || tokens.back().kind != Token::AnyRun) tokens.emplace_back(Token::AnyRun);
        } else if (c == '?') {
            tokens.emplace_back(Token::One);
        } else if (c == '#') {
            tokens.emplace_back(Token::Digit);
        } else if (c == '[') {
            // Up to the closing bracket *, ? and # lose their meaning, so [*] matches a star.
            std::size_t close = i + 1;
            while (close < p.size() && p[close] != ']') ++close;
            if (close >= p.size()) {  // an unclosed bracket is itself
                tokens.emplace_back(Token::Literal, fold(c));
                continue;
            }
            Token t(Token::Set);
            std::size_t j = i + 1;
            if (j < close && p[j] == '!') {
                t.negated = true;
                ++j;
            }
            for (; j < close; ++j) {
                // A dash makes a range only between two characters of the set: [a-c] holds one
                // range, while [a-] holds a and the dash, each as a range of one.
                if (j + 2 < close && p[j + 1] == '-') {
                    t.ranges.emplace_back(fold(p[j]), fold(p[j + 2]));
                    j += 2;
                } else {
                    t.ranges.emplace_back(fold(p[j]), fold(p[j]));
                }
            }
            tokens.push_back(std::move(t));
            i = close;
        } else {
            tokens.emplace_back(Token::Literal, fold(c));
        }
    }
    return tokens;
}

bool matchOne(const Token& t, char32_t c) {
    switch (t.kind) {
    case Token::One: return true;
    case Token::Digit: return c >= '0' && c <= '9';
    case Token::Literal: return fold(c) == t.ch;
    case Token::Set: {
        char32_t f = fold(c);
        bool in = false;
        for (auto [lo, hi] : t.ranges)
            if (f >= lo && f <= hi) in = true;
        // A plain set needs the character in a range, a negated one needs it in none.
        return in != t.negated;
    }
    case Token::AnyRun: return true;
    }
    return false;
}

// SQLite calls these from C: an exception must end as the statement's error, never unwind there.
template <void (*Body)(sqlite3_context*, int, sqlite3_value**)>
void guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // bad_alloc derives from std::exception, so its handler must come first, or a lack of memory
    // would be reported as an ordinary error text.
    try {
        Body(ctx, argc, argv);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "unexpected failure in a function", -1);
    }
}

void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Null on either side gives Null, not 0, so NOT LIKE does not pick such a row either.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto text = [](sqlite3_value* v) {
        const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return std::string_view(s ? s : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
    };
    // x LIKE y calls like(y, x).
    sqlite3_result_int(ctx, jetLike(text(argv[0]), text(argv[1])) ? 1 : 0);
}

void formatFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    std::string pat = pattern ? pattern : "";
    // An empty or Null pattern is refused along with any that holds another character.
    bool zeroPattern = !pat.empty() && pat.find_first_not_of("0#") == std::string::npos;
    // Numeric text counts as a number, so '7' with 000 gives 007; other text is handed back
    // unchanged.
    int type = sqlite3_value_numeric_type(argv[0]);
    if (!zeroPattern) {
        sqlite3_result_error(ctx, "FORMAT takes only patterns of 0 and #", -1);
        return;
    }
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    double v = sqlite3_value_double(argv[0]);
    // Written as a negation because a comparison with NaN is false. The limit lies below 2^63, so
    // neither llround nor the change of sign below can overflow.
    if (!(std::fabs(v) < 9.2e18)) {  // beyond a 64-bit whole number, or NaN
        sqlite3_result_error(ctx, "FORMAT: the number is too large to format", -1);
        return;
    }
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    long long n = std::llround(v);
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::size_t zeros = static_cast<std::size_t>(std::count(pat.begin(), pat.end(), '0'));
    if (digits == "0" && zeros == 0) digits.clear();
    std::string out = n < 0 ? "-" : "";
    // The number of zeros in the pattern is the least width, with the sign on top: -5 with 000
    // gives -005, and 1234 keeps its four digits.
    if (digits.size() < zeros) out.append(zeros - digits.size(), '0');
    out += digits;
    sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// SQLite hands out the block zeroed at the first row of a group; the flag lies right behind the
// pointer. The value is duplicated because argv is valid only during the call. A Null in the first
// row counts as the first value.
void firstStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, sizeof(sqlite3_value*) + sizeof(bool)));
    if (!slot) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    bool* seen = reinterpret_cast<bool*>(slot + 1);
    if (*seen) return;
    *seen = true;
    *slot = sqlite3_value_dup(argv[0]);
}

void firstFinal(sqlite3_context* ctx) {
    // Size 0 allocates nothing, so a group without rows has no block and gives Null. The duplicate
    // belongs to the aggregate and is freed once the result has been set.
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_value(ctx, *slot);
    sqlite3_value_free(*slot);
    *slot = nullptr;
}

}  // namespace

// Matches the whole text. On a mismatch only the latest star is retried, taking one character
// more. With *ab on aab the star first takes nothing, b fails on the second a, then the star takes
// one a and ab matches the rest.
bool jetLike(std::string_view pattern, std::string_view text) {
    auto tokens = compile(decode(pattern));
    auto chars = decode(text);
    std::size_t t = 0, c = 0;
    std::size_t starT = std::string::npos, starC = 0;
    while (c < chars.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::AnyRun) {
            starT = t++;
            starC = c;
        } else if (t < tokens.size() && matchOne(tokens[t], chars[c])) {
            ++t;
            ++c;
        } else if (starT != std::string::npos) {
            t = starT + 1;
            c = ++starC;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::AnyRun) ++t;
    // The text is used up here, so a token still left would need a character that is not there.
    return t == tokens.size();
}

void registerJetFunctions(sqlite3* db) {
    // FIRST goes without the deterministic flag, as its result depends on the order of the rows.
    // LIKE with ESCAPE calls a like of three arguments, which this registration leaves alone.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, guarded<likeFunction>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "format", 2, flags, nullptr, guarded<formatFunction>, nullptr, nullptr, nullptr);
    // first keeps only a copy of a value and cannot throw.
    sqlite3_create_function_v2(db, "first", 1, SQLITE_UTF8, nullptr, nullptr, firstStep, firstFinal, nullptr);
}

}  // namespace localdb
