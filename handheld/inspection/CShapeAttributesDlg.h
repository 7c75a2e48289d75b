#pragma once
// The attributes dialog of a drawn shape: five rows of field name and value over the layer's
// fields, scrolled by a vertical bar; "Yes" saves, "No" discards, "Cancel" goes on drawing.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "handheld/framework/MfcDialog.h"

class CLayer;

class CShapeAttributesDlg : public mfc::CDialog {
public:
    enum { IDD = 133, IDC_FIELDS = 1010 };
    static constexpr int kRows = 5;

    explicit CShapeAttributesDlg(const CLayer& layer);

    bool OnInitDialog() override;
    void OnScroll(mfc::ScrollBar::Request request, int thumb);
    void OnYes();
    // The platform's OK counts as Yes.
    void OnOK() override {
        keepShownValues();
        EndDialog(mfc::IDOK);
    }

    std::vector<std::string> m_fieldNames;
    std::vector<std::string> m_values;
    int m_fieldCount = 0;
    int m_firstRow = 0;

    std::array<std::unique_ptr<forms::Label>, kRows> labels;  // 1011..1015
    std::array<std::unique_ptr<forms::TextBox>, kRows> edits;  // 1005..1009
    mfc::ScrollBar m_scrollFields;
    forms::CommandButton m_buttonYes;
    forms::CommandButton m_buttonNo;
    forms::CommandButton m_buttonCancel;

private:
    void showRows();
    void keepShownValues();
    forms::Label lblSave;
};
