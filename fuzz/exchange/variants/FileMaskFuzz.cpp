// Masks come from command lines and names from cards and folders: matching any mask (the input
// before its first NUL) against any name (the rest) must end, in time, without a crash. Every
// text matches "*" and itself taken as a mask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/variants/TrovaFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string mask = TrovaFiles::TrimAtNul(input);
    const std::string name = mask.size() < input.size() ? input.substr(mask.size() + 1) : mask;
    (void)TrovaFiles::MatchesMask(name, mask);
    if (!TrovaFiles::MatchesMask(name, "*") || !TrovaFiles::MatchesMask(name, name)) std::abort();
    if (TrovaFiles::MatchesMask(name, "") != name.empty()) std::abort();
    return 0;
}
