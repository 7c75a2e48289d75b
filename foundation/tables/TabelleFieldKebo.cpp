/*
 * Reads the whole table catalog with one joined query into vectors indexed by TEMATISMI id, then
 * answers name and field lookups from memory. LoadTableFields must run first: until then the
 * vectors are empty and the lookups give empty text or 0. It sizes the name, list, field and count
 * vectors alike, so a single range test on the names covers them. Bad catalog data end the load
 * with an exception.
 */
#include "foundation/tables/TabelleFieldKebo.h"

#include "foundation/tables/mdbUtil.h"
#include "platform/core/RuntimeError.h"

namespace TabelleFieldKebo {
namespace {

// Record slots held for each id, used or not; a load restarts it at 16.
std::int32_t room = 0;
// Used slots per id; the slots after them hold default records.
std::vector<std::int32_t> counts;

[[noreturn]] void broken(const std::string& what) {
    throw localdb::DbError(localdb::ErrorKind::Sql, 3000, "Catalogo delle tabelle non valido: " + what);
}

std::int32_t required(const core::Variant& v, const char* column) {
    if (v.isNull() || v.isEmpty()) broken(std::string(column) + " nullo");
    return v.toLong();
}

std::string requiredText(const core::Variant& v, const char* column) {
    if (v.isNull() || v.isEmpty()) broken(std::string(column) + " nullo");
    return v.toString();
}

bool inRange(std::int32_t id) { return id >= 0 && id < static_cast<std::int32_t>(TableNames.size()); }

}  // namespace

std::int32_t FieldRoom() { return room; }
std::int32_t FieldCount(std::int32_t id) { return inRange(id) ? counts[static_cast<std::size_t>(id)] : 0; }

void LoadTableFields(localdb::Database& db) {
    // One ordered query: every catalog row with its fields, the row count in each row. Rows of an
    // id come in insertion order, as their fields do, so an id given twice loads as it is read.
    auto rs = db.openRecordset(
        "SELECT (SELECT COUNT(*) FROM TEMATISMI) AS N, T.ID AS ID, T.NOMETABELLA AS NOMETABELLA, T.rowid AS TROW,"
        " C.rowid AS CROW, C.NOMECAMPO AS NOMECAMPO, C.TIPODATI AS TIPODATI, C.FORMATO AS FORMATO,"
        " C.VISIBILE AS VISIBILE FROM TEMATISMI T LEFT JOIN CAMPIGENERALI C ON C.IDREF = T.ID"
        " ORDER BY T.ID, T.rowid, C.VISIBILE, C.ID, C.rowid",
        localdb::RecordsetType::ForwardOnly);
    // N is the same in every row, so the first row is enough. An empty catalog gives n = 0 and
    // vectors with the single slot 0.
    std::int32_t n = rs.eof() ? 0 : static_cast<std::int32_t>(rs.field("N").toLong());
    if (n < 0) n = 0;
    room = 16;
    TableNames.assign(static_cast<std::size_t>(n) + 1, std::string());
    TableFieldLists.assign(static_cast<std::size_t>(n) + 1, std::string());
    TableFields.assign(static_cast<std::size_t>(n) + 1, std::vector<FieldRecord>(static_cast<std::size_t>(room)));
    counts.assign(static_cast<std::size_t>(n) + 1, 0);

    while (!rs.eof()) {
        const std::int32_t id = required(rs.field("ID"), "ID");
        if (id < 0 || id > n) broken("ID " + std::to_string(id) + " fuori dai limiti");
        const auto idx = static_cast<std::size_t>(id);
        TableNames[idx] = requiredText(rs.field("NOMETABELLA"), "NOMETABELLA");
        // A group ends where TROW changes, not ID: a second catalog row with the same ID starts
        // again at field 0 and replaces the name, count and list.
        const core::Variant row = rs.field("TROW");
        std::string list;
        std::int32_t i = 0;
        // The fields of this catalog row; a row without fields comes once, with Nulls for them.
        for (; !rs.eof() && rs.field("TROW") == row; rs.moveNext()) {
            if (rs.field("CROW").isNull()) continue;
            // A 17th field raises the room from 16 to 21 for all ids, which keeps FieldRoom valid
            // for each. The reference f is taken after this step because resizing moves the
            // records.
            if (i >= room) {
                room += 5;
                for (auto& v : TableFields) v.resize(static_cast<std::size_t>(room));
            }
            FieldRecord& f = TableFields[idx][static_cast<std::size_t>(i)];
            f.IDREF = id;
            f.NOMECAMPO = requiredText(rs.field("NOMECAMPO"), "NOMECAMPO");
            f.TIPODATI = required(rs.field("TIPODATI"), "TIPODATI");
            core::Variant formato = rs.field("FORMATO");
            f.FORMATO = formato.isNull() ? std::string() : formato.toString();
            std::int32_t vis = required(rs.field("VISIBILE"), "VISIBILE");
            f.VISIBILE = static_cast<std::uint8_t>(vis);
            f.typeFlag = (f.TIPODATI != 2 && f.TIPODATI != 3) ? 1 : 0;
            if (vis < 2) list += "," + f.NOMECAMPO;
            ++i;
        }
        counts[idx] = i;
        // Each name was added with a comma before it: ",A,B" becomes "A,B".
        if (!list.empty() && list[0] == ',') list.erase(0, 1);
        TableFieldLists[idx] = list;
    }
    rs.close();
}

std::string TableName(std::int32_t id) { return inRange(id) ? TableNames[static_cast<std::size_t>(id)] : std::string(); }

std::string FirstField(std::int32_t id) {
    // An id without fields still has its default records, so its first field is "".
    if (!inRange(id) || TableFields[static_cast<std::size_t>(id)].empty()) return std::string();
    return TableFields[static_cast<std::size_t>(id)][0].NOMECAMPO;
}

std::string FieldList(std::int32_t id) {
    return inRange(id) ? TableFieldLists[static_cast<std::size_t>(id)] : std::string();
}

}  // namespace TabelleFieldKebo
