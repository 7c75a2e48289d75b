#pragma once
// A whole number read back from a survey text (the plot number of a list row, a stored one), the
// insert of a survey row that tells a repeated key in words of ours, and what the survey dialogs
// share about the earlier results: the guard before a write and the mark of an earlier row.
//
//     if (!SurveySupport::MayWrite(db)) return;  // the box has said why
//     "SELECT A.X, " + SurveySupport::EarlierColumn(db, "UTIL_RILE") + " FROM UTIL_RILE A ..."
//     list.addString(SurveySupport::Marked(key, row[1] == "1") + " " + rest);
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

// Keeps the earlier results apart before a survey row is written or deleted (EarlierResults::Keep):
// true when they are; otherwise shows why and nothing may be written.
bool MayWrite(sqlite3* db);
// The message of MayWrite for the library's error text `why`.
std::string CannotKeepMessage(const std::string& why);

// A column of a list query on the survey table `table` read as A: "1" for an earlier result.
std::string EarlierColumn(sqlite3* db, std::string_view table);
// The key of a list row followed by the mark of an earlier row when it is one.
std::string Marked(const std::string& key, bool earlier);

}  // namespace SurveySupport
