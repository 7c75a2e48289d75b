#pragma once
// The land-use survey ("Rilievo") of the current parcel: one UTIL_RILE row per land use and crop
// state, with a note. Every add and delete is written at once.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "handheld/framework/MfcDialog.h"

struct sqlite3;

class CLandUseDlg : public mfc::CDialog {
public:
    enum { IDD = 142, IDC_ADD = 1002, IDC_DELETE = 1033, IDC_NOTE = 1035, kNoteLength = 255 };

    struct CropState {
        const char* code;      // the STAT_COLT value
        const char* item;      // the state combo's text
        const char* listText;  // the text in a survey row
    };
    static const std::array<CropState, 6> kCropStates;

    // `db` is the open comune database.
    CLandUseDlg(sqlite3* db, std::string idPart);

    bool OnInitDialog() override;
    void OnSelChangeUse();
    void OnAdd();
    void OnDelete();
    void OnOkClicked();
    void FillSurveyList();
    // The list text of a crop state; empty for a code outside the table.
    static std::string StateListText(const std::string& code);

    std::string m_strIdPart;
    mfc::ListBox m_list;           // 1034
    forms::ComboBox m_comboState;  // 1032
    forms::ComboBox m_comboUse;    // 1031
    std::string m_strNote;

    forms::TextBox m_editNote;
    forms::CommandButton m_buttonAdd;
    forms::CommandButton m_buttonDelete;
    forms::CommandButton m_buttonOK;

protected:
    void DoDataExchange(mfc::CDataExchange& dx) override;

private:
    sqlite3* db_;
    // The code of each use item and the key (use, state) of each list row, kept beside them so that
    // a code is taken whole, whatever its length.
    std::vector<std::string> useCodes_;
    std::vector<std::pair<std::string, std::string>> rowKeys_;
    forms::Label lblUse, lblState, lblNote;
};
