#pragma once
// What the three survey dialogs share: statements with typed bound values on the comune
// database, the check of a number typed for an integer column, and the list boxes' extent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace mfc {
class ListBox;
}

namespace SurveySupport {

// A value bound into a statement: NULL, an integer or a text.
struct Value {
    enum Kind { Null, Integer, Text } kind = Null;
    std::int64_t number = 0;
    std::string text;

    static Value null() { return {}; }
    static Value integer(std::int64_t n) { return {Integer, n, {}}; }
    static Value of(std::string t) { return {Text, 0, std::move(t)}; }
};

// Runs one statement with its values bound in order; the library's error text on failure, empty
// on success.
std::string Execute(sqlite3* db, const std::string& sql, const std::vector<Value>& values);

// A whole number as a person types it for an integer column: blanks around it, an optional "+"
// or "-", then decimal digits and nothing else, within the 32-bit range. Nothing otherwise.
std::optional<std::int64_t> ParseInteger(const std::string& typed);

// The horizontal scroll extent of a list box, in pixels: every item is that wide.
void SetHorizontalExtent(mfc::ListBox& list, int pixels);

}  // namespace SurveySupport
