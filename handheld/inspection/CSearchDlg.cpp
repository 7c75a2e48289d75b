/*
 * Collects search conditions on the fields of one map layer and passes them to the engine.
 * Selecting a layer lists its fields; "AND..." and "OK" both go through storeCondition, which
 * checks the input and appends to m_conditions. A condition names its field by list position,
 * which has a meaning for one layer only, so the first "AND..." locks the layer list.
 */
#include "handheld/inspection/CSearchDlg.h"

#include <string_view>

#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "platform/prompt/Prompter.h"

using mfc::px;

CSearchDlg::CSearchDlg(CMapEngine& engine)
    : CDialog("CSearchDlg", "Search", 236, 260),
      m_listLayers(*this, "1003", px(4, 4, 110, 150)),
      m_listFields(*this, "1012", px(122, 4, 110, 150)),
      m_editText(*this, "1006", {.at = px(4, 178, 228, 22)}),
      m_checkEntireField(*this, "1004", {.at = px(4, 204, 110, 20), .caption = "Entire field", .value = 1}),
      m_buttonAnd(*this, "1002", {.at = px(122, 204, 110, 22), .caption = "AND..."}),
      m_buttonOK(*this, "1", {.at = px(30, 230, 80, 24), .caption = "OK", .isDefault = true}),
      m_buttonCancel(*this, "2", {.at = px(126, 230, 80, 24), .caption = "Cancel", .isCancel = true}),
      engine_(engine),
      lblSearch(*this, "lblSearch", {.at = px(4, 160, 228, 16), .caption = "Search for:"}) {
    m_listLayers.SelChange = [this] { OnSelectLayer(); };
    m_buttonAnd.Click = [this] { OnAnd(); };
    m_buttonOK.Click = [this] { OnOK(); };
    m_buttonCancel.Click = [this] { OnCancel(); };
}

void CSearchDlg::DoDataExchange(mfc::CDataExchange& dx) {
    mfc::DDX_Text(dx, m_editText, m_strText);
    if (dx.m_bSaveAndValidate)
        m_entireField = m_checkEntireField.value() == 1;
    else
        m_checkEntireField.setValue(m_entireField ? 1 : 0);
}

bool CSearchDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Row i must stay layer i, because the selected row is used directly as the layer index here
    // and in Search.
    for (int i = 0; i < engine_.LayerCount(); ++i) m_listLayers.addString(engine_.Layer(i)->Name());
    return true;
}

void CSearchDlg::OnSelectLayer() {
    m_listFields.resetContent();
    const CLayer* layer = engine_.Layer(m_listLayers.getCurSel());
    if (!layer) return;
    const std::string names = layer->GetFieldNames();
    std::string_view rest = names;
    // Splits at the bars and drops line ends: "FOGLIO|PART\r\n" lists FOGLIO and PART. An empty
    // name ends the list, so "A||B" lists only A, and each row number stays equal to the field's
    // position.
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        std::string_view name = rest.substr(0, bar);
        while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.remove_suffix(1);
        if (name.empty()) break;
        m_listFields.addString(std::string(name));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    if (m_listFields.getCount() > 0) m_listFields.setCurSel(0);
}

bool CSearchDlg::storeCondition() {
    // Must come first: the checks and the stored condition use m_strText and m_entireField, which
    // are stale until read from the controls.
    UpdateData(true);
    if (m_listLayers.getCurSel() < 0 || m_listFields.getCurSel() < 0) {
        prompt::MsgBox("Please select a layer and a field!", prompt::Exclamation, "Warning");
        return false;
    }
    if (m_strText.empty()) {
        prompt::MsgBox("Please insert a search string!", prompt::Exclamation, "Warning");
        return false;
    }
    m_conditions.push_back({m_listFields.getCurSel(), m_strText, m_entireField});
    return true;
}

void CSearchDlg::OnAnd() {
    if (!storeCondition()) return;
    m_listLayers.setEnabled(false);
    m_strText.clear();
    UpdateData(false);
    // With no field selected, storeCondition refuses the next condition until the user picks one.
    m_listFields.setCurSel(-1);
    // One place is left for "OK", which adds a condition too: with a limit of five the button goes
    // off after the fourth.
    if (m_conditions.size() >= kMaxConditions - 1) m_buttonAnd.setEnabled(false);
}

void CSearchDlg::OnOK() {
    // "OK" needs a complete condition of its own, even when "AND..." has already stored some.
    if (!storeCondition()) return;
    engine_.Search(m_listLayers.getCurSel(), m_conditions);
    EndDialog(mfc::IDOK);
}
