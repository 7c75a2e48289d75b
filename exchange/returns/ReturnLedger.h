#pragma once
// What the station has already taken back from handheld cards, so that a card returned twice
// adds nothing: the field photos imported (by comune and their print: the SHA-256 of their bytes
// and the time they were taken, whatever their name or download; an entry of an older ledger
// without one by download, comune and the card's photo name) and the work date each inspection
// (a parcel in a download) that sent something was given. It lives in
// DataFolder/tmp/fotoc/rientrati.mdb and outlives downloads and returns. The server keys its
// return tables on what the card keeps and on that date, and answers a repeat as already stored:
// this is the fast path, and what the closing box counts.
//
//     localdb::Database ledger = ReturnLedger::Open();
//     if (ReturnLedger::PhotoImported(ledger, 41, "L682", "L682000700045001", print)) skip();
//     ReturnLedger::Record(ledger, pendingDb);           // once its photos wait in the upload folder
//     ReturnLedger::Forget(ledger, "L682", print);       // their rows deleted
//     ReturnLedger::Renamed(ledger, "L682124campo1", "L682123campo1");  // they wait under the server's name
//     std::string d = ReturnLedger::InspectionDate(ledger, 41, "L682000700045_");  // "" for none
//
// A pending upload database names its photos' sources in FOTO_ORIG (written by the photo
// import): FILENAME, COD_NAZIONALE, NUME_SCAR, CARTELLA (the station's photo folder), FOTO and
// INFO (the bare names of the photo, empty when there is none, and of its info file) and
// IMPRONTA (the photo's print; of the info file when there is no photo).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace localdb {
class Database;
}

namespace ReturnLedger {

// The statement that makes FOTO_ORIG in a transit database.
extern const char* const kPhotoSourcesTable;

std::filesystem::path Path();
// The ledger, made when missing. One that cannot be read is set aside beside itself (SetAside)
// and a new one made; when it cannot be set aside, a ledger of this run in TempFolder stands in.
// Either is told once by TakeNotices.
localdb::Database Open();
// The box's lines on the ledgers set aside since the last call; `wentOn` when the return went on
// past them (a stopped one's box does not say it did).
std::vector<std::string> TakeNotices(bool wentOn);

// Whether the photo whose bytes hash to `print` (PhotoPrint) was imported for the comune `code`
// by an earlier return, or an older entry without a print names the card photo `stem` (its name
// without extension, any case) of that comune in download `download`.
bool PhotoImported(localdb::Database& ledger, std::int32_t download, const std::string& code, const std::string& stem,
                   const std::string& print);

// The download under which an earlier return took the photo whose print is `print` (PhotoPrint)
// for the comune `code`; none when none did.
std::optional<std::int32_t> PhotoDownload(localdb::Database& ledger, std::int32_t download, const std::string& code,
                                          const std::string& print);

// The print of a photo: the SHA-256 of its bytes in hex and `stamp`, the time it was taken (two
// shots of a still scene may give the same bytes); empty when the file cannot be read.
std::string PhotoPrint(const std::string& path, const std::string& stamp);

// Enters a pending upload database's photos (FOTO_ORIG) that wait in the upload folder
// (uploadcmd::UploadFolder of DataFolder) or have no photo file, and the work date of each of its
// inspections that sends something (InspectionStamps::kWorkedParcels); what is there already
// stays as it is.
void Record(localdb::Database& ledger, localdb::Database& pending);

// Takes out the photo whose print is `print` for the comune `code`: its rows were deleted, and
// the next return of the card takes it again.
void Forget(localdb::Database& ledger, const std::string& code, const std::string& print);

// The photo files waiting under the upload name `from` now wait under `to` (the name the server
// holds the photo under): the uploader sends what the ledger names.
void Renamed(localdb::Database& ledger, const std::string& from, const std::string& to);

// The work date an earlier return at this station gave the inspection of parcel `idPart` in
// download `download`; empty when there was none.
std::string InspectionDate(localdb::Database& ledger, std::int32_t download, const std::string& idPart);

}  // namespace ReturnLedger
