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
    enum {
        IDD = 144,
        IDC_ADD = 1002,
        IDC_DELETE = 1033,
        IDC_PROD = 1045,
        IDC_ERBA = 1046,
        IDC_REGOLARE = 1050,
        IDC_DIST_TRA = 1051,
        IDC_DIST_SU = 1052,
        IDC_NOCC = 1053,
        IDC_NOCE = 1054,
        IDC_MAND = 1055,
        IDC_PIST = 1056,
        IDC_CARR = 1057,
        IDC_CAST = 1058,
        IDC_ALTR = 1059,
    };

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

    forms::CheckBox m_checkRegolare;
    forms::CheckBox m_checkProd;
    forms::CheckBox m_checkErba;
    forms::TextBox m_editDistTra, m_editDistSu;
    forms::TextBox m_editNocc, m_editNoce, m_editMand, m_editPist, m_editCarr, m_editCast, m_editAltr;
    forms::CommandButton m_buttonAdd;
    forms::CommandButton m_buttonDelete;
    forms::CommandButton m_buttonCancel;  // "Ok", with the cancel id

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    // The species fields in the column order NUME_NOCC .. NUME_ALTR.
    std::array<const std::string*, 7> species() const;
    sqlite3* db_;
    forms::Label lblSesto, lblSu, lblNocc, lblNoce, lblMand, lblPist, lblCarr, lblCast, lblAltr, lblHeading;
};
