#pragma once
// The norm-violation survey ("Norme non rispettate") of the current parcel: one NORME_RILE row per
// norm not respected, with the measure of the violation. Every add and delete is written at once.
#include <string>
#include <vector>

#include "handheld/framework/MfcDialog.h"

struct sqlite3;

class CNormsDlg : public mfc::CDialog {
public:
    enum { IDD = 143, IDC_ADD = 1002, IDC_DELETE = 1033, IDC_VIOLATION = 1060 };

    // `db` is the open comune database.
    CNormsDlg(sqlite3* db, std::string idPart);

    bool OnInitDialog() override;
    void OnSelChangeNorm() {}
    void OnAdd();
    void OnDelete();
    void FillViolationList();

    std::string m_strIdPart;
    forms::ComboBox m_comboNorm;  // 1036
    mfc::ListBox m_list;          // 1034
    std::string m_strViolation;

    forms::TextBox m_editViolation;
    forms::CommandButton m_buttonAdd;
    forms::CommandButton m_buttonDelete;
    forms::CommandButton m_buttonOK;

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    sqlite3* db_;
    // The code of each norm item and of each list row, kept beside them.
    std::vector<std::string> normCodes_, rowCodes_;
    forms::Label lblViolation;
};
