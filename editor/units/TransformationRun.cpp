// The work-package statements of a transformation run and the reads of a unit moved in from
// another parcel.
#include "editor/units/TransformationRun.h"

#include <algorithm>
#include <iterator>

#include "editor/common/FieldText.h"
#include "editor/units/SinceLoadCheck.h"
#include "editor/units/TransformationLayout.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"

namespace TransformationRun {

namespace {

// The year-first pattern makes the text order of two stamps the same as their time order: 5 March
// 2024 at 09:07:02 reads as 20240305090702.
std::string Stamp(const std::string& column) { return "TO_CHAR(" + column + ",'YYYYMMDDHH24MISS')"; }

// Null and empty are caught before NzLong sees the value, so 0 stands for a missing number or key
// in the callers below.
std::int32_t LongOr0(const core::Variant& v) { return v.isNull() || v.isEmpty() ? 0 : UtilityVarie::NzLong(v); }

// A server column at its latest version among the rows of the same key.
std::string Latest(const std::string& alias, const std::string& table, const std::string& key) {
    // The subquery is tied to the outer row through the alias, so the maximum is taken per key and
    // not over the whole table. Alias C with table KEBOCIVI compares C with the KEBOCIVI rows of
    // the same PKID_CIVI. The inner alias is fixed as L, so the outer one must be another.
    return alias + ".DATA_FINE_VAL=(SELECT MAX(L.DATA_FINE_VAL) FROM " + table + " L WHERE L." + key + "=" + alias +
           "." + key + ")";
}

}  // namespace

Riga PrimaRiga(localdb::Database& db, std::int32_t idTrasf) {
    Riga r;
    // The fields are read by position, so this column list and the indexes below must change
    // together.
    localdb::Recordset rs = db.openRecordset(
        "SELECT FLAG_TIPO_TRASF,PART_MADRE,SUB_MADRE,PART_FIGLIA,SUB_FIGLIA,UNIMM_MADRE,UNIMM_FIGLIA FROM FRAZ "
        "WHERE ID_TRASF=? ORDER BY rowid",
        {core::Variant(idTrasf)});
    // No row gives the default Riga, with trovata false, so a caller must test trovata before it
    // trusts the empty texts and zeros.
    if (rs.eof()) return r;
    r.trovata = true;
    r.flagTipo = FieldText(rs.field(0));
    r.partMadre = FieldText(rs.field(1));
    r.subMadre = FieldText(rs.field(2));
    r.partFiglia = FieldText(rs.field(3));
    r.subFiglia = FieldText(rs.field(4));
    r.unimmMadre = LongOr0(rs.field(5));
    r.unimmFiglia = LongOr0(rs.field(6));
    return r;
}

// The return value counts rows, while the vector takes the values that are not Null, so the two
// may differ: rows holding 5, Null and 5 return 3 and leave 5, 5 in units. The column name goes
// into the SQL unquoted and must be a column of FRAZ.
std::int32_t UnitaDiRiga(localdb::Database& db, std::int32_t idTrasf, const std::string& column,
                         std::vector<std::int32_t>& units) {
    units.clear();
    std::int32_t rows = 0;
    localdb::Recordset rs =
        db.openRecordset("SELECT " + column + " FROM FRAZ WHERE ID_TRASF=? ORDER BY rowid", {core::Variant(idTrasf)});
    for (; !rs.eof(); rs.moveNext(), ++rows)
        if (!rs.field(0).isNull()) units.push_back(UtilityVarie::NzLong(rs.field(0)));
    return rows;
}

std::int32_t QuotaMillesimi(const core::Variant& millesimi, std::int32_t n) {
    // The division is made in double and rounded once: 5 over 2 is 2.5 and gives 2, 7 over 2 is
    // 3.5 and gives 4. The shares need not add up to the mother's figure, as two daughters of 5
    // get 2 each. n must not be 0.
    return static_cast<std::int32_t>(core::roundHalfEven(UtilityVarie::NzDouble(millesimi) / n));
}

// Bit 4 of OPERAZIONE marks a cancelled unit. IFNULL is needed because Null & 4 is Null, and the
// row of an untouched unit would then drop out of the count.
bool Viva(localdb::Database& db, std::int32_t pkidUiu) {
    return mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM UIU WHERE PKID_UIU=" + std::to_string(pkidUiu) +
                                         " AND (IFNULL(OPERAZIONE, 0) & 4) = 0") > 0;
}

std::vector<std::int32_t> NumeriOccupati(localdb::Database& db, const std::vector<std::int32_t>& figlie,
                                         const std::vector<std::int32_t>& madri, bool memorizzate) {
    std::string others;
    // Each key brings its own leading comma and follows the literal 0 in the NOT IN list: mothers
    // 12 and 15 give (0,12,15), no mothers give (0), which is still valid SQL.
    for (const std::int32_t pk : madri) others += "," + std::to_string(pk);
    std::vector<std::int32_t> out;
    for (const std::int32_t d : figlie) {
        // A number already found is not asked for again, which keeps repeats out of the result.
        if (std::find(out.begin(), out.end(), d) != out.end()) continue;
        // The optional last condition leaves out units with bit 2, the bit that TogliUnita reads
        // as made in the package.
        if (mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM UIU WHERE UNIMM=" + std::to_string(d) +
                                          " AND (IFNULL(OPERAZIONE, 0) & 4) = 0 AND PKID_UIU NOT IN (0" + others +
                                          ")" + (memorizzate ? " AND (IFNULL(OPERAZIONE, 0) & 2) = 0" : "")) > 0)
            out.push_back(d);
    }
    return out;
}

std::vector<std::int32_t> NumeriBloccati(localdb::Database& db, const std::vector<std::int32_t>& figlie,
                                         const std::vector<std::int32_t>& madri) {
    std::vector<std::int32_t> keys;
    // A 0 stands for a mother that is not in the package. Without this filter a list of zeros
    // would look like real mothers and daughters would be checked for a run that has none.
    std::copy_if(madri.begin(), madri.end(), std::back_inserter(keys), [](std::int32_t pk) { return pk != 0; });
    if (keys.empty()) return {};
    // One live mother is enough for the strict check. Say daughter 8 exists with OPERAZIONE 2:
    // while mother 12 is live, 8 blocks the run; once 12 is cancelled, live is false, memorizzate
    // becomes true and 8 no longer blocks.
    const bool live = std::any_of(keys.begin(), keys.end(), [&](std::int32_t pk) { return Viva(db, pk); });
    return NumeriOccupati(db, figlie, keys, !live);
}

std::string TestoNumeriOccupati(int kind, const std::vector<std::int32_t>& numeri) {
    std::string list;
    for (const std::int32_t n : numeri) list += (list.empty() ? "" : ", ") + std::to_string(n);
    // The accents are UTF-8 bytes in hex escapes. Such an escape runs on over a following hex
    // digit, so a digit or a letter from a to f must not be put straight after one. An empty list
    // would take the plural wording, so the caller must pass at least one number.
    return std::string(kind == 1 ? "Accorpamento" : "Frazionamento") + " non eseguito: " +
           (numeri.size() == 1 ? "il numero " + list + " \xC3\xA8 gi\xC3\xA0 di un'altra unit\xC3\xA0"
                               : "i numeri " + list + " sono gi\xC3\xA0 di altre unit\xC3\xA0") +
           " della particella.";
}

std::vector<Indirizzo> LeggiIndirizzi(localdb::Database& db, std::int32_t pkidUiu) {
    std::vector<Indirizzo> rows;
    localdb::Recordset rs = db.openRecordset(
        "SELECT PKID_CIVI,PKID_STRA,CIVICO,NOME,SCALA,PIANO,INTERNO,PREFISSO FROM CIVIUIU WHERE PKID_UIU=? "
        "ORDER BY rowid",
        {core::Variant(pkidUiu)});
    // The braces fill Indirizzo by position. The fields are Variants throughout, so a column out
    // of step with the struct would still compile and put values in the wrong place.
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({rs.field(0), rs.field(1), rs.field(2), rs.field(3), rs.field(4), rs.field(5), rs.field(6),
                        rs.field(7)});
    return rows;
}

void ScriviIndirizzi(localdb::Database& db, const std::vector<Indirizzo>& rows, std::int32_t pkidUiu) {
    if (rows.empty()) return;
    // The condition 0=1 matches no row: the recordset is opened for its columns, to add rows to,
    // without loading the table.
    localdb::Recordset ci = db.openRecordset("SELECT * FROM CIVIUIU WHERE 0=1");
    for (const Indirizzo& a : rows) {
        ci.addNew();
        ci.setField("PKID_CIVI", a.pkidCivi);
        ci.setField("PKID_STRA", a.pkidStra);
        ci.setField("CIVICO", a.civico);
        ci.setField("NOME", a.nome);
        ci.setField("OPERAZIONE", core::Variant(1));
        ci.setField("SCALA", a.scala);
        ci.setField("PIANO", a.piano);
        ci.setField("INTERNO", a.interno);
        ci.setField("PREFISSO", TextOrNull(a.prefisso));
        ci.setField("PKID_UIU", core::Variant(pkidUiu));
        ci.update();
    }
    ci.close();
}

std::vector<std::int32_t> ChiaviCedute(localdb::Database& db, std::int32_t idTrasf, const EstremiCatastali& parcel) {
    const Riga r = PrimaRiga(db, idTrasf);
    const std::string own = UtilityVarie::FormatParcelSub(parcel.PARTICELLA, parcel.SUB);
    // The row must be of kind 6, have a mother's number, name this parcel as mother and another as
    // daughter. Both sides go through FormatParcelSub so that parcel and sub are compared in one
    // form.
    if (!r.trovata || TransformationLayout::KindOf(r.flagTipo) != 6 || r.unimmMadre == 0 ||
        UtilityVarie::FormatParcelSub(r.partMadre, r.subMadre) != own ||
        UtilityVarie::FormatParcelSub(r.partFiglia, r.subFiglia) == own)
        return {};
    std::vector<std::int32_t> keys;
    localdb::Recordset rs = db.openRecordset(std::string("SELECT ") + SinceLoadCheck::kChiaveServer +
                                                 " FROM UIU WHERE UNIMM=? AND (IFNULL(OPERAZIONE, 0) & 4) <> 0 "
                                                 "ORDER BY rowid",
                                             {core::Variant(r.unimmMadre)});
    // A row whose key reads as 0 or less names no server row and is left out.
    for (; !rs.eof(); rs.moveNext())
        if (const std::int32_t k = LongOr0(rs.field(0)); k > 0) keys.push_back(k);
    return keys;
}

namespace {
// The five values of a unit number of a parcel, as a server condition.
std::string UnitKey(const std::string& codNazionale, std::int32_t foglio, const std::string& particella,
                    const std::string& sub, std::int32_t unimm) {
    // The condition is plain text with nothing bound, so the texts must pass through
    // SqlLiteral::Quote.
    return "COD_NAZIONALE=" + SqlLiteral::Quote(codNazionale) + " AND FOGLIO=" + std::to_string(foglio) +
           " AND PARTICELLA=" + SqlLiteral::Quote(particella) + " AND SUB=" +
           SqlLiteral::Quote(UtilityVarie::SubOrBlank(sub)) + " AND UNIMM=" + std::to_string(unimm);
}
// Keys 7 and 9 give 0,7,9.
std::string KeyList(const std::vector<std::int32_t>& keys) {
    std::string list = "0";  // never a key: an empty list stays valid SQL
    for (const std::int32_t k : keys) list += "," + std::to_string(k);
    return list;
}
}  // namespace

std::string LetturaCeduta(const std::string& codNazionale, std::int32_t foglio, const std::string& particella,
                          const std::string& sub, std::int32_t unimm, const std::vector<std::int32_t>& cedute,
                          const std::vector<std::int32_t>& proprie) {
    // Keys both given away and closed by own batches match whatever their end date; the other
    // given-away keys match only with the open end date. With cedute 7, 9 and proprie 9, row 9
    // matches open or closed, row 7 only while open.
    std::vector<std::int32_t> closedByOwn;
    for (const std::int32_t k : cedute)
        if (std::find(proprie.begin(), proprie.end(), k) != proprie.end()) closedByOwn.push_back(k);
    return "SELECT PKID_UIU FROM KEBOUIU WHERE " + UnitKey(codNazionale, foglio, particella, sub, unimm) +
           " AND (PKID_UIU IN (" + KeyList(closedByOwn) + ") OR (PKID_UIU IN (" + KeyList(cedute) +
           ") AND DATA_FINE_VAL=" + UtilityVarie::SqlDate(core::Variant(std::string("99991231000000"))) + "))";
}

std::int32_t UltimaCeduta(const std::vector<std::int32_t>& cedute, const std::vector<std::int32_t>& lette) {
    // The newest key stands last, so the search runs from the back: cedute 7, 9, 12 with lette 9,
    // 7 give 9. The order of lette plays no part.
    for (auto k = cedute.rbegin(); k != cedute.rend(); ++k)
        if (std::find(lette.begin(), lette.end(), *k) != lette.end()) return *k;
    return 0;
}

std::string TestoUnitaNonTrovata(const std::string& particella, const std::string& sub, std::int32_t unimm) {
    return "Cambio di particella non eseguito: l'unit\xC3\xA0 " + std::to_string(unimm) + " della particella " +
           UtilityVarie::FormatParcelSub(particella, sub) + " non si trova sul server.";
}

std::string LetturaUltimaVersione(const std::string& codNazionale, std::int32_t foglio, const std::string& particella,
                                  const std::string& sub, std::int32_t unimm) {
    const std::string key = UnitKey(codNazionale, foglio, particella, sub, unimm);
    // The same condition stands inside and outside MAX, so the maximum covers this unit number
    // alone. Two rows sharing that end date would both be returned.
    return "SELECT PKID_UIU FROM KEBOUIU WHERE " + key + " AND DATA_FINE_VAL=(SELECT MAX(DATA_FINE_VAL) FROM KEBOUIU WHERE " +
           key + ")";
}

std::vector<Lettura> LettureUnita(std::int32_t pkidUiu) {
    const std::string pk = std::to_string(pkidUiu);
    // The figure after each SQL text is the number of columns it selects, 19, 9 and 7, and must
    // change with the list. The two NULLs of the last read hold their places, so that PKID_UIU
    // stays the seventh column.
    return {
        {"SELECT PKID_UIU,COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM," + Stamp("DATA_INIZIO_VAL") + "," +
             Stamp("DATA_FINE_VAL") + "," + Stamp("DATA_LAV") +
             ",CATEGORIA,CLASSE,CONSISTENZA,SUP_CAT,MILLESIMI_TERRENO,ZONA,MICROZONA,RENDITA,NOTE,UTENTE FROM KEBOUIU "
             "WHERE PKID_UIU=" + pk,
         19, "TUIU"},
        {"SELECT A.PKID_CIVI,A.PKID_UIU,D.PKID_STRA,C.CIVICO,D.PREFISSO,D.NOME,A.SCALA,A.PIANO,A.INTERNO FROM "
         "KEBOCIVI_UIU A,KEBOUIU B,KEBOCIVI C,KEBODSTR D WHERE A.PKID_UIU=" + pk +
             " AND B.PKID_UIU=A.PKID_UIU AND C.PKID_CIVI=A.PKID_CIVI AND D.PKID_STRA=C.PKID_STRA AND " +
             Latest("C", "KEBOCIVI", "PKID_CIVI") + " AND " + Latest("D", "KEBODSTR", "PKID_STRA"),
         9, "TCIVIUIU"},
        {"SELECT B.UNIMM,A.PROG_IMM,A.NOMEFILE,A.DESCRIZIONE,NULL,NULL,A.PKID_UIU FROM KEBOUIU_IMM A,KEBOUIU B WHERE "
         "A.PKID_UIU=" + pk + " AND B.PKID_UIU=A.PKID_UIU",
         7, "TIMMUIU"},
    };
}

void TogliUnita(localdb::Database& db, const std::string& keys) {
    // The argument brings the bit mask, its closing parenthesis and the test; the helper then
    // closes the subquery.
    auto where = [&](const char* op) {
        return "(SELECT PKID_UIU FROM UIU WHERE PKID_UIU IN " + keys + " AND (IFNULL(OPERAZIONE, 0) & " + op + ")";
    };
    const std::string made = where("2) <> 0");
    // The mask 6 is bits 2 and 4 together, so one test rules out both.
    const std::string stored = where("6) = 0");  // neither made here nor cancelled already
    // The rows that hang on a unit go before the unit, because the subquery finds them through its
    // row in UIU.
    for (const char* table : {"CIVIUIU", "IMMUIU"})
        db.execute(std::string("DELETE FROM ") + table + " WHERE PKID_UIU IN " + made);
    // Addresses and documents must be marked before the unit. Once UIU holds OPERAZIONE 4, the
    // unit no longer matches the stored condition and its rows would be missed.
    db.execute("UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU IN " + stored);
    db.execute("UPDATE IMMUIU SET STATO=4 WHERE PKID_UIU IN " + stored + " AND (STATO IS NULL OR STATO<>1)");
    db.execute("UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU IN " + stored);
    db.execute("DELETE FROM UIU WHERE PKID_UIU IN " + made);
}

Importazione ImportaUnita(localdb::Database& db, std::int32_t unimm) {
    const std::string uf = std::to_string(unimm);
    Importazione out;
    // The unit keeps its server key apart from the package key, which may change below.
    db.execute("UPDATE TUIU SET UNIMM=" + uf + ", OPERAZIONE=2, PKID_SERVER=PKID_UIU");
    db.execute("UPDATE TIMMUIU SET UNIMM=" + uf);
    {
        // The holders of the number are listed before TogliUnita runs, since it deletes some of
        // them. A unit cancelled earlier has no bit 2 and is listed under annullate too.
        localdb::Recordset rs = db.openRecordset("SELECT PKID_UIU, OPERAZIONE FROM UIU WHERE UNIMM=? ORDER BY rowid",
                                                 {core::Variant(unimm)});
        for (; !rs.eof(); rs.moveNext())
            (LongOr0(rs.field(1)) & 2 ? out.sostituite : out.annullate).push_back(LongOr0(rs.field(0)));
    }
    // Every unit of that number gives way, not only the first.
    TogliUnita(db, "(SELECT PKID_UIU FROM UIU WHERE UNIMM=" + uf + ")");
    // The check follows TogliUnita on purpose: the key of a deleted unit is free again, while a
    // cancelled unit still holds its own.
    if (mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM UIU WHERE PKID_UIU IN (SELECT PKID_UIU FROM TUIU)") > 0) {
        // If the staged key is taken and the largest key in UIU is 812, the unit, its addresses
        // and its documents take 813. One key is written over whole tables, so the staging tables
        // must hold a single unit.
        const std::string fresh = std::to_string(mdbUtil::GetFirstLong(db, "SELECT MAX(PKID_UIU) FROM UIU") + 1);
        for (const char* table : {"TUIU", "TCIVIUIU", "TIMMUIU"})
            db.execute(std::string("UPDATE ") + table + " SET PKID_UIU=" + fresh);
    }
    // SELECT * copies by position, so each staging table must have the columns of its package
    // table in the same order.
    db.execute("INSERT INTO UIU SELECT * FROM TUIU");
    db.execute("INSERT INTO IMMUIU SELECT * FROM TIMMUIU");
    db.execute("INSERT INTO CIVIUIU SELECT * FROM TCIVIUIU");
    // A cancelled holder keeps the same number in UIU, so the test on bit 4 is what picks out the
    // row just inserted.
    out.pkidUiu = mdbUtil::GetFirstLong(db, "SELECT PKID_UIU FROM UIU WHERE UNIMM=" + uf +
                                                " AND (IFNULL(OPERAZIONE, 0) & 4) = 0 ORDER BY rowid");
    return out;
}

}  // namespace TransformationRun
