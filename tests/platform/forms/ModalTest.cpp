#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <QTimer>

#include "tests/platform/forms/FormsFixture.h"

using formstest::frmAsk;
using formstest::PlainForm;

class Modal : public formstest::FormsTest {};

// The caller's side of a modal dialog: set up, show, read back.
TEST_F(Modal, SetUpThroughMembersDrivenByAScriptReadBackAfterTheClose) {
    frmAsk ask;
    ask.prompt = "Foglio:";
    modal.expect<frmAsk>([](frmAsk& f) {
        EXPECT_EQ(f.lblPrompt.caption(), "Foglio:");  // Load saw the member set before the show
        EXPECT_TRUE(f.txtValue.hasFocus());          // its Activate put the focus there
        f.cmdOK.click();                              // empty: the dialog stays open
        EXPECT_TRUE(f.visible());
        f.txtValue.type("12,5x0");                    // "," becomes ".", "x" is dropped
        f.cmdOK.click();
    });
    ask.show(forms::ShowMode::Modal);
    EXPECT_FALSE(ask.visible());
    EXPECT_TRUE(ask.loaded());
    EXPECT_FALSE(ask.aborted);
    EXPECT_EQ(ask.txtValue.text(), "12.50");
    EXPECT_EQ(ask.lostFocus, 2);  // each click on OK took the focus from the box first
    ask.unload();
    EXPECT_TRUE(ask.aborted);  // designed value again
    EXPECT_EQ(ask.txtValue.text(), "");
}

TEST_F(Modal, ClosingByTheCloseBoxEscAndEnter) {
    frmAsk ask;
    modal.expect<frmAsk>([](frmAsk& f) {
             f.txtValue.type("3");
             EXPECT_FALSE(f.userClose());  // refused by QueryUnload, which hides it
         })
        .expect<frmAsk>([](frmAsk& f) { f.pressEscape(); })
        .expect<frmAsk>([](frmAsk& f) {
            f.txtValue.setText("");
            f.txtValue.type("9");
            f.pressEnter();  // the default button, the focus stays in the box
        });
    ask.show(forms::ShowMode::Modal);
    EXPECT_TRUE(ask.aborted);
    EXPECT_EQ(ask.txtValue.text(), "3");  // hidden, not unloaded: the text is kept
    ask.show(forms::ShowMode::Modal);
    EXPECT_TRUE(ask.aborted);
    ask.show(forms::ShowMode::Modal);
    EXPECT_FALSE(ask.aborted);
    EXPECT_EQ(ask.txtValue.text(), "9");
    EXPECT_EQ(ask.lostFocus, 0);
    ask.unload();
}

TEST_F(Modal, AScriptThatLeavesTheFormShownFailsInsteadOfHanging) {
    PlainForm owner("frmOwner");
    owner.show();
    frmAsk ask;
    modal.expect<frmAsk>([](frmAsk& f) { f.txtValue.type("1"); });
    EXPECT_THROW(ask.show(forms::ShowMode::Modal), forms::ModalScriptError);
    EXPECT_FALSE(ask.visible());
    EXPECT_TRUE(owner.isActive());
    EXPECT_TRUE(forms::app().activation().modalStack().empty());

    // A modal show nobody scripted fails the same way; so does a script for another form.
    EXPECT_THROW(ask.show(forms::ShowMode::Modal), forms::ModalScriptError);
    modal.expect("frmOther", [](forms::Form& f) { f.hide(); });
    EXPECT_THROW(ask.show(forms::ShowMode::Modal), forms::ModalScriptError);
    EXPECT_FALSE(ask.visible());

    // The runner is still usable afterwards.
    modal.expect<frmAsk>([](frmAsk& f) { f.pressEscape(); });
    ask.show(forms::ShowMode::Modal);
    EXPECT_TRUE(owner.isActive());
    ask.unload();
    owner.unload();
}

TEST_F(Modal, TheShowReturnsAfterTheClosingHandlerHasEnded) {
    std::vector<std::string> order;
    frmAsk ask;
    ask.cmdCancel.Click = [&] {
        ask.hide();
        order.push_back("handler after hide");
    };
    modal.expect<frmAsk>([&](frmAsk& f) {
        f.cmdCancel.click();
        order.push_back("script after click");
    });
    ask.show(forms::ShowMode::Modal);
    order.push_back("show returned");
    EXPECT_EQ(order, (std::vector<std::string>{"handler after hide", "script after click", "show returned"}));
    ask.unload();
}

TEST_F(Modal, AFormUnloadedByItsOwnButtonEndsItsShow) {
    frmAsk ask;
    ask.cmdOK.Click = [&] { ask.unload(); };
    modal.expect<frmAsk>([](frmAsk& f) {
        f.txtValue.type("5");
        f.cmdOK.click();
    });
    ask.show(forms::ShowMode::Modal);
    EXPECT_FALSE(ask.loaded());
    EXPECT_EQ(ask.txtValue.text(), "");  // unloaded: designed value, and no reload
    EXPECT_FALSE(ask.loaded());
}

// The production path: a real local event loop, with Qt key events reaching the form through the
// widgets. Nothing waits on a person: the keys are posted before the show.
TEST_F(Modal, TheEventLoopRunnerEndsWhenTheFormIsHidden) {
    forms::EventLoopModalRunner real;
    forms::ModalRunner* scripted = forms::app().setModalRunner(&real);
    frmAsk ask;
    auto key = [&](Qt::Key k, const char* text) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(&ask.txtValue.edit(), &e);
    };
    QTimer::singleShot(0, &ask.window(), [&] {
        key(Qt::Key_8, "8");
        key(Qt::Key_Comma, ",");  // KeyPress turns it into "."
        key(Qt::Key_A, "a");      // and drops this
        key(Qt::Key_5, "5");
        key(Qt::Key_Return, "\r");  // to the default button, past the box
    });
    QTimer guard;  // should the loop not end, fail rather than hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the modal loop did not end";
        ask.hide();
    });
    guard.start(10000);
    ask.show(forms::ShowMode::Modal);
    guard.stop();
    forms::app().setModalRunner(scripted);
    EXPECT_FALSE(ask.aborted);
    EXPECT_EQ(ask.txtValue.text(), "8.5");
    EXPECT_FALSE(ask.visible());
    ask.unload();
}
