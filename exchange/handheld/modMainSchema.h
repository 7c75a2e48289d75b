#pragma once
// The station's table layouts of the handheld main database and the comune database: the SQLite
// form the handheld reads (HandheldSchema, through the handheld database writer) and the transit
// form (an open local database).
#include <cstdint>
#include <span>

namespace localdb {
class Database;
}

namespace modMain {

// With db null: the SQLite form on `handle` (a failed statement leaves its table missing and the
// next one still runs); a comune database gets the package's empty photo record too. With db: the transit form on db (errors reach the caller); handle unused.
// The comune transit form keeps FAG_RILE's distances and species and NORME_RILE's violation as
// text, as the handheld's surveys take them.
void CreateMainDbTables(std::int32_t handle, localdb::Database* db);
void CreateComuneDbTables(std::int32_t handle, localdb::Database* db);
// The transit forms of UTIL_RILE, FAG_RILE and NORME_RILE (with CARICATO, DATA_LAV), in that order.
std::span<const char* const> TransitSurveyTables();

}  // namespace modMain
