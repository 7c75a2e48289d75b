// A block read's field list comes from any logged-in client and names the reply's columns:
// splitting any text must never crash, the pieces are trimmed, and they are the text's own
// characters, in order, less the top-level commas and the blanks around them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "standin/FieldList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto pieces = standin::splitFieldList(text);
    if (pieces.empty()) std::abort();
    std::size_t at = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::string& p = pieces[k];
        if (!p.empty() && (p.front() == ' ' || p.back() == ' ')) std::abort();
        // Blanks, then the piece, then blanks and (between pieces) a comma.
        while (at < text.size() && text[at] == ' ' && text.compare(at, p.size(), p) != 0) ++at;
        if (text.compare(at, p.size(), p) != 0) std::abort();
        at += p.size();
        while (at < text.size() && text[at] == ' ') ++at;
        if (k + 1 < pieces.size()) {
            if (at >= text.size() || text[at] != ',') std::abort();
            ++at;
        }
    }
    if (at != text.size()) std::abort();
    return 0;
}
