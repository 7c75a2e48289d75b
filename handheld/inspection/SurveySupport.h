#pragma once
// A whole number read back from a survey text (the plot number of a list row, a stored one), and
// the insert of a survey row that tells a repeated key in words of ours.
//
//     const std::string err = SurveySupport::InsertRow(db, "INSERT INTO T (A) VALUES (?)", {a}, "Gi\xC3\xA0 rilevato.");
//     if (!err.empty()) prompt::MsgBox(err);
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/package/HandheldSql.h"

namespace SurveySupport {

// A whole number: blanks around it, an optional "+" or "-", then decimal digits and nothing else,
// within the 32-bit range. Nothing otherwise.
std::optional<std::int64_t> ParseInteger(const std::string& typed);

// Runs the insert: "" when the row was written, `repeated` when the table holds a row of the same
// key, else the library's error text.
std::string InsertRow(sqlite3* db, std::string_view sql, const std::vector<HandheldSql::Value>& values,
                      const std::string& repeated);

}  // namespace SurveySupport
