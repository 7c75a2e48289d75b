#pragma once
// The table layouts shared by the station and the handheld: the handheld main database and the
// comune database, in their SQLite form (through the handheld database writer) and in their
// transit form (an open local database).
#include <cstdint>

namespace localdb {
class Database;
}

namespace modMain {

// With db null: the SQLite form on `handle` (a failed statement leaves its table missing and the
// next one still runs). With db: the transit form on db (errors reach the caller); handle unused.
void CreateMainDbTables(std::int32_t handle, localdb::Database* db);
void CreateComuneDbTables(std::int32_t handle, localdb::Database* db);

}  // namespace modMain
