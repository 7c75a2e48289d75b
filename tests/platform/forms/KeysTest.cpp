// Keys as the person presses them through Qt: a list row picked by Enter or Space as by a double
// click (Enter without a selected row goes on to the default button); the focus stays in a tree
// whose expand handler moved it elsewhere in the window.
#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

#include "platform/forms/ListView.h"
#include "platform/forms/TreeView.h"
#include "tests/platform/forms/FormsFixture.h"

namespace {

void pressKey(QWidget& w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &press);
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
