/*
 * Turns the rows of a pending upload database into attribute lists for the server's return tables,
 * and builds the SELECTs that look up owners, provinces, photos and inspections. A caller walks
 * Phases() in order, asks Qualifies about each row and passes the accepted ones to Attributes,
 * which follows the phase's element table. The SQL functions only build text and run nothing; text
 * values go into it through SqlLiteral::Quote. No state is kept between calls.
 */
#include "exchange/returns/ReturnUpload.h"

#include <cctype>

#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/localdb/LocalDb.h"

namespace ReturnUpload {
namespace {

using W = When;
using A = As;

// The order here is the order in the attribute list, and names are sent as spelled. An Always
// element goes out even when its column is Null, as a name with an empty value: "id_part||".
constexpr Element kPartDich[] = {
    {"id_part|", "ID_PART", W::Always, A::Stored},
    {"coordx|", "COORDX", W::NotNull, A::Text},
    {"coordy|", "COORDY", W::NotNull, A::Text},
    {"tipo_lavo|", "TIPO_LAVO", W::NotNull, A::Stored},
    {"nume_scar|", "NUME_SCAR", W::NotNull, A::Text},
    {"nume_foto_rich|", "NUME_FOTO_RICH", W::NotNull, A::Text},
    {"flag_lavo|", "FLAG_LAVO", W::NotNull, A::Stored},
    {"cod_agronomo|", "COD_AGRONOMO", W::NotNull, A::Stored},
    {"data_lav|", "DATA_LAV", W::NotNull, A::Stored},
};
// The note has the NotEmpty condition, so an empty text is left out just like a Null.
constexpr Element kUtilRile[] = {
    {"id_part|", "ID_PART", W::Always, A::Stored},
    {"codi_util|", "CODI_UTIL", W::Always, A::Stored},
    {"stat_colt|", "STAT_COLT", W::Always, A::Stored},
    {"data_lav|", "DATA_LAV", W::NotNull, A::Stored},
    {"note|", "NOTE", W::NotEmpty, A::Stored},
    {"coordx|", "COORDX", W::NotNull, A::Text},
    {"coordy|", "COORDY", W::NotNull, A::Text},
};
constexpr Element kNormeRile[] = {
    {"id_part|", "ID_PART", W::Always, A::Stored},
    {"codi_norma|", "CODI_NORMA", W::Always, A::Stored},
    {"data_lav|", "DATA_LAV", W::NotNull, A::Stored},
    {"violazione|", "VIOLAZIONE", W::NotNull, A::Text},
};
constexpr Element kFagRile[] = {
    {"id_part|", "ID_PART", W::Always, A::Stored},
    {"prog_poli|", "PROG_POLI", W::Always, A::Stored},
    {"data_lav|", "DATA_LAV", W::NotNull, A::Stored},
    {"sest_rego|", "SEST_REGO", W::NotNull, A::Stored},
    {"dist_tra_fila|", "DIST_TRA_FILA", W::NotNull, A::Text},
    {"dist_su_fila|", "DIST_SU_FILA", W::NotNull, A::Text},
    {"nume_nocc|", "NUME_NOCC", W::NotNull, A::Text},
    {"nume_noce|", "NUME_NOCE", W::NotNull, A::Text},
    {"nume_mand|", "NUME_MAND", W::NotNull, A::Text},
    {"nume_pist|", "NUME_PIST", W::NotNull, A::Text},
    {"nume_carr|", "NUME_CARR", W::NotNull, A::Text},
    {"nume_cast|", "NUME_CAST", W::NotNull, A::Text},
    {"nume_altr|", "NUME_ALTR", W::NotNull, A::Text},
    {"flag_prod|", "FLAG_PROD", W::NotNull, A::Stored},
    {"flag_erba|", "FLAG_ERBA", W::NotNull, A::Stored},
};
constexpr Element kFotoRile[] = {
    {"id_part|", "ID_PART", W::Always, A::Stored},
    {"PROG_FOTO|", "PROG_FOTO", W::Always, A::Text},
    {"FILENAME|", "FILENAME", W::Always, A::Stored},
    {"DATA_LAV|", "DATA_LAV", W::Always, A::Stored},
    {"coordx|", "COORDX", W::NotNull, A::Text},
    {"coordy|", "COORDY", W::NotNull, A::Text},
    {"ANGOLO|", "ANGOLO", W::NotNull, A::Text},
};

// FOTO_RILE alone sets closeLast. The element arrays have static storage, so the spans held here
// and the one Phases() returns stay valid for the whole run.
constexpr Phase kPhases[] = {
    {"PART_DICH", "PALMR_PART_DICH", kPartDich, false},
    {"UTIL_RILE", "PALMR_UTIL_RILE", kUtilRile, false},
    {"NORME_RILE", "palmr_norme_rile", kNormeRile, false},
    {"FAG_RILE", "PALMR_FAG_RILE", kFagRile, false},
    {"FOTO_RILE", "PALMR_FOTO_RILE", kFotoRile, true},
};

// A value as it may stand in an attribute list; true when a character had to be replaced.
bool addValue(std::string& out, const std::string& value) {
    bool replaced = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '|') {
            out.push_back('-');
            replaced = true;
        } else if (value.compare(i, SqlLiteral::kSemicolonMark.size(), SqlLiteral::kSemicolonMark) == 0) {
            out.push_back('-');
            // The loop's own ++i steps over the last byte of the mark, so one "-" replaces the
            // whole mark however many bytes it takes.
            i += SqlLiteral::kSemicolonMark.size() - 1;
            replaced = true;
        } else {
            out.push_back(value[i]);
        }
    }
    return replaced;
}

// A value sent "as text": a number through ToText; a text that is no number (a species field
// such as "120P" or "pero", a violation such as "12abc") as the handheld keeps it.
std::string numberText(const core::Variant& v) {
    if (v.isText() && !core::parseNumberStrict(v.text())) return v.text();
    return UtilityVarie::ToText(v);
}

}  // namespace

std::span<const Phase> Phases() { return kPhases; }

bool Qualifies(const Phase& phase, const localdb::Recordset& row) {
    if (!row.field("CARICATO").isNull()) return false;
    // Compared as a string_view because == on two const char pointers would compare addresses, not
    // names.
    if (std::string_view(phase.table) != "PART_DICH") return true;
    const core::Variant flag = row.field("FLAG_LAVO");
    return flag.isNull() || flag.toString() != "N";
}

std::string Attributes(const Phase& phase, const localdb::Recordset& row, std::vector<std::string>* replaced) {
    std::string out;
    out.reserve(256);
    for (std::size_t i = 0; i < phase.elements.size(); ++i) {
        const Element& e = phase.elements[i];
        const core::Variant v = row.field(e.column);
        if (e.when == When::NotNull && v.isNull()) continue;
        // A Null that gets this far belongs to an Always or NotEmpty element and becomes empty
        // text before either conversion is tried.
        const std::string text = v.isNull() ? std::string() : e.as == As::Text ? numberText(v) : v.toString();
        if (e.when == When::NotEmpty && text.empty()) continue;
        out += e.name;
        if (addValue(out, text) && replaced) replaced->push_back(e.column);
        // The closing bar depends on the place in the element table, not on what was written. A
        // NORME_RILE list with a violation ends "violazione|12abc"; with a Null one it ends with
        // the bar that closed the element before.
        if (phase.closeLast || i + 1 < phase.elements.size()) out.push_back('|');
    }
    return out;
}

std::string OwnerOfDownloadSql(std::int32_t downloadNumber) {
    return "SELECT UTENTE_SCARICO FROM PALM_SCARICHI WHERE NUME_SCAR=" + UtilityVarie::ToText(downloadNumber) + " AND ROWNUM=1";
}

// The inner ROWNUM=1 takes one work list of the download and the outer one a single row. No order
// is given, so among several the server's first one counts.
std::string ProvinceOfDownloadSql(std::int32_t downloadNumber) {
    return "SELECT PROV_RIF FROM KEBOLISTALAV WHERE id_lav IN (SELECT ID_LAV FROM KEBOPLAV WHERE NUME_SCAR_PALM=" +
           UtilityVarie::ToText(downloadNumber) + " AND ROWNUM=1) AND ROWNUM=1";
}

// Cuts the key at fixed positions: code 4, sheet 4, parcel 5, and the rest is the sub.
// "A123004500067_" gives code A123, FOGLIO=45, parcel 00067 and a blank sub; a key of exactly 13
// characters is accepted with an empty sub.
std::string ProvinceOfParcelSql(const std::string& idPart) {
    if (idPart.size() < 13) return "";
    for (std::size_t i = 0; i < 8; ++i) {
        const auto c = static_cast<unsigned char>(idPart[i]);
        // Requiring four digits for the sheet keeps std::stoi below from throwing.
        if (i < 4 ? !std::isalnum(c) : !std::isdigit(c)) return "";
    }
    std::string sub = idPart.substr(13);
    for (char& c : sub)
        if (c == '_') c = ' ';
    return "SELECT PROV_RIF FROM KEBOLISTALAV WHERE id_lav = (SELECT MAX(ID_LAV) FROM KEBOPLAV WHERE COD_NAZIONALE=" +
           SqlLiteral::Quote(idPart.substr(0, 4)) + " AND FOGLIO=" + std::to_string(std::stoi(idPart.substr(4, 4))) +
           " AND PARTICELLA=" + SqlLiteral::Quote(idPart.substr(8, 5)) + " AND SUB=" + SqlLiteral::Quote(sub) +
           ") AND ROWNUM=1";
}

namespace {

// The photo rows of the server with the values `field` gives by column: what keys a returned photo.
template <class Field>
std::string photoRowsWhere(const std::string& idPart, Field&& field) {
    std::string sql = "FROM PALMR_FOTO_RILE WHERE ID_PART=" + SqlLiteral::Quote(idPart);
    for (const char* column : {"PROG_FOTO", "DATA_LAV", "COORDX", "COORDY", "ANGOLO"}) {
        const core::Variant v = field(column);
        sql += std::string(" AND ") + column;
        // In SQL "= NULL" is never true, so a Null column needs IS NULL or its photo row would not
        // be found.
        if (v.isNull())
            sql += " IS NULL";
        else
            sql += "=" + (v.isText() ? SqlLiteral::Quote(v.text()) : UtilityVarie::ToText(v));
    }
    return sql;
}

}  // namespace

std::string StoredPhotoNameSql(const localdb::Recordset& photo) {
    return "SELECT FILENAME " +
           photoRowsWhere(photo.field("ID_PART").toString(), [&](const char* c) { return photo.field(c); }) + " AND ROWNUM=1";
}

std::string StoredPhotoNameSql(const std::string& idPart, const std::map<std::string, core::Variant>& values) {
    const auto field = [&](const char* c) {
        const auto it = values.find(c);
        return it == values.end() ? core::Variant::null() : it->second;
    };
    return "SELECT FILENAME " + photoRowsWhere(idPart, field) + " AND ROWNUM=1";
}

std::string ParcelPhotoCountSql(const std::string& idPart) {
    return "SELECT COUNT(*) FROM PALMR_FOTO_RILE WHERE ID_PART=" + SqlLiteral::Quote(idPart);
}

// UNION ALL keeps duplicates, so one inspection and one parcel row of the same download count as
// 2. A row whose NUME_SCAR is Null matches neither "=" nor "<>" and is not counted either way.
std::string ParcelInspectionCountSql(const std::string& idPart, std::int32_t download, bool ofDownload) {
    const std::string at = " WHERE ID_PART=" + SqlLiteral::Quote(idPart);
    return "SELECT COUNT(*) FROM (SELECT NUME_SCAR FROM PALMR_ISPEZIONI" + at +
           " UNION ALL SELECT NUME_SCAR FROM PALMR_PART_DICH" + at + ") WHERE NUME_SCAR" + (ofDownload ? "=" : "<>") +
           UtilityVarie::ToText(download);
}

}  // namespace ReturnUpload
