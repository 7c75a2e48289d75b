// The transit database is a file on disk that any program may have written: reading its comuni
// from any bytes must end in plain four-character codes or in a reason, never in a crash.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/transfer/CardTransfer.h"
#include "fuzz/ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::scratchFolder("transit-fuzz") / "transit.mdb";
    fuzzing::writeFile(file, data, size);
    std::filesystem::remove(file.string() + "-journal");
    std::vector<std::string> comuni;
    std::string why;
    if (!CardTransfer::ReadComuni(file.string(), comuni, why)) {
        if (why.empty() || !comuni.empty()) std::abort();
        return 0;
    }
    for (const std::string& c : comuni)
        if (c.size() != 4 || !std::isalnum(static_cast<unsigned char>(c[0])) ||
            !std::isalnum(static_cast<unsigned char>(c[3])))
            std::abort();
    return 0;
}
