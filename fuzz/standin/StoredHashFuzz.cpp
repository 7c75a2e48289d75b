// Stored password hashes are read from the server's tables: reading any text must never crash,
// and only the exact stored form may match. Texts asking for more than 1000 rounds are skipped
// here, so that a run measures the reading rather than the hashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "standin/Password.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string stored(reinterpret_cast<const char*>(data), size);
    const std::string prefix = "pbkdf2-sha256$";
    if (stored.compare(0, prefix.size(), prefix) == 0) {
        std::size_t end = stored.find('$', prefix.size());
        std::string rounds = stored.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
        if (rounds.size() > 4 || std::atoi(rounds.c_str()) > 1000) return 0;
    }
    standin::verifyPassword("rossi", stored);
    standin::verifyPassword("", stored);
    return 0;
}
