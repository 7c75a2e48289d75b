// A notice is a modal box below the box typed into: Enter and Esc close it and nothing else (the
// window's default and cancel buttons stay unpressed), and the focus goes back to the box.
// A box never stays minimised or maximised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/prompt/QtPrompter.h"
#include "tests/support/ModalBoxAnswer.h"

namespace {

TEST(QtNotice, EnterAndEscCloseTheNoticeAlone) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* save = new QPushButton("Salva", &window);
    layout->addWidget(edit);
    layout->addWidget(save);
    save->setDefault(true);
    int saved = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++saved; });
    window.show();
    window.activateWindow();
    edit->setFocus();
    QApplication::processEvents();

    prompt::QtPrompter prompter;
    prompt::ScopedPrompter use(prompter);
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        window.activateWindow();  // as the window manager gives the window back after a box
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), edit);
        testing_support::ModalBoxAnswer answer(key);
        prompt::Notice("Inserire un valore numerico.", prompt::Information);
        ASSERT_TRUE(answer.seen) << key;
        EXPECT_TRUE(answer.modal) << key;
        EXPECT_EQ(answer.text, "Inserire un valore numerico.");
        EXPECT_EQ(answer.icon, QMessageBox::Information);
        EXPECT_GT(answer.geometry.top(), edit->mapToGlobal(QPoint(0, edit->height())).y()) << "below the box typed into";
        QApplication::processEvents();
        EXPECT_EQ(saved, 0) << key;
        EXPECT_TRUE(window.isVisible()) << key;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << key;
        EXPECT_EQ(window.focusWidget(), edit) << key;
    }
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
