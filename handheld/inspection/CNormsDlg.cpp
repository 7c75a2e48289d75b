#include "handheld/inspection/CNormsDlg.h"

#include "handheld/inspection/SurveySupport.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/NumberText.h"
#include "platform/prompt/Prompter.h"

using mfc::px;
using HandheldSql::Value;

CNormsDlg::CNormsDlg(sqlite3* db, std::string idPart)
    : CDialog("CNormsDlg", "Norme non rispettate", 240, 300),
      m_strIdPart(std::move(idPart)),
      m_comboNorm(*this, "1036", {.at = px(4, 4, 232, 22)}),
      m_list(*this, "1034", px(4, 110, 232, 154)),
      m_editViolation(*this, "1060", {.at = px(4, 50, 232, 22)}),
      m_buttonAdd(*this, "1002", {.at = px(20, 78, 90, 24), .caption = "Aggiungi"}),
      m_buttonDelete(*this, "1033", {.at = px(130, 78, 90, 24), .caption = "Canc"}),
      m_buttonOK(*this, "1", {.at = px(80, 270, 80, 24), .caption = "OK", .isDefault = true}),
      db_(db),
      lblViolation(*this, "lblViolation", {.at = px(4, 30, 232, 16), .caption = "Violazione<100 mq /n olivi"}) {
    m_comboNorm.Click = [this] { OnSelChangeNorm(); };
    m_buttonAdd.Click = [this] { OnAdd(); };
    m_buttonDelete.Click = [this] { OnDelete(); };
    m_buttonOK.Click = [this] { OnOK(); };
}

void CNormsDlg::DoDataExchange(mfc::CDataExchange& dx) { mfc::DDX_Text(dx, m_editViolation, m_strViolation); }

bool CNormsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The earlier results are kept apart before the first row of the inspector; where they
    // cannot be, the list is shown and nothing can be written.
    const bool writable = SurveySupport::MayWrite(db_);
    m_buttonAdd.setEnabled(writable);
    m_buttonDelete.setEnabled(writable);
    m_comboNorm.clear();
    normCodes_.clear();
    // A table that cannot be read lists nothing, as an empty one does.
    for (const auto& r : HandheldSql::Rows(db_, "SELECT CODI_NORMA,DESCR FROM NORME ORDER BY CODI_NORMA").value) {
        m_comboNorm.addItem(r[0] + " " + r[1]);
        normCodes_.push_back(r[0]);
    }
    FillViolationList();
    UpdateData(false);
    return true;
}

void CNormsDlg::OnAdd() {
    UpdateData(true);
    const int n = m_comboNorm.listIndex();
    if (n < 0) return;
    const std::string code = normCodes_[static_cast<std::size_t>(n)];
    if (code.empty()) return;
    // Empty, or a text that starts with a number other than 0 ("12abc" too), read as the C library
    // reads a leading integer.
    if (!m_strViolation.empty() && core::leadingInteger(m_strViolation) == 0) {
        prompt::MsgBox("Inserire un valore numerico.");
        return;
    }
    if (!SurveySupport::MayWrite(db_)) return;
    // The value as typed, an empty one as '': the column's integer type keeps a number as a number.
    const std::string err =
        SurveySupport::InsertRow(db_, "INSERT INTO NORME_RILE (ID_PART,CODI_NORMA,VIOLAZIONE) VALUES (?,?,?)",
                                 {Value(m_strIdPart), Value(code), Value(m_strViolation)},
                                 "Norma " + code + " gi\xC3\xA0 rilevata per questa particella.");
    if (!err.empty()) prompt::MsgBox(err);
    FillViolationList();
}

void CNormsDlg::OnDelete() {
    const int sel = m_list.getCurSel();
    if (sel < 0 || sel >= static_cast<int>(rowCodes_.size())) return;
    if (!SurveySupport::MayWrite(db_)) return;
    const std::string err =
        EarlierResults::Delete(db_, "NORME_RILE", "ID_PART=? AND CODI_NORMA=?",
                               {Value(m_strIdPart), Value(rowCodes_[static_cast<std::size_t>(sel)])});
    if (!err.empty()) prompt::MsgBox(err);
    FillViolationList();
}

void CNormsDlg::FillViolationList() {
    m_list.resetContent();
    rowCodes_.clear();
    for (const auto& r : HandheldSql::Rows(db_,
                                           "SELECT A.CODI_NORMA,B.DESCR,A.VIOLAZIONE," +
                                               SurveySupport::EarlierColumn(db_, "NORME_RILE") +
                                               " FROM NORME_RILE A JOIN NORME B ON A.CODI_NORMA=B.CODI_NORMA "
                                               "WHERE A.ID_PART=?",
                                           {m_strIdPart})
                             .value) {  // a query that fails lists nothing
        m_list.addString(SurveySupport::Marked(r[0], r[3] == "1") + " " + r[1] + " (mq/olivi:" + r[2] + " )");
        rowCodes_.push_back(r[0]);
    }
    m_list.setHorizontalExtent(1000);
}
