#pragma once
// The parcel information dialog: caption and two lines from PART_DICH, on request the declared uses,
// the surveyed uses or the violated norms, and "Part.Inaccessibile".
#include <string>

#include "handheld/framework/MfcDialog.h"
#include "handheld/framework/RadioButton.h"

struct sqlite3;

class CParcelInfoDlg : public mfc::CDialog {
public:
    enum {
        IDD = 141,
        IDC_INACCESSIBLE = 1002,
        IDC_LINE1 = 1026,
        IDC_LINE2 = 1027,
        IDC_DECLARED = 1028,
        IDC_SURVEYED = 1029,
        IDC_COMPLIANCE = 1030,
    };

    CParcelInfoDlg(sqlite3* db, std::string idPart, std::string codAgronomo);

    bool OnInitDialog() override;
    void OnDeclared();
    void OnSurveyed();
    void OnCompliance();
    void OnInaccessible();
    // The box of "Part.Inaccessibile" when the mark cannot be written, for the library's text `why`.
    static std::string NotMarkedMessage(const std::string& why);

    std::string m_strIdPart;
    std::string m_strLine1;
    std::string m_strLine2;

    forms::Label m_staticLine1;
    forms::Label m_staticLine2;
    mfc::RadioButton m_radioDeclared;
    mfc::RadioButton m_radioSurveyed;
    mfc::RadioButton m_radioCompliance;
    mfc::ListBox m_list;
    forms::CommandButton m_buttonInaccessible;
    forms::CommandButton m_buttonOK;

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    void choose(mfc::RadioButton& radio);
    sqlite3* db_;
    std::string codAgronomo_;
};
