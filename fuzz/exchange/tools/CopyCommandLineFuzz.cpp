// The copy program's command line is built from package and card names: reading any arguments
// (the input's lines) must end in two local paths or a reason, never in a crash, and a resolved
// path never leaves the device folder by a ".." or names a path relative to the current folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/tools/CopyCommandLine.h"
#include "fuzz/ScratchFolder.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string device = [] {
        const fs::path d = fuzzing::scratchFolder("copy-command-fuzz") / "device";
        fs::create_directories(d / "Scheda di memoria");
        return d.string();
    }();
    // One argument a line, each cut at a NUL as a command line's are.
    std::vector<std::string> args{"RAPIFileCopy"};
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (std::size_t from = 0; from <= input.size() && args.size() < 8;) {
        std::size_t end = input.find('\n', from);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(from, end - from);
        args.push_back(line.substr(0, line.find('\0')));
        from = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const std::vector<std::string> paths = copycmd::Paths(int(argv.size()), argv.data());
    if (paths.size() > args.size() - 1) std::abort();
    for (std::size_t i = 0; i < paths.size() && i < 2; ++i) {
        fs::path out;
        std::string mask, why;
        if (!copycmd::Resolve(paths[i], i == 0, [] { return device; }, out, mask, why)) {
            if (why.empty()) std::abort();
            continue;
        }
        if (!out.is_absolute() || (paths[i][0] == '\\' && out.string().rfind(device, 0) != 0)) std::abort();
        for (const auto& part : out)
            if (part == "..") std::abort();
        if (mask.find_first_of("/\\") != std::string::npos) std::abort();
    }
    return 0;
}
