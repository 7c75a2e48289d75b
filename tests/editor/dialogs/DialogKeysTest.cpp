// Enter and Esc in the dialogs, pressed as keys through Qt wherever the focus is: the default button
// takes Enter and the cancel button Esc where the form has them; a list row is picked by Enter as
// by a double click; a dialog without such buttons keeps Enter and Esc to itself and stays open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>

#include "editor/dialogs/frmDataOra.h"
#include "editor/dialogs/frmSelTem.h"
#include "foundation/shell/clsCtrlForms.h"

namespace {

// A key pressed where the focus is, as the window system delivers it.
void press(int key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Escape ? "\x1b" : "\r");
    QApplication::sendEvent(target, &down);
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

struct KeyCase {
    const char* what;
    std::function<void(frmDataOra&)> focus;
    int key;
    bool stillShown;
    bool valore;  // a timestamp was handed back
};

TEST(DialogKeys, DatePickerTakesEnterAsOkAndEscAsAnnullaFromEveryControl) {
    const KeyCase cases[] = {
        {"Enter in the day list", [](frmDataOra& f) { f.Combo1.setFocus(); }, Qt::Key_Return, false, true},
        {"Enter in the year box", [](frmDataOra& f) { f.Combo3.setFocus(); }, Qt::Key_Return, false, true},
        {"keypad Enter in the minutes", [](frmDataOra& f) { f.Combo5.setFocus(); }, Qt::Key_Enter, false, true},
        {"Enter on Annulla presses Annulla", [](frmDataOra& f) { f.Command2.setFocus(); }, Qt::Key_Return, false, false},
        {"Esc in the year box", [](frmDataOra& f) { f.Combo3.setFocus(); }, Qt::Key_Escape, false, false},
        {"Esc in the month list", [](frmDataOra& f) { f.Combo2.setFocus(); }, Qt::Key_Escape, false, false},
        {"Esc on Ok", [](frmDataOra& f) { f.Command1.setFocus(); }, Qt::Key_Escape, false, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        frmDataOra f;
        f.load();
        f.SetDefault("20240305140700");
        f.show();
        f.window().activateWindow();
        settle();
        c.focus(f);
        settle();
        press(c.key);
        settle();
        EXPECT_EQ(f.visible(), c.stillShown);
        EXPECT_EQ(f.Valore, c.valore ? "20240305140700" : "");
        f.unload();
    }
}

TEST(DialogKeys, PickListTakesEnterOnTheSelectedRowAsADoubleClick) {
    frmSelTem f;
    f.load();
    ASSERT_EQ(f.LoadDataFromVect({"12", "13"}, 2, 0, 0), 0);
    f.show();
    f.window().activateWindow();
    settle();
    f.ListPoligoni.setFocus();
    settle();
    press(Qt::Key_Return);  // no row selected: nothing picked, the dialog stays
    EXPECT_TRUE(f.visible());
    f.ListPoligoni.ctrlClick(f.ListPoligoni.item(2));
    f.ListPoligoni.setFocus();
    press(Qt::Key_Return);
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.RetVal, "13");
    f.unload();

    f.load();
    ASSERT_EQ(f.LoadDataFromVect({"12", "13"}, 2, 0, 0), 0);
    f.show();
    f.ListPoligoni.ctrlClick(f.ListPoligoni.item(1));
    f.ListPoligoni.setFocus();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&f.ListPoligoni.widget(), &space);
    EXPECT_EQ(f.RetVal, "12");
    EXPECT_FALSE(f.visible());
    f.unload();
    EndFormRegistry();
}

}  // namespace
