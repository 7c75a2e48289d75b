#include <QMouseEvent>
#include <QWidget>

#include "platform/forms/ActivationTracker.h"
#include "platform/prompt/Prompter.h"
#include "tests/platform/forms/FormsFixture.h"
#include "tests/support/ScriptedPrompter.h"

using formstest::frmAsk;
using formstest::PlainForm;
using Trace = std::vector<std::string>;

class Activation : public formstest::FormsTest {};

TEST_F(Activation, ShowingAndSwitchingBetweenTheProgramsForms) {
    PlainForm a("frmA"), b("frmB");
    a.show();
    b.show();
    qtCatchUp();  // Qt's own activations of the new windows add nothing
    EXPECT_EQ(trace, (Trace{"frmA Load", "frmA Activate", "frmB Load", "frmA Deactivate", "frmB Activate"}));
    EXPECT_TRUE(b.isActive());

    trace.clear();
    EXPECT_TRUE(forms::app().activation().userSwitch(a));
    EXPECT_TRUE(forms::app().activation().userSwitch(a));  // already active: nothing
    EXPECT_EQ(trace, (Trace{"frmB Deactivate", "frmA Activate"}));

    // The person moves Qt's focus to the other window: that is a switch too.
    trace.clear();
    b.window().activateWindow();
    qtCatchUp();
    EXPECT_EQ(trace, (Trace{"frmA Deactivate", "frmB Activate"}));

    // A click on the other form's window is a switch as well.
    trace.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&a.window(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&a.window(), &release);
    qtCatchUp();
    EXPECT_EQ(trace, (Trace{"frmB Deactivate", "frmA Activate"}));
    forms::app().activation().userSwitch(b);

    // A form that hides itself is deactivated with Visible already false; the previous one is active.
    trace.clear();
    b.hide();
    EXPECT_FALSE(b.visibleAtDeactivate);
    EXPECT_EQ(trace, (Trace{"frmB Deactivate", "frmA Activate"}));
    EXPECT_FALSE(forms::app().activation().userSwitch(b));  // hidden forms cannot be switched to
    a.unload();
    b.unload();
}

TEST_F(Activation, MessageBoxesAndForeignWindowsFireNothing) {
    testing_support::ScriptedPrompter prompter;
    prompter.expectMessage("Selezionare il comune!", prompt::OK).expectMessage("Confermi?", prompt::Yes);
    PlainForm a("frmA");
    a.show();
    qtCatchUp();
    trace.clear();

    EXPECT_EQ(prompt::MsgBox("Selezionare il comune!", prompt::Exclamation), prompt::OK);
    // What a real box does to Qt: its window takes the focus, then the form gets it back.
    QWidget box;
    box.show();
    box.activateWindow();
    qtCatchUp();
    EXPECT_EQ(forms::app().activation().active(), &a);  // the box is not a form
    box.hide();
    a.window().activateWindow();
    qtCatchUp();
    EXPECT_EQ(prompt::MsgBox("Confermi?", prompt::YesNo | prompt::Question), prompt::Yes);
    // Raw window activation sent to the form's window is not Activate either.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&a.window(), &activate);
    qtCatchUp();

    EXPECT_TRUE(trace.empty()) << trace.front();
    EXPECT_TRUE(a.isActive());
    a.unload();
}

TEST_F(Activation, AModalFormClosingBackActivatesItsOwner) {
    PlainForm a("frmA"), other("frmOther");
    other.show();
    a.show();
    frmAsk ask;
    modal.expect<frmAsk>([&](frmAsk& f) {
        EXPECT_TRUE(f.isActive());
        // While it is shown, no other form can become active, by a test switch or by Qt.
        EXPECT_FALSE(forms::app().activation().userSwitch(other));
        other.window().activateWindow();
        qtCatchUp();
        EXPECT_TRUE(f.isActive());
        f.txtValue.type("7");
        f.cmdOK.click();
        trace.push_back("handler done");
    });
    trace.clear();
    ask.show(forms::ShowMode::Modal);
    trace.push_back("after show");
    EXPECT_EQ(trace, (Trace{"frmAsk Load", "frmA Deactivate", "frmAsk Activate", "frmAsk Deactivate",
                            "handler done", "frmA Activate", "after show"}));
    EXPECT_TRUE(a.isActive());
    EXPECT_TRUE(forms::app().activation().modalStack().empty());

    // Shown again (it is kept loaded): no Load, and again the owner is re-activated at the end.
    trace.clear();
    modal.expect("frmAsk", [](forms::Form& f) { static_cast<frmAsk&>(f).cmdCancel.click(); });
    ask.show(forms::ShowMode::Modal);
    EXPECT_EQ(trace, (Trace{"frmA Deactivate", "frmAsk Activate", "frmAsk Deactivate", "frmA Activate"}));
    ask.unload();
    a.unload();
    other.unload();
}

TEST_F(Activation, NestedModalFormsReturnOneByOne) {
    PlainForm a("frmA");
    a.show();
    frmAsk inner;
    struct Outer : forms::Form {
        explicit Outer(frmAsk& inner) : Form("frmOuter") {
            cmdFind.Click = [this, &inner] {
                inner.show(forms::ShowMode::Modal);
                found = inner.txtValue.text();
                inner.unload();
                hide();
            };
        }
        std::string found;
        forms::CommandButton cmdFind{*this, "cmdFind", {.caption = "Trova"}};
    } outer(inner);
    modal.expect("frmOuter", [](forms::Form& f) { static_cast<Outer&>(f).cmdFind.click(); })
        .expect<frmAsk>([](frmAsk& f) {
            f.txtValue.type("42");
            f.pressEnter();
        });
    trace.clear();
    outer.show(forms::ShowMode::Modal);
    EXPECT_EQ(outer.found, "42");
    EXPECT_EQ(modal.shown, (Trace{"frmOuter", "frmAsk"}));
    EXPECT_EQ(trace, (Trace{"frmOuter Load", "frmA Deactivate", "frmOuter Activate", "frmAsk Load",
                            "frmOuter Deactivate", "frmAsk Activate", "frmAsk Deactivate", "frmOuter Activate",
                            "frmAsk QueryUnload 1", "frmAsk Unload", "frmOuter Deactivate", "frmA Activate"}));
    outer.unload();
    a.unload();
}
