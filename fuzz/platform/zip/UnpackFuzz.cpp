// Archives come from the server and from packages: unpacking any bytes, flat and with folders,
// must end in files inside the target folder or in a refusal, never in a crash, a write outside
// the folder or more bytes than the cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/ScratchFolder.h"
#include "platform/zip/Zip.h"

namespace fs = std::filesystem;

namespace {

// Small, so that an archive of repeated bytes costs little to run.
constexpr std::uint64_t kCap = 64 << 10;

// The bytes under `dir`; aborts on a link, which no unpack may make.
std::uint64_t bytesUnder(const fs::path& dir) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink()) std::abort();
        if (it->is_regular_file()) total += it->file_size();
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = fuzzing::scratchFolder("zip-fuzz");
    const fs::path archive = dir / "input.zip", out = dir / "out";
    fuzzing::writeFile(archive, data, size);
    for (const bool keepFolders : {false, true}) {
        std::error_code ec;
        fs::remove_all(out, ec);
        std::string why;
        const bool ok = keepFolders ? archive::UnpackTree(archive.string(), (out / "t").string(), why, nullptr, kCap)
                                    : archive::UnpackFlat(archive.string(), (out / "t").string(), why, nullptr, kCap);
        // Nothing lands beside the target folder, a refusal leaves no folder, and the cap holds.
        std::size_t entries = 0;
        for (auto it = fs::directory_iterator(out, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            ++entries;
        if (entries > (ok ? 1u : 0u) || bytesUnder(out) > kCap) std::abort();
        entries = 0;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            ++entries;
        if (entries > 2) std::abort();  // input.zip and out
        if (!ok && why.empty()) std::abort();
    }
    return 0;
}
