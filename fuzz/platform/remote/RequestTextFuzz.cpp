// The checks of read requests and attribute lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/remote/RequestText.h"

// Feeds the same raw bytes to the read-request parser, the attribute parser and the
// write-condition check; their results are ignored, so only a crash or an escaping exception
// counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    remote::ReadRequest r;
    std::string error;
    remote::parseReadRequest(text, r, error);
    std::vector<std::pair<std::string, std::string>> attributes;
    remote::parseAttributes(text, attributes, error);
    remote::checkWriteCondition(text, error);
    return 0;
}
