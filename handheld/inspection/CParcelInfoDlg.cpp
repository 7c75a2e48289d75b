/*
 * Shows what the database holds on one parcel and lets the user mark it inaccessible. OnInitDialog
 * reads the PART_DICH row and builds the caption and two text lines, which UpdateData(false)
 * carries to the labels through DoDataExchange. The three radio handlers share one list: each
 * clears it through choose and refills it with a fresh query for m_strIdPart. OnInaccessible is
 * the one handler that writes, and it does so only when neither survey table counts own rows for
 * the parcel.
 */
#include "handheld/inspection/CParcelInfoDlg.h"

#include <charconv>

#include "handheld/inspection/SurveySupport.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"
#include "platform/prompt/Prompter.h"

using mfc::px;

namespace {

// A code outside the table gives an empty text, so the surveyed row then simply ends after its
// description.
const char* cropStateText(const std::string& code) {
    static const std::pair<const char*, const char*> kStates[] = {
        {"ATT", "(In atto)"},         {"STO", "(Stoppie)"},       {"ARA", "(Arato con res.)"},
        {"2RA", "(2 racc.con res.)"}, {"NOR", "(Non ordinario)"}, {"RDM", "(<Req.dimens.min.)"}};
    for (const auto& [c, text] : kStates)
        if (code == c) return text;
    return "";
}

// "%6.0lf" of a stored area, whatever the locale.
std::string area6(const std::string& stored) {
    // from_chars leaves v untouched when the text is no number, so an empty area is shown as 0.
    double v = 0;
    std::from_chars(stored.data(), stored.data() + stored.size(), v);
    // The longest double has 309 integer digits and a sign, so 400 characters are enough and the
    // result needs no error check.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    std::string s(buf, r.ptr);
    // Pads on the left only: 1234.6 becomes "1235" and then "  1235", while 1234567 keeps its
    // seven digits and widens the row.
    if (s.size() < 6) s.insert(0, 6 - s.size(), ' ');
    return s;
}

}  // namespace

CParcelInfoDlg::CParcelInfoDlg(sqlite3* db, std::string idPart, std::string codAgronomo)
    : CDialog("CParcelInfoDlg", "Dialog", 236, 290),
      m_strIdPart(std::move(idPart)),
      m_staticLine1(*this, "1026", {.at = px(4, 4, 228, 18), .caption = "Static"}),
      m_staticLine2(*this, "1027", {.at = px(4, 24, 228, 18), .caption = "Static"}),
      m_radioDeclared(*this, "1028", {.at = px(4, 46, 56, 20), .caption = "Dich"}),
      m_radioSurveyed(*this, "1029", {.at = px(64, 46, 56, 20), .caption = "Rile"}),
      m_radioCompliance(*this, "1030", {.at = px(124, 46, 108, 20), .caption = "Condizional."}),
      m_list(*this, "1003", px(4, 70, 228, 170)),
      m_buttonInaccessible(*this, "1002", {.at = px(4, 250, 130, 24), .caption = "Part.Inaccessibile"}),
      m_buttonOK(*this, "1", {.at = px(150, 250, 80, 24), .caption = "OK", .isDefault = true}),
      db_(db),
      codAgronomo_(std::move(codAgronomo)) {
    // The handlers capture this, so the dialog must stay at its address as long as its controls
    // can fire.
    m_radioDeclared.Click = [this] { OnDeclared(); };
    m_radioSurveyed.Click = [this] { OnSurveyed(); };
    m_radioCompliance.Click = [this] { OnCompliance(); };
    m_buttonInaccessible.Click = [this] { OnInaccessible(); };
    m_buttonOK.Click = [this] { OnOK(); };
}

// Data flows one way, from the strings to the labels. A change to m_strLine1 or m_strLine2 shows
// only after UpdateData(false).
void CParcelInfoDlg::DoDataExchange(mfc::CDataExchange& dx) {
    if (!dx.m_bSaveAndValidate) {
        m_staticLine1.setCaption(m_strLine1);
        m_staticLine2.setCaption(m_strLine2);
    }
}

bool CParcelInfoDlg::OnInitDialog() {
    // A query that fails finds no parcel either.
    const auto row = HandheldSql::FirstRow(db_,
                                           "SELECT FOGLIO,PART,SUB,FLAG_LAVO,TIPO_LAVO,PROV,COMU,SEZI FROM PART_DICH "
                                           "WHERE ID_PART = ?",
                                           {m_strIdPart})
                         .value;
    if (!row) {
        prompt::MsgBox("Particella non trovata.");
        // The return must follow, because the code below dereferences the missing row.
        EndDialog(mfc::IDCANCEL);
        return true;
    }
    // The indexes follow the SELECT: 0 FOGLIO, 1 PART, 2 SUB, 3 FLAG_LAVO, 4 TIPO_LAVO, 5 PROV, 6
    // COMU, 7 SEZI. A column inserted in the query shifts them.
    const auto& r = *row;
    setCaption("Fog:" + r[0] + " Part:" + r[1] + " " + r[2]);
    // "F" is the flag OnInaccessible writes. Any other value than "S" or "F", also an empty one,
    // reads as not worked.
    const std::string worked = r[3] == "S" ? "SI" : r[3] == "F" ? "PI" : "NO";
    m_strLine1 = "Lavorata: " + worked + " -(Comune:" + r[5] + " " + r[6] + " " + r[7] + ")";
    // A, C and E have a wording of their own; any other code is shown raw after "Tipo: ".
    if (r[4] == "A")
        m_strLine2 = "Controllo:Ammisibilit\xC3\xA0";
    else if (r[4] == "C")
        m_strLine2 = "Controllo:Condizionalit\xC3\xA0";
    else if (r[4] == "E")
        m_strLine2 = "Controllo:Ammissibilit\xC3\xA0/Condizionalit\xC3\xA0";
    else
        m_strLine2 = "Tipo: " + r[4];
    UpdateData(false);
    return true;
}

// Clearing comes before the query, so a failed query cannot leave the rows of the previous view
// under the newly chosen button.
void CParcelInfoDlg::choose(mfc::RadioButton& radio) {
    radio.setValue(1);
    m_list.resetContent();
}

// Each list is empty when its query fails, as for a parcel without rows.
void CParcelInfoDlg::OnDeclared() {
    choose(m_radioDeclared);
    // The join needs both code and variety to match, so a use without its pair in CODI_DICH is not
    // listed. Codes 12 and 3 with an area of 850 give "12 3    850mq " and the description.
    for (const auto& r : HandheldSql::Rows(db_,
                                           "SELECT A.CODI_UTIL,A.CODI_VARI,A.SUPE_DICH,B.DESCR FROM UTIL_DICH A "
                                           "JOIN CODI_DICH B ON A.CODI_UTIL = B.CODI_UTIL AND A.CODI_VARI = B.CODI_VARI "
                                           "WHERE A.ID_PART = ?",
                                           {m_strIdPart})
                             .value)
        m_list.addString(r[0] + " " + r[1] + " " + area6(r[2]) + "mq " + r[3]);
}

void CParcelInfoDlg::OnSurveyed() {
    choose(m_radioSurveyed);
    // EarlierColumn is pasted in after a comma and read back as r[3], so it has to yield exactly
    // one column. The state code appears twice in a row: raw beside the use code, and as text at
    // the end, "ARA" as "(Arato con res.)".
    for (const auto& r : HandheldSql::Rows(db_,
                                           "SELECT A.CODI_UTIL,A.STAT_COLT,B.DESCR," +
                                               SurveySupport::EarlierColumn(db_, "UTIL_RILE") +
                                               " FROM UTIL_RILE A JOIN CODI_RILE_UTIL B ON A.CODI_UTIL = B.CODI_UTIL "
                                               "WHERE A.ID_PART = ?",
                                           {m_strIdPart})
                             .value)
        m_list.addString(SurveySupport::Marked(r[0] + " " + r[1], r[3] == "1") + " " + r[2] + " " + cropStateText(r[1]));
}

// Works as OnSurveyed does, but the query has one column less before the earlier flag, which is
// therefore r[2].
void CParcelInfoDlg::OnCompliance() {
    choose(m_radioCompliance);
    for (const auto& r : HandheldSql::Rows(db_,
                                           "SELECT A.CODI_NORMA,B.DESCR," + SurveySupport::EarlierColumn(db_, "NORME_RILE") +
                                               " FROM NORME_RILE A JOIN NORME B ON A.CODI_NORMA = B.CODI_NORMA "
                                               "WHERE A.ID_PART = ?",
                                           {m_strIdPart})
                             .value)
        m_list.addString(SurveySupport::Marked(r[0], r[2] == "1") + " " + r[1]);
}

void CParcelInfoDlg::OnInaccessible() {
    // A survey table that cannot be read counts no survey; the earlier results the download
    // brought are no work on the parcel, also where the database has no room to tell them apart:
    // the mark is one row written in place.
    long long s = EarlierResults::OwnRows(db_, "UTIL_RILE", m_strIdPart);
    // The counts are added up, so a single own row in either table is enough to refuse the mark.
    s += EarlierResults::OwnRows(db_, "NORME_RILE", m_strIdPart);
    if (s > 0) {
        prompt::MsgBox("Particella gi\xC3\xA0 lavorata. Eliminare le lavorazioni e riprovare.");
        return;
    }
    // Agronomist and flag change in one statement, so the parcel never carries one without the
    // other.
    const std::string err = HandheldSql::Execute(
        db_, "UPDATE PART_DICH SET COD_AGRONOMO = ?, FLAG_LAVO = 'F' WHERE ID_PART = ?", {codAgronomo_, m_strIdPart});
    if (!err.empty()) {  // line 1 keeps the parcel's stored state
        prompt::MsgBox(NotMarkedMessage(err));
        return;
    }
    m_strLine1 = "Particella inaccessibile.";
    UpdateData(false);
}

std::string CParcelInfoDlg::NotMarkedMessage(const std::string& why) {
    return "Impossibile segnare la particella come inaccessibile (" + why + ").";
}
