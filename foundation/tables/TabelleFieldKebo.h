#pragma once
// The table catalog: server table names and their fields by TEMATISMI id, loaded once from the
// catalog tables of tabelle.mdb.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/localdb/LocalDb.h"

namespace TabelleFieldKebo {

struct FieldRecord {
    std::int32_t IDREF = 0;
    std::string NOMECAMPO;
    std::int32_t TIPODATI = 0;
    std::string FORMATO;
    std::uint8_t VISIBILE = 0;
    std::uint8_t typeFlag = 0;  // 1 when TIPODATI is neither 2 nor 3
};

// Indexed by id, 0 to the number of TEMATISMI rows.
inline std::vector<std::string> TableNames;
// Per id: the first `FieldCount(id)` records are the table's fields; the room of every id is
// `FieldRoom()` records.
inline std::vector<std::vector<FieldRecord>> TableFields;
inline std::vector<std::string> TableFieldLists;

std::int32_t FieldRoom();
std::int32_t FieldCount(std::int32_t id);

// Fills the catalog. Catalog data that break its rules (a Null in a required column, an id
// outside 0 to the number of rows) stop the loading with error 3000 + a description; what was
// loaded before stays.
void LoadTableFields(localdb::Database& db);

// The name, the first field and the field list of an id; empty for an id outside the catalog.
std::string TableName(std::int32_t id);
std::string FirstField(std::int32_t id);
std::string FieldList(std::int32_t id);

}  // namespace TabelleFieldKebo
