// MDI children: they load their frame and show in its workspace at once, sit where they are
// placed in twips, one may start minimized, their Activate and Deactivate follow the frame's
// active child only, and they unload with the frame before its own Unload.
#include <QMdiArea>
#include <QMouseEvent>
#include <QWidget>

#include "platform/forms/Errors.h"
#include "platform/forms/MdiForm.h"
#include "tests/platform/forms/FormsFixture.h"

using formstest::PlainForm;
using Trace = std::vector<std::string>;

namespace {

// MNU_ESCI takes the address of MNU_FILE as its parent, so the parent item is declared first.
class Frame : public forms::MdiForm {
public:
    Frame() : MdiForm("frmFrame", {.caption = "Frame", .at = {0, 0, 9000, 6000}}) {}
    forms::MenuItem MNU_FILE{*this, "MNU_FILE", "&File"};
    forms::MenuItem MNU_ESCI{*this, "MNU_ESCI", "&Esci", &MNU_FILE};
};

class Child : public PlainForm {
public:
    explicit Child(std::string name) : PlainForm(std::move(name)) {}
    bool refuse = false;
    int resizes = 0;

protected:
    // Writes the cause into the trace right after the QueryUnload entry, which shows that the
    // handler itself received it, and refuses while refuse is set.
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override {
        forms::app().note(*this, "cause " + std::to_string(static_cast<int>(cause)));
        cancel = refuse;
    }
    void onResize() override { ++resizes; }
};

// The frame is declared before the children, so it is built first and destroyed after them. Each
// test starts with the three children attached but nothing loaded.
class Mdi : public formstest::FormsTest {
protected:
    void SetUp() override {
        strip.setMdiChild(frame, {.borderless = true});
        pane.setMdiChild(frame, {.borderless = true});
        icon.setMdiChild(frame, {.startMinimized = true});
    }
    void TearDown() override {
        // A child that still refuses would stop the frame's unload and leave forms loaded after
        // the test.
        icon.refuse = pane.refuse = strip.refuse = false;
        frame.unload();
    }
    Frame frame;
    Child strip{"frmStrip"}, pane{"frmPane"}, icon{"frmIcon"};
};

TEST_F(Mdi, ChildrenShowInTheFrameAtTheirTwips) {
    // No show is needed: loading a child also loads the frame and makes the child visible in it.
    strip.load();
    EXPECT_TRUE(frame.loaded()) << "a child loads its frame";
    EXPECT_TRUE(strip.visible());
    EXPECT_TRUE(frame.workspace().isAncestorOf(&strip.window()));
    strip.move(300, 450, 1500, 330);
    const QWidget* sub = strip.window().parentWidget();
    // 300, 450, 1500 and 330 twips are 20, 30, 100 and 22 pixels. With no border to add, the
    // sub-window has exactly that size.
    EXPECT_EQ(QRect(20, 30, 100, 22), sub->geometry()) << "borderless: the window is the sub-window";
    EXPECT_THROW(strip.move(0, 0, -15, 330), core::RuntimeError);
    EXPECT_EQ(1500, strip.geometry().width) << "a negative width changes nothing";
    EXPECT_THROW(strip.show(forms::ShowMode::Modal), core::RuntimeError) << "a child is never modal";

    icon.load();
    EXPECT_EQ(forms::WindowState::Minimized, icon.windowState());
    icon.setWindowState(forms::WindowState::Normal);
    EXPECT_EQ(forms::WindowState::Normal, icon.windowState());
    // Hiding and showing again must not bring back the minimized start once the window has been
    // set to normal.
    icon.hide();
    icon.show();
    EXPECT_EQ(forms::WindowState::Normal, icon.windowState()) << "only the first show is minimized";
    EXPECT_EQ(&frame, icon.mdiParent());
    ASSERT_NE(nullptr, frame.menuItem("MNU_ESCI"));
    EXPECT_EQ("&Esci", frame.menuItem("MNU_ESCI")->caption());
}

TEST_F(Mdi, ActivationFollowsTheActiveChildOnly) {
    frame.show();
    strip.load();
    pane.load();
    // The strip is deactivated between the Load and the Activate of the pane: the new child takes
    // over only after its own Load has run.
    EXPECT_EQ(trace, (Trace{"frmFrame Load", "frmFrame Activate", "frmStrip Load", "frmStrip Activate", "frmPane Load",
                            "frmStrip Deactivate", "frmPane Activate"}));
    // Activation has two levels: the application's active form is the frame, and the frame in turn
    // has its active child.
    EXPECT_EQ(&pane, forms::app().activation().activeChild(frame));
    EXPECT_TRUE(frame.isActive()) << "the frame stays the active form";

    trace.clear();
    EXPECT_TRUE(forms::app().activation().userSwitch(strip));
    EXPECT_EQ(trace, (Trace{"frmPane Deactivate", "frmStrip Activate"}));

    // A click inside a child is a switch to it.
    trace.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The press goes straight to the child's window, so the switch is seen without a real mouse or
    // a wait for events.
    QApplication::sendEvent(&pane.window(), &press);
    EXPECT_EQ(trace, (Trace{"frmStrip Deactivate", "frmPane Activate"}));

    // A modal form over the frame leaves the active child alone.
    trace.clear();
    PlainForm dialog("frmDialog");
    modal.expect<PlainForm>([](PlainForm& d) { d.hide(); });
    dialog.show(forms::ShowMode::Modal);
    // The frame loses and regains activation around the dialog, while no child appears in the
    // trace because the pane stays the frame's active child throughout.
    EXPECT_EQ(trace, (Trace{"frmDialog Load", "frmFrame Deactivate", "frmDialog Activate", "frmDialog Deactivate",
                            "frmFrame Activate"}));

    // The active child hides: the one active before it takes over, after its Visible is false.
    trace.clear();
    pane.hide();
    // The flag starts as true, so false proves that Deactivate ran and that the pane already
    // counted as hidden by then.
    EXPECT_FALSE(pane.visibleAtDeactivate);
    EXPECT_EQ(trace, (Trace{"frmPane Deactivate", "frmStrip Activate"}));
    dialog.unload();
}

// The frame is asked first, then each child gets its QueryUnload and Unload before the next is
// asked, and the frame's own Unload comes last. The pane goes before the strip here, so its
// refusal leaves the strip untouched.
TEST_F(Mdi, FrameUnloadsItsChildrenFirstAndAChildCanKeepItOpen) {
    strip.load();
    pane.load();
    pane.refuse = true;
    EXPECT_FALSE(frame.unload());
    EXPECT_TRUE(frame.loaded());
    EXPECT_TRUE(pane.loaded());
    EXPECT_TRUE(strip.loaded()) << "the refusal stops the frame's unload there";
    pane.refuse = false;
    trace.clear();
    EXPECT_TRUE(frame.unload());
    // Cause 1 is the unload by code that the frame receives; the children get 4, the cause of a
    // frame closing them.
    EXPECT_EQ(trace, (Trace{"frmFrame QueryUnload 1", "frmPane QueryUnload 4", "frmPane cause 4", "frmPane Unload",
                            "frmStrip QueryUnload 4", "frmStrip cause 4", "frmStrip Unload", "frmFrame Unload"}));
}

}  // namespace
