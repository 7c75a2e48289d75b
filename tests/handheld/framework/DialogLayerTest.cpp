// The handheld's dialog layer: where its windows open (the forms' placement rule on their client
// area), and its controls' handlers run by Qt through the forms' dispatch, so that a failing one
// shows the box "Errore" and the dialog goes on.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <functional>
#include <stdexcept>

#include "handheld/framework/DialogPlacement.h"
#include "handheld/framework/MfcDialog.h"
#include "handheld/framework/RadioButton.h"
#include "platform/forms/Dispatch.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

// The window's centre goes over the owner's, then the window is moved inside the screen. For the
// owner at the edge, centring gives x = 180 + (120 - 200) / 2 = 140 and y = 250 + (120 - 100) / 2
// = 260; the screen allows at most 240 - 200 = 40 and 320 - 100 = 220. A window too large for the
// screen keeps its top-left corner visible.
TEST(DialogPlacement, CentredOverTheOwnerAndInsideTheScreen) {
    const QRect screen(0, 0, 240, 320);
    struct Case {
        const char* what;
        QSize size;
        QRect owner;
        QPoint topLeft;
    } const cases[] = {
        {"over the owner", {100, 60}, {0, 0, 240, 300}, {70, 120}},
        {"no owner: over the screen", {100, 60}, {}, {70, 130}},
        {"the owner's size: exactly over it", {240, 300}, {0, 0, 240, 300}, {0, 0}},
        {"owner at the edge: pulled inside", {200, 100}, {180, 250, 120, 120}, {40, 220}},
        {"larger than the screen: its top-left corner", {300, 400}, {0, 0, 240, 300}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mfc::placeOver(c.size, c.owner, screen), QRect(c.topLeft, c.size));
    }
    // 200 + 80 passes the right edge at 240, so x becomes 160; 300 + 40 passes 320, so y becomes
    // 280. The size does not change.
    EXPECT_EQ(mfc::keptInside({200, 300, 80, 40}, screen), QRect(160, 280, 80, 40));
    EXPECT_EQ(mfc::keptInside({-10, 5, 80, 40}, screen), QRect(0, 5, 80, 40));
}

// A dialog whose three controls have handlers that throw, each with its own text, so the box shown
// can be matched to the control that was used. The controls are built before the constructor body
// runs, which is why the handlers can be set there.
class Faulty : public mfc::CDialog {
public:
    Faulty() : CDialog("Faulty", "Prova", 200, 160) {
        list.SelChange = [] { throw std::runtime_error("lista guasta"); };
        option.Click = [] { throw std::runtime_error("opzione guasta"); };
        bar.Scroll = [](mfc::ScrollBar::Request, int) { throw std::runtime_error("barra guasta"); };
    }
    mfc::ListBox list{*this, "list", mfc::px(4, 4, 120, 80)};
    mfc::RadioButton option{*this, "option", {.at = mfc::px(4, 90, 120, 20), .caption = "Uno"}};
    mfc::ScrollBar bar{*this, "bar", mfc::px(150, 4, 16, 120)};
};

TEST(DialogLayer, AFailedHandlerShowsTheBoxAndTheDialogGoesOn) {
    testing_support::ScriptedPrompter boxes;
    Faulty f;
    f.load();
    // The first case hands item 0 to the signal, so the list needs an entry.
    f.list.addString("primo");
    f.bar.setRange(0, 10);
    f.show();
    // The list's signal is emitted directly, while the other two act on the Qt widget as a user
    // would. Either way the exception has to be caught before it reaches Qt's event code.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"lista guasta", [&] { emit f.list.list().itemClicked(f.list.list().item(0)); }},
        {"opzione guasta", [&] { static_cast<QRadioButton&>(f.option.widget()).click(); }},
        {"barra guasta", [&] { static_cast<QScrollBar&>(f.bar.widget()).triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
    };
    for (const auto& [detail, act] : cases) {
        SCOPED_TRACE(detail);
        // The expected box is registered before the action because it comes up during act(). No
        // box left pending afterwards shows that it really appeared.
        boxes.expectMessage(forms::handlerFailureText(detail), prompt::OK, "Errore");
        act();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(f.visible());
    }
    EXPECT_EQ(f.list.getCurSel(), 0);  // the work before the failed handler stays done
    f.unload();
}

}  // namespace
