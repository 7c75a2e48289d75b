/*
 * Runs the login dialog from start to end without a user. A callback queued on the modal runner
 * acts as the user once DoModal shows the dialog, and a scripted prompter holds the messages the
 * dialog is expected to raise. A small main database in a temporary folder supplies the
 * municipalities, the agronomists and their passwords. Expectations must be queued before the call
 * that uses them, and the codes the dialog hands back are read after DoModal returns.
 */
#include <gtest/gtest.h>

#include "handheld/inspection/CLoginDlg.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::kNull;
using testing_support::ScriptedPrompter;

namespace {

// dir must stay declared before mainDb, since members are initialised in that order and mainDb is
// built from dir.path().
struct Package {
    testing_support::TempDir dir;
    std::filesystem::path mainDb = dir.path() / "tarvo" / "Pelagrino_ppc.db";
    Package() {
        // Rows out of order: the lists sort by their text.
        testing_support::makeMainDb(mainDb, {{"B456", "Borgo", "CN"}, {"A123", "Alba", "CN"}},
                                    {{"AG2", "Verdi", "846"}, {"AG1", "Rossi", "1234"}, {"AG3", "Bianchi", kNull},
                                     {"AG-4", "Neri", "1"}});
    }
};

// Each character becomes an index by subtracting '0', so "846" clicks buttons 8, 4 and 6. Pass
// decimal digits only: another character would index outside the buttons.
void pressDigits(CLoginDlg& d, const std::string& digits) {
    for (char c : digits) d.digits[std::size_t(c - '0')]->click();
}

TEST(LoginDialog, ListsAreSortedAndNothingIsSelected) {
    Package p;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CLoginDlg dlg(p.mainDb);
    modal.expect<CLoginDlg>([](CLoginDlg& d) {
        EXPECT_EQ(d.caption(), "Rel.:1.0");
        ASSERT_EQ(d.m_comboComuni.listCount(), 2);
        EXPECT_EQ(d.m_comboComuni.list(0), "A123-Alba");
        // The dash has a lower character code than '1', so "AG-4-Neri" sorts before "AG1-Rossi".
        // The list indexes in the next test depend on this order.
        EXPECT_EQ(d.m_comboAgronomi.list(0), "AG-4-Neri");
        EXPECT_EQ(d.m_comboAgronomi.list(1), "AG1-Rossi");
        EXPECT_EQ(d.m_comboComuni.listIndex(), -1);
        d.m_buttonCancel.click();
    });
    EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
}

TEST(LoginDialog, ChecksInTheOrderOfItsRules) {
    struct Case {
        const char* name;
        int comune, agronomo;  // list indexes, -1 none
        std::string digits;
        std::vector<std::string> messages;
        int result;
        std::string codNaz, codAgr;
    };
    // Agronomists sorted: AG-4-Neri, AG1-Rossi, AG2-Verdi, AG3-Bianchi.
    const Case cases[] = {
        {"right password", 1, 1, "1234", {}, mfc::IDOK, "B456", "AG1"},
        {"no selection", -1, 1, "1234", {"Selezionare Comune e Agronomo."}, mfc::IDCANCEL, "", ""},
        {"wrong password", 0, 2, "8", {"Password errata."}, mfc::IDCANCEL, "A123", "AG2"},
        {"NULL stored password", 0, 3, "", {"Password errata."}, mfc::IDCANCEL, "A123", "AG3"},
        {"code with a dash stays whole", 0, 0, "1", {}, mfc::IDOK, "A123", "AG-4"},
        {"code with a dash, wrong password", 0, 0, "2", {"Password errata."}, mfc::IDCANCEL, "A123", "AG-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Package p;
        ScriptedPrompter prompts;
        for (const auto& m : c.messages) prompts.expectMessage(m);
        forms::ScriptedModalRunner modal;
        CLoginDlg dlg(p.mainDb);
        modal.expect<CLoginDlg>([&](CLoginDlg& d) {
            if (c.comune >= 0) d.m_comboComuni.choose(c.comune);
            if (c.agronomo >= 0) d.m_comboAgronomi.choose(c.agronomo);
            pressDigits(d, c.digits);
            d.m_buttonOK.click();
            // A refused OK leaves the dialog open, and only Cancel then ends the modal call. After
            // an accepted OK it is already closed.
            if (d.visible()) d.m_buttonCancel.click();
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        // The codes are filled in even after a wrong password, as with "A123" and "AG2", so a
        // caller must go by the result of DoModal and not by the codes.
        EXPECT_EQ(dlg.m_strCodNazionale, c.codNaz);
        EXPECT_EQ(dlg.m_strCodAgronomo, c.codAgr);
        EXPECT_EQ(prompts.pending(), 0u);
    }
}

TEST(LoginDialog, WrongPasswordEmptiesTheValueAndTheNextDigitStartsAgain) {
    Package p;
    ScriptedPrompter prompts;
    prompts.expectMessage("Password errata.");
    forms::ScriptedModalRunner modal;
    CLoginDlg dlg(p.mainDb);
    modal.expect<CLoginDlg>([&](CLoginDlg& d) {
        d.m_comboComuni.choose(0);
        d.m_comboAgronomi.choose(2);  // AG2, password 846
        pressDigits(d, "12");
        EXPECT_EQ(d.m_editPassword.text(), "12");
        d.m_buttonOK.click();
        EXPECT_EQ(d.m_strPassword, "");
        EXPECT_EQ(d.m_editPassword.text(), "12");  // the edit keeps its old text until the next digit
        pressDigits(d, "846");
        EXPECT_EQ(d.m_editPassword.text(), "846");
        d.m_buttonOK.click();
    });
    EXPECT_EQ(dlg.DoModal(), mfc::IDOK);
    EXPECT_EQ(dlg.m_strCodAgronomo, "AG2");
}

TEST(LoginDialog, MissingMainDatabaseIsNeverCreated) {
    testing_support::TempDir dir;
    const auto mainDb = dir.path() / "tarvo" / "Pelagrino_ppc.db";
    ScriptedPrompter prompts;
    prompts.expectMessage("re:^Can't open database\n.*/tarvo/Pelagrino_ppc\\.db:\n");
    forms::ScriptedModalRunner modal;
    CLoginDlg dlg(mainDb);
    modal.expect<CLoginDlg>([](CLoginDlg& d) {
        EXPECT_EQ(d.m_comboComuni.listCount(), 0);
        d.m_buttonOK.click();  // nothing selected
        d.m_buttonCancel.click();
    });
    // Queued after the message about the database, because the OK click that raises this one comes
    // later.
    prompts.expectMessage("Selezionare Comune e Agronomo.");
    EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
    // Neither the file nor its "tarvo" folder may appear as a side effect of the failed open.
    EXPECT_FALSE(std::filesystem::exists(mainDb));
    EXPECT_FALSE(std::filesystem::exists(mainDb.parent_path()));
}

}  // namespace
