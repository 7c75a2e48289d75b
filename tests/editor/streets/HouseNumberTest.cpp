#include <gtest/gtest.h>

#include "editor/streets/frmFltCivi.h"
#include "editor/streets/frmInsCivico.h"
#include "tests/editor/streets/StreetsFixture.h"

namespace {

TEST_F(StreetsTest, HouseNumbersAreInsertedInUpperCaseAndListedWhenCurrent) {
    frmInsCivico ins(*search);
    ins.show();
    // Each expected box is queued before the click that raises it.
    boxes.expectMessage("Selezionare una strada!");
    ins.cmdInsCivi.click();
    pickStreet("L682", "GARIBALDI");
    ins.cmdStrada.click();
    EXPECT_EQ(ins.steps.highlighted(), 1);
    boxes.expectMessage("Inserire il civico!");
    ins.cmdInsCivi.click();
    EXPECT_TRUE(ins.txtCivico.hasFocus());
    ins.txtCivico.type("12a");
    ins.cmdInsCivi.click();
    EXPECT_EQ(ins.steps.highlighted(), 3);
    // Reads the stored row back: the typed 12a must have become 12A, signed by DEMO.
    EXPECT_EQ(serverSql("SELECT CIVICO || '|' || UTENTE FROM KEBOCIVI WHERE PKID_STRA=3 AND CIVICO LIKE '12%'"),
              "12A|DEMO");
    ins.unload();

    frmFltCivi f(*search);
    f.load();
    f.txtStrada.setTag("3");  // preset as the unit editor does, then search on the hidden dialog
    f.txtStrada.setText("VIA GARIBALDI");
    f.cmdFind_Click();
    std::vector<std::string> civici;
    for (int i = 1; i <= f.ListaCivici.count(); ++i) civici.push_back(f.ListaCivici.item(i).subItem("CI"));
    EXPECT_EQ(civici, (std::vector<std::string>{"1", "3A", "12A"}));  // the closed 5 is not listed
    f.txtCivico.setText("12a");
    f.cmdFind_Click();
    EXPECT_EQ(f.ListaCivici.count(), 0);  // compared as typed
    f.txtCivico.setText("12A");
    f.cmdFind_Click();
    EXPECT_EQ(f.ListaCivici.count(), 1);

    f.txtStrada.setTag("6");
    f.txtStrada.setText("VIA VERDI, ANGOLO MANZONI");
    // The 12A row found above is gone before any new search, so numbers of the former street can't
    // be picked for the new one.
    EXPECT_EQ(f.ListaCivici.count(), 0);
    // Left at 12A, the filter would hide the only number expected here.
    f.txtCivico.setText("");
    f.SelezionaCivico = 1;
    f.show();
    f.cmdFind.click();
    ASSERT_EQ(f.ListaCivici.count(), 1);
    EXPECT_EQ(f.ListaCivici.item(1).subItem("CI"), "14, INT. 2");  // a comma stays in the value
    f.ListaCivici.doubleClick(&f.ListaCivici.item(1));
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.Selezionata, 8);
    EXPECT_EQ(f.PkidStrada, 6);
    EXPECT_EQ(f.DescrizioneStrada, "VIA VERDI, ANGOLO MANZONI");
    EXPECT_EQ(f.DescrizioneCivico, "14, INT. 2");
    f.show();
    EXPECT_FALSE(f.userClose());
    // Closing drops the earlier pick, 8, so a caller can't mistake it for a new choice.
    EXPECT_EQ(f.Selezionata, 0);
    f.unload();
}

}  // namespace
