#pragma once
// Table definitions as plain values: fields, indexes and properties. Read one from a database
// with `Database::tableDefs().item(name)`, build one by hand and create it with `append`.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Variant.h"

namespace localdb {

// Field types, numbered as the engine numbers them.
enum class DataType : int {
    Boolean = 1,  // YESNO: -1 / 0
    Byte = 2,     // BYTE: 0..255
    Integer = 3,  // SHORT: 16 bits
    Long = 4,     // LONG, INTEGER, COUNTER: 32 bits
    Single = 6,   // REAL: 4-byte float
    Double = 7,   // DOUBLE
    Text = 10,    // TEXT(n)
    Memo = 12,    // MEMO / LONGTEXT
};

// Attribute bits.
namespace attr {
constexpr std::int32_t AutoIncrField = 16;          // field: COUNTER
constexpr std::int32_t SystemField = 8192;          // field: kept by the engine itself
constexpr std::int32_t AttachedTable = 1073741824;  // table: linked
constexpr std::int32_t AttachedOdbc = 536870912;    // table: linked through a driver
}  // namespace attr

// An additional (user-defined) property such as "Description". `type` is a DataType value.
struct Property {
    std::string name;
    int type = static_cast<int>(DataType::Text);
    core::Variant value;
};

struct Field {
    std::string name;
    DataType type = DataType::Text;
    std::int32_t size = 0;  // characters for Text; 0 takes the type's own size
    std::int32_t attributes = 0;
    bool required = false;
    bool allowZeroLength = true;
    std::string defaultValue;  // empty: none; a number, or a text (quotes optional)
    std::vector<Property> properties;  // additional ones only
};

struct IndexField {
    std::string name;
    DataType type = DataType::Text;  // type of the table's field of that name
};

struct Index {
    std::string name;
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
    bool foreign = false;  // never true here: the layer has no relations
    std::vector<IndexField> fields;
    std::vector<Property> properties;
};

struct TableDef {
    std::string name;
    std::int32_t attributes = 0;
    std::vector<Field> fields;
    std::vector<Index> indexes;
    std::vector<Property> properties;

    const Field* field(std::string_view fieldName) const;  // without case; null when absent
    const Index* index(std::string_view indexName) const;
};

}  // namespace localdb
