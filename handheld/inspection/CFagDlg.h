#pragma once
// The nut-tree plot survey ("FAG-Rilievo") of the current parcel: one FAG_RILE row per plot,
// numbered per parcel, with the planting distances, the plants of seven species and two flags.
// Every add and delete is written at once.
#include <array>
#include <string>

#include "handheld/framework/MfcDialog.h"

struct sqlite3;

class CFagDlg : public mfc::CDialog {
public:
    enum { IDD = 144 };

    // `db` is the open comune database.
    CFagDlg(sqlite3* db, std::string idPart);

    bool OnInitDialog() override;
    void OnAdd();
    void OnDelete();
    void FillPlotList();
    // The species fields that carry the prevalence mark ("p" or "P" anywhere), 0 to 7.
    int CountPrevalentSpecies() const;

    std::string m_strIdPart;
    mfc::ListBox m_list;  // 1047, sorted
    bool m_bProd = false;
    bool m_bErba = false;
    bool m_bRegolare = false;
    std::string m_strDistSu;
    std::string m_strDistTra;
    std::string m_strNocc;
    std::string m_strNoce;
    std::string m_strMand;
    std::string m_strPist;
    std::string m_strAltr;
    std::string m_strCarr;
    std::string m_strCast;

    forms::CheckBox check1050;  // "Regolare"
    forms::CheckBox check1045;  // "Prod"
    forms::CheckBox check1046;  // "Erbac."
    forms::TextBox edit1051, edit1052;
    forms::TextBox edit1053, edit1054, edit1055, edit1056, edit1057, edit1058, edit1059;
    forms::CommandButton add1002;
    forms::CommandButton del1033;
    forms::CommandButton ok2;

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    // The species fields in the column order NUME_NOCC .. NUME_ALTR.
    std::array<const std::string*, 7> species() const;
    sqlite3* db_;
    forms::Label lblSesto, lblSu, lblNocc, lblNoce, lblMand, lblPist, lblCarr, lblCast, lblAltr, lblHeading;
};
