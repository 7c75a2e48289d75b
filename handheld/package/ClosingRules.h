#pragma once
// The rules "Fine Lavoro Particella" closes a parcel on, by its kind of inspection (TIPO_LAVO),
// and so which of a closed parcel's earlier results (the survey rows its package came with) the
// closing counted. A closing (FLAG_LAVO 'S') of a kind "A" or "E" parcel needs a land-use or
// nut-tree row; a kind "C" or "E" parcel without a norm row is closed only once the inspector
// confirms that all is in order; every closing counts the norm rows, since a violation needs its
// photo. A parcel marked inaccessible (FLAG_LAVO 'F') or not closed counted none. The station
// takes as this inspection's findings only the earlier rows the closing counted; the others stay
// the server's own.
//
//     if (ClosingRules::NeedsSurvey(kind) && surveyRows == 0) refuse();
//     "... A.ID_PART IN (SELECT P.ID_PART FROM PART_DICH P WHERE " + ClosingRules::CountedEarlier("UTIL_RILE") + ")"
#include <string>
#include <string_view>

namespace ClosingRules {

// Whether the closing needs a UTIL_RILE or FAG_RILE row of the parcel ("A", "E").
bool NeedsSurvey(std::string_view kind);
// Whether the closing asks for a confirmation when the parcel has no NORME_RILE row ("C", "E").
bool AsksCompliance(std::string_view kind);
// The condition on the PART_DICH row P of a parcel whose closing counted the rows of `table`
// (UTIL_RILE, FAG_RILE or NORME_RILE).
std::string CountedEarlier(std::string_view table);

}  // namespace ClosingRules
