// The splash's own key and click handling runs through the forms' dispatch: a handler that fails
// shows the box "Errore" and the program goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <stdexcept>

#include "foundation/forms/frmSplash.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/forms/Dispatch.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

// A splash whose going away fails.
class FaultySplash : public frmSplash {
public:
    bool fail = true;

protected:
    void onUnload(bool& cancel) override {
        if (fail) throw std::runtime_error("splash guasto");
        frmSplash::onUnload(cancel);
    }
};

TEST(frmSplash, AFailedClickOrKeyShowsTheBoxAndTheProgramGoesOn) {
    testing_support::ScriptedPrompter boxes;
    FaultySplash splash;
    splash.show();
    QApplication::processEvents();

    const std::string failure = forms::handlerFailureText("splash guasto");
    boxes.expectMessage(failure, prompt::OK, "Errore");
    const QPointF at(5, 5);
    QMouseEvent release(QEvent::MouseButtonRelease, at, splash.Frame1.widget().mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&splash.Frame1.widget(), &release);
    EXPECT_EQ(boxes.pending(), 0u);

    splash.window().activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(splash.isActive());  // a typed character counts only then
    boxes.expectMessage(failure, prompt::OK, "Errore");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&splash.window(), &key);
    EXPECT_EQ(boxes.pending(), 0u);

    splash.fail = false;
    QApplication::sendEvent(&splash.Frame1.widget(), &release);  // the next click closes it
    EXPECT_FALSE(splash.loaded());
    EndFormRegistry();
}

}  // namespace
