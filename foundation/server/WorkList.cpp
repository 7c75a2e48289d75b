/*
 * Turns a comma-separated line into a record, and a province list into the codes a read request
 * can carry, keeping no state between calls.
 */
#include "foundation/server/WorkList.h"

#include <cmath>

#include "foundation/files/ModFileSystem.h"
#include "platform/core/NumberText.h"

namespace WorkList {

namespace {

// A value that can stand in a read request (no field or request separators).
bool fitsRequest(const std::string& v) {
    return v.find('|') == std::string::npos && v.find("\xC3\x9E") == std::string::npos;
}

std::int32_t number(const std::string& text) {
    const double v = std::trunc(core::leadingNumber(text));
    // The range is tested before the cast, which is undefined for a double outside it; NaN fails
    // the test and gives 0.
    return v >= -2147483648.0 && v <= 2147483647.0 ? static_cast<std::int32_t>(v) : 0;
}

}  // namespace

bool ParseLine(const std::string& line, WorkListRecord& r) {
    std::vector<std::string> f = ModFileSystem::SplitFields(line, ",");
    // Block reads end each line with a comma.
    if (!line.empty() && line.back() == ',') f.pop_back();
    if (f.size() < 6) return false;
    // Reset only after the count check, so a rejected line leaves the caller's record untouched.
    r = {};
    r.ID_LAV = number(f[0]);
    r.PROV_RIF = f[1];
    r.CAMPAGNA = number(f[2]);
    r.DATA_IMMI_ELEN = f[3];
    // For "1,RM,2,d,a,b,3," the fields at 4 and 5 give "a,b" and the last gives kind 3.
    for (std::size_t i = 4; i + 1 < f.size(); ++i) r.DESCRIZIONE += (i > 4 ? "," : "") + f[i];
    const std::int32_t kind = number(f.back());
    r.TIPOLAVORAZIONE = kind >= 0 && kind <= 255 ? static_cast<std::uint8_t>(kind) : 0;
    return true;
}

std::vector<std::string> Provinces(const std::vector<std::string>& provinces, std::int32_t count) {
    std::vector<std::string> out;
    std::string last;
    for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(provinces.size()); ++i) {
        const std::string& p = provinces[static_cast<std::size_t>(i)];
        if (p != last && fitsRequest(p)) out.push_back(p);
        // Set for skipped codes too: A, A, B, A gives A, B, A.
        last = p;
    }
    return out;
}

}  // namespace WorkList
