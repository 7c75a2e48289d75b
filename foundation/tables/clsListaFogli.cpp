/*
 * Caches the sheets of municipalities in table FOGLI, one numbered import per load.
 * InitFogliComune fetches the rows, stamps them with the number and records it in loaded_;
 * FogliComuneOk and GetKey depend on that record, while GetFoglioFromTavola reads the table alone.
 * Numbers only grow, so the lowest one still present is the oldest.
 */
#include "foundation/tables/clsListaFogli.h"

#include <vector>

#include "foundation/server/SidSde.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"

clsListaFogli::clsListaFogli(localdb::Database db) : db_(std::move(db)) { db_.execute("DELETE FROM FOGLI"); }

clsListaFogli::~clsListaFogli() {
    // An exception must not leave a destructor, so a failed cleanup is dropped.
    try {
        if (db_.isOpen()) db_.execute("DELETE FROM FOGLI");
    } catch (...) {
    }
}

std::int32_t clsListaFogli::InitFogliComune(std::string codNazionale) {
    const std::string code = SqlLiteral::Quote(codNazionale);
    db_.execute("DELETE FROM FOGLI WHERE COD_NAZIONALE=" + code);
    // The count dates from the last load, so the table can pass kMaxRows until the next call,
    // which drops one import.
    if (rowCount_ > kMaxRows) {
        const std::string oldest = std::to_string(oldestImport_);
        // The code must be read before its rows go. If a reload has already replaced that import,
        // no row has the number and only the counter advances.
        std::string evicted = mdbUtil::GetFirstValue(db_, "SELECT COD_NAZIONALE FROM FOGLI WHERE NUMIMPORT=" + oldest);
        if (!evicted.empty()) loaded_.erase(evicted);
        db_.execute("DELETE FROM FOGLI WHERE NUMIMPORT=" + oldest);
        ++oldestImport_;
    }
    const std::string request = TabelleFieldKebo::TableName(3) +
                                "|*COD_NAZIONALE|COD_NAZIONALE,FOGLIO,ALLEGATO,SVILUPPO,TIPO,TAVOLA|COD_NAZIONALE=" +
                                code;
    if (SidSde::AppendSde(0, request, 0, 0, 0, 0, 0, 0, 0, 0, db_.name(), "FOGLI", "", 0) != 0) return -1;
    const std::int32_t number = nextImport_;
    loaded_[codNazionale] = number;
    // The requested columns leave out NUMIMPORT, so a Null there marks the rows just appended.
    db_.execute("UPDATE FOGLI SET NUMIMPORT=" + std::to_string(number) + " WHERE NUMIMPORT IS NULL");
    ++nextImport_;
    rowCount_ = mdbUtil::GetFirstLong(db_, "SELECT COUNT(*) FROM FOGLI");
    return number;
}

std::int32_t clsListaFogli::GetFoglioFromTavola(std::string codNazionale, std::int32_t tavola) {
    auto rs = db_.openRecordset("FOGLI", localdb::RecordsetType::Table);
    rs.setIndex("TAVO");
    // The values follow the column order of index TAVO. No match gives 0, as a Null sheet does.
    rs.seek("=", {core::Variant(codNazionale), core::Variant(tavola)});
    std::int32_t foglio = 0;
    if (!rs.noMatch()) foglio = UtilityVarie::NzLong(rs.field("FOGLIO"));
    rs.close();
    return foglio;
}

std::int32_t clsListaFogli::FogliComuneOk(const std::string& codNazionale) const {
    auto it = loaded_.find(codNazionale);
    return it == loaded_.end() ? -1 : it->second;
}

std::string clsListaFogli::GetKey(const std::string& codNazionale, std::int32_t foglio, std::string allegato,
                                  std::string sviluppo) {
    const std::int32_t number = FogliComuneOk(codNazionale);
    if (number == -1) return std::string();
    // Four statements at most, each prepared once for the connection.
    std::string sql = "SELECT ID FROM FOGLI WHERE NUMIMPORT=? AND FOGLIO=?";
    std::vector<core::Variant> params{core::Variant(number), core::Variant(foglio)};
    // An empty allegato or sviluppo adds no condition; the first row found then gives the key.
    if (!allegato.empty()) {
        sql += " AND ALLEGATO=?";
        params.emplace_back(allegato);
    }
    if (!sviluppo.empty()) {
        sql += " AND SVILUPPO=?";
        params.emplace_back(sviluppo);
    }
    auto rs = db_.openRecordset(sql, params);
    std::string key;
    // Import 3 and row ID 27 give "G3_27".
    if (!rs.eof()) key = "G" + UtilityVarie::ToText(number) + "_" + UtilityVarie::ToText(rs.field(0));
    rs.close();
    return key;
}
