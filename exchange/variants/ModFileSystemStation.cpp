/*
 * Probes and writes files through std::ofstream. WriteTextFile probes in append mode first, so a
 * file that refuses the probe is not truncated.
 */
#include "exchange/variants/ModFileSystemStation.h"

#include <fstream>

namespace ModFileSystem {

std::uint8_t CanAppendFile(const std::string& path) {
    std::ofstream f(path, std::ios::binary | std::ios::app);
    return f.is_open() ? 1 : 0;
}

std::uint8_t WriteTextFile(const std::string& path, const std::string& text, std::uint8_t append) {
    if (CanAppendFile(path) != 1) return 0;
    std::ofstream f(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    f << text;
    // Closing flushes buffered text, so a late write error shows in the state tested next.
    f.close();
    return f ? 1 : 0;
}

}  // namespace ModFileSystem
