#pragma once
// The "Search" dialog: up to five conditions on the fields of one layer, then the engine's search.
#include <vector>

#include "handheld/inspection/MapSearch.h"
#include "handheld/framework/MfcDialog.h"

class CMapEngine;

class CSearchDlg : public mfc::CDialog {
public:
    enum { IDD = 134 };
    static constexpr int kMaxConditions = 5;

    CSearchDlg(CMapEngine& engine, CMapSearch& search);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnSelectLayer();
    void OnAnd();

    std::string m_strText;
    bool m_entireField = true;
    std::vector<SearchCondition> m_conditions;

    mfc::ListBox list1003;
    mfc::ListBox list1012;
    forms::TextBox edit1006;
    forms::CheckBox check1004;
    forms::CommandButton and1002;
    forms::CommandButton ok1;
    forms::CommandButton cancel2;

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    // The checks of "AND..." and "OK"; true when a condition was stored.
    bool storeCondition();
    CMapEngine& engine_;
    CMapSearch& search_;
    forms::Label lblSearch;
};
