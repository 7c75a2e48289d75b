#pragma once
// The login dialog: comune and agronomist from the handheld main database, a numeric password on
// a digit pad, checked against the agronomist's stored password.
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "handheld/framework/MfcDialog.h"

class CLoginDlg : public mfc::CDialog {
public:
    enum { IDD = 139, IDC_COMUNI = 1020, IDC_AGRONOMI = 1021, IDC_PASSWORD = 1022, IDC_DIGIT0 = 1002 };

    // `mainDb`: data root + "tarvo/Pelagrino_ppc.db"; it is only read, and only while reading.
    explicit CLoginDlg(std::filesystem::path mainDb);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDigit(int digit);

    std::string m_strCodNazionale;
    std::string m_strCodAgronomo;
    std::string m_strPassword;

    forms::ComboBox m_comboComuni;
    forms::ComboBox m_comboAgronomi;
    forms::TextBox m_editPassword;
    std::array<std::unique_ptr<forms::CommandButton>, 10> digits;
    forms::CommandButton m_buttonOK;
    forms::CommandButton m_buttonCancel;

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    // The code of each list item, kept beside the item so that a code with "-" stays whole.
    static void addItem(forms::ComboBox& combo, std::vector<std::string>& codes, const std::string& code,
                        const std::string& name);
    std::filesystem::path mainDb_;
    std::vector<std::string> comuniCodes_, agronomiCodes_;
    forms::Label lblComuni, lblAgronomi, lblPassword;
};
