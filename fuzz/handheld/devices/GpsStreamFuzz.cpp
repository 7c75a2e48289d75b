// The serial line delivers any bytes: the receiver's reading of them, attempt after attempt,
// into sentences and fixes must never crash or run past the bytes, and a fix it reports must be a
// real position.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "handheld/devices/NmeaSentence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    auto readByte = [&](char& byte) {
        if (pos >= line.size()) return false;
        byte = line[pos++];
        return true;
    };
    auto keepSearching = [&] { return pos < line.size(); };
    while (pos < line.size()) {
        const std::size_t before = pos;
        auto sentence = devices::nmea::readAttempt(readByte, keepSearching);
        if (pos == before) std::abort();  // an attempt that reads nothing would spin
        if (!sentence || sentence->empty()) continue;
        if (sentence->front() != '$' || sentence->back() != '\n' || sentence->size() > 128) std::abort();
        if (auto fix = devices::nmea::parseGga(*sentence)) {
            if (!std::isfinite(fix->latitude) || !std::isfinite(fix->longitude) || std::fabs(fix->latitude) > 90 ||
                std::fabs(fix->longitude) > 180 || fix->satellites < 0)
                std::abort();
        }
        devices::nmea::debugText(devices::nmea::bytesAsText(*sentence));
    }
    return 0;
}
