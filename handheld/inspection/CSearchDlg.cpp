#include "handheld/inspection/CSearchDlg.h"

#include <string_view>

#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "platform/prompt/Prompter.h"

using mfc::px;

CSearchDlg::CSearchDlg(CMapEngine& engine, CMapSearch& search)
    : CDialog("CSearchDlg", "Search", 236, 260),
      list1003(*this, "1003", px(4, 4, 110, 150)),
      list1012(*this, "1012", px(122, 4, 110, 150)),
      edit1006(*this, "1006", {.at = px(4, 178, 228, 22)}),
      check1004(*this, "1004", {.at = px(4, 204, 110, 20), .caption = "Entire field", .value = 1}),
      and1002(*this, "1002", {.at = px(122, 204, 110, 22), .caption = "AND..."}),
      ok1(*this, "1", {.at = px(30, 230, 80, 24), .caption = "OK", .isDefault = true}),
      cancel2(*this, "2", {.at = px(126, 230, 80, 24), .caption = "Cancel", .isCancel = true}),
      engine_(engine),
      search_(search),
      lblSearch(*this, "lblSearch", {.at = px(4, 160, 228, 16), .caption = "Search for:"}) {
    list1003.SelChange = [this] { OnSelectLayer(); };
    and1002.Click = [this] { OnAnd(); };
    ok1.Click = [this] { OnOK(); };
    cancel2.Click = [this] { OnCancel(); };
}

void CSearchDlg::DoDataExchange(mfc::CDataExchange& dx) {
    mfc::DDX_Text(dx, edit1006, m_strText);
    if (dx.m_bSaveAndValidate)
        m_entireField = check1004.value() == 1;
    else
        check1004.setValue(m_entireField ? 1 : 0);
}

bool CSearchDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < engine_.LayerCount(); ++i) list1003.addString(engine_.Layer(i)->Name());
    return true;
}

void CSearchDlg::OnSelectLayer() {
    list1012.resetContent();
    const CLayer* layer = engine_.Layer(list1003.getCurSel());
    if (!layer) return;
    const std::string names = layer->GetFieldNames();
    std::string_view rest = names;
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        std::string_view name = rest.substr(0, bar);
        while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.remove_suffix(1);
        if (name.empty()) break;
        list1012.addString(std::string(name));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    if (list1012.getCount() > 0) list1012.setCurSel(0);
}

bool CSearchDlg::storeCondition() {
    UpdateData(true);
    if (list1003.getCurSel() < 0 || list1012.getCurSel() < 0) {
        prompt::MsgBox("Please select a layer and a field!", prompt::Exclamation, "Warning");
        return false;
    }
    if (m_strText.empty()) {
        prompt::MsgBox("Please insert a search string!", prompt::Exclamation, "Warning");
        return false;
    }
    m_conditions.push_back({list1012.getCurSel(), m_strText, m_entireField});
    return true;
}

void CSearchDlg::OnAnd() {
    if (!storeCondition()) return;
    list1003.setEnabled(false);
    m_strText.clear();
    UpdateData(false);
    list1012.setCurSel(-1);
    if (m_conditions.size() >= kMaxConditions - 1) and1002.setEnabled(false);
}

void CSearchDlg::OnOK() {
    if (!storeCondition()) return;
    search_.Search(list1003.getCurSel(), m_conditions);
    EndDialog(mfc::IDOK);
}
