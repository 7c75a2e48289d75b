// Sentences come from the serial line as they are: reading them must never crash, and a fix it
// reports must be a real position.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "handheld/devices/NmeaSentence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view sentence(reinterpret_cast<const char*>(data), size);
    if (auto fix = devices::nmea::parseGga(sentence)) {
        if (!std::isfinite(fix->latitude) || !std::isfinite(fix->longitude) || std::fabs(fix->latitude) > 90 ||
            std::fabs(fix->longitude) > 180 || fix->satellites < 0)
            std::abort();
    }
    devices::nmea::debugText(devices::nmea::bytesAsText(sentence));
    return 0;
}
