// The stand-in's own forms of replace, instr, trim and LIKE answer request SQL in place of
// SQLite's: for any text, pattern and replacement (the input split at its first two 0xFF
// bytes) they must answer as SQLite's own do, and reading a printf format must never crash.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "standin/TextFunctions.h"

namespace {

namespace text = standin::text;

sqlite3* plain() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open(":memory:", &d) != SQLITE_OK) std::abort();
        sqlite3_exec(d, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

// SQLite's answer to `sql` over the texts a, b, c: an integer, a text, or nothing for NULL.
struct Answer {
    bool null = true;
    std::int64_t number = 0;
    std::string text;
};
Answer sqlite(const char* sql, std::string_view a, std::string_view b, std::string_view c = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(plain(), sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
    const std::string_view args[] = {a, b, c};
    for (int i = 0; i < 3; ++i)  // never a null pointer: that would bind NULL, not the empty text
        sqlite3_bind_text(st, i + 1, args[i].empty() ? "" : args[i].data(), static_cast<int>(args[i].size()), SQLITE_STATIC);
    Answer out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
        out.null = false;
        out.number = sqlite3_column_int64(st, 0);
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out.text.assign(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    }
    sqlite3_finalize(st);
    return out;
}

std::string_view untilNul(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\xFF');
    const std::size_t second = first == std::string_view::npos ? first : input.find('\xFF', first + 1);
    const std::string_view a = input.substr(0, first);
    const std::string_view b = first == std::string_view::npos ? std::string_view() : input.substr(first + 1, second - first - 1);
    const std::string_view c = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);

    text::printfWidths(input);

    if (!b.empty() && b[0] != '\0') {
        const auto mine = text::replaceAll(a, b, c, 1 << 20);
        if (!mine || *mine != sqlite("SELECT replace(?1, ?2, ?3)", a, b, c).text) std::abort();
    }
    if (std::int64_t(text::instr(a, b, true)) != sqlite("SELECT instr(?1, ?2)", a, b).number) std::abort();
    const auto trimmed = text::trimCharacters(a, b, true, true);
    if (!trimmed || std::string(*trimmed) != sqlite("SELECT trim(?1, ?2)", a, b).text) std::abort();

    // LIKE with and without an escape character (the first character of c, when it has one).
    const auto glob = text::likeAsGlob(untilNul(b), std::nullopt);
    const bool mine = glob && sqlite3_strglob(glob->c_str(), std::string(untilNul(a)).c_str()) == 0;
    if (mine != (sqlite("SELECT ?1 LIKE ?2", a, b).number == 1)) std::abort();
    if (!c.empty() && static_cast<unsigned char>(c[0]) < 0x80 && c[0] != '\0') {
        const auto escaped = text::likeAsGlob(untilNul(b), c.substr(0, 1));
        const bool mineEscaped = escaped && sqlite3_strglob(escaped->c_str(), std::string(untilNul(a)).c_str()) == 0;
        if (mineEscaped != (sqlite("SELECT ?1 LIKE ?2 ESCAPE ?3", a, b, c.substr(0, 1)).number == 1)) std::abort();
    }
    return 0;
}
