// Statement texts of the work-package save and the verdict on a transformation check.
#include "editor/units/PackageSave.h"

#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"

namespace packagesave {

namespace {

// The end stamp DATA_FINE_VAL carries while a row is open. It must stay equal to the stamp the
// since-load check compares with, or the two would disagree on which rows are open.
constexpr const char* kOpenEnd = "99991231000000";

}  // namespace

// The literal is returned even when the text is refused, so building goes on and the caller tests
// rifiutato() once, after the last text and before sending. The flag is never cleared: one refused
// text condemns every statement built with the same Valori, so each save needs its own.
std::string Valori::letterale(const std::string& text) {
    if (!SqlLiteral::CanTravel(text)) rifiutato_ = true;
    return SqlLiteral::BatchText(text);
}

// Trimming comes before the blank test, so "  " gives NULL and " A " gives 'A'. Key parts must not
// come this way: the blank sub would turn into NULL, and SUB=NULL matches no row.
std::string Valori::testo(const core::Variant& value) {
    if (value.isNull()) return "NULL";
    const std::string t = core::utf8::trim(value.toString());
    return t.empty() ? std::string("NULL") : letterale(t);
}

std::string Valori::numero(const core::Variant& value) { return UtilityVarie::SqlValue(value); }

// COD_NAZIONALE, PARTICELLA and SUB pass through v, so a refused character in the key also stops
// the save. FOGLIO is an integer and goes in unquoted.
Chiave Chiave::Di(const EstremiCatastali& p, Valori& v) {
    return {v.letterale(p.COD_NAZIONALE), std::to_string(p.FOGLIO), v.letterale(p.PARTICELLA),
            v.letterale(UtilityVarie::SubOrBlank(p.SUB))};
}

// The order is fixed: each INSERT lists its four key columns first in this order, and
// aggiorna_terreni takes the key as its first arguments.
std::string Chiave::valori() const { return cod + "," + foglio + "," + part + "," + sub; }

std::string Chiave::condizione(bool minuscole) const {
    if (minuscole)
        return "cod_nazionale=" + cod + " AND foglio=" + foglio + " AND particella=" + part + " AND sub=" + sub;
    return "COD_NAZIONALE=" + cod + " AND FOGLIO=" + foglio + " AND PARTICELLA=" + part + " AND SUB=" + sub;
}

std::string DataSql(const std::string& stamp) { return UtilityVarie::SqlDate(core::Variant(stamp)); }

// `data` and `utente` are pasted in as they come, so they must already be SQL: a date from DataSql
// and a literal from Valori. The same holds for the other builders here.
std::string ChiudiUiu(const std::string& table, std::int32_t pkidUiu, const std::string& data,
                      const std::string& utente) {
    // Only rows still open: a row closed earlier keeps the end it has.
    return "UPDATE " + table + " SET DATA_FINE_VAL=" + data + ",UTENTE_FINE=" + utente +
           " WHERE PKID_UIU=" + std::to_string(pkidUiu) + " AND DATA_FINE_VAL=" + DataSql(kOpenEnd);
}

std::string InserisciUiu(const Chiave& k, const Unita& u, const std::string& data, const std::string& utente,
                         Valori& v) {
    // Columns and values pair by position only, so a new column needs its value at the same place
    // in both lists.
    return "INSERT INTO KEBOUIU (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM,DATA_LAV,CATEGORIA,CLASSE,CONSISTENZA,"
           "SUP_CAT,MILLESIMI_TERRENO,ZONA,MICROZONA,RENDITA,NOTE,UTENTE) VALUES (" +
           k.valori() + "," + Valori::numero(u.unimm) + "," + data + "," + v.testo(u.categoria) + "," +
           v.testo(u.classe) + "," + Valori::numero(u.consistenza) + "," + Valori::numero(u.supCat) + "," +
           Valori::numero(u.millesimi) + "," + v.testo(u.zona) + "," + v.testo(u.microzona) + "," +
           Valori::numero(u.rendita) + "," + v.testo(u.note) + "," + utente + ")";
}

std::string InserisciIndirizzoAppo(const Chiave& k, const core::Variant& unimm, const Indirizzo& a,
                                   const std::string& data, const std::string& utente, Valori& v) {
    return "INSERT INTO KEBOCIVI_UIU_APPO (cod_nazionale,foglio,particella,sub,unimm,data_lav,pkid_civi,SCALA,"
           "INTERNO,PIANO,UTENTE) VALUES (" +
           k.valori() + "," + Valori::numero(unimm) + "," + data + "," + Valori::numero(a.pkidCivi) + "," +
           v.testo(a.scala) + "," + Valori::numero(a.interno) + "," + Valori::numero(a.piano) + "," + utente + ")";
}

std::string CancellaIndirizziAppo(const Chiave& k, const core::Variant& unimm, const std::string& data) {
    // The date is part of the condition, so only the staging rows of this save go. With a Null
    // unit number the text reads unimm=NULL, which is true for no row, and nothing is deleted.
    return "DELETE FROM KEBOCIVI_UIU_APPO WHERE " + k.condizione(true) + " AND unimm=" + Valori::numero(unimm) +
           " AND data_lav=" + data;
}

std::string InserisciDocumentoAppo(const Chiave& k, const Documento& d, const std::string& data, Valori& v) {
    return "INSERT INTO KEBOUIU_IMM_APPO (cod_nazionale,foglio,particella,sub,unimm,data_lav,NOMEFILE,PROG_IMM,"
           "DESCRIZIONE) VALUES (" +
           k.valori() + "," + Valori::numero(d.unimm) + "," + data + "," + v.testo(d.nomeFile) + "," +
           Valori::numero(d.progImm) + "," + v.testo(d.descrizione) + ")";
}

std::string CancellaDocumentiAppo(const Chiave& k, const core::Variant& unimm) {
    // Unlike the address delete this one has no date: it removes the unit's document rows of every
    // save.
    return "DELETE FROM KEBOUIU_IMM_APPO WHERE " + k.condizione(true) + " AND unimm=" + Valori::numero(unimm);
}

std::string AggiornaPlav(const Chiave& k, const std::string& adesso, const std::string& datalav,
                         const std::string& utente, std::int32_t idLav, std::int32_t progLav, std::int32_t unimm) {
    return "UPDATE KEBOPLAV SET DATA_LAV=" + adesso + ",DATA_LAV_T_GIS=" + datalav + ",UTENTE=" + utente +
           " WHERE " + k.condizione() + " AND ID_LAV=" + std::to_string(idLav) +
           " AND PROG_LAV=" + std::to_string(progLav) + " AND UNIMM=" + std::to_string(unimm);
}

std::string InserisciPlav(const Chiave& k, const std::string& adesso, const std::string& datalav,
                          const std::string& utente, std::int32_t idLav, std::int32_t progLav, std::int32_t unimm) {
    // DATA_LAV_T_GIS stands before DATA_LAV here, the reverse of AggiornaPlav, so `datalav`
    // precedes `adesso` in the values. Swapping them would still be valid SQL and would silently
    // exchange the two dates.
    return "INSERT INTO KEBOPLAV (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,DATA_LAV_T_GIS,UTENTE,DATA_LAV,ID_LAV,"
           "PROG_LAV,MOTI_RICH,NOTE,UNIMM) VALUES (" +
           k.valori() + "," + datalav + "," + utente + "," + adesso + "," + std::to_string(idLav) + "," +
           std::to_string(progLav) + ",0,''," + std::to_string(unimm) + ")";
}

std::string AggiornaTerreni(const Chiave& k, const std::string& data, const std::string& utente) {
    // A plain ";" separates the statements of a batch, so the semicolons inside the block travel
    // as the mark.
    const std::string mark(SqlLiteral::kSemicolonMark);
    return "BEGIN aggiorna_terreni(" + k.valori() + "," + data + "," + utente + ")" + mark + " END" + mark;
}

std::string SalvataggioSulServer(const Chiave& k, const std::string& utente, const std::string& data, bool esatto) {
    // One condition serves both counts, so work-list rows are found only if their `adesso` was the
    // same date as the units' `data`. Two unit rows and two work-list rows give 4; 0 means neither
    // table holds a trace of the save. With ">=" later saves by the same user count too.
    const std::string where =
        " WHERE " + k.condizione() + " AND UTENTE=" + utente + " AND DATA_LAV" + (esatto ? "=" : ">=") + data;
    return "SELECT (SELECT COUNT(*) FROM KEBOUIU" + where + ") + (SELECT COUNT(*) FROM KEBOPLAV" + where +
           ") FROM DUAL";
}

std::string NomeDocumento(std::int32_t sequenza, std::int32_t unimm, std::int32_t progImm) {
    // The underscores keep the numbers apart: without them 58, 3, 1 and 5, 83, 1 would both give
    // 5831.
    return std::to_string(sequenza) + "_" + std::to_string(unimm) + "_" + std::to_string(progImm) + ".JPG";
}

Esito EsitoControllo(std::int32_t count, std::int32_t largest, const std::string& last,
                     const std::vector<std::string>& lines) {
    // Tested first, because without any line `largest` says nothing about the check.
    if (count <= 0) return {false, kErroreServer};
    switch (largest) {
        case -1:
            return {false, kErroreSql};
        case 1:
            return {false, kMadri};
        case 2:
            return {false, kFiglie};
        case 0:
            break;
        default:
            return {false, kErroreServer};
    }
    // A page or a word reads as 0 to the line counter: only numbers say the check ran.
    for (const std::string& line : lines) {
        const std::string t = core::utf8::trim(line);
        if (!t.empty() && !core::parseNumberStrict(t)) return {false, kErroreServer};
    }
    // A last line of eleven digits passes the loop above as a number and is still refused here.
    if (core::utf8::length(last) > 10) return {false, kErroreServer};
    return {true, kCompletata};
}

// The loop can't stop at the first open row, since a later row may be one the package read, and
// that one decides. With rows 10 (open) and 7, where 7 was read and then cancelled, the answer is
// false. No rows at all also gives false.
bool MadreValida(std::int32_t unimm, const std::vector<RigaMadre>& righe,
                 const std::map<std::int32_t, Letta>& lette) {
    bool aperta = false;
    for (const RigaMadre& r : righe) {
        const auto letta = lette.find(r.pkid);
        if (letta != lette.end()) return !letta->second.annullata && letta->second.unimm == unimm;
        aperta = aperta || r.aperta;
    }
    return aperta;
}

std::string TestoCompletato(std::int32_t unita, std::int32_t inviati, std::int32_t inAttesa, std::int32_t mancanti,
                            std::int32_t nonVerificati) {
    // Only 1 takes the singular, so a save without units reads "0 unità salvate". The unit count
    // is always written, while the document counts below appear only above zero.
    auto quanti = [](std::int32_t n, const char* uno, const char* molti) {
        return std::to_string(n) + " " + (n == 1 ? uno : molti);
    };
    std::string testo = kSalvataggioCompletato + quanti(unita, "unit\xC3\xA0 salvata", "unit\xC3\xA0 salvate");
    if (inviati > 0) testo += ", " + quanti(inviati, "documento inviato", "documenti inviati");
    if (inAttesa > 0) testo += ", " + quanti(inAttesa, "documento in attesa di invio", "documenti in attesa di invio");
    if (mancanti > 0)
        testo += ", " + quanti(mancanti, "documento non trovato", "documenti non trovati") + kNonTrovati;
    if (nonVerificati > 0)
        testo += ", " + quanti(nonVerificati, "documento non verificato", "documenti non verificati") + kNonVerificati;
    return testo + ".";
}

}  // namespace packagesave
