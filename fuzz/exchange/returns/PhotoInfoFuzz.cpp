// Photo info files come back from the handheld's card: reading the name (the input's first line)
// and the file (the rest) must end in values or in a reason, never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/returns/FieldPhotoFiles.h"
#include "fuzz/ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.find('\n');
    const std::string name = input.substr(0, nl);
    FieldPhotoFiles::InfoName parts;
    if (FieldPhotoFiles::ParseInfoName(name, parts) &&
        (parts.code.size() != 4 || parts.stem.size() + 4 != name.size() || parts.number < 0 || parts.number > 999))
        std::abort();
    const auto file = fuzzing::scratchFolder("photo-info-fuzz") / "info.dat";
    fuzzing::writeFile(file, nl == std::string::npos ? std::string() : input.substr(nl + 1));
    FieldPhotoFiles::InfoValues values;
    std::string why;
    if (FieldPhotoFiles::ReadInfoFile(file.string(), values, why) == !why.empty()) std::abort();
    return 0;
}
