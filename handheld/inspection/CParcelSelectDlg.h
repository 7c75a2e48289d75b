#pragma once
// "Selezione particella": a sheet of the comune, then its parcels by number or by distance from the
// GPS map position; hands back the ID_PART of the chosen row.
#include <string>

#include "handheld/framework/MfcDialog.h"
#include "handheld/framework/RadioButton.h"

class CMapEngine;
struct sqlite3;

class CParcelSelectDlg : public mfc::CDialog {
public:
    enum { IDD = 140, IDC_BY_NUMBER = 1038, IDC_BY_DISTANCE = 1039 };

    CParcelSelectDlg(sqlite3* db, CMapEngine& engine);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnSelChangeSheet();
    void OnByNumber();
    void OnByDistance();
    void FillParcelList();

    // The text of one list row from PART, SUB, FLAG_LAVO, TIPO_LAVO and ID_PART.
    static std::string RowText(const std::string& part, const std::string& sub, const std::string& flagLavo,
                               const std::string& tipoLavo, const std::string& idPart);

    bool m_byDistance = false;
    std::string m_strSheet;
    CMapEngine* m_pEngine;
    std::string m_strIdPart;

    forms::Label lblSheet;
    forms::ComboBox m_comboSheet;
    mfc::RadioButton m_radioByNumber;
    mfc::RadioButton m_radioByDistance;
    forms::Label lblHeading;
    mfc::ListBox m_list;
    forms::CommandButton m_buttonOK;
    forms::CommandButton m_buttonCancel;

private:
    void showOrder();
    sqlite3* db_;
};
