#pragma once
// Which field photos of the photo folder are the package's. A card reused for the next package
// keeps the last package's photos in the folder (what the station did not return stays there),
// and they must neither close a parcel nor show as its photos. The photo dialog records each
// photo it takes in the package's photo record (handheld/package/PhotoRecord.h: the program makes
// it, marked as kept, when it opens the package, or with the first photo); a parcel's photo is
// one of its files in the folder that the package records. A new package comes with a new comune
// database, so it starts with no photo of its own; the station takes from the card only the
// photos a kept record names. A program from before the record (the one the card held until a
// return installed this one) took the package's photos without recording them: the first open
// that finds no record takes them into it (OpenRecord).
//
//     PackagePhotos::OpenRecord(db, photoFolder);   // when the program opens the package
//     if (std::string err = PackagePhotos::Record(db, stem); !err.empty()) refuse(err);
//     for (const std::string& stem : PackagePhotos::List(db, folder, prefix)) ...
//     const auto n = PackagePhotos::Counted(db, folder, prefix).size();   // what closes a parcel
//     PackagePhotos::Forget(db, stem);
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace PackagePhotos {

// Makes the (empty) record with its mark, so that a package that takes no photo still says it
// took none; the library's error text when it cannot, else empty.
std::string Prepare(sqlite3* db);
// Prepare, when the package opens. A record that holds no row yet (none, or the empty table an
// earlier station made) first takes the photos in `folder` of the package's parcels (PART_DICH)
// that the send's list (kSendList) does not hold with their bytes (PhotoRecord::SameAsListed): an
// older program took them for this package.
// The library's error text when the record cannot be written, else empty.
std::string OpenRecord(sqlite3* db, const std::filesystem::path& folder);
// Records the photo `stem` (prefix + photo number) as the package's; the library's error text
// when it cannot be written, else empty.
std::string Record(sqlite3* db, const std::string& stem);
// The photo is no longer the package's; the library's error text, else empty.
std::string Forget(sqlite3* db, const std::string& stem);
// Stems of the parcel's photos in `folder` (FieldPhotos::ListPhotos) that the package records,
// in text order; none when the database records none or cannot be read.
std::vector<std::string> List(sqlite3* db, const std::filesystem::path& folder, const std::string& prefix);
// The photos of List that count (for the parcel's closing): those whose photo and info file are
// both regular files. A photo whose info file was never written whole (a power cut between the
// two, a full card) never reaches the server, and a FIFO or a folder under a photo's name is none.
std::vector<std::string> Counted(sqlite3* db, const std::filesystem::path& folder, const std::string& prefix);

}  // namespace PackagePhotos
