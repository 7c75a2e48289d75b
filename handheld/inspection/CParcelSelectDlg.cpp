/*
 * Lets the user pick a parcel in two steps, first a sheet, then a row of its parcels. Choosing a
 * sheet or changing the order leads to FillParcelList, which rebuilds the list from m_strSheet and
 * m_byDistance. Each row carries its ID_PART as the last word of its text, and OnOK cuts it out
 * again into m_strIdPart. RowText and OnOK must therefore change together.
 */
#include "handheld/inspection/CParcelSelectDlg.h"

#include <charconv>

#include "handheld/package/HandheldSql.h"
#include "handheld/map/MapEngine.h"
#include "platform/prompt/Prompter.h"

using mfc::px;

namespace {

// "%lf": six digits after the point, whatever the locale.
std::string sixDecimals(double v) {
    // Holds a sign, 56 integer digits, the point and six decimals, far more than a map coordinate
    // needs.
    char buf[64];
    // The text becomes part of an SQL expression, where a decimal comma would split the number in
    // two.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

bool allDigits(const std::string& s) {
    // Without this test the loop would accept an empty text, and the WHERE clause would end after
    // the equals sign.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

CParcelSelectDlg::CParcelSelectDlg(sqlite3* db, CMapEngine& engine)
    : CDialog("CParcelSelectDlg", "Selezione particella", 236, 290),
      m_pEngine(&engine),
      lblSheet(*this, "lblSheet", {.at = px(4, 6, 50, 18), .caption = "Foglio"}),
      m_comboSheet(*this, "1023", {.at = px(56, 4, 176, 22)}),
      m_radioByNumber(*this, "1038", {.at = px(4, 30, 110, 20), .caption = "Per numero"}),
      m_radioByDistance(*this, "1039", {.at = px(122, 30, 110, 20), .caption = "Per distanza"}),
      lblHeading(*this, "lblHeading", {.at = px(4, 54, 228, 16), .caption = " Part.    Lav.  Tipo controllo"}),
      m_list(*this, "1024", px(4, 72, 228, 180)),
      m_buttonOK(*this, "1", {.at = px(30, 260, 80, 24), .caption = "OK", .isDefault = true}),
      m_buttonCancel(*this, "2", {.at = px(126, 260, 80, 24), .caption = "Cancel", .isCancel = true}),
      db_(db) {
    m_comboSheet.Click = [this] { OnSelChangeSheet(); };
    m_radioByNumber.Click = [this] { OnByNumber(); };
    m_radioByDistance.Click = [this] { OnByDistance(); };
    m_buttonOK.Click = [this] { OnOK(); };
    m_buttonCancel.Click = [this] { OnCancel(); };
}

// Fills only the sheets; the parcel list stays empty until one is chosen. An entry reads like "12
// (AA 001 B)", and OnSelChangeSheet relies on the number standing first with a blank after it.
bool CParcelSelectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A table that cannot be read lists no sheet, as an empty one does.
    for (const auto& r : HandheldSql::Rows(db_,
                                           "SELECT DISTINCT COD_NAZIONALE,FOGLIO,PROV,COMU,SEZI FROM PART_DICH "
                                           "ORDER BY COD_NAZIONALE,FOGLIO")
                             .value)
        m_comboSheet.addItem(r[1] + " (" + r[2] + " " + r[3] + " " + r[4] + ")");
    m_byDistance = false;
    showOrder();
    return true;
}

void CParcelSelectDlg::OnSelChangeSheet() {
    m_list.resetContent();
    m_strSheet = m_comboSheet.text();
    if (!m_strSheet.empty()) {
        // Keeps what precedes the first blank: "12 (AA 001 B)" gives "12".
        m_strSheet = m_strSheet.substr(0, m_strSheet.find(' '));
        FillParcelList();
    }
}

void CParcelSelectDlg::showOrder() { (m_byDistance ? m_radioByDistance : m_radioByNumber).setValue(1); }

void CParcelSelectDlg::OnByNumber() {
    // The flag must be set before the other two calls, since both read it.
    m_byDistance = false;
    showOrder();
    FillParcelList();
}

void CParcelSelectDlg::OnByDistance() {
    m_byDistance = true;
    showOrder();
    FillParcelList();
}

// The last blank of the row has to be the one before ID_PART, so an ID_PART must contain none
// itself. Part 45 without a sub, flag S, type C and ID 1207 give "45  S", five blanks, the type,
// 39 blanks and "1207". An unlisted type leaves its text empty.
std::string CParcelSelectDlg::RowText(const std::string& part, const std::string& sub, const std::string& flagLavo,
                                      const std::string& tipoLavo, const std::string& idPart) {
    std::string kind;
    if (tipoLavo == "A")
        kind = "Ammissibilit\xC3\xA0";
    else if (tipoLavo == "C")
        kind = "Condizionalit\xC3\xA0";
    else if (tipoLavo == "E")
        kind = "Ammiss.+Condizionalit\xC3\xA0";
    return part + " " + sub + " " + flagLavo + std::string(5, ' ') + kind + std::string(39, ' ') + idPart;
}

void CParcelSelectDlg::FillParcelList() {
    // Cleared ahead of the early returns, so no sheet, a sheet that is no number or a missing GPS
    // position leaves an empty list instead of stale rows.
    m_list.resetContent();
    if (m_strSheet.empty()) return;
    // The sheet number goes into the statement as a number only.
    if (!allDigits(m_strSheet)) return;
    // ID_PART is the first column here but the last argument of RowText, hence the order r[1] to
    // r[4], r[0] below.
    const std::string select = "SELECT ID_PART,PART,SUB,FLAG_LAVO,TIPO_LAVO FROM PART_DICH WHERE FOGLIO = " + m_strSheet;
    std::vector<HandheldSql::Row> rows;
    if (!m_byDistance) {
        rows = HandheldSql::Rows(db_, select + " ORDER BY PART").value;
    } else {
        double x = 0, y = 0;
        m_pEngine->GetGpsPosition(x, y);
        // Both coordinates at exactly zero stand for no position; one zero alone is accepted.
        if (x == 0 && y == 0) {
            prompt::MsgBox("Posizione GPS non disponibile.");
            return;
        }
        // Sorts by the squared distance, which gives the same order as the distance without a
        // root. From (100, 200) a parcel at (103, 204) scores 9 + 16 = 25 and one at (101, 200)
        // scores 1, so the second comes first.
        const std::string sx = sixDecimals(x), sy = sixDecimals(y);
        rows = HandheldSql::Rows(db_, select + " ORDER BY ((" + sx + " - COORDX) * (" + sx + " - COORDX)) + ((" + sy +
                                          " - COORDY) * (" + sy + " - COORDY))")
                   .value;
    }
    // A query that fails lists no parcel, as a sheet without parcels does.
    for (const auto& r : rows) m_list.addString(RowText(r[1], r[2], r[3], r[4], r[0]));
}

void CParcelSelectDlg::OnOK() {
    const int sel = m_list.getCurSel();
    if (sel < 0) {
        prompt::MsgBox("Selezionare Foglio e Particella.");
        return;
    }
    const std::string row = m_list.getText(sel);
    // Takes the text after the last blank, which is the ID_PART that RowText appended.
    m_strIdPart = row.substr(row.rfind(' ') + 1);
    EndDialog(mfc::IDOK);
}
