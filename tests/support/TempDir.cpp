/*
 * Makes and removes a test's scratch folder, and reads or damages files.
 */
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testing_support {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cadastre-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a mutable buffer.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error code, a failed removal doesn't throw from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spoilMiddle(const std::filesystem::path& file) {
    std::string bytes = readFile(file);
    std::uint32_t seed = 12345;
    // A 1000-byte file has only bytes 500 to 999 overwritten, so its size stays.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3072 && i < bytes.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testing_support
