#pragma once
// The package's record of the field photos it took: table FOTO_SCATTATE of a comune database,
// one row per photo, its name (prefix + photo number, no extension) in lower case, as the card
// compares names without case. The station makes it, empty, in every comune database of a
// package it builds; the handheld makes it when it opens an older package, records each photo it
// takes and forgets the ones deleted; the station's return takes only the photos it records.
//
//     HandheldSql::Execute(db, PhotoRecord::kCreate);
//     "SELECT NOME FROM " + std::string(PhotoRecord::kTable)     // compare with PhotoRecord::Key(stem)
#include <string>

namespace PhotoRecord {

inline constexpr const char* kTable = "FOTO_SCATTATE";
// Makes the empty record when it is missing.
inline constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS FOTO_SCATTATE (NOME VARCHAR(255) NOT NULL PRIMARY KEY)";

// The name of the photo `stem` as the record keeps it.
std::string Key(const std::string& stem);

}  // namespace PhotoRecord
