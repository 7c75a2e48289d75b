#pragma once
// The package's record of the field photos it took: table FOTO_SCATTATE of a comune database,
// one row per photo, its name (prefix + photo number, no extension) in lower case, as the card
// compares names without case. Only the handheld writes it: it makes the record when it opens a
// package, with the row kKeptMark that says it keeps it, records each photo it takes and forgets
// the ones deleted. The station never makes it, so a record on a card is the handheld's word; a
// database without it (a handheld program from before the record, a comune nobody opened) says
// nothing about which photos are the package's.
//
//     HandheldSql::Execute(db, PhotoRecord::kCreate);
//     "SELECT NOME FROM " + std::string(PhotoRecord::kTable)     // compare with PhotoRecord::Key(stem)
#include <filesystem>
#include <string>

namespace PhotoRecord {

inline constexpr const char* kTable = "FOTO_SCATTATE";
// Makes the empty record when it is missing.
inline constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS FOTO_SCATTATE (NOME VARCHAR(255) NOT NULL PRIMARY KEY)";
// The row by which the handheld marks the record as kept: no photo's name, as the card's file
// system takes no "*" in a name. A record without it that names a photo was kept by a handheld
// program from before the mark (in a table an earlier station made, empty).
inline constexpr const char* kKeptMark = "*";
// The station's list, in the comune database it sends, of the photos the card held at the send
// (their names as Key gives them): an earlier package's.
inline constexpr const char* kSendList = "FOTO_ALL_INVIO";
// The list's table (the station makes it at the send) and the select of its rows: the name, the
// SHA-256 of its info file and of its photo (SameAsListed).
inline constexpr const char* kSendListCreate =
    "CREATE TABLE FOTO_ALL_INVIO (NOME VARCHAR(255) NOT NULL PRIMARY KEY, IMPRONTA_INFO VARCHAR(64) NOT NULL, "
    "IMPRONTA_FOTO VARCHAR(64))";
inline constexpr const char* kSendListRows = "SELECT NOME, IMPRONTA_INFO, IMPRONTA_FOTO FROM FOTO_ALL_INVIO";

// The name of the photo `stem` as the record keeps it.
std::string Key(const std::string& stem);

// Whether a photo's files hold the bytes the send's list gives it: `info` and `photo` the SHA-256
// (lower-case hex) listed of its info file and of its photo ("" for none), `photoFile` empty for
// an info file without its photo. A file that cannot be read is never the listed one. A listed
// name whose files hold other bytes is a photo taken again since the send.
bool SameAsListed(const std::string& info, const std::string& photo, const std::filesystem::path& infoFile,
                  const std::filesystem::path& photoFile);

}  // namespace PhotoRecord
