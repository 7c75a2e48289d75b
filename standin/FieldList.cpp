/*
 * Cuts the text in one pass over its characters, then trims the pieces in place.
 */
#include "standin/FieldList.h"

namespace standin {

std::vector<std::string> splitFieldList(const std::string& fields) {
    std::vector<std::string> out;
    int depth = 0;
    bool quote = false;
    std::string cur;
    for (char c : fields) {
        // A doubled quote flips this twice, so 'a'',b' stays one piece.
        if (c == '\'') quote = !quote;
        if (!quote) {
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (c == ',' && depth == 0) {
                out.push_back(cur);
                cur.clear();
                continue;
            }
        }
        cur.push_back(c);
    }
    // Pushed without a test, so empty input gives one empty piece.
    out.push_back(cur);
    for (auto& s : out) {
        std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
        s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    }
    return out;
}

}  // namespace standin
