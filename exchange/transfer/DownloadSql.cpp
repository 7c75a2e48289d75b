/*
 * Builds the SQL and attribute lists of a download and checks the values that go into them. The
 * mark texts put the download number on the work items, and the selects that depend on a download
 * then find its parcels by that number, so the registration has to run before them. The parcel
 * selects share one key expression, ID_PART, which ties the transit tables together. The builders
 * do not call the checks themselves: a caller runs them first. No state is kept between calls.
 */
#include "exchange/transfer/DownloadSql.h"

#include <cctype>

#include "foundation/text/SqlLiteral.h"

namespace DownloadSql {

namespace {

std::string trimmed(std::string_view t) {
    const auto b = t.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return std::string(t.substr(b, t.find_last_not_of(" \t") - b + 1));
}

// True for an empty text, so callers test the length themselves. Bytes above 0x7f are refused
// before the test, which keeps accented letters out whatever the locale.
bool allOf(std::string_view t, int (*test)(int)) {
    for (unsigned char c : t)
        if (c > 0x7f || !test(c)) return false;
    return true;
}

// The key the handheld databases use: code, sheet as four digits, parcel, sub with "_" for a blank.
constexpr const char* kIdPart =
    "P.COD_NAZIONALE || TRIM(TO_CHAR(P.FOGLIO,'0000')) || P.PARTICELLA || "
    "CASE WHEN P.SUB IS NULL OR P.SUB = ' ' THEN '_' ELSE P.SUB END";
// Rows still in force carry this far end date; comparing for equality leaves out those already
// closed.
constexpr const char* kOpenEnd = "TO_DATE('99991231000000','YYYYMMDDHH24MISS')";

// The condition names the alias P, so a query that uses it must call KEBOPLAV P.
std::string items(std::int64_t number) {
    return "P.NUME_SCAR_PALM = " + std::to_string(number) + " AND P.LAST = 1";
}

std::string sameParcel(const char* alias) {
    const std::string a(alias);
    return a + ".COD_NAZIONALE = P.COD_NAZIONALE AND " + a + ".FOGLIO = P.FOGLIO AND " + a +
           ".PARTICELLA = P.PARTICELLA AND " + a + ".SUB = P.SUB";
}

// Rows of an earlier-results table for the download's parcels, the latest of each group.
std::string latest(const char* table, const char* columns, const char* group, std::int64_t number) {
    // The inner MAX looks at the whole table, not only at this download, and is taken again for
    // each group. Rows of one group that share the latest DATA_LAV all come through.
    std::string sql = std::string("SELECT ") + columns + " FROM " + table + " R WHERE R.ID_PART IN (SELECT " + kIdPart +
                      " FROM KEBOPLAV P WHERE " + items(number) + ") AND R.DATA_LAV = (SELECT MAX(X.DATA_LAV) FROM " +
                      table + " X WHERE ";
    std::string_view g(group);
    bool first = true;
    // Turns the comma list into the join of X to R: "ID_PART,PROG_POLI" becomes "X.ID_PART =
    // R.ID_PART AND X.PROG_POLI = R.PROG_POLI". The names must stand without blanks around the
    // commas, as they are not trimmed.
    while (!g.empty()) {
        const auto comma = g.find(',');
        const std::string col(g.substr(0, comma));
        sql += (first ? "X." : " AND X.") + col + " = R." + col;
        first = false;
        g = comma == std::string_view::npos ? std::string_view() : g.substr(comma + 1);
    }
    return sql + ")";
}

}  // namespace

bool ParseNumber(std::string_view text, std::int64_t& number) {
    const std::string t = trimmed(text);
    // Download numbers are 32-bit: up to 2147483647.
    if (t.empty() || t.size() > 10 || !allOf(t, [](int c) { return std::isdigit(c); })) return false;
    // Ten digits at most have passed, so the conversion cannot overflow. "3000000000" is stored in
    // number and still refused by the next line: use number only when the result is true.
    number = std::stoll(t);
    return number > 0 && number <= 2147483647;
}

bool IsComuneCode(std::string_view code) {
    return code.size() == 4 && allOf(code, [](int c) { return std::isalnum(c); });
}

bool IsSheet(std::string_view sheet) {
    return sheet.size() == 4 && allOf(sheet, [](int c) { return std::isdigit(c); });
}

// "|" would end a value early in the attribute list. Each replacement is one byte for one and
// touches ASCII only, so the length and any UTF-8 letters stay as they were.
std::string SanitiseDescription(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '|': out.push_back('-'); break;
        case ',': out.push_back(' '); break;
        case '\'':
        case '"': out.push_back('`'); break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Names and values alternate, each closed by "|", as in
// "NUME_SCAR|12|UTENTE_SCARICO|rossi|DESCRIZIONE|Prova|". Values go in as given, so the
// description must already have been through SanitiseDescription.
std::string ScarichiAttributes(std::int64_t number, std::string_view user, std::string_view description) {
    return "NUME_SCAR|" + std::to_string(number) + "|UTENTE_SCARICO|" + std::string(user) + "|DESCRIZIONE|" +
           std::string(description) + "|";
}

std::string MarkAttributes(std::int64_t number) { return "NUME_SCAR_PALM|" + std::to_string(number) + "|"; }

std::string MarkCondition(std::string_view code, std::string_view sheet, std::int64_t idLav) {
    std::string w = "COD_NAZIONALE = " + SqlLiteral::Quote(code);
    // Sheet "0012" becomes FOGLIO = 12. The sheet must have passed IsSheet, since stoi throws on a
    // text that does not begin with a number.
    if (sheet != "0000") w += " AND FOGLIO = " + std::to_string(std::stoi(std::string(sheet)));
    // Items that already carry a number are passed over, so a parcel stays with the download that
    // took it first until its mark is set back to NULL.
    return w + " AND ID_LAV = " + std::to_string(idLav) + " AND NUME_SCAR_PALM IS NULL";
}

// In each step the column count must equal the select list, and the list must follow the column
// order of the transit table.
SelectStep Select(int which, std::int64_t number, std::string_view province) {
    const std::string item = items(number);
    // Code L682, sheet 12, parcel 45 and a blank sub give "L682001245_". TO_CHAR leaves a blank
    // for the sign before the digits, which TRIM takes away.
    const std::string id = kIdPart;
    switch (which) {
    // The outer join keeps a parcel with no current KEBOCENT row, at coordinates 0, 0; a parcel
    // whose code is not in KEBOCOMU drops out. The fourteen values leave out COD_AGRONOMO, the
    // table's last column. NUME_FOTO_RICH starts at 0, and the handheld stage writes 1 for types A
    // and E.
    case 1:
        return {"Scarico elenco particelle", "PART_DICH", 14,
                "SELECT " + id + " AS ID_PART, P.COD_NAZIONALE, TRIM(TO_CHAR(C.ISTATP,'000')) AS PROV, "
                "TRIM(TO_CHAR(C.ISTATC,'000')) AS COMU, C.SEZIONE_CENSUARIA AS SEZI, P.FOGLIO, P.PARTICELLA AS PART, "
                "P.SUB, NVL(SDO_TOOLS.get_point_x(K.SHAPE),0) AS COORDX, NVL(SDO_TOOLS.get_point_Y(K.SHAPE),0) AS COORDY, "
                "CASE WHEN P.MOTI_RICH = 11 THEN 'C' WHEN P.MOTI_RICH = 12 THEN 'E' ELSE 'A' END AS TIPO_LAVO, "
                "P.NUME_SCAR_PALM AS NUME_SCAR, 0 AS NUME_FOTO_RICH, 'N' AS FLAG_LAVO "
                "FROM KEBOPLAV P INNER JOIN KEBOCOMU C ON C.COD_NAZIONALE = P.COD_NAZIONALE "
                "LEFT OUTER JOIN KEBOCENT K ON " + sameParcel("K") + " AND K.DATA_FINE_VAL = " + kOpenEnd +
                " WHERE " + item};
    // COD_REGI is cut into two halves of three characters, so "123456" gives "123" and "456".
    // Several rows of one parcel with the same codes may come through; the handheld stage adds up
    // their areas.
    case 2:
        return {"Scarico utilizzi dichiarati", "UTIL_DICH", 4,
                "SELECT " + id + " AS ID_PART, SUBSTR(U.COD_REGI,1,3) AS CODI_UTIL, SUBSTR(U.COD_REGI,4,3) AS CODI_VARI, "
                "U.SUPE_COLT AS SUPE_DICH FROM KEBOPLAV P INNER JOIN KEBOUTIL U ON " + sameParcel("U") +
                " AND U.DATA_FINE = " + kOpenEnd + " WHERE " + item};
    // Takes the whole code table, whatever the download; code 7 is written as "007".
    case 3:
        return {"Scarico codici rilevati", "CODI_RILE_UTIL", 3,
                "SELECT Trim(To_Char(cod_vari,'000')) AS codi_util,descrizione AS descr,DESC_BREVE FROM kebocods_vari"};
    // The IN keeps a code declared on many parcels from being repeated for each of them, as a
    // plain join would do.
    case 4:
        return {"Scarico codici dichiarativi", "CODI_DICH", 3,
                "SELECT SUBSTR(R.COD_REGI,1,3) AS CODI_UTIL, SUBSTR(R.COD_REGI,4,3) AS CODI_VARI, R.DESCRIZIONE AS DESCR "
                "FROM KEBOCODS_REGI R WHERE R.COD_REGI IN (SELECT U.COD_REGI FROM KEBOPLAV P INNER JOIN KEBOUTIL U ON " +
                sameParcel("U") + " AND U.DATA_FINE = " + kOpenEnd + " WHERE " + item + ")"};
    case 5:
        // PWD is the birth month and year; the transit sink stores it hashed (the default when empty).
        return {"Scarico elenco agronomi", "AGRONOMI", 3,
                "SELECT T.COD_TECNICO AS COD_AGRONOMO, T.DESCRIZIONE AS NOME, TO_CHAR(T.DATA_NASC,'MMYYYY') AS PWD "
                "FROM KEBOTCIN T WHERE T.PROV_RIF = " + SqlLiteral::Quote(province) + " AND T.DATA_FINE_VAL = " + kOpenEnd};
    case 6:
        return {"Scarico elenco NORME", "NORME", 2, "SELECT CODI_NORMA,DESCR FROM PALM_NORME"};
    case 7:
        // Grouping by use and state as well as parcel lets each combination keep its own latest
        // date, so an older use is not hidden by a newer, different one.
        return {"Scarico Ulitizzi gi\xC3\xA0 rilevati", "UTIL_RILE", 6,
                latest("PALM_UTIL_RILE", "R.ID_PART, R.CODI_UTIL, R.STAT_COLT, R.COORDX, R.COORDY, R.NOTE",
                       "ID_PART,CODI_UTIL,STAT_COLT", number)};
    case 8:
        return {"Scarico FAG gi\xC3\xA0 rilevati", "FAG_RILE", 14,
                latest("PALM_FAG_RILE",
                       "R.ID_PART, R.PROG_POLI, R.SEST_REGO, R.DIST_TRA_FILA, R.DIST_SU_FILA, R.NUME_NOCC, R.NUME_NOCE, "
                       "R.NUME_MAND, R.NUME_PIST, R.NUME_CARR, R.NUME_CAST, R.NUME_ALTR, R.FLAG_PROD, R.FLAG_ERBA",
                       "ID_PART,PROG_POLI", number)};
    case 9:
        return {"Scarico NORME gi\xC3\xA0 rilevate", "NORME_RILE", 3,
                latest("PALM_NORME_RILE", "R.ID_PART, R.CODI_NORMA, R.VIOLAZIONE", "ID_PART,CODI_NORMA", number)};
    // A number outside 1 to kSelectCount yields a step with no table, no columns and no SQL.
    default: return {"", "", 0, {}};
    }
}

// The parcel key columns are as wide as the server's (PARTICELLA 5, SUB 5 characters: ID_PART
// 4 + 4 + 5 + 5 = 18); PWD holds the stored (hashed) form. The
// survey tables follow: modMain::TransitSurveyTables.
const char* const kTransitTables[6] = {
    "CREATE TABLE PART_DICH (ID_PART TEXT(18), COD_NAZIONALE TEXT(4), PROV TEXT(3), COMU TEXT(3), SEZI TEXT(1), "
    "FOGLIO INTEGER, PART TEXT(5), SUB TEXT(5), COORDX DOUBLE, COORDY DOUBLE, TIPO_LAVO TEXT(1), NUME_SCAR LONG, "
    "NUME_FOTO_RICH LONG, FLAG_LAVO TEXT(1), COD_AGRONOMO TEXT(11))",
    "CREATE TABLE UTIL_DICH (ID_PART TEXT(18), CODI_UTIL TEXT(3), CODI_VARI TEXT(3), SUPE_DICH DOUBLE)",
    // The descriptions and the inspector's name take what the server's columns hold (code
    // descriptions 255 characters, names unbounded there: the widest text a column takes here).
    "CREATE TABLE CODI_DICH (CODI_UTIL TEXT(3), CODI_VARI TEXT(3), DESCR TEXT(255))",
    "CREATE TABLE CODI_RILE_UTIL (CODI_UTIL TEXT(3), DESCR TEXT(255), DESC_BREVE TEXT(10))",
    "CREATE TABLE NORME (CODI_NORMA TEXT(3), DESCR TEXT(50))",
    "CREATE TABLE AGRONOMI (COD_AGRONOMO TEXT(11), NOME TEXT(255), PWD TEXT(128))",
};

// For each comune the handheld stage filters PART_DICH by COD_NAZIONALE and joins UTIL_DICH on
// ID_PART; these indexes serve those two lookups. Built after the fill, they need no upkeep for
// every inserted row.
const char* const kTransitIndexes[2] = {
    "CREATE INDEX PART_DICH_COMU ON PART_DICH (COD_NAZIONALE)",
    "CREATE INDEX UTIL_DICH_PART ON UTIL_DICH (ID_PART)",
};

}  // namespace DownloadSql
