#include "handheld/inspection/SurveySupport.h"

#include <charconv>
#include <limits>

#include <QListWidget>
#include <sqlite3.h>

#include "handheld/inspection/MfcDialog.h"

namespace SurveySupport {

std::string Execute(sqlite3* db, const std::string& sql, const std::vector<Value>& values) {
    if (!db) return "no database";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::string err = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return err;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        const Value& v = values[i];
        switch (v.kind) {
        case Value::Null: sqlite3_bind_null(st, at); break;
        case Value::Integer: sqlite3_bind_int64(st, at, v.number); break;
        case Value::Text:
            sqlite3_bind_text(st, at, v.text.c_str(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    std::string err = rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return err;
}

std::optional<std::int64_t> ParseInteger(const std::string& typed) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t b = 0, e = typed.size();
    while (b < e && isBlank(typed[b])) ++b;
    while (e > b && isBlank(typed[e - 1])) --e;
    bool negative = false;
    if (b < e && (typed[b] == '+' || typed[b] == '-')) negative = typed[b++] == '-';
    if (b == e) return std::nullopt;
    for (std::size_t i = b; i < e; ++i)
        if (typed[i] < '0' || typed[i] > '9') return std::nullopt;
    std::int64_t n = 0;
    const auto r = std::from_chars(typed.data() + b, typed.data() + e, n);
    if (r.ec != std::errc() || n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return negative ? -n : n;
}

void SetHorizontalExtent(mfc::ListBox& list, int pixels) {
    QListWidget& w = list.list();
    w.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int i = 0; i < w.count(); ++i) {
        QListWidgetItem* item = w.item(i);
        const int height = w.sizeHintForRow(i);
        item->setSizeHint(QSize(pixels, height > 0 ? height : w.fontMetrics().height() + 2));
    }
}

}  // namespace SurveySupport
