/*
 * Two short tables of inspection kinds decide both the checks made on a kind and the SQL condition
 * that picks closed parcels, so editing a table changes both together.
 */
#include "handheld/package/ClosingRules.h"

#include <algorithm>
#include <array>

namespace ClosingRules {
namespace {

constexpr std::array<std::string_view, 2> kSurveyKinds{"A", "E"};
constexpr std::array<std::string_view, 2> kComplianceKinds{"C", "E"};

}  // namespace

bool NeedsSurvey(std::string_view kind) {
    return std::find(kSurveyKinds.begin(), kSurveyKinds.end(), kind) != kSurveyKinds.end();
}

bool AsksCompliance(std::string_view kind) {
    return std::find(kComplianceKinds.begin(), kComplianceKinds.end(), kind) != kComplianceKinds.end();
}

std::string CountedEarlier(std::string_view table) {
    const auto& kinds = table == "NORME_RILE" ? kComplianceKinds : kSurveyKinds;
    std::string c = "P.FLAG_LAVO = 'S' AND P.TIPO_LAVO IN (";
    // For NORME_RILE the finished condition ends in P.TIPO_LAVO IN ('C','E').
    for (std::size_t i = 0; i < kinds.size(); ++i) c += (i ? ",'" : "'") + std::string(kinds[i]) + "'";
    return c + ")";
}

}  // namespace ClosingRules
