#pragma once
// Whether a process of this machine runs the program file at a path (read from /proc), for
// tests that wait for a program the code under test started in the background:
//
//     testing_support::waitUntil([&] { return !testing_support::runsProgram(folder / "loadfoto"); });
#include <filesystem>
#include <string>

namespace testing_support {

inline bool runsProgram(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(program, ec);
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        if (fs::read_symlink(it->path() / "exe", gone) == wanted) return true;
    }
    return false;
}

}  // namespace testing_support
