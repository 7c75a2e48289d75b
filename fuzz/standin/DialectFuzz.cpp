// Statement texts come from any logged-in client: translating, masking and splitting them must
// never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "standin/Dialect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    standin::translateSql(text);
    standin::maskCredentials(text);
    for (const std::string& piece : standin::splitBatch(text)) {
        standin::translateSql(piece);
        standin::maskCredentials(piece);
    }
    return 0;
}
