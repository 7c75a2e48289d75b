// The municipality picker.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QWidget>
#include <initializer_list>

#include "foundation/forms/lugisuti.h"
#include "platform/forms/ModalRunner.h"
#include "platform/localdb/LocalDb.h"
#include "tests/support/TempDir.h"

namespace {

// Gives each test its own small database in a temporary directory and a runner that plays the
// user. PickComune runs the dialog modally, so the script is queued first, and the buffers and the
// result are checked after the call returns.
class PickerTest : public ::testing::Test {
protected:
    PickerTest() {
        // Many checks sit inside the scripts. Without this hook a picker that never opened would
        // skip them and the test could still pass.
        modal.onUnused = [](const std::string& what) { ADD_FAILURE() << "unused script: " << what; };
        auto db = localdb::Database::create(database());
        db.execute("CREATE TABLE PROVINCIE (ISTATP LONG, DENO_PROV TEXT(40), SIGLA_PROV TEXT(2), ISTATR LONG)");
        db.execute("CREATE TABLE COMUNI (COD_NAZIONALE TEXT(4), ISTATP LONG, ISTATC LONG, ID_SEZC TEXT(5), "
                   "NOME TEXT(60), FLAG_CATA LONG)");
        // VARESE comes first here and AGRA second below, so a list that shows COMO or AGRA at
        // index 0 was sorted by name and does not just follow the rows. Both provinces carry
        // ISTATR 3, the number the tests pass to PickComune.
        db.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3), (13, 'COMO', 'CO', 3)");
        db.execute("INSERT INTO COMUNI VALUES ('L682', 12, 133, NULL, 'VARESE', 0), ('A085', 12, 2, NULL, 'AGRA', 0),"
                   " ('C933', 13, 75, NULL, 'COMO', 0)");
        // Closed before any picker runs, since PickComune gets the path and not this open
        // database.
        db.close();
    }
    std::string database() const { return (work.path() / "tabelle.mdb").string(); }

    testing_support::TempDir work;
    forms::ScriptedModalRunner modal;
};

TEST_F(PickerTest, ConfirmedChoiceComesBackWithoutPadding) {
    modal.expect<lugisuti::ComunePicker>([](lugisuti::ComunePicker& f) {
        // Provinces by name; the initial province and municipality are chosen.
        ASSERT_EQ(2, f.cboProvincia.listCount());
        EXPECT_EQ("COMO", f.cboProvincia.list(0));
        EXPECT_EQ("VARESE", f.cboProvincia.text());
        EXPECT_EQ("VARESE", f.cboComune.text());
        // This 12 is the sheet passed in, not the province number, which happens to be equal.
        EXPECT_EQ("12", f.txtFoglio.text());
        f.cboComune.choose(0);  // AGRA
        EXPECT_TRUE(f.cmdOK.enabled());
        f.cmdOK.click();
    });
    std::int32_t prov = 12, com = 133;
    std::string code, national, sheet = "12";
    // Result 0 means confirmed. The numbers come back through the same variables that gave the
    // initial choice: 133 goes in and 2, AGRA, comes out. The code is the province's SIGLA_PROV
    // and the national code is COD_NAZIONALE.
    EXPECT_EQ(0, lugisuti::PickComune(prov, com, code, national, sheet, 3, database()));
    EXPECT_EQ(12, prov);
    EXPECT_EQ(2, com);
    EXPECT_EQ("VA", code);
    EXPECT_EQ("A085", national);
    EXPECT_EQ("12", sheet);
}

TEST_F(PickerTest, EveryControlLiesWhollyInsideTheWindow) {
    modal.expect<lugisuti::ComunePicker>([](lugisuti::ComunePicker& f) {
        // A widget's geometry is relative to its parent, so comparing it with the window's own
        // rectangle holds for controls placed directly in the window.
        const QRect inside = f.window().rect();
        for (const QWidget* w : {&f.cboProvincia.widget(), &f.cboComune.widget(), &f.txtFoglio.widget(),
                                 &f.cmdOK.widget(), &f.cmdCancel.widget()})
            EXPECT_TRUE(inside.contains(w->geometry())) << w->objectName().toStdString();
        f.cmdCancel.click();
    });
    std::int32_t prov = 12, com = 133;
    std::string code, national, sheet;
    lugisuti::PickComune(prov, com, code, national, sheet, 3, database());
}

TEST_F(PickerTest, AnotherProvinceAndANewSheet) {
    modal.expect<lugisuti::ComunePicker>([](lugisuti::ComunePicker& f) {
        // Province 0 matches no row, so nothing is chosen at the start and OK stays disabled.
        EXPECT_EQ(-1, f.cboProvincia.listIndex());
        EXPECT_FALSE(f.cmdOK.enabled());
        f.cboProvincia.choose(0);  // COMO
        // The list holds only the municipalities of the chosen province: one of the three in the
        // table.
        ASSERT_EQ(1, f.cboComune.listCount());
        f.cboComune.choose(0);
        f.txtFoglio.type("7");
        // Enter confirms like a click on OK, and the result below is 0 as well.
        f.pressEnter();
    });
    std::int32_t prov = 0, com = 0;
    std::string code, national, sheet;
    EXPECT_EQ(0, lugisuti::PickComune(prov, com, code, national, sheet, 3, database()));
    EXPECT_EQ(13, prov);
    EXPECT_EQ(75, com);
    EXPECT_EQ("C933", national);
    EXPECT_EQ("CO", code);
    EXPECT_EQ("7", sheet);
}

TEST_F(PickerTest, CancelAndCloseLeaveTheBuffersAsTheLibraryLeftThem) {
    // The two scripts are used in the order queued, one for each round of the loop: first Escape,
    // then closing the window after a choice was made.
    modal.expect<lugisuti::ComunePicker>([](lugisuti::ComunePicker& f) { f.pressEscape(); })
        .expect<lugisuti::ComunePicker>([](lugisuti::ComunePicker& f) {
            f.cboProvincia.choose(1);
            f.cboComune.choose(0);
            f.userClose();
        });
    for (int i = 0; i < 2; ++i) {
        std::int32_t prov = 12, com = 133;
        std::string code, national, sheet = "4";
        EXPECT_EQ(1, lugisuti::PickComune(prov, com, code, national, sheet, 3, database()));
        EXPECT_EQ(12, prov);
        // In the second round AGRA, number 2, had been chosen, yet 133 stays: a choice reaches the
        // caller's numbers only when confirmed.
        EXPECT_EQ(133, com);
        EXPECT_EQ("     ", code);
        EXPECT_EQ("     ", national);
        // After a cancel the text buffers come back padded: five blanks for each code, and the
        // sheet followed by 200 blanks. A caller must not take them for values when the result is
        // 1.
        EXPECT_EQ("4" + std::string(200, ' '), sheet);
    }
    std::int32_t prov = 0, com = 0;
    std::string code, national, sheet;
    // A missing database gives its own result, 2, and no script is queued for this call.
    EXPECT_EQ(2, lugisuti::PickComune(prov, com, code, national, sheet, 3, (work.path() / "none.mdb").string()));
}

// A fixed dialog: every control inside it, and an open list wide enough for its longest name.
TEST_F(PickerTest, FixedDialogWithItsListsWhole) {
    {
        auto db = localdb::Database::open(database());
        db.execute("INSERT INTO PROVINCIE VALUES (14, 'MONZA E DELLA BRIANZA', 'MB', 3)");
        db.execute("INSERT INTO COMUNI VALUES ('Z999', 14, 1, NULL, 'SAN GIORGIO DELLE CAMPAGNE DI SOPRA E DI SOTTO', 0)");
        db.close();
    }
    modal.expect<lugisuti::ComunePicker>([](lugisuti::ComunePicker& f) {
        QWidget& w = f.window();
        // Equal minimum and maximum sizes are what keeps a Qt window from being resized.
        EXPECT_EQ(w.minimumSize(), w.maximumSize());
        EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        for (forms::Control* c : std::initializer_list<forms::Control*>{&f.cboProvincia, &f.cboComune, &f.txtFoglio,
                                                                        &f.cmdOK, &f.cmdCancel}) {
            SCOPED_TRACE(c->name());
            EXPECT_TRUE(w.rect().contains(c->widget().geometry())) << c->widget().geometry().right();
        }
        // Sorted by name, the new province falls between COMO at 0 and VARESE at 2.
        f.cboProvincia.choose(1);  // MONZA E DELLA BRIANZA
        ASSERT_EQ(1, f.cboComune.listCount());
        QComboBox& combo = f.cboComune.combo();
        const int text = combo.fontMetrics().horizontalAdvance(combo.itemText(0));
        // Makes sure the name really is wider than the closed box. Otherwise the next check would
        // prove nothing about widening the open list.
        EXPECT_GT(text, combo.width());
        EXPECT_GE(combo.view()->minimumWidth(), text);
        f.pressEscape();
    });
    std::int32_t prov = 0, com = 0;
    std::string code, national, sheet;
    EXPECT_EQ(1, lugisuti::PickComune(prov, com, code, national, sheet, 3, database()));
}

}  // namespace
