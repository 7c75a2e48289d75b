// The identifiers dialog: its starting selection (current parcel, last use, the finder's last
// search), the cadastre kind of the municipality, the typed fields and what a confirmation or a
// cancel hands back in EstremiScelti.
#include <fstream>

#include "editor/stack/frmEstremiPart.h"
#include "foundation/forms/frmTrova.h"
#include "tests/editor/shell/ShellFixture.h"

namespace {

class EstremiPartTest : public ShellTest {
protected:
    // The dialog is a fixture member and is destroyed only after TearDown, so it is unloaded by
    // hand while the base fixture's state still stands.
    void TearDown() override {
        dialog.unload();
        ShellTest::TearDown();
    }
    // Loads the dialog, takes its defaults and shows it modal with `person` doing the rest.
    void open(std::function<void(frmEstremiPart&)> person) {
        // The callback must be queued before the modal show, which runs it in place of a person.
        modal.expect<frmEstremiPart>(std::move(person));
        dialog.load();
        dialog.BeccaDefaults();
        dialog.show(forms::ShowMode::Modal);
    }
    frmEstremiPart dialog;
};

TEST_F(EstremiPartTest, CurrentParcelIsTheStartAndComesBackUnchanged) {
    // ISTATP goes in as 0 and comes back as 12: the province is worked out from the municipality
    // code L682.
    ParticellaCorrente = {4, 0, "L682", 12, "00101", "A"};
    open([](frmEstremiPart& d) {
        EXPECT_EQ("VARESE", d.txtProv.text());
        // The box shows the name and its tag carries the code, here 12 for the province and L682
        // for the municipality.
        EXPECT_EQ("12", d.txtProv.tag());
        EXPECT_EQ("VARESE", d.txtComu.text());
        EXPECT_EQ("L682", d.txtComu.tag());
        EXPECT_EQ("Catasto tavlare", d.lblcatau.caption());
        EXPECT_TRUE(d.lblcatau.visible());
        EXPECT_EQ("12", d.txtFoglio.text()) << "the sheet shows for a tavolare municipality too";
        EXPECT_EQ("00101", d.txtparticella.text());
        d.inserisci.click();
    });
    EXPECT_EQ(4, EstremiScelti.Livello);
    EXPECT_EQ(12, EstremiScelti.ISTATP);
    EXPECT_EQ("L682", EstremiScelti.COD_NAZIONALE);
    EXPECT_EQ(12, EstremiScelti.FOGLIO);
    EXPECT_EQ("00101", EstremiScelti.PARTICELLA);
    EXPECT_EQ("A", EstremiScelti.SUB);
}

TEST_F(EstremiPartTest, LastSeekGivesMunicipalityAndSheetWithTheLastParcel) {
    // Level 0 and no municipality, but a parcel and sub from the last use: the start is put
    // together from two sources, this one and the ini file.
    EstremiScelti = {0, 0, "", 0, "00044", "B"};
    // The value's first letter is not part of the code: CB300 gives municipality B300 and F27
    // gives sheet 27. The temporary stream closes at the end of the statement, so the file is
    // complete before the dialog reads it.
    std::ofstream(file("defaults.ini")) << "[PREFS]\r\nLASTSEEK=CB300\r\nLASTSEEKF=F27\r\n";
    open([](frmEstremiPart& d) {
        EXPECT_EQ("BUSTO ARSIZIO", d.txtComu.text());
        EXPECT_FALSE(d.lblcatau.visible());
        EXPECT_EQ("27", d.txtFoglio.text());
        EXPECT_EQ("00044", d.txtparticella.text());
        EXPECT_EQ("B", d.txtsub.text());
        d.inserisci.click();
    });
    EXPECT_EQ(4, EstremiScelti.Livello);
    EXPECT_EQ("B300", EstremiScelti.COD_NAZIONALE);
    EXPECT_EQ(27, EstremiScelti.FOGLIO);
}

TEST_F(EstremiPartTest, ProvinceOnlySearchChangesNothing) {
    std::ofstream(file("defaults.ini")) << "[PREFS]\r\nLASTSEEK=P012\r\n";
    open([](frmEstremiPart& d) {
        EXPECT_EQ("", d.txtProv.text());
        EXPECT_EQ("", d.txtComu.text());
        d.txtparticella.type("5");
        d.inserisci.click();
    });
    EXPECT_EQ(0, EstremiScelti.Livello) << "no province: the level stays";
}

TEST_F(EstremiPartTest, AustroHungarianMunicipalityFixesTheSheetAndAnotherOneClearsIt) {
    // Sheet 5 goes in on purpose: the dialog must replace it with 9999 and lock the box.
    ParticellaCorrente = {4, 0, "H501", 5, "00001", " "};
    open([](frmEstremiPart& d) {
        EXPECT_EQ("Catasto austro-ungarico", d.lblcatau.caption());
        EXPECT_EQ("9999", d.txtFoglio.text());
        EXPECT_FALSE(d.txtFoglio.enabled());
        d.inserisci.click();
    });
    EXPECT_EQ(9999, EstremiScelti.FOGLIO);
    EXPECT_EQ(4, EstremiScelti.Livello);
    // The finder gives an ordinary municipality without a sheet: the 9999 does not stay.
    open([this](frmEstremiPart& d) {
        // The finder's callback is queued inside the dialog's own, before the click, because the
        // click opens the finder as a second modal form. Here aborted = false with both codes set
        // counts as a choice.
        modal.expect<frmTrova>([](frmTrova& f) {
            f.aborted = false;
            f.ISTP.setText("12");
            f.CF.setText("B300");
            f.hide();
        });
        d.cmdBrowseComu.click();
        EXPECT_EQ("BUSTO ARSIZIO", d.txtComu.text());
        EXPECT_FALSE(d.lblcatau.visible());
        EXPECT_TRUE(d.txtFoglio.enabled());
        EXPECT_EQ("", d.txtFoglio.text());
        d.inserisci.click();
    });
    EXPECT_EQ("B300", EstremiScelti.COD_NAZIONALE);
    // An empty sheet box is handed back as 0. The level is still 4 because a parcel is present.
    EXPECT_EQ(0, EstremiScelti.FOGLIO);
    EXPECT_EQ(4, EstremiScelti.Livello) << "a parcel with an empty sheet box";
}

TEST_F(EstremiPartTest, TypedFieldsAreNormalised) {
    ParticellaCorrente = {4, 0, "B300", 3, "", " "};
    boxes.expectMessage("Inserire un valore numerico.");
    open([](frmEstremiPart& d) {
        // The box starts with the current parcel's sheet 3, so it is cleared first and the check
        // sees only the typed characters.
        d.txtFoglio.setText("");
        d.txtFoglio.type("1,5x");
        EXPECT_EQ("1.5", d.txtFoglio.text()) << "a comma becomes a point, a letter is refused";
        d.txtFoglio.setText("");
        // Six digits typed, four kept: the sheet box stops at 1234.
        d.txtFoglio.type("123456");
        EXPECT_EQ("1234", d.txtFoglio.text());
        // Letters are allowed in a parcel, raised to upper case, and the sixth character is
        // dropped.
        d.txtparticella.type("12ab34");
        EXPECT_EQ("12AB3", d.txtparticella.text());
        d.txtsub.setText("");
        d.inserisci.click();
    });
    EXPECT_EQ(1234, EstremiScelti.FOGLIO);
    EXPECT_EQ("12AB3", EstremiScelti.PARTICELLA);
    EXPECT_EQ(" ", EstremiScelti.SUB);
    open([](frmEstremiPart& d) {
        // A short number is padded to five places on confirming, 12 to 00012. The earlier 12AB3
        // already had five characters.
        d.txtparticella.setText("12");
        d.inserisci.click();
    });
    EXPECT_EQ("00012", EstremiScelti.PARTICELLA);
}

TEST_F(EstremiPartTest, CloseBoxAndAnnullaCancel) {
    ParticellaCorrente = {4, 0, "L682", 12, "00101", " "};
    open([](frmEstremiPart& d) { d.annulla.click(); });
    EXPECT_EQ(0, EstremiScelti.Livello);
    open([](frmEstremiPart& d) {
        EXPECT_FALSE(d.userClose());
        EXPECT_TRUE(d.loaded());
    });
    EXPECT_EQ(0, EstremiScelti.Livello);
    // A cancelled finder keeps the selection.
    open([this](frmEstremiPart& d) {
        modal.expect<frmTrova>([](frmTrova& f) {
            // The level is 0 from the cancels above, so the 4 at the end can only come from
            // confirming the municipality that was kept.
            f.aborted = true;
            f.hide();
        });
        d.cmdBrowseProv.click();
        EXPECT_EQ("VARESE", d.txtComu.text());
        d.inserisci.click();
    });
    EXPECT_EQ(4, EstremiScelti.Livello);
}

}  // namespace

namespace {

// Against the stand-in, signed in with the main window shown, which makes the sheet-list cache.
class EstremiPartServerTest : public ShellFixture<testing_support::StandinStartupTest> {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        showSignedIn();
    }
    void TearDown() override {
        dialog.unload();
        ShellFixture::TearDown();
    }
    frmEstremiPart dialog;
};

// A parcel typed with letters, held by no area and no unit of the sheet: named and asked about,
// No going back to its box; a parcel held only in an earlier version (00103/A) and the demo
// parcel pass without a question.
TEST_F(EstremiPartServerTest, AParcelTheServerDoesNotHoldIsNamedAndTakenOnlyAfterYes) {
    ParticellaCorrente = {4, 0, "L682", 12, "00101", " "};
    // Loaded and filled once for both shows. The second show gets no new defaults, so it has to
    // clear the sub A left by the first.
    dialog.load();
    dialog.BeccaDefaults();
    modal.expect<frmEstremiPart>([&](frmEstremiPart& d) {
        d.txtparticella.setText("VARES");
        boxes.expectMessage("La particella VARES del foglio 12 del comune VARESE non \xC3\xA8 presente sul server. "
                            "Continuare?",
                            prompt::No);
        d.inserisci.click();
        EXPECT_TRUE(d.visible()) << "No: the parcel is typed again";
        EXPECT_EQ(0u, boxes.pending());
        // Set without zeros: confirming pads it to 00103, which is the form that comes back.
        d.txtparticella.setText("103");
        d.txtsub.setText("A");
        d.inserisci.click();
    });
    dialog.show(forms::ShowMode::Modal);
    EXPECT_EQ(0u, boxes.pending());
    EXPECT_EQ("00103", EstremiScelti.PARTICELLA);
    modal.expect<frmEstremiPart>([&](frmEstremiPart& d) {
        // Lower case put in with setText, not typed: the question and the result both carry VARES.
        d.txtparticella.setText("vares");
        d.txtsub.setText("");
        boxes.expectMessage("re:^La particella VARES ", prompt::Yes);
        d.inserisci.click();
    });
    dialog.show(forms::ShowMode::Modal);
    EXPECT_EQ(0u, boxes.pending());
    EXPECT_EQ(4, EstremiScelti.Livello);
    EXPECT_EQ("VARES", EstremiScelti.PARTICELLA);
}

TEST_F(EstremiPartServerTest, ASheetTheServerDoesNotHoldIsNamedAndTakenOnlyAfterYes) {
    const std::string question =
        "Il foglio 999 del comune VARESE non \xC3\xA8 presente sul server. Continuare?";
    ParticellaCorrente = {4, 0, "L682", 12, "00101", " "};
    dialog.load();
    dialog.BeccaDefaults();
    modal.expect<frmEstremiPart>([&](frmEstremiPart& d) {
        d.txtFoglio.setText("999");
        boxes.expectMessage(question, prompt::No);
        d.inserisci.click();
        EXPECT_TRUE(d.visible()) << "No: the sheet is typed again";
        // back() on an empty vector is undefined, so this check must stop the callback first.
        ASSERT_FALSE(boxes.messages.empty());
        EXPECT_EQ(2, boxes.messages.back().defaultButton) << "Enter answers No";
        d.txtFoglio.setText("12");
        d.inserisci.click();  // a sheet the server holds: no question
    });
    dialog.show(forms::ShowMode::Modal);
    EXPECT_EQ(0u, boxes.pending());
    EXPECT_EQ(4, EstremiScelti.Livello);
    EXPECT_EQ(12, EstremiScelti.FOGLIO);
    modal.expect<frmEstremiPart>([&](frmEstremiPart& d) {
        d.txtFoglio.setText("999");
        // One answer is queued for sheet 999, so the parcel left in its box must not raise a
        // second question.
        boxes.expectMessage(question, prompt::Yes);
        d.inserisci.click();
    });
    dialog.show(forms::ShowMode::Modal);
    EXPECT_EQ(4, EstremiScelti.Livello);
    EXPECT_EQ(999, EstremiScelti.FOGLIO);
}

}  // namespace
