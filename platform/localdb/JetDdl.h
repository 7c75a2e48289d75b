#pragma once
// Internal: Jet DDL on SQLite. Tables get the declared types, case-blind text and the checks of
// their Jet types; indexes get a physical name of their own per table and a catalogue row.
#include <string>
#include <string_view>
#include <vector>

#include "platform/localdb/Connection.h"
#include "platform/localdb/Schema.h"

namespace localdb {

// Carries out a Jet DDL statement; false when `sql` is none (it then goes to SQLite as written).
bool executeJetDdl(Connection& c, std::string_view sql);

void createTable(Connection& c, const TableDef& def);
void createIndex(Connection& c, std::string_view table, const Index& index);
void dropTable(Connection& c, std::string_view table);
void dropIndex(Connection& c, std::string_view table, std::string_view index);
void insertProperty(Connection& c, std::string_view table, char kind, std::string_view item, const Property& p);

// The indexes of a table as the layer knows them.
struct IndexInfo {
    std::string name;      // Jet name
    std::string physical;  // SQLite name
    bool unique = false;
    bool primary = false;
    bool ignoreNulls = false;
    std::vector<std::string> columns;
};
std::vector<IndexInfo> indexesOf(Connection& c, std::string_view table);
IndexInfo findIndex(Connection& c, std::string_view table, std::string_view name);  // ItemNotFound

// The real name (as created) of a table, compared without case; empty when there is none.
std::string tableName(Connection& c, std::string_view table);

}  // namespace localdb
