/*
 * Lets the user pick a comune and an agronomist and enter a password, and closes with IDOK only
 * when StoredPassword::Check accepts it. OnInitDialog fills both combos and, beside them, the code
 * lists through which OnOK turns the selections into codes. Each of the two methods opens the
 * database read-only and closes it again before it ends.
 */
#include "handheld/inspection/CLoginDlg.h"

#include "handheld/package/HandheldSql.h"
#include "handheld/package/StoredPassword.h"
#include "platform/prompt/Prompter.h"

using mfc::px;

CLoginDlg::CLoginDlg(std::filesystem::path mainDb)
    : CDialog("CLoginDlg", "Login", 240, 200),
      m_comboComuni(*this, "1020", {.at = px(8, 22, 224, 22), .sorted = true}),
      m_comboAgronomi(*this, "1021", {.at = px(8, 66, 224, 22), .sorted = true}),
      m_editPassword(*this, "1022", {.at = px(8, 110, 224, 22), .password = true}),
      m_buttonOK(*this, "1", {.at = px(40, 168, 70, 24), .caption = "OK", .isDefault = true}),
      m_buttonCancel(*this, "2", {.at = px(130, 168, 70, 24), .caption = "Cancel", .isCancel = true}),
      mainDb_(std::move(mainDb)),
      lblComuni(*this, "lblComuni", {.at = px(8, 4, 224, 16), .caption = "Comuni"}),
      lblAgronomi(*this, "lblAgronomi", {.at = px(8, 48, 224, 16), .caption = "Agronomi"}),
      lblPassword(*this, "lblPassword", {.at = px(8, 92, 224, 16), .caption = "Password"}) {
    for (int d = 0; d < 10; ++d) {
        // Control ids and positions follow the digit: 7 gets id 1009 and left edge 4 + 7 * 23 =
        // 165.
        digits[static_cast<std::size_t>(d)] = std::make_unique<forms::CommandButton>(
            *this, std::to_string(IDC_DIGIT0 + d),
            forms::CommandButtonDesign{.at = px(4 + d * 23, 138, 22, 24), .caption = std::to_string(d)});
        digits[static_cast<std::size_t>(d)]->Click = [this, d] { OnDigit(d); };
    }
    m_buttonOK.Click = [this] { OnOK(); };
    m_buttonCancel.Click = [this] { OnCancel(); };
}

void CLoginDlg::addItem(forms::ComboBox& combo, std::vector<std::string>& codes, const std::string& code,
                        const std::string& name) {
    combo.addItem(code + "-" + name);
    // The combos are sorted, so a new item may land in the middle. Inserting the code at newIndex
    // keeps both in step: if the item lands at 1 between two others, its code also goes to 1.
    codes.insert(codes.begin() + combo.newIndex(), code);
}

void CLoginDlg::DoDataExchange(mfc::CDataExchange& dx) { mfc::DDX_Text(dx, m_editPassword, m_strPassword); }

bool CLoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    setCaption("Rel.:1.0");
    std::string why;
    sqlite3* db = HandheldSql::Open(mainDb_, HandheldSql::OpenMode::ReadOnly, nullptr, &why);
    if (!db) {
        prompt::MsgBox(HandheldSql::CantOpenText(mainDb_, why));
        // The dialog still opens, with empty combos; OnOK then stops at its selection check.
        return true;
    }
    // A table that cannot be read leaves its list empty, as an empty table does.
    for (const auto& r : HandheldSql::Rows(db, "SELECT COD_NAZIONALE,DENO_COMU FROM COMUNI").value)
        addItem(m_comboComuni, comuniCodes_, r[0], r[1]);
    for (const auto& r : HandheldSql::Rows(db, "SELECT COD_AGRONOMO,NOME FROM AGRONOMI").value)
        addItem(m_comboAgronomi, agronomiCodes_, r[0], r[1]);
    HandheldSql::Close(db);
    return true;
}

void CLoginDlg::OnDigit(int digit) {
    // Adding to '0' gives the digit's character, so 7 appends "7".
    m_strPassword += static_cast<char>('0' + digit);
    UpdateData(false);
}

void CLoginDlg::OnOK() {
    UpdateData(true);
    if (m_comboAgronomi.listIndex() < 0 || m_comboComuni.listIndex() < 0) {
        prompt::MsgBox("Selezionare Comune e Agronomo.");
        return;
    }
    std::string why;
    sqlite3* db = HandheldSql::Open(mainDb_, HandheldSql::OpenMode::ReadOnly, nullptr, &why);
    if (!db) {
        prompt::MsgBox(HandheldSql::CantOpenText(mainDb_, why));
        return;
    }
    // Both codes are set before the password is checked, so a caller may rely on them only after
    // IDOK.
    m_strCodNazionale = comuniCodes_.at(static_cast<std::size_t>(m_comboComuni.listIndex()));
    m_strCodAgronomo = agronomiCodes_.at(static_cast<std::size_t>(m_comboAgronomi.listIndex()));
    bool matched = false;
    // A query that fails finds no agronomist either.
    const auto found = HandheldSql::FirstRow(db, "SELECT PWD FROM AGRONOMI WHERE COD_AGRONOMO = ?", {m_strCodAgronomo});
    if (found.value) {
        // The row has PWD as its single column, hence index 0.
        matched = StoredPassword::Check((*found.value)[0], m_strPassword);
        if (!matched) {
            prompt::MsgBox("Password errata.");
            m_strPassword.clear();
        }
    } else {
        prompt::MsgBox("Agronomo errato.");
    }
    // Reached whether or not the password matched, so the handle is released before the dialog
    // ends. Without a match the dialog stays open for another try.
    HandheldSql::Close(db);
    if (matched) EndDialog(mfc::IDOK);
}
