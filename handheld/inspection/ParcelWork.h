#pragma once
// The current parcel's data and the parcel work on the comune database: the lookup, the closing
// rules of "Fine Lavoro Particella" and the statistics.
#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;

namespace ParcelWork {

struct Parcel {
    std::string idPart;
    std::string tipoLavo;
    std::string photoPrefix;
    std::string title;  // "Tarvo " + PART + SUB
};

// COD_NAZIONALE + FOGLIO (base 10, at least 4 digits, zero-padded) + PART + SUB.
std::string PhotoPrefix(const std::string& codNazionale, const std::string& foglio, const std::string& part,
                        const std::string& sub);
// The parcel's row of PART_DICH; "Particella non trovata." and nothing when there is none.
std::optional<Parcel> Lookup(sqlite3* db, const std::string& idPart);
// The parcel's photos in `folder` (or the folder of its name in another case): its files named
// prefix + three digits + ".jpg" (names compared without case) that this package took
// (PackagePhotos), each with its info file (PackagePhotos::Counted): a card reused for the next
// package keeps the last one's photos.
int CountPhotos(sqlite3* db, const std::filesystem::path& folder, const std::string& prefix);
// The closing rules; true when the parcel was closed (FLAG_LAVO 'S' and the agronomist's code).
bool FinishParcel(sqlite3* db, const Parcel& parcel, const std::filesystem::path& photoFolder,
                  const std::string& codAgronomo);
// The three lines of "Statistiche".
std::string StatisticsText(sqlite3* db);

}  // namespace ParcelWork
