#pragma once
// Answers the message box that the next call opens modally, as a person at the keyboard does:
// once the box is the active modal window, `key` is pressed in it, and what it showed is kept
// for the test to check. A box that never comes leaves `seen` false.
//
//     testing_support::ModalBoxAnswer answer(Qt::Key_Return);
//     prompt::Notice("Inserire un valore numerico.");   // returns once Enter closed the box
//     EXPECT_EQ(answer.text, "Inserire un valore numerico.");
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

namespace testing_support {

class ModalBoxAnswer {
public:
    explicit ModalBoxAnswer(int key) {
        QObject::connect(&poll_, &QTimer::timeout, [this, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll_.stop();
            seen = true;
            modal = box->isModal();
            text = box->text();
            icon = box->icon();
            geometry = box->frameGeometry();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
        });
        poll_.start(10);
    }
    ModalBoxAnswer(const ModalBoxAnswer&) = delete;
    ModalBoxAnswer& operator=(const ModalBoxAnswer&) = delete;

    bool seen = false;
    bool modal = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QRect geometry;  // on the screen

private:
    QTimer poll_;
};

}  // namespace testing_support
