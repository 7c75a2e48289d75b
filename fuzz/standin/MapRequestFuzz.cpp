// A map servlet request's parameters come from any logged-in client, and the shapes it reads
// are stored text: reading parameters (a query "name=value&...") must never crash and accept
// only served functions, tables, fields and boxes; reading rings of a shape text must never
// crash and give only whole pairs of finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "standin/MapServlet.h"

namespace {

void checkRings(const std::string& text) {
    for (const auto& ring : standin::parseRings(text)) {
        if (ring.size() < 2 || ring.size() % 2 != 0) std::abort();
        for (double v : ring)
            if (!std::isfinite(v)) std::abort();
    }
}

bool identifier(const std::string& s) {
    if (s.empty() || s.size() > 30 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::multimap<std::string, std::string> params;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('&', at);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        params.emplace(pair.substr(0, eq), eq == std::string::npos ? std::string() : pair.substr(eq + 1));
        checkRings(pair);
        at = end + 1;
    }
    std::string why;
    const auto q = standin::readMapRequest(params, why);
    if (!q) {
        if (why.empty()) std::abort();
        return 0;
    }
    const std::string name = q->table.substr(0, q->table.find(' '));
    if (name != "kebofglc" && name != "kebopart" && name != "kebofotq") std::abort();
    if (q->table.size() > name.size() && !identifier(q->table.substr(name.size() + 1))) std::abort();
    if (!identifier(q->shape)) std::abort();
    if (q->function == standin::MapRequest::Function::Tile &&
        (!(q->quality >= 0 && q->quality <= 1) || !(q->width >= 1 && q->width <= 2048) ||
         q->width != std::floor(q->width) || !(q->x2 > q->x1) || !(q->y2 > q->y1)))
        std::abort();
    return 0;
}
