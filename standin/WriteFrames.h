#pragma once
// The row writes of a "write" request, read from its frames from `first` on (after the function
// and the request id): for each row, "table", "operation", "id", "shapefile", "n", "attributes"
// (a count of 0 to 10000), that many "name" and "value" pairs, then "where". docs/protocol.md
// gives the request.
//
//   std::string bad;
//   auto writes = standin::readWrites(frames, 2, bad);
//   if (!bad.empty()) answer("Malformed request: " + bad);
#include <cstddef>
#include <string>
#include <vector>

#include "platform/remote/Wire.h"
#include "standin/Database.h"

namespace standin {

// The rows read whole; `bad` says what was malformed (the rows before it are read), else empty.
std::vector<Database::Write> readWrites(const std::vector<remote::wire::Frame>& frames, std::size_t first,
                                        std::string& bad);

}  // namespace standin
