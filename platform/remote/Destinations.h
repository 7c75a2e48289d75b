#pragma once
// Writing the row sets of a reply into their destinations. Internal to platform/remote.
#include <string>
#include <vector>

#include "platform/remote/RowSink.h"
#include "platform/remote/Wire.h"

namespace remote::detail {

struct Destination {
    std::string path;   // text file, or the local database when table is not empty
    std::string table;  // empty for a text file
    SinkMatch match = SinkMatch::ByName;
    bool commaAfterLast = true;
};

// Writes the row sets of the reply's frames, one per destination in order. A text file is
// rewritten even for no row. Returns 0, or a client code with the last error set; on failure
// no text destination of the call is left behind and table sinks are rolled back.
int writeDestinations(const std::vector<wire::Frame>& frames, const std::vector<Destination>& destinations);

// Removes the text destinations (after a failed request).
void removeTextDestinations(const std::vector<Destination>& destinations);

}  // namespace remote::detail
