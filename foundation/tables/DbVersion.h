#pragma once
// The version text of a local database: the one row of table VERSIONI.
#include <cstdint>
#include <string>

#include "platform/localdb/LocalDb.h"

namespace DbVersion {

// VERSIONE of the first row; "" when VERSIONI is missing or empty.
std::string LeggiVersione(localdb::Database& db);
// Stores the text as the only row of VERSIONI (created when missing). With `reopen` 1 the database
// is reopened read-write first and read-only after, and `db` receives the new object.
void ScriviVersione(localdb::Database& db, std::uint8_t reopen, const std::string& version);

}  // namespace DbVersion
