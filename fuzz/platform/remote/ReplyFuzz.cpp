// The client's reply parsers: frames, the closing result, rows as text lines and as values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/remote/Connection.h"
#include "platform/remote/Wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    std::vector<remote::wire::Frame> frames;
    remote::detail::interpretReply(body, frames, "fuzz");
    // Rows of any frame, whether the reply was accepted or not.
    std::vector<remote::wire::Frame> all;
    std::string reason;
    remote::wire::parseFrames(body, all, reason);
    for (const auto& f : all) {
        if (f.key == "columns") remote::wire::splitNames(f.payload);
        std::string text, error;
        std::size_t rows = 0;
        remote::wire::rowsToText(f.payload, true, text, rows, error);
        remote::wire::RowReader reader(f.payload);
        std::vector<remote::wire::Value> values;
        while (reader.next(values))
            for (const auto& v : values) remote::wire::toVariant(v);
    }
    return 0;
}
