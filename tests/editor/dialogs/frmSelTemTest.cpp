/*
 * Fills the picker frmSelTem in two ways and checks what it hands back. The first test runs a
 * table of cases: texts go in as a vector, rows are ctrl-clicked, one action follows, and RetVal,
 * IdScelto and the visibility of Label2 are read before the form is unloaded. The second test
 * fills the list from a database table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/dialogs/frmSelTem.h"
#include "foundation/shell/clsCtrlForms.h"
#include "tests/support/TempDir.h"

namespace {

enum class Pick { None, Button, DoubleClick, Close };

struct Fill {
    std::vector<std::string> texts;
    std::uint8_t multi;
    std::vector<int> selected;  // 1-based rows, Ctrl-clicked
    Pick pick;
    // In these cases 1 comes back when there is at most one distinct text, so the answer is set
    // without showing the dialog; 0 means the person has to pick.
    std::uint8_t result;
    std::string retVal, idScelto;
    bool label2Visible, stillShown;
};

TEST(frmSelTem, FillsPicksAndHandsBackIdentifiers) {
    const Fill cases[] = {
        {{"12"}, 0, {}, Pick::None, 1, "12", "12", true, false},
        {{}, 0, {}, Pick::None, 1, "", "", true, false},
        {{"a", "a"}, 0, {}, Pick::None, 1, "a", "a", true, false},  // a repeated text is listed once
        {{"a", "b"}, 0, {1}, Pick::Button, 0, "a|", "a", false, false},
        {{"a", "b"}, 0, {1}, Pick::DoubleClick, 0, "a", "a", false, false},
        {{"a", "b"}, 0, {1, 2}, Pick::Button, 0, "b|", "b", false, false},  // single: the last click wins
        {{"a", "b", "c"}, 1, {3, 1}, Pick::Button, 0, "a|c|", "c", true, false},  // in the list's order
        {{"a", "b"}, 1, {}, Pick::Button, 0, "", "", true, true},  // nothing selected: stays open
        {{"a", "b"}, 1, {2}, Pick::Close, 0, "", "", true, false},
    };
    for (const Fill& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.texts) + " pick " + std::to_string(static_cast<int>(c.pick)));
        frmSelTem f;
        f.load();
        f.SetCaption("Lista fogli");
        EXPECT_EQ(f.LoadDataFromVect(c.texts, static_cast<std::int32_t>(c.texts.size()), 0, c.multi), c.result);
        if (c.result == 0) {
            f.show();
            EXPECT_EQ(f.caption(), "Lista fogli");
            for (int row : c.selected) f.ListPoligoni.ctrlClick(f.ListPoligoni.item(row));
            if (c.pick == Pick::Button) f.cmdSeleziona.click();
            // Needs the row ctrl-clicked above. A double click returns the bare text, "a", where
            // the button returns "a|".
            if (c.pick == Pick::DoubleClick) f.ListPoligoni.doubleClick(f.ListPoligoni.selectedItem());
            if (c.pick == Pick::Close) {
                EXPECT_FALSE(f.userClose());
            }
            EXPECT_EQ(f.visible(), c.stillShown);
        }
        EXPECT_EQ(f.RetVal, c.retVal);
        // After clicks on row 3 and then row 1 this is c, the last selected row of the list and
        // not the last one clicked.
        EXPECT_EQ(f.IdScelto, c.idScelto);
        EXPECT_EQ(f.Label2.visible(), c.label2Visible);
        f.unload();
    }
    EndFormRegistry();
}

TEST(frmSelTem, FillsFromATableAndRefusesNamesThatAreNotPlain) {
    testing_support::TempDir dir;
    localdb::Database db = localdb::Database::create(dir.path() / "t.mdb");
    db.execute("CREATE TABLE FOGLI (ID TEXT(10), AREA LONG)");
    db.execute("INSERT INTO FOGLI VALUES ('0012', 5)");
    db.execute("INSERT INTO FOGLI VALUES ('0013', 0)");
    frmSelTem f;
    f.load();
    EXPECT_EQ(f.LoadData(db, "FOGLI", "ID", "AREA", 0, 0), 0);
    ASSERT_EQ(f.ListPoligoni.count(), 2);
    // The list shows 0012 without its leading zeros; an area of 0 gives an empty tag, not "0".
    EXPECT_EQ(f.ListPoligoni.item(1).text(), "12");
    EXPECT_EQ(f.ListPoligoni.item(1).tag(), "5");
    EXPECT_EQ(f.ListPoligoni.item(2).tag(), "");
    EXPECT_THROW(f.LoadData(db, "FOGLI; DROP TABLE FOGLI", "ID", "", 0, 0), std::exception);
    EXPECT_TRUE(db.tableDefs().exists("FOGLI"));
    f.unload();
    db.close();
    EndFormRegistry();
}

}  // namespace
