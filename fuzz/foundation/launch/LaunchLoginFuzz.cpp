// The launch text and the U:/P: command-line file come from whoever starts the program: both
// readers must never crash, and what they give must be a part of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/forms/LaunchLogin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const LaunchCredentials t = CredentialsFromLaunchText(text, "before", "");
    if (t.complete && (t.user.empty() || t.password.empty())) std::abort();
    const std::size_t cut = text.find(kLaunchSeparator);
    if (cut == std::string_view::npos) {
        if (t.user != "before" || !t.password.empty() || t.complete) std::abort();
    } else if (t.user != text.substr(0, cut) || t.user.find(kLaunchSeparator) != std::string::npos ||
               t.password.find(kLaunchSeparator) != std::string::npos) {
        std::abort();
    }

    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const LaunchCredentials f = CredentialsFromLines(lines, "", "");
    if (f.complete && lines.empty()) std::abort();
    // Each value is empty or what follows its prefix in one line.
    for (const auto& [value, prefix] : {std::pair{&f.user, "U:"}, std::pair{&f.password, "P:"}}) {
        if (value->empty()) continue;
        if (value->find('\n') != std::string::npos || text.find(prefix + *value) == std::string_view::npos) std::abort();
    }
    return 0;
}
