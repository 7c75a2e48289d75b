// The return window as a person meets it: the menu opens it modally, nothing chosen, the card
// root of each entry, "Ricevute" opening the receipts folder, "Chiudi" closing it.
#include "exchange/shell/frmMain.h"
#include "platform/forms/ModalRunner.h"
#include "tests/exchange/returns/ReceiptFixture.h"

namespace returns_test {
namespace {

using ReturnWindowTest = ReturnTest;

TEST_F(ReturnWindowTest, MenuOpensTheWindowModallyWithNoCardChosen) {
    forms::ScriptedModalRunner modal;
    bool checked = false;
    // Registered before the menu click, since the checks have to run while the window is up;
    // `checked` later proves that they ran.
    modal.expect<frmRientraDati>([&](frmRientraDati& f) {
        EXPECT_EQ(f.caption(), "Rientro dati PALMARE");
        EXPECT_TRUE(f.shownModal());
        EXPECT_EQ(f.cmbmemoria.listIndex(), -1);
        // A failed ASSERT returns from this lambda only: the entries are not read, the closing
        // click is skipped and `checked` stays false, so the test fails after the menu click too.
        ASSERT_EQ(f.cmbmemoria.listCount(), 2);
        EXPECT_EQ(f.cmbmemoria.list(0), "Memoria principale (compact flash)");
        EXPECT_EQ(f.cmbmemoria.list(1), "Seconda memoria (SD)");
        EXPECT_EQ(f.chkAggSW.value(), 1);
        EXPECT_FALSE(f.chkAggSW.visible());
        EXPECT_FALSE(f.Label2.visible());
        EXPECT_FALSE(f.Picture1.visible());
        EXPECT_EQ(f.lblcurrop.caption(), "");
        EXPECT_TRUE(f.cmdTrasf.enabled());
        checked = true;
        // Last, because closing unloads the form and resets what the checks above read.
        EXPECT_TRUE(f.Command1.click());
    });
    MainForm().MNU_RIENTR_TRASF.click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(modal.pending(), 0u);
    EXPECT_FALSE(RientraDatiForm().loaded());
}

TEST_F(ReturnWindowTest, CardRootFollowsTheChosenEntry) {
    frmRientraDati& f = RientraDatiForm();
    f.load();
    f.cmbmemoria.setListIndex(0);
    // The root ends in a backslash; the second entry differs only by the 2 before it.
    EXPECT_EQ(f.CardRoot(), "\\Scheda di memoria\\");
    f.cmbmemoria.setListIndex(1);
    EXPECT_EQ(f.CardRoot(), "\\Scheda di memoria2\\");
}

TEST_F(ReturnWindowTest, RicevuteOpensTheReceiptsFolderAsOneArgument) {
    forms::ScriptedModalRunner modal;
    modal.expect<frmRientraDati>([](frmRientraDati& f) {
        EXPECT_TRUE(f.Command3.click());
        EXPECT_TRUE(f.loaded()) << "the window stays open";
        f.Command1.click();
    });
    RientraDatiForm().show(forms::ShowMode::Modal);
    // Stops here on an empty list, before opened[0] is read.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (home / "tmp" / "palmare").string());
    // Guards the test itself: without spaces in the home path, a path split at spaces would go
    // unnoticed.
    EXPECT_NE(opened[0].find("programma con spazi"), std::string::npos);
}

TEST_F(ReturnWindowTest, UnloadForgetsTheReturnNumber) {
    frmRientraDati& f = RientraDatiForm();
    f.load();
    // Values unlike the reset ones, so the unload shows: 42 becomes 0, index 1 becomes -1.
    f.numrientro = 42;
    f.cmbmemoria.setListIndex(1);
    f.Command1_Click();
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(f.numrientro, 0);
    EXPECT_EQ(f.cmbmemoria.listIndex(), -1);
}

}  // namespace
}  // namespace returns_test
