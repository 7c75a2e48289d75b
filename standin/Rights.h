#pragma once
// Who may change which server table, by role: the one rule behind every write a request makes,
// SQL execute and row writes alike. Database's authorizer asks it for each table and column a
// statement writes (its triggers' writes included); the rows a user may change only when they
// are the user's own are guarded by the triggers `ownRows` names, and the versioned rows a request
// may only close (`versions`) by Database's check of each row it updates.
//
//   if (auto why = standin::refusal(role, standin::Change::Update, "KEBOUTENTI", "RUOLO")) deny(*why);
//
// docs/protocol.md (section 6.2) gives the same table.
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class Change { Insert, Update, Delete };

// A user's role when the users tables hold no row of the user.
constexpr int kNoRole = INT_MIN;

// Nothing when `role` may make the change on `table` (for an update, of `column`); else why not.
std::optional<std::string> refusal(int role, Change change, std::string_view table, std::string_view column = {});

// Nothing when a statement with the REPLACE resolution of conflicts may write `table`: the
// rows it conflicts with are deleted, so it needs the right to delete any row of the table.
std::optional<std::string> replaceRefusal(int role, std::string_view table);

// Versioned rows a request may only close: an update of a row of `table` may change `closing`
// (its end and who ended it) while the row is open (`end` holds the open end), nothing else.
// Database checks each row a request's own statement updates (the schema's triggers date and
// close rows as they must).
struct Versions {
    const char* table;
    const char* end;
    std::vector<const char*> closing;
};
const std::vector<Versions>& versions();

// Nothing when a request may update the row of `v.table` whose end was `endBefore` so that the
// columns `changed` take other values; else why not.
std::optional<std::string> versionRefusal(const Versions& v, std::string_view endBefore,
                                          const std::vector<std::string>& changed);

// Rows a user may change only when `column` names the user: changes of other users' rows are
// passed over (the statement goes on with the user's own).
struct OwnRows {
    const char* table;
    const char* column;
    Change change;
};
const std::vector<OwnRows>& ownRows();

// Return rows that name a download in `column`: a user adds them only to a download of the
// user's own (PALM_SCARICHI.UTENTE_SCARICO); one of another user's download fails its statement.
// A download the server no longer holds (cancelled) stays its drawer's: its card's rows are taken
// from the user the number was issued to (or, for a number issued before the server recorded to
// whom, from anyone, as 1 to PALM_SCARICHI_SEQ's value); a number never issued fails the statement.
// Each row names a parcel the download holds or held (the server's record of the parcels its
// registration marked, STANDIN_DOWNLOAD_PARCELS), but for a download drawn before that record.
const std::vector<OwnRows>& ownDownloadRows();

// Survey rows, which name no download: a user adds them only to an inspection of their parcel
// (`parcel`) in a download of the user's own, as ownDownloadRows tells it: a PALMR_ISPEZIONI row,
// or for a return of before it the parcel's PALMR_PART_DICH row. Where the table's rows carry
// their inspection's date (`date`) and the row has one, the inspection is the one of that date.
// A photo (`date` null: its date is its own time) goes to any inspection of its parcel; the
// return writes one for an open parcel with photos only. Any other row fails its statement; one
// of another user's inspection names that user.
struct SurveyRows {
    const char* table;
    const char* parcel;
    const char* date;
};
const std::vector<SurveyRows>& surveyRows();

// Downloads a user registers: in the user's own name (`user`), under a number the server issued
// to that user (`number`, drawn from PALM_SCARICHI_SEQ, which records who drew it) that no
// download holds yet; any other insert fails its statement.
struct IssuedRows {
    const char* table;
    const char* user;
    const char* number;
};
const IssuedRows& issuedDownloads();

}  // namespace standin
