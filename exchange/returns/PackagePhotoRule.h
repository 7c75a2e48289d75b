#pragma once
// Which photos of a comune's card folder a return takes as its package's. A card reused for the
// next package keeps the last one's photos in the folder, and a handheld program from before the
// photo record keeps none. The rule, in order:
//   1. A photo of no parcel of the package is an earlier package's: the handheld photographs the
//      parcels of its own package only.
//   2. Where the comune database holds the record the handheld kept (PhotoRecord: with its mark,
//      or naming a photo), a photo it does not name is an earlier package's. The station never
//      writes that record, so it is always the handheld's word.
//   3. A photo the card held when the station sent the package (CardPhotoList: the same name with
//      the same bytes) is an earlier package's. A card an older station sent lists none; a list
//      that cannot be read lists none either, and the closing box says so (UnreadListNotice).
//   4. A photo the station took before (ReturnLedger) under another download is an earlier
//      package's, already taken; under this download it was taken before (the card came back).
//   5. A photo whose row the server holds (by its values) came with an earlier return, of this
//      package or another: every return dates a parcel's inspection before it sends that
//      parcel's photo rows, so while the server holds an inspection of the parcel in another
//      download and none in this one it is an earlier package's. Otherwise it is this package's
//      where the card's record or list tells (one the handheld kept, or a list the send wrote or
//      needed none): the upload then finds its row stored and sends its files under the server's
//      name. A list that cannot be read tells nothing: the photo stays on the card, and the box
//      says only that the server holds it (OnServerNotice).
//   6. Every other photo is this package's: none is dropped for a record that is not there.
// An earlier package's photo stays on the card, neither taken nor counted, and the closing box
// counts it (EarlierNotice). The server keys its photo rows on the photo's values, so a photo
// another station sent is stored once whatever this return takes.
//
//     const auto record = PackagePhotoRule::KeptRecord(localCopy + "db_comu.db");
//     if (!PackagePhotoRule::OfPackage(record, stem, parcels.count(idPart) != 0)) leave();
//     if (CardPhotoList::Holds(CardPhotoList::Load(comuneDb), stem, infoFile, photoFile)) leave();
//     switch (PackagePhotoRule::ByLedger(download, ReturnLedger::PhotoDownload(ledger, download, code, print))) ...
//     switch (PackagePhotoRule::ByServer(held, inDownload, inAnother, record || listReadable)) ...
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace PackagePhotoRule {

// The photo names (PhotoRecord::Key) of the record the handheld kept in the comune database
// `comuneDb`; none when it holds no such record or cannot be read.
std::optional<std::set<std::string>> KeptRecord(const std::string& comuneDb);

// Rules 1 and 2: whether the photo `stem` (of a parcel of the package or not) may be this
// package's.
bool OfPackage(const std::optional<std::set<std::string>>& record, const std::string& stem, bool parcelOfPackage);

enum class Taken { No, ThisPackage, EarlierPackage };
// Rule 4: the photo of a parcel in `download`, which an earlier return at this station took under
// `takenUnder` (none when none did).
Taken ByLedger(std::int32_t download, std::optional<std::int32_t> takenUnder);

enum class OnServer { No, ThisPackage, EarlierPackage, Unknown };
// Rule 5: the photo of a parcel whose row the server holds (`held`), which holds an inspection of
// the parcel in the card's download (`inDownload`) or in another (`inAnother`); `cardTells`: the
// card's record or send list can be read.
OnServer ByServer(bool held, bool inDownload, bool inAnother, bool cardTells);

// The closing box's line on the earlier packages' photos left on the card ("" for none).
std::string EarlierNotice(std::int32_t count);
// The closing box's line on the comuni whose list of the photos on the card at the send could not
// be read ("" for none): their photos were taken by the other rules.
std::string UnreadListNotice(const std::vector<std::string>& comuni);
// The closing box's line on the photos left on the card whose rows the server holds, of this
// package or an earlier one ("" for none).
std::string OnServerNotice(std::int32_t count);

}  // namespace PackagePhotoRule
