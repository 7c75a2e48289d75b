/*
 * Helpers for entering survey rows: they parse typed integers, insert rows with a readable message
 * for repeated ones, and tell earlier results from new ones. MayWrite belongs before a change to
 * the survey tables, because it first has the earlier results kept and refuses when that fails.
 */
#include "handheld/inspection/SurveySupport.h"

#include <sqlite3.h>

#include <charconv>
#include <limits>

#include "handheld/package/EarlierResults.h"
#include "platform/prompt/Prompter.h"

namespace SurveySupport {

std::optional<std::int64_t> ParseInteger(const std::string& typed) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t b = 0, e = typed.size();
    while (b < e && isBlank(typed[b])) ++b;
    while (e > b && isBlank(typed[e - 1])) --e;
    bool negative = false;
    if (b < e && (typed[b] == '+' || typed[b] == '-')) negative = typed[b++] == '-';
    // Blank input and a lone sign both end here.
    if (b == e) return std::nullopt;
    for (std::size_t i = b; i < e; ++i)
        if (typed[i] < '0' || typed[i] > '9') return std::nullopt;
    std::int64_t n = 0;
    const auto r = std::from_chars(typed.data() + b, typed.data() + e, n);
    // The limit applies to the digits before the sign, so results run from -2147483647 to
    // 2147483647.
    if (r.ec != std::errc() || n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return negative ? -n : n;
}

std::string InsertRow(sqlite3* db, std::string_view sql, const std::vector<HandheldSql::Value>& values,
                      const std::string& repeated) {
    HandheldSql::Statement st(db, sql, values);
    st.run();
    if (st.ok()) return {};
    // The low byte is the primary code: an extended code such as 2067, a unique violation, gives
    // 19, SQLITE_CONSTRAINT.
    const int code = st.code() & 0xFF;
    return code == SQLITE_CONSTRAINT ? repeated : st.error();
}

std::string CannotKeepMessage(const std::string& why) {
    return "Impossibile conservare i rilievi precedenti del comune (" + why +
           ").\rNessun rilievo viene registrato o cancellato.";
}

bool MayWrite(sqlite3* db) {
    const std::string err = EarlierResults::Keep(db);
    if (err.empty()) return true;
    prompt::MsgBox(CannotKeepMessage(err));
    return false;
}

std::string EarlierColumn(sqlite3* db, std::string_view table) {
    // The parentheses keep the condition one operand inside a larger SQL expression.
    return "(" + EarlierResults::Condition(table, EarlierResults::Kept(db)) + ")";
}

std::string Marked(const std::string& key, bool earlier) {
    return earlier ? key + " " + EarlierResults::kMark : key;
}

}  // namespace SurveySupport
