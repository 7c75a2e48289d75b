/*
 * Records the land uses of one parcel as UTIL_RILE rows, each with a use code, a crop state and a
 * note. OnInitDialog loads the uses, choosing one offers the crop states, and OnAdd and OnDelete
 * change the table and then refill the list from it. Positions on screen are turned into codes
 * through useCodes_, kCropStates and rowKeys_, so each of these must keep the order of the items
 * it stands beside.
 */
#include "handheld/inspection/CLandUseDlg.h"

#include "handheld/inspection/SurveySupport.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"
#include "platform/prompt/Prompter.h"

using mfc::px;
using HandheldSql::Value;

// The index in this table is also the index in the state combo, which OnAdd uses to find the code.
// The codes are stored in STAT_COLT: if one is changed here, rows already saved with it lose their
// list text.
const std::array<CLandUseDlg::CropState, 6> CLandUseDlg::kCropStates{{
    {"ATT", "ATT In atto", "(In atto)"},
    {"STO", "STO Stoppie", "(Stoppie)"},
    {"ARA", "ARA Arato con res.", "(Arato con res.)"},
    {"2RA", "2RA 2 racc.con res.", "(2 racc.con res.)"},
    {"NOR", "NOR Non ordinario", "(Non ordinario)"},
    {"RDM", "RDM <Req.dimens.min.", "(<Req.dimens.min.)"},
}};

CLandUseDlg::CLandUseDlg(sqlite3* db, std::string idPart)
    : CDialog("CLandUseDlg", "Rilievo", 240, 300),
      m_strIdPart(std::move(idPart)),
      m_list(*this, "1034", px(4, 118, 232, 146)),
      m_comboState(*this, "1032", {.at = px(44, 30, 192, 22)}),
      m_comboUse(*this, "1031", {.at = px(44, 4, 192, 22)}),
      m_editNote(*this, "1035", {.at = px(44, 56, 192, 22), .maxLength = kNoteLength}),
      m_buttonAdd(*this, "1002", {.at = px(44, 86, 90, 24), .caption = "Aggiungi"}),
      m_buttonDelete(*this, "1033", {.at = px(146, 86, 90, 24), .caption = "Canc"}),
      m_buttonOK(*this, "1", {.at = px(80, 270, 80, 24), .caption = "OK", .isDefault = true}),
      db_(db),
      lblUse(*this, "lblUse", {.at = px(4, 8, 38, 16), .caption = "Util."}),
      lblState(*this, "lblState", {.at = px(4, 34, 38, 16), .caption = "Stato"}),
      lblNote(*this, "lblNote", {.at = px(4, 60, 38, 16), .caption = "Note"}) {
    m_comboUse.Click = [this] { OnSelChangeUse(); };
    m_buttonAdd.Click = [this] { OnAdd(); };
    m_buttonDelete.Click = [this] { OnDelete(); };
    m_buttonOK.Click = [this] { OnOkClicked(); };
}

void CLandUseDlg::DoDataExchange(mfc::CDataExchange& dx) { mfc::DDX_Text(dx, m_editNote, m_strNote); }

std::string CLandUseDlg::StateListText(const std::string& code) {
    for (const auto& s : kCropStates)
        if (code == s.code) return s.listText;
    return std::string();
}

bool CLandUseDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The earlier results are kept apart before the first row of the inspector; where they
    // cannot be, the list is shown and nothing can be written.
    const bool writable = SurveySupport::MayWrite(db_);
    m_buttonAdd.setEnabled(writable);
    m_buttonDelete.setEnabled(writable);
    m_comboUse.clear();
    useCodes_.clear();
    // A table that cannot be read lists nothing, as an empty one does.
    for (const auto& r :
         HandheldSql::Rows(db_, "SELECT CODI_UTIL,DESC_BREVE||'-'||DESCR FROM CODI_RILE_UTIL ORDER BY DESCR").value) {
        // Text and code are added in the same step, so item u of the combo has its code in
        // useCodes_[u]. Sorting the combo itself would break this; the order comes from the query.
        m_comboUse.addItem(r[0] + " " + r[1]);
        useCodes_.push_back(r[0]);
    }
    FillSurveyList();
    UpdateData(false);
    return true;
}

void CLandUseDlg::OnSelChangeUse() {
    // Choosing a use drops the state chosen before, so a state has to be picked again for each
    // use. Without a use the combo stays empty, and OnAdd then finds no state.
    m_comboState.clear();
    if (m_comboUse.listIndex() < 0) return;
    for (const auto& s : kCropStates) m_comboState.addItem(s.item);
}

void CLandUseDlg::OnAdd() {
    UpdateData(true);
    const int u = m_comboUse.listIndex(), s = m_comboState.listIndex();
    // A negative index means no selection and becomes an empty code, which the next check refuses
    // before anything is written.
    const std::string use = u >= 0 ? useCodes_[static_cast<std::size_t>(u)] : std::string();
    const std::string state = s >= 0 ? kCropStates[static_cast<std::size_t>(s)].code : std::string();
    if (use.empty() || state.empty()) {
        prompt::MsgBox("Impostare utilizzo e stato coltivazione.");
        return;
    }
    if (!SurveySupport::MayWrite(db_)) return;
    // The last argument is the message for a use and state already recorded for this parcel. In it
    // \xC3\xA0 is the UTF-8 form of "à"; the blank after it ends the hex escape.
    const std::string err = SurveySupport::InsertRow(
        db_, "INSERT INTO UTIL_RILE (ID_PART,CODI_UTIL,STAT_COLT,NOTE) VALUES (?,?,?,?)",
        {Value(m_strIdPart), Value(use), Value(state), Value(m_strNote)},
        "Utilizzo " + use + " con stato " + state + " gi\xC3\xA0 rilevato per questa particella.");
    if (!err.empty()) prompt::MsgBox(err);
    // The list is read again whether or not the insert worked. The combos and the note keep their
    // values.
    FillSurveyList();
}

void CLandUseDlg::OnDelete() {
    const int sel = m_list.getCurSel();
    // The list position is the index into rowKeys_, so both bounds are checked before it is used.
    if (sel < 0 || sel >= static_cast<int>(rowKeys_.size())) return;
    if (!SurveySupport::MayWrite(db_)) return;
    const auto [use, state] = rowKeys_[static_cast<std::size_t>(sel)];
    // Use and state are both needed in the condition, since a parcel may have the same use in
    // several states.
    const std::string err = EarlierResults::Delete(db_, "UTIL_RILE", "ID_PART=? AND CODI_UTIL=? AND STAT_COLT=?",
                                                   {Value(m_strIdPart), Value(use), Value(state)});
    if (!err.empty()) prompt::MsgBox(err);
    FillSurveyList();
}

void CLandUseDlg::OnOkClicked() { EndDialog(mfc::IDOK); }

void CLandUseDlg::FillSurveyList() {
    m_list.resetContent();
    rowKeys_.clear();
    for (const auto& r : HandheldSql::Rows(db_,
                                           "SELECT A.CODI_UTIL,A.STAT_COLT,B.DESCR,A.NOTE," +
                                               SurveySupport::EarlierColumn(db_, "UTIL_RILE") +
                                               " FROM UTIL_RILE A JOIN CODI_RILE_UTIL B ON A.CODI_UTIL=B.CODI_UTIL "
                                               "WHERE A.ID_PART=?",
                                           {m_strIdPart})
                             .value) {  // a query that fails lists nothing
        // The columns are use code, state, description, note and the earlier-result column, r[4].
        // The inner join lists only rows whose use code is in CODI_RILE_UTIL. State "STO" adds
        // "(Stoppie)" after the description.
        m_list.addString(SurveySupport::Marked(r[0] + " " + r[1], r[4] == "1") + " " + r[2] + " " +
                         StateListText(r[1]) + " (" + r[3] + " )");
        // Must be added in the same pass as the row, because OnDelete picks the key by the row's
        // position.
        rowKeys_.emplace_back(r[0], r[1]);
    }
    m_list.setHorizontalExtent(1000);
}
