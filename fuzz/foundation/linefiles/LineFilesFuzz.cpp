// Transit and reply files come from the server: the line readers and the field splitter must
// never crash, and they must agree on which lines count.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files/ModFileSystem.h"
#include "fuzz/ScratchFolder.h"
#include "foundation/files/mdbUtilFiles.h"
#include "platform/core/RuntimeError.h"

namespace {
std::string scratchFile() {
    static const std::string path = [] {
        mdbUtil::InitFileSystem();
        return (fuzzing::scratchFolder("linefiles-fuzz") / "input.dat").string();
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratchFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Lines counted here the plain way: cut at LF, one CR before it dropped, empty ones skipped.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::int32_t expected = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        expected += !line.empty();
        start = end + 1;
    }

    std::vector<std::string> lines;
    std::int32_t n = ModFileSystem::ReadAllLines(path, lines);
    if (n != expected) std::abort();
    if (n > 0 && (lines.size() - 1) % 64 != 0) std::abort();
    std::string last;
    if (ModFileSystem::ReadLastLine(path, last) != n) std::abort();
    for (std::int32_t i = 0; i < n; ++i) {
        if (lines[i].empty()) std::abort();
        std::vector<std::string> fields = ModFileSystem::SplitFields(lines[i]);
        std::string joined;
        for (std::size_t f = 0; f < fields.size(); ++f) joined += (f ? "," : "") + fields[f];
        if (joined != lines[i]) std::abort();
    }
    try {
        std::int32_t largest = 0;
        if (ModFileSystem::CountLinesAndMax(path, largest) != n) std::abort();
    } catch (const core::RuntimeError&) {  // a number beyond 32 bits overflows, as it should
    }
    return 0;
}
