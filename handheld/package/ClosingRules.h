#pragma once
// The rules "Fine Lavoro Particella" closes a parcel on, by its kind of inspection (TIPO_LAVO),
// and so which of a closed parcel's earlier results (the survey rows its package came with) the
// closing assessed. A closing (FLAG_LAVO 'S') of a kind "A" or "E" parcel needs a land-use or
// nut-tree row and assesses them; a kind "C" or "E" parcel without a norm row is closed only once
// the inspector confirms that all is in order, and its closing assesses the norm rows. Any
// closing asks a photo for a norm row (a violation needs its photo), but only a compliance one
// makes an earlier norm row this inspection's finding. A parcel marked inaccessible (FLAG_LAVO
// 'F') or not closed assessed none. The station takes as this inspection's findings only the
// earlier rows the closing assessed; the others stay the server's own. The rows the inspector
// added are this inspection's whatever the kind.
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
// The condition on the PART_DICH row P of a parcel whose closing assessed the earlier rows of
// `table`: UTIL_RILE and FAG_RILE for the kinds of NeedsSurvey, NORME_RILE for those of
// AsksCompliance.
std::string CountedEarlier(std::string_view table);

}  // namespace ClosingRules
