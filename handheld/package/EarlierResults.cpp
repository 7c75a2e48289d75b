/*
 * Tells earlier survey rows from added ones by comparing each row with a snapshot of its table,
 * held in the same database under the _PREC suffix. Keep takes the snapshot once, Condition writes
 * the comparison as SQL, and OwnRows counts the rows that fall outside it. The snapshot has to
 * come before the first added row, since whatever the tables hold at that moment counts as
 * earlier.
 */
#include "handheld/package/EarlierResults.h"

#include <array>
#include <vector>

#include "handheld/package/HandheldSql.h"

namespace EarlierResults {
namespace {

// The columns of the three survey tables (the SQLite form of the comune database).
const std::vector<const char*>& columnsOf(std::string_view table) {
    // A column left out of these lists is not compared, so a row differing only there would still
    // match its copy.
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

std::vector<std::string> CopyStatements() {
    std::vector<std::string> steps;
    for (const char* t : kTables) {
        // Clears what a partial set left behind, on which the CREATE would fail.
        steps.push_back(std::string("DROP TABLE IF EXISTS ") + t + "_PREC");
        steps.push_back(std::string("CREATE TABLE ") + t + "_PREC AS SELECT * FROM " + t);
    }
    return steps;
}

std::string Keep(sqlite3* db) {
    if (Kept(db)) return "";
    std::vector<HandheldSql::Step> steps;
    for (std::string& s : CopyStatements()) steps.emplace_back(std::move(s), std::vector<HandheldSql::Value>{});
    // InTransaction issues its own BEGIN, so the first call on a database without copies must not
    // come inside an open transaction.
    return HandheldSql::InTransaction(db, steps);
}

std::string Condition(std::string_view table, bool kept) {
    // A constant false: under OwnRows' NOT it would make each row an added one.
    if (!kept) return "0";
    std::string c = "EXISTS (SELECT 1 FROM " + std::string(table) + "_PREC P WHERE ";
    bool first = true;
    for (const char* col : columnsOf(table)) {
        // IS matches Null with Null; with = a Null column would never match, and an earlier row
        // would pass for an added one.
        c += std::string(first ? "" : " AND ") + "P." + col + " IS A." + col;
        first = false;
    }
    return c + ")";
}

long long OwnRows(sqlite3* db, std::string_view table, const std::string& idPart) {
    // Keep succeeds exactly when the copies exist afterwards (a failed one rolls back); every
    // survey write keeps them first, so a database without them has no row of the inspector's.
    if (!Keep(db).empty()) return 0;
    return HandheldSql::Count(db,
                              "SELECT COUNT(*) FROM " + std::string(table) + " A WHERE A.ID_PART = ? AND NOT " +
                                  Condition(table, true),
                              {idPart})
        .value;
}

std::string Delete(sqlite3* db, std::string_view table, std::string_view where,
                   const std::vector<HandheldSql::Value>& values) {
    const std::string t(table), w(where);
    std::vector<HandheldSql::Step> steps{{"DELETE FROM " + t + " WHERE " + w, values}};
    // The same text and values run on both tables, so the condition must name the row's columns
    // bare, without table name or alias.
    if (Kept(db)) steps.push_back({"DELETE FROM " + t + "_PREC WHERE " + w, values});
    return HandheldSql::InTransaction(db, steps);
}

}  // namespace EarlierResults
