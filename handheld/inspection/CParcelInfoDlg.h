#pragma once
// The parcel information dialog: caption and two lines from PART_DICH, on request the declared uses,
// the surveyed uses or the violated norms, and "Part.Inaccessibile".
#include <string>

#include "handheld/framework/MfcDialog.h"

struct sqlite3;

class CParcelInfoDlg : public mfc::CDialog {
public:
    enum { IDD = 141 };

    CParcelInfoDlg(sqlite3* db, std::string idPart, std::string codAgronomo);

    bool OnInitDialog() override;
    void OnDeclared();
    void OnSurveyed();
    void OnCompliance();
    void OnInaccessible();

    std::string m_strIdPart;
    std::string m_strLine1;
    std::string m_strLine2;

    forms::Label static1026;
    forms::Label static1027;
    forms::CheckBox radio1028;
    forms::CheckBox radio1029;
    forms::CheckBox radio1030;
    mfc::ListBox m_list;
    forms::CommandButton button1002;
    forms::CommandButton ok1;

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    void choose(forms::CheckBox& radio);
    sqlite3* db_;
    std::string codAgronomo_;
    bool syncing_ = false;
};
