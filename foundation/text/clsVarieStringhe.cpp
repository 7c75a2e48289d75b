/*
 * Counts and finds one text in another by trying each candidate position in turn. The public
 * methods settle the start position and the empty cases, then leave the comparison to matchAt,
 * which compares code units directly or through one upper-case table shared by all instances. The
 * UTF-8 overloads convert both texts and call the UTF-16 ones, so their results are UTF-16
 * positions too.
 */
#include "foundation/text/clsVarieStringhe.h"

#include <QChar>
#include <vector>

#include "platform/core/Utf8.h"

namespace {
// The table is built on the first call and lives until the program ends, so instances can hold a
// bare pointer to it.
const char16_t* caseTable() {
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(65536);
        for (std::size_t i = 0; i < t.size(); ++i) {
            char32_t u = QChar::toUpper(static_cast<char32_t>(i));
            // An upper-case form that does not fit in 16 bits is dropped and the unit maps to
            // itself.
            t[i] = static_cast<char16_t>(u <= 0xFFFF ? u : i);
        }
        // These four letters get their capitals here whatever QChar returned for them.
        t[0x0161] = 0x0160;
        t[0x0153] = 0x0152;
        t[0x017E] = 0x017D;
        t[0x00FF] = 0x0178;
        return t;
    }();
    return table.data();
}
}  // namespace

clsVarieStringhe::clsVarieStringhe() : table_(caseTable()) {}

// Does no bounds check: callers must pass a non-empty f and an `at` with at + f.size() within t.
// The order changes only how soon a mismatch is noticed, not the result.
bool clsVarieStringhe::matchAt(std::u16string_view t, std::size_t at, std::u16string_view f, bool caseBlind,
                               Order order) const {
    auto eq = [&](std::size_t k) {
        char16_t a = t[at + k], b = f[k];
        return caseBlind ? table_[a] == table_[b] : a == b;
    };
    std::size_t n = f.size();
    switch (order) {
    case Order::Forward:
        for (std::size_t k = 0; k < n; ++k)
            if (!eq(k)) return false;
        return true;
    case Order::FirstThenBackward:
        if (!eq(0)) return false;
        for (std::size_t k = n - 1; k >= 1; --k)
            if (!eq(k)) return false;
        return true;
    case Order::LastThenBackward:
        // Testing before the decrement lets the unsigned index reach 0 without wrapping round.
        for (std::size_t k = n; k-- > 0;)
            if (!eq(k)) return false;
        return true;
    }
    return false;
}

std::int32_t clsVarieStringhe::count(std::u16string_view t, std::u16string_view f, std::int32_t s, bool caseBlind,
                                     Order order) const {
    const std::int64_t L = static_cast<std::int64_t>(t.size()), F = static_cast<std::int64_t>(f.size());
    if (L == 0 || F == 0) return 0;
    std::int64_t pos = s < 1 ? 1 : s;
    if (pos > L) return 0;
    std::int32_t n = 0;
    // Signed lengths matter here: when f is longer than t the bound is 0 or less and the loop does
    // not run.
    while (pos <= L - F + 1) {
        if (matchAt(t, static_cast<std::size_t>(pos - 1), f, caseBlind, order)) {
            ++n;
            // Matches do not overlap: "aa" in "aaaa" is found at 1 and 3, which counts 2.
            pos += F;
        } else {
            ++pos;
        }
    }
    return n;
}

std::int32_t clsVarieStringhe::ContaOccorrenze(std::u16string_view t, std::u16string_view f, std::int32_t s,
                                               std::int32_t cb) const {
    return count(t, f, s, cb != 0, Order::Forward);
}

std::int32_t clsVarieStringhe::ContaOccorrenzeDaFondo(std::u16string_view t, std::u16string_view f, std::int32_t s,
                                                      std::int32_t cb) const {
    return count(t, f, s, cb != 0, Order::FirstThenBackward);
}

std::int32_t clsVarieStringhe::Cerca(std::u16string_view t, std::u16string_view f, std::int32_t s,
                                     std::int32_t cb) const {
    const std::int64_t L = static_cast<std::int64_t>(t.size()), F = static_cast<std::int64_t>(f.size());
    if (L == 0) return 0;
    // An empty f is found at the start position itself, even one past the end of t, because this
    // comes before the range check.
    if (F == 0) return s < 1 ? 1 : s;
    std::int64_t pos = s < 1 ? 1 : s;
    if (pos > L) return 0;
    for (; pos <= L - F + 1; ++pos)
        if (matchAt(t, static_cast<std::size_t>(pos - 1), f, cb != 0, Order::FirstThenBackward))
            return static_cast<std::int32_t>(pos);
    return 0;
}

// Here s is the last position a match may occupy, and 0 or less means the end of t. For "bc" in
// "abcabc" with s = 5, the ends 5 and 4 fail and end 3 matches, giving 2.
std::int32_t clsVarieStringhe::CercaIndietro(std::u16string_view t, std::u16string_view f, std::int32_t s,
                                             std::int32_t cb) const {
    const std::int64_t L = static_cast<std::int64_t>(t.size()), F = static_cast<std::int64_t>(f.size());
    if (L == 0) return 0;
    if (F == 0) return s > L ? 0 : s;
    std::int64_t end = s <= 0 ? L : s;
    // A start beyond the text finds nothing; it is not pulled back to the end.
    if (end > L || end < F) return 0;
    for (; end >= F; --end)
        if (matchAt(t, static_cast<std::size_t>(end - F), f, cb != 0, Order::LastThenBackward))
            return static_cast<std::int32_t>(end - F + 1);
    return 0;
}

// A character outside the 16-bit range takes two code units, so it moves later positions by 2.
std::int32_t clsVarieStringhe::ContaOccorrenze(std::string_view t, std::string_view f, std::int32_t s,
                                               std::int32_t cb) const {
    return ContaOccorrenze(core::utf8::toUtf16(t), core::utf8::toUtf16(f), s, cb);
}

std::int32_t clsVarieStringhe::Cerca(std::string_view t, std::string_view f, std::int32_t s, std::int32_t cb) const {
    return Cerca(core::utf8::toUtf16(t), core::utf8::toUtf16(f), s, cb);
}

std::int32_t clsVarieStringhe::CercaIndietro(std::string_view t, std::string_view f, std::int32_t s,
                                             std::int32_t cb) const {
    return CercaIndietro(core::utf8::toUtf16(t), core::utf8::toUtf16(f), s, cb);
}
