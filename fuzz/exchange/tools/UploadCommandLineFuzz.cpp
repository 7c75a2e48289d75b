// The photo uploader's argument and the names in its upload folder come from the station and the
// card: reading any argument (the input's first line) and any names (the other lines) must end
// in a server and a user or a refusal, and only plain photo names are ever sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/tools/UploadCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (std::size_t from = 0; from <= input.size();) {
        std::size_t end = input.find('\n', from);
        if (end == std::string::npos) end = input.size();
        lines.push_back(input.substr(from, end - from));
        from = end + 1;
    }
    std::string server, user;
    if (uploadcmd::ReadArgument(lines[0], server, user) && (server.back() != '/' || user.empty())) std::abort();
    // A sent name goes into the request's address as it is.
    constexpr std::string_view kNeverSent("/\\&?=%# \0", 9);
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (uploadcmd::Sendable(lines[i]) && (lines[i][0] == '.' || lines[i].find_first_of(kNeverSent) != std::string::npos))
            std::abort();
    return 0;
}
