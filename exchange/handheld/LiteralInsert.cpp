/*
 * Recognises one narrow form of SQL, INSERT INTO name VALUES (literals), and splits it into a
 * table name and typed values without running anything. Read drives a Reader whose position moves
 * forward over the statement, each step consuming one token or refusing. A refusal is no error:
 * sqll_execute then hands the whole statement to SQLite, so anything doubtful must be refused
 * rather than approximated. The table name is a view into the statement, whose text must therefore
 * outlive the use of the row.
 */
#include "exchange/handheld/LiteralInsert.h"

#include <charconv>
#include <limits>

namespace LiteralInsert {

namespace {

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    bool atEnd() const { return i_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    bool take(char c) {
        skipSpace();
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    // A keyword without case, ended by a character that cannot go on a name.
    bool keyword(std::string_view word) {
        skipSpace();
        if (s_.size() - i_ < word.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k) {
            char c = s_[i_ + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != word[k]) return false;
        }
        // Without this test INTOX would pass as INTO; "VALUES(" still passes, since a bracket
        // cannot continue a name.
        if (i_ + word.size() < s_.size() && nameChar(s_[i_ + word.size()])) return false;
        i_ += word.size();
        return true;
    }
    bool name(std::string_view& out) {
        skipSpace();
        const std::size_t start = i_;
        if (atEnd() || !(letter(peek()) || peek() == '_')) return false;
        while (!atEnd() && nameChar(peek())) ++i_;
        out = s_.substr(start, i_ - start);
        return true;
    }
    bool literal(Value& v) {
        skipSpace();
        if (peek() == '\'') return text(v);
        if (keyword("NULL")) {
            v.kind = Value::Null;
            return true;
        }
        // Any other word, such as a function call or CURRENT_DATE, reaches number() and is refused
        // there for want of digits.
        return number(v);
    }
    // Only spaces and semicolons after the statement.
    bool rest() const {
        for (std::size_t k = i_; k < s_.size(); ++k)
            if (s_[k] != ' ' && s_[k] != '\t' && s_[k] != '\r' && s_[k] != '\n' && s_[k] != ';') return false;
        return true;
    }

private:
    static bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    static bool nameChar(char c) { return letter(c) || digit(c) || c == '_' || c == '$'; }

    bool text(Value& v) {
        const std::size_t start = ++i_;
        bool doubled = false;
        for (;;) {
            const std::size_t q = s_.find('\'', i_);
            if (q == std::string_view::npos) return false;
            // Two quotes in a row stand for one inside the text, so the search resumes after both;
            // a single one closes the literal.
            if (q + 1 < s_.size() && s_[q + 1] == '\'') {
                doubled = true;
                i_ = q + 2;
                continue;
            }
            i_ = q + 1;
            const std::string_view inside = s_.substr(start, q - start);
            // SQLite ends a text at a NUL byte; such a statement is left to it.
            if (inside.find('\0') != std::string_view::npos) return false;
            v.kind = Value::Text;
            v.doubled = doubled;
            if (!doubled) {
                v.quoted = inside;
                return true;
            }
            v.unquoted.clear();
            for (std::size_t k = 0; k < inside.size(); ++k) {
                v.unquoted.push_back(inside[k]);
                // Skips the second quote of each pair: L''Aquila is stored as L'Aquila.
                if (inside[k] == '\'') ++k;
            }
            return true;
        }
    }
    // [-] digits [. digits] or [-] . digits, ended by a space, a comma or a bracket.
    bool number(Value& v) {
        const std::size_t start = i_;
        const bool negative = peek() == '-';
        if (negative) ++i_;
        const std::size_t digitsAt = i_;
        std::size_t whole = 0, fraction = 0;
        while (!atEnd() && digit(peek())) ++i_, ++whole;
        const bool point = peek() == '.';
        if (point) {
            ++i_;
            while (!atEnd() && digit(peek())) ++i_, ++fraction;
        }
        if (whole + fraction == 0) return false;
        // Exponents and expressions stop here: after the digits, 1e5 leaves 'e' and 2+3 leaves
        // '+', both refused. A statement ending right after the digits is refused too, as peek()
        // gives NUL.
        const char after = peek();
        if (!(after == ',' || after == ')' || after == ' ' || after == '\t' || after == '\r' || after == '\n'))
            return false;
        const char* first = s_.data() + digitsAt;
        const char* last = s_.data() + i_;
        if (!point) {
            // A whole number too large for 64 bits becomes a real in SQLite: left to it.
            std::uint64_t n = 0;
            // The digits are read without their sign, so -9223372036854775808 is refused as well:
            // its magnitude is one above the int64 maximum. The negation below can then never
            // overflow.
            const auto r = std::from_chars(first, last, n);
            if (r.ec != std::errc() || r.ptr != last || n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return false;
            v.kind = Value::Integer;
            v.integer = negative ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n);
            return true;
        }
        double d = 0;
        // Starts at the sign, unlike the whole-number case, so from_chars itself gives -.5 as
        // -0.5; a value out of double's range is refused.
        const auto r = std::from_chars(s_.data() + start, last, d);
        if (r.ec != std::errc() || r.ptr != last) return false;
        v.kind = Value::Real;
        v.real = d;
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// On false the row may be partly overwritten and must not be used.
bool Read(std::string_view statement, Row& row) {
    Reader r(statement);
    row.count = 0;
    if (!r.keyword("INSERT") || !r.keyword("INTO") || !r.name(row.table) || !r.keyword("VALUES") || !r.take('('))
        return false;
    do {
        // Value slots are kept from one statement to the next and the vector never shrinks, so
        // row.count, not values.size(), tells how many belong to this row.
        if (row.count == row.values.size()) row.values.emplace_back();
        if (!r.literal(row.values[row.count])) return false;
        ++row.count;
    } while (r.take(','));
    // A second group of values, as in (1),(2), fails in rest() at the comma.
    return r.take(')') && r.rest();
}

}  // namespace LiteralInsert
