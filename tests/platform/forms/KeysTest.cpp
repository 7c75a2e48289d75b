// Keys as the person presses them through Qt: a list row picked by Enter or Space as by a double
// click (Enter without a selected row goes on to the default button); the focus stays in a tree
// whose expand handler moved it elsewhere in the window; a form's key preview sees every press once,
// a modifier followed by a key included.
#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

#include "platform/forms/KeyCodes.h"
#include "platform/forms/ListView.h"
#include "platform/forms/TreeView.h"
#include "tests/platform/forms/FormsFixture.h"

namespace {

void pressKey(QWidget& w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &press);
}

// A press built where the last one was (Qt builds each press on the stack).
void pressTwice(QWidget& w, int first, Qt::KeyboardModifiers firstMods, int second, Qt::KeyboardModifiers secondMods) {
    for (int i = 0; i < 2; ++i) {
        QKeyEvent press(QEvent::KeyPress, i == 0 ? first : second, i == 0 ? firstMods : secondMods);
        QApplication::sendEvent(&w, &press);
    }
}

class frmKeys : public forms::Form {
public:
    frmKeys() : Form("frmKeys", {.caption = "Tasti", .at = {0, 0, 6000, 4500}}) {
        lvw.DblClick = [this] { log.push_back("pick " + (lvw.selectedItem() ? lvw.selectedItem()->key() : "-")); };
        cmdOK.Click = [this] { log.push_back("OK"); };
        tvw.Expand = [this](forms::Node& n) {
            log.push_back("expand " + n.key());
            cmdOK.setFocus();  // a loader that ends with the focus elsewhere
        };
    }
    std::vector<std::string> log;
    forms::ListView lvw{*this, "lvw", {.at = {120, 120, 2700, 2000}}};
    forms::TreeView tvw{*this, "tvw", {.at = {3000, 120, 2700, 2000}}};
    forms::CommandButton cmdOK{*this, "cmdOK", {.at = {120, 2400, 1200, 375}, .caption = "OK", .isDefault = true}};
};

class KeysTest : public formstest::FormsTest {
protected:
    KeysTest() {
        f.show();
        f.window().activateWindow();
        qtCatchUp();
    }
    ~KeysTest() override { f.unload(); }
    frmKeys f;
};

TEST_F(KeysTest, EnterAndSpaceOnTheSelectedRowPickItAsADoubleClick) {
    f.lvw.addColumn("", "Via");
    f.lvw.add("S1", "Via Roma");
    f.lvw.add("S2", "Via Po");
    QWidget& list = f.lvw.tree();
    f.lvw.setFocus();
    pressKey(list, Qt::Key_Return, "\r");  // no row selected: the default button
    f.lvw.item(2).setSelected(true);
    f.lvw.tree().setCurrentItem(f.lvw.tree().topLevelItem(1));
    pressKey(list, Qt::Key_Return, "\r");
    pressKey(list, Qt::Key_Enter, "\r");
    pressKey(list, Qt::Key_Space, " ");
    EXPECT_EQ(f.log, (std::vector<std::string>{"OK", "pick S2", "pick S2", "pick S2"}));
}

TEST_F(KeysTest, TheFocusStaysInTheTreeAfterAnExpandByKey) {
    f.tvw.add("P012", "VARESE");
    f.tvw.add("P012", forms::Relationship::Child, "NOP012", "");
    f.tvw.add("P013", "COMO");
    auto& tree = static_cast<QTreeWidget&>(f.tvw.widget());
    f.tvw.setFocus();
    tree.setCurrentItem(tree.topLevelItem(0));
    qtCatchUp();
    ASSERT_TRUE(tree.hasFocus());
    pressKey(tree, Qt::Key_Right);  // expands the node
    qtCatchUp();
    EXPECT_EQ(f.log, (std::vector<std::string>{"expand P012"}));
    EXPECT_TRUE(tree.hasFocus());
    EXPECT_EQ(f.activeControl(), &f.tvw);
    pressKey(tree, Qt::Key_Down);  // the next arrow key moves in the tree
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0)->child(0));
}

}  // namespace

TEST_F(KeysTest, KeyPreviewSeesEachPressOnceAModifierAndItsKeyAlike) {
    std::vector<std::pair<int, int>> seen;
    f.KeyDown = [&](int& code, int shift) { seen.emplace_back(code, shift); };
    f.setKeyPreview(true);
    // The tree ignores both keys, so Qt offers each to its parents as the same event.
    pressTwice(f.tvw.tree(), Qt::Key_Shift, Qt::ShiftModifier, Qt::Key_Less, Qt::ShiftModifier);
    f.setKeyPreview(false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, Qt::Key_Shift);
    EXPECT_EQ(seen[1].first, forms::vbKeyOem102);
    EXPECT_NE(seen[1].second & forms::vbKeyShiftMask, 0);
}
