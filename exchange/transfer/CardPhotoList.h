#pragma once
// The photos a card held when the station sent it a package. A card reused for the next package
// keeps the last one's photos, and a comune nobody opened says nothing of which are whose. So the
// send copies each comune's photo folder from the card (CardPhotos::Copy: the files a return
// would take) and lists each photo, by its info file's name and the digests of its info file and
// photo, in table kTable of the comune database it sends (a copy staged under TempFolder; the
// package stays as built). A return takes a listed photo, same name and same bytes, for an
// earlier package's; one taken after the send (unlisted, or the same name with other bytes) is
// this package's. The same download sent again to the card whose comune database holds it lists
// only what that database's own list held (same name, same bytes): the rest the handheld took
// under this download. Only the station writes the table, at the send, of what it found there; the
// handheld reads its names when it starts its photo record (PackagePhotos::OpenRecord). A database
// without it (an older station's, or a card that held no photo) lists nothing; one whose table
// cannot be read is Damaged.
//
//     std::map<std::string, std::string> databases;  // comune -> folder of its databases to send
//     if (!CardPhotoList::Stage(card, package, comuni, progress, databases, step, why)) stop(step, why);
//     const CardPhotoList::List sent = CardPhotoList::Load(localCopy + "db_comu.db");
//     if (CardPhotoList::Holds(sent, stem, infoFile, photoFile)) leaveOnTheCard();
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "handheld/package/PhotoRecord.h"

namespace CardPhotoList {

inline constexpr const char* kTable = PhotoRecord::kSendList;

// A listed photo: the SHA-256 (lower-case hex) of its info file and of its photo ("" for none).
struct Photo {
    std::string info, photo;
    bool operator==(const Photo&) const = default;
};
// By the info file's stem as the card compares names (PhotoRecord::Key).
using Photos = std::map<std::string, Photo>;

// The photos of the station folder `folder`: each info file ("*.dat") with the photo ("*.jpg")
// of its stem, names compared without case. A file that cannot be read is left out.
Photos Read(const std::string& folder);
// Writes `photos` as the list of the comune database `comuneDb` (replacing any); false with the
// reason when it cannot.
bool Write(const std::string& comuneDb, const Photos& photos, std::string& why);

enum class State { Absent, Damaged, Listed };
struct List {
    State state = State::Absent;
    Photos photos;
};
// The list of the comune database `comuneDb`: Absent without the table (or without the file),
// Damaged when the database or the table cannot be read or a row is not one the send writes.
List Load(const std::string& comuneDb);
// Whether `list` holds the photo `stem` with the bytes of the files `infoFile` and `photoFile`
// ("" for an info file without its photo).
bool Holds(const List& list, const std::string& stem, const std::string& infoFile, const std::string& photoFile);

// The send's step for the comune `code`, as the progress label shows it.
std::string StepText(const std::string& code);
// For each comune of `comuni`, lists the photos its card folder under `cardRoot` holds; where it
// holds any, the comune's databases of the package folder `packageFolder` are copied to a folder
// of their own, the list written into its db_comu.db, and `databases` maps the comune to that
// folder (ending in "/"). The folders lie in one made for this send under TempFolder, those of
// earlier sends removed first. False with the step and the reason when that folder cannot be
// made, the card's photo folder cannot be read or the list cannot be written: then nothing has
// been copied to the card.
bool Stage(const std::string& cardRoot, const std::string& packageFolder, const std::vector<std::string>& comuni,
           const std::function<void(const std::string&)>& progress, std::map<std::string, std::string>& databases,
           std::string& step, std::string& why);

}  // namespace CardPhotoList
