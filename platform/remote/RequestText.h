#pragma once
// Checks of the texts that name block reads and row writes. These texts have no escape for
// their separators, so a value that holds "|" or U+00DE is refused here, in the one place
// where the client turns them into a request.
#include <string>
#include <string_view>
#include <vector>

namespace remote {

struct ReadRequest {
    std::string table;
    std::string orderField;
    std::string fields;
    std::string condition;  // without WHERE; may be empty
};

struct RowWrite {
    std::string table;
    std::string operation;  // "I" or "U"
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string where;
};

// "table|*order|fields[|condition]": the table runs to the first "|*", the order field to the
// next "|", the fields to the next "|", the condition is the rest. Refused: a table or order
// field that is not a plain name, an empty field list, a U+00DE anywhere, a "|" inside a
// quoted value of the condition.
bool parseReadRequest(std::string_view text, ReadRequest& out, std::string& error);

// "name|value|name|value" with an optional closing "|". Refused: a name that is not a plain
// name, a name given twice, a value without its name (as a "|" inside a value makes it),
// U+00DE anywhere.
bool parseAttributes(std::string_view text, std::vector<std::pair<std::string, std::string>>& out,
                     std::string& error);

// The condition of a row write: no U+00DE, no "|" inside a quoted value.
bool checkWriteCondition(std::string_view where, std::string& error);

// A plain SQL name: letters, digits, "_", "$", "#", not starting with a digit; optionally one
// "owner." prefix.
bool isPlainName(std::string_view name);

}  // namespace remote
