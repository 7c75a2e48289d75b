#pragma once
// The field list of a block read ("A, NVL(B,'x'), C") split at its top-level commas: commas
// inside brackets or quotes stay, each piece is trimmed of blanks. The pieces name the reply's
// columns as the request wrote them.
//
//   standin::splitFieldList("A, f(B,C)")  ->  {"A", "f(B,C)"}
#include <string>
#include <vector>

namespace standin {

std::vector<std::string> splitFieldList(const std::string& fields);

}  // namespace standin
