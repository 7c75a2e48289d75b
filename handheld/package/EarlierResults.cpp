#include "handheld/package/EarlierResults.h"

#include <array>
#include <vector>

#include "handheld/package/HandheldSql.h"

namespace EarlierResults {
namespace {

// The columns of the three survey tables (the SQLite form of the comune database).
const std::vector<const char*>& columnsOf(std::string_view table) {
    static const std::vector<const char*> util{"ID_PART", "CODI_UTIL", "STAT_COLT", "COORDX", "COORDY", "NOTE"};
    static const std::vector<const char*> fag{"ID_PART",   "PROG_POLI", "SEST_REGO", "DIST_TRA_FILA", "DIST_SU_FILA",
                                              "NUME_NOCC", "NUME_NOCE", "NUME_MAND", "NUME_PIST",     "NUME_CARR",
                                              "NUME_CAST", "NUME_ALTR", "FLAG_PROD", "FLAG_ERBA"};
    static const std::vector<const char*> norme{"ID_PART", "CODI_NORMA", "VIOLAZIONE"};
    if (table == "UTIL_RILE") return util;
    if (table == "FAG_RILE") return fag;
    return norme;
}

constexpr std::array<const char*, 3> kTables{"UTIL_RILE", "FAG_RILE", "NORME_RILE"};

}  // namespace

bool Kept(sqlite3* db) {
    return HandheldSql::Count(db,
                              "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                              "('UTIL_RILE_PREC', 'FAG_RILE_PREC', 'NORME_RILE_PREC')")
               .value == 3;
}

std::string Keep(sqlite3* db) {
    if (Kept(db)) return "";
    std::vector<std::string> steps{"BEGIN"};
    for (const char* t : kTables) {
        steps.push_back(std::string("DROP TABLE IF EXISTS ") + t + "_PREC");
        steps.push_back(std::string("CREATE TABLE ") + t + "_PREC AS SELECT * FROM " + t);
    }
    steps.push_back("COMMIT");
    for (const std::string& step : steps) {
        const std::string err = HandheldSql::Execute(db, step);
        if (err.empty()) continue;
        HandheldSql::Execute(db, "ROLLBACK");
        return err;
    }
    return "";
}

std::string Condition(std::string_view table, bool kept) {
    if (!kept) return "1";
    std::string c = "EXISTS (SELECT 1 FROM " + std::string(table) + "_PREC P WHERE ";
    bool first = true;
    for (const char* col : columnsOf(table)) {
        c += std::string(first ? "" : " AND ") + "P." + col + " IS A." + col;
        first = false;
    }
    return c + ")";
}

long long OwnRows(sqlite3* db, std::string_view table, const std::string& idPart) {
    // Keep succeeds exactly when the copies exist afterwards (a failed one rolls back).
    const bool kept = Keep(db).empty();
    return HandheldSql::Count(db,
                              "SELECT COUNT(*) FROM " + std::string(table) + " A WHERE A.ID_PART = ? AND NOT " +
                                  Condition(table, kept),
                              {idPart})
        .value;
}

}  // namespace EarlierResults
