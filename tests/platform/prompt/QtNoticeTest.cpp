// A notice shows its message while the person goes on typing: no modal box takes the next keys.
// A box never stays minimised or maximised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/prompt/QtPrompter.h"

namespace {

void typeKey(QWidget& w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &press);
}

TEST(QtNotice, TheBoxTakesNoKeysAndOneReplacesTheOther) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    edit->setFocus();
    QApplication::processEvents();

    prompt::QtPrompter prompter;
    prompt::ScopedPrompter use(prompter);
    prompt::Notice("Inserire un valore numerico.", prompt::Information);
    prompt::Notice("Inserire un valore numerico.", prompt::Information);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();

    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            ++shown;
            EXPECT_EQ(box->text(), "Inserire un valore numerico.");
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            EXPECT_FALSE(box->isModal());
        }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    typeKey(*edit, Qt::Key_1, "1");
    EXPECT_EQ(edit->text(), "1");
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    QApplication::processEvents();
}

TEST(QtNotice, ABoxMinimisedOrMaximisedComesStraightBack) {
    prompt::QtPrompter prompter;
    auto box = prompter.makeBox({.text = "Confermi?", .title = "Vestrum", .buttons = prompt::Buttons::YesNo});
    box->show();
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        box->setWindowState(state);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_EQ(box->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
    }
    box->hide();
}

}  // namespace
