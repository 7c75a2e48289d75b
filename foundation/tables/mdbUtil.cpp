/*
 * Small helpers over the local database layer: query readers, a table test, a table copy and a
 * file compaction. The readers share two private functions that open, read and close a
 * forward-only recordset, and the public ones choose the conversion. Failures differ by function:
 * the readers and the copy let exceptions through, while the table test and the compaction turn
 * them into false or 0.
 */
#include "foundation/tables/mdbUtil.h"

namespace mdbUtil {

using localdb::Database;
using localdb::RecordsetType;

namespace {

// No row and a Null field both come back as Null, so the callers need one test for both.
core::Variant firstField(Database& db, const std::string& sql) {
    auto rs = db.openRecordset(sql, RecordsetType::ForwardOnly);
    core::Variant v = rs.eof() ? core::Variant::null() : rs.field(0);
    rs.close();
    return v;
}

// The vector grows in blocks and is not cut back at the end: 70 rows leave 128 elements and return
// 70. Callers must go by the returned count, not by size().
template <class T, class Convert>
std::int32_t loadColumn(Database& db, const std::string& sql, std::vector<T>& values, Convert convert) {
    // Cleared before the query opens, so a query that fails leaves no earlier values behind.
    values.clear();
    auto rs = db.openRecordset(sql, RecordsetType::ForwardOnly);
    std::size_t count = 0;
    while (!rs.eof()) {
        if (count == values.size()) values.resize(values.size() + 64);
        values[count++] = convert(rs.field(0));
        rs.moveNext();
    }
    rs.close();
    return static_cast<std::int32_t>(count);
}

}  // namespace

std::int32_t GetFirstLong(Database& db, const std::string& sql) {
    core::Variant v = firstField(db, sql);
    return v.isNull() ? 0 : v.toLong();
}

std::string GetFirstValue(Database& db, const std::string& sql) {
    core::Variant v = firstField(db, sql);
    return v.isNull() ? std::string() : v.toString();
}

bool TableExists(Database& db, std::string tableName) {
    try {
        return db.tableDefs().exists(tableName);
    } catch (...) {
        return false;
    }
}

std::int32_t LoadLongColumn(Database& db, const std::string& sql, std::vector<std::int32_t>& values) {
    return loadColumn(db, sql, values, [](const core::Variant& v) { return v.toLong(); });
}

std::int32_t LoadTextColumn(Database& db, const std::string& sql, std::vector<std::string>& values) {
    return loadColumn(db, sql, values, [](const core::Variant& v) { return v.toString(); });
}

bool CopyTableDef(const localdb::TableDef& source, Database& target, const std::string& newName) {
    using localdb::PropertyOwner;
    if (source.attributes & (localdb::attr::AttachedTable | localdb::attr::AttachedOdbc)) return false;

    // Built-in settings of the table, its fields and indexes; the additional properties follow
    // once the table exists.
    localdb::TableDef copy;
    copy.name = newName;
    copy.attributes = source.attributes;
    for (const localdb::Field& f : source.fields) {
        if (f.attributes & localdb::attr::SystemField) continue;
        localdb::Field nf = f;
        nf.properties.clear();
        copy.fields.push_back(std::move(nf));
    }
    for (const localdb::Index& i : source.indexes) {
        if (i.foreign) continue;
        localdb::Index ni = i;
        ni.properties.clear();
        // Index fields take their type from the copied field of the same name; one without a match
        // keeps its own.
        for (localdb::IndexField& f : ni.fields)
            if (const localdb::Field* tf = copy.field(f.name)) f.type = tf->type;
        copy.indexes.push_back(std::move(ni));
    }
    target.tableDefs().append(copy);

    for (const localdb::Property& p : source.properties)
        target.appendProperty({PropertyOwner::Kind::Table, newName, ""}, p);
    // Fields are paired by name, so that a skipped system field shifts nothing.
    for (const localdb::Field& f : copy.fields)
        if (const localdb::Field* sf = source.field(f.name))
            for (const localdb::Property& p : sf->properties)
                target.appendProperty({PropertyOwner::Kind::Field, newName, f.name}, p);
    // Paired by name as well, since skipped foreign indexes would shift positions.
    for (const localdb::Index& i : copy.indexes)
        if (const localdb::Index* si = source.index(i.name))
            for (const localdb::Property& p : si->properties)
                target.appendProperty({PropertyOwner::Kind::Index, newName, i.name}, p);
    return true;
}

std::int32_t CompactDatabaseFile(const std::string& path) {
    try {
        // The suffixes are added to the full name: "x.mdb" uses "x.mdbcmp" and "x.mdbbak".
        localdb::compactInPlace(path, path + "cmp", path + "bak");
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace mdbUtil
