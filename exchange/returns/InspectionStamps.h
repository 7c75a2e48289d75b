#pragma once
// The work date of each inspection of a return (a parcel in one download): one date for the
// parcel's row and all its survey rows, the inspection's identity on the server. The server
// keys the survey rows on it (they carry no download, standin/return_keys.sql), so a card
// returned again adds nothing, while another inspection of the parcel with the same findings (a
// campaign a year later, the parcel downloaded again after a cancellation) is stored for itself.
// The first return that sends anything of an inspection, open parcels included, writes its date
// into the server's PALMR_ISPEZIONI; every later return of it, from any station and any card of
// its package, reads it back from there. The date of an inspection, the first of:
//   1. the one PALMR_ISPEZIONI holds for the parcel in that download;
//   2. the one the server holds for the parcel's row in that download (PALMR_PART_DICH: returns
//      of before PALMR_ISPEZIONI);
//   3. the earliest date of the parcel's survey rows on the server (PALMR_UTIL_RILE,
//      PALMR_NORME_RILE, PALMR_FAG_RILE: a return of before PALMR_ISPEZIONI, the parcel open) that
//      no other inspection of the parcel holds and that is not before the download was built;
//   4. the one an earlier return at this station gave it (ReturnLedger: the same);
//   5. the time of the parcel's latest photo in this return;
//   6. the download's own time (PALM_SCARICHI.DATA_SCARICO), the same for every card of it;
//   7. now.
// A date of 4 to 7 that the server holds for the parcel under another download, or on survey rows
// from before this download, belongs to another inspection: it moves back a second at a time until
// it is free. docs/protocol.md (section 4.1) gives the rule.
//
//     std::string why;
//     if (!InspectionStamps::Apply(transit, ledger, why)) stop(why);   // after the photo import
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace localdb {
class Database;
}

namespace InspectionStamps {

// The condition on the PART_DICH row P of a parcel whose row the upload sends (closed or marked
// inaccessible): FLAG_LAVO not "N", a Null included.
extern const char* const kClosedParcel;
// The parcels of a transit or pending database whose inspection sends something: closed or with
// a survey row or a photo (a photo is a finding of an inspection too). Columns ID_PART,
// NUME_SCAR, DATA_LAV.
extern const std::string kWorkedParcels;

// What the server holds that the dates depend on.
struct ServerDates {
    // Per parcel, the download and date of each of its inspections in PALMR_ISPEZIONI.
    std::map<std::string, std::vector<std::pair<std::int32_t, std::string>>> inspections;
    // Per parcel, the download and date of each of its rows in PALMR_PART_DICH.
    std::map<std::string, std::vector<std::pair<std::int32_t, std::string>>> parcels;
    // Per parcel, the dates of its survey rows (they name no download).
    std::map<std::string, std::set<std::string>> surveys;
    // Per download, its time (YYYYMMDDHHNNSS); a download the server no longer holds is missing.
    std::map<std::int32_t, std::string> downloads;
};

// One select of Fetch: its text, its columns and the name its rows go under.
struct ServerSelect {
    std::string sql;
    std::int32_t columns;
    const char* table;
};
// The selects Fetch sends for `parcels` and `downloads`, in their order.
std::vector<ServerSelect> Selects(const std::vector<std::string>& parcels, const std::vector<std::int32_t>& downloads);

// Reads them for `parcels` and `downloads`, the rows kept in memory; false, with the server's
// error in `why`, when a select failed.
bool Fetch(const std::vector<std::string>& parcels, const std::vector<std::int32_t>& downloads, ServerDates& out,
           std::string& why);

// The date of the inspection of `idPart` in `download`: `earlier` is the ledger's date, and
// `latestPhoto` the parcel's latest photo, each empty when there is none.
std::string Choose(const ServerDates& server, const std::string& idPart, std::int32_t download,
                   const std::string& earlier, const std::string& latestPhoto, const std::string& now);

// The statements that write the dates of inspections the server does not hold yet
// (parcel -> download and date), each a no-op for one it holds: a batch of them at a time.
std::vector<std::string> WriteSql(const std::map<std::string, std::pair<std::int32_t, std::string>>& dates);

// Writes the dates of `fresh` (inspections the server held no date of) through `execute`, a
// batch a call (0 when the server took it), and puts the dates the server holds then into
// `dates`: of two cards of one inspection returned at once the one written first gives the date,
// also when the other's batch failed on the key that row took (a refused batch is read back, and
// what is still missing written again while that brings dates). False, with the reason, when a
// date is still missing.
bool WriteDates(const std::map<std::string, std::pair<std::int32_t, std::string>>& fresh,
                const std::function<std::int32_t(const std::string&)>& execute, std::map<std::string, std::string>& dates,
                std::string& why);

// For the inspections `worked` (parcel -> its download) of `transit`: the date the server holds
// into `dates`, else the one Choose gives into `fresh`, from the server's dates, the ledger and
// the parcel's latest photo. False, with the reason, when the server could not be asked.
bool ChooseDates(localdb::Database& transit, localdb::Database& ledger, const std::map<std::string, std::int32_t>& worked,
                 std::map<std::string, std::string>& dates,
                 std::map<std::string, std::pair<std::int32_t, std::string>>& fresh, std::string& why);

// Gives every row of PART_DICH, UTIL_RILE, FAG_RILE and NORME_RILE of a parcel of `dates` that
// date (parcel -> the date the server holds), in one transaction.
void StampRows(localdb::Database& db, const std::map<std::string, std::string>& dates);

// Gives every row of PART_DICH, UTIL_RILE, FAG_RILE and NORME_RILE of each inspection that sends
// something its inspection's date, in one transaction, once the server holds that date. False,
// with the reason, when the server could not be asked or did not take the dates: nothing is
// changed then. Dates the server refuses as another user's download are that user's to write: the
// rows take the dates chosen here and true is returned, so the upload holds them for their owner.
bool Apply(localdb::Database& transit, localdb::Database& ledger, std::string& why);

}  // namespace InspectionStamps
