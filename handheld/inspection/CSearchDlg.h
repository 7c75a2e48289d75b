#pragma once
// The "Search" dialog: up to five conditions on the fields of one layer, then the engine's search.
#include <vector>

#include "handheld/map/MapSearch.h"
#include "handheld/framework/MfcDialog.h"

class CMapEngine;

class CSearchDlg : public mfc::CDialog {
public:
    enum { IDD = 134, IDC_AND = 1002, IDC_LAYERS = 1003, IDC_ENTIRE_FIELD = 1004, IDC_TEXT = 1006, IDC_FIELDS = 1012 };
    static constexpr int kMaxConditions = 5;

    explicit CSearchDlg(CMapEngine& engine);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnSelectLayer();
    void OnAnd();

    std::string m_strText;
    bool m_entireField = true;
    std::vector<SearchCondition> m_conditions;

    mfc::ListBox m_listLayers;
    mfc::ListBox m_listFields;
    forms::TextBox m_editText;
    forms::CheckBox m_checkEntireField;
    forms::CommandButton m_buttonAnd;
    forms::CommandButton m_buttonOK;
    forms::CommandButton m_buttonCancel;

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    // The checks of "AND..." and "OK"; true when a condition was stored.
    bool storeCondition();
    CMapEngine& engine_;
    forms::Label lblSearch;
};
