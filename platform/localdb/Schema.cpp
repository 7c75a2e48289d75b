/*
 * Reads table definitions out of SQLite's own catalog into plain TableDef values, and passes a
 * hand-built one to createTable. Lookups first resolve the caller's spelling to the stored table
 * name and treat internal tables as absent. item() gathers the fields before the indexes, because
 * each index column takes its type from the field list. The result is a snapshot: changing it does
 * not touch the database.
 */
#include "platform/localdb/Schema.h"

#include "platform/localdb/Connection.h"
#include "platform/localdb/JetDdl.h"
#include "platform/localdb/LocalDb.h"
#include "platform/localdb/OpenConnection.h"

namespace localdb {

// The pointer leads into `fields`, so it is valid only while the TableDef lives and that vector is
// not changed.
const Field* TableDef::field(std::string_view fieldName) const {
    for (const Field& f : fields)
        if (foldCase(f.name) == foldCase(fieldName)) return &f;
    return nullptr;
}

const Index* TableDef::index(std::string_view indexName) const {
    for (const Index& i : indexes)
        if (foldCase(i.name) == foldCase(indexName)) return &i;
    return nullptr;
}

// False also covers a closed connection and any failure on the way, so it does not prove the table
// is missing; item() raises in those cases.
bool TableDefs::exists(std::string_view table) const {
    try {
        if (!conn_ || !conn_->open()) return false;
        std::string real = tableName(*conn_, table);
        return !real.empty() && !isInternalName(real);
    } catch (...) {
        return false;
    }
}

bool TableDefs::hasIndex(std::string_view table, std::string_view index) const {
    try {
        if (!conn_ || !conn_->open()) return false;
        const std::string real = tableName(*conn_, table);
        if (real.empty() || isInternalName(real)) return false;
        for (const IndexInfo& info : indexesOf(*conn_, real))
            if (foldCase(info.name) == foldCase(index)) return true;
        return false;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> TableDefs::names() const {
    if (!conn_ || !conn_->open()) raiseClosed();
    std::vector<std::string> out;
    CachedStatement s(conn_->prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid"));
    while (conn_->step(s)) {
        // Copied at once, since SQLite's text pointer holds only until the next step.
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (!isInternalName(name)) out.push_back(std::move(name));
    }
    return out;
}

namespace {
// Turns a default from SQL spelling into a double-quoted one: 'it''s' becomes "it's", and anything
// not in single quotes, such as 0, passes unchanged. No default gives an empty string, while the
// default '' gives a pair of double quotes, so the two stay distinct.
std::string jetDefault(const unsigned char* raw) {
    if (!raw) return "";
    std::string d = reinterpret_cast<const char*>(raw);
    if (d.size() >= 2 && d.front() == '\'' && d.back() == '\'') {
        std::string text;
        // The bound leaves out the closing quote and keeps d[i + 1] inside the string. Of a
        // doubled quote the first is copied and the second skipped.
        for (std::size_t i = 1; i + 1 < d.size(); ++i) {
            text += d[i];
            if (d[i] == '\'' && d[i + 1] == '\'') ++i;
        }
        return "\"" + text + "\"";
    }
    return d;
}
}  // namespace

TableDef TableDefs::item(std::string_view table) const {
    if (!conn_ || !conn_->open()) raiseClosed();
    Connection& c = *conn_;
    std::string real = tableName(c, table);
    if (real.empty() || isInternalName(real))
        raise(ErrorKind::NotFound, err::ItemNotFound, "Elemento non trovato nell'insieme. (" + std::string(table) + ")");
    TableDef def;
    def.name = real;
    std::string createSql;
    {
        CachedStatement s(c.prepare("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1"));
        sqlite3_bind_text(s, 1, real.c_str(), -1, SQLITE_TRANSIENT);
        if (c.step(s) && sqlite3_column_text(s, 0)) createSql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    {
        CachedStatement s(c.prepare("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?1) ORDER BY cid"));
        sqlite3_bind_text(s, 1, real.c_str(), -1, SQLITE_TRANSIENT);
        while (c.step(s)) {
            Field f;
            f.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            const unsigned char* decl = sqlite3_column_text(s, 1);
            ColumnType t = parseDeclaredType(decl ? reinterpret_cast<const char*>(decl) : "");
            // A declared type the parser does not know is read as Memo instead of failing the
            // whole table.
            f.type = t.known ? t.type : DataType::Memo;
            f.size = t.type == DataType::Text ? t.size : 0;
            if (t.counter) f.attributes |= attr::AutoIncrField;
            f.required = sqlite3_column_int(s, 2) != 0;
            f.defaultValue = jetDefault(sqlite3_column_text(s, 3));
            // The ban on empty text is recorded only as a name inside the CREATE TABLE text. For a
            // field Nome, finding the quoted form of localdb:zlen:Nome there gives false; when it
            // is absent, or no text was read, empty text is allowed. Renaming that prefix would
            // make existing tables lose the setting here.
            f.allowZeroLength = createSql.find(quoteIdent("localdb:zlen:" + f.name)) == std::string::npos;
            def.fields.push_back(std::move(f));
        }
    }
    for (Field& f : def.fields) f.properties = readProperties(c, real, 'F', f.name);
    for (IndexInfo& info : indexesOf(c, real)) {
        Index index;
        index.name = info.name;
        index.primary = info.primary;
        index.unique = info.unique;
        index.ignoreNulls = info.ignoreNulls;
        for (const std::string& col : info.columns) {
            // A column found among the fields takes their spelling and type; one that is not keeps
            // its own name and counts as Long.
            const Field* f = def.field(col);
            index.fields.push_back({f ? f->name : col, f ? f->type : DataType::Long});
        }
        index.properties = readProperties(c, real, 'I', info.name);
        def.indexes.push_back(std::move(index));
    }
    def.properties = readProperties(c, real, 'T', "");
    return def;
}

void TableDefs::append(const TableDef& def) const {
    if (!conn_ || !conn_->open()) raiseClosed();
    createTable(*conn_, def);
}

}  // namespace localdb
