/*
 * Reshapes day stamps, numbers, login replies and command lines without keeping any state, and
 * runs an outside program from the words its own splitter finds.
 */
#include "exchange/variants/UtilityVarieStation.h"

#include <cmath>
#include <limits>

#include "exchange/signon/SsoClient.h"
#include "platform/core/RuntimeError.h"
#include "platform/process/Process.h"

namespace UtilityVarie {

std::string FormatDateDMY(const std::string& stamp) {
    // substr throws when the start lies past the end, so a missing piece becomes empty text:
    // "202403" gives "/03/2024".
    auto part = [&](std::size_t at, std::size_t n) { return at < stamp.size() ? stamp.substr(at, n) : std::string(); };
    return part(6, 2) + "/" + part(4, 2) + "/" + part(0, 4);
}

std::int32_t RoundUp(double value) {
    const double up = std::ceil(value);
    // Written as a negation so that NaN, which fails both comparisons, raises too; 2.1 gives 3 and
    // -2.9 gives -2.
    if (!(up >= std::numeric_limits<std::int32_t>::min() && up <= std::numeric_limits<std::int32_t>::max()))
        throw core::RuntimeError(core::ErrorCode::Overflow);
    return static_cast<std::int32_t>(up);
}

std::string ExtractSsoServer(const std::string& text) { return sso::ServerOfReply(text); }

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    // `any` tells a started word from none, so "" yields an empty word while a run of blanks
    // yields nothing.
    bool quoted = false, any = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word.push_back(c);
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

int RunAndWait(const std::string& commandLine) {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) return -1;
    const std::string program = words.front();
    words.erase(words.begin());
    return process::Run(program, words);
}

}  // namespace UtilityVarie
