#pragma once
// The declarations database dichiara.mdb of the program folder: opened, or created anew when it is
// missing or of another version.
#include "platform/localdb/LocalDb.h"

namespace modComune {

inline constexpr const char* DichiaraFileName = "dichiara.mdb";
inline constexpr const char* DichiaraVersion = "200405060000000";

// Opens (or recreates) DataFolder/dichiara.mdb read-write into `db`, then empties GRUPPOPART.
// Errors reach the caller.
void ApriDbDichiara(localdb::Database& db);

}  // namespace modComune
