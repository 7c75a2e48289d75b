#pragma once
// A fuzz target's own temporary folder: made once per process under the system's temporary
// folder and removed with everything in it at exit.
//   const std::filesystem::path& dir = fuzzing::scratchFolder("localdb-fuzz");
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline const std::filesystem::path& scratchFolder(const char* prefix) {
    // Never destroyed, so that the clean-up at exit can still name it.
    static const std::filesystem::path* path = [prefix] {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) std::abort();
        auto* p = new std::filesystem::path(tmpl);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*path, ec);
        });
        return p;
    }();
    return *path;
}

}  // namespace fuzzing
