#pragma once
// A fuzz target's own temporary folder: made once per process under the system's temporary
// folder and removed with everything in it at exit; and the one way to put an input in a file.
//   const std::filesystem::path& dir = fuzzing::scratchFolder("localdb-fuzz");
//   fuzzing::writeFile(dir / "input.mdb", data, size);
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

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

// Replaces the file's content with the bytes; aborts when it cannot be written.
inline void writeFile(const std::filesystem::path& p, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

inline void writeFile(const std::filesystem::path& p, std::string_view bytes) {
    writeFile(p, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace fuzzing
