/*
 * Drives forms through load, show, hide and unload and compares the recorded trace of events with
 * the exact order expected. A form can refuse to go in QueryUnload or in Unload; once it does go,
 * its controls and members return to their designed values. The run ends when no form is loaded
 * any more, whether or not one is visible. The last tests check which shows are refused and how
 * twips and colours convert. Tests unload their forms before they end, since a form still loaded
 * keeps the run alive.
 */
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "platform/forms/Errors.h"
#include "platform/forms/WindowStyle.h"
#include "tests/platform/forms/FormsFixture.h"

using formstest::frmAsk;
using formstest::PlainForm;
using Trace = std::vector<std::string>;

namespace {

// A kept picker: a person's close is refused and hides it; any other cause unloads it.
// Its Unload can be told to refuse.
class frmPicker : public forms::Form {
public:
    frmPicker() : Form("frmPicker", {.caption = "Ricerca"}) {}
    int Selezionata = 0;
    bool refuseUnload = false;
    forms::TextBox txtComu{*this, "txtComu", {.text = "Roma", .locked = true, .tag = "058091"}};

protected:
    // Setting cancel keeps the form loaded, and hide() then gives the Deactivate seen in the
    // trace. Other causes leave cancel alone, so the unload goes on to onUnload.
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override {
        if (cause == forms::UnloadMode::FormControlMenu) {
            Selezionata = 0;
            cancel = true;
            hide();
        }
    }
    void onUnload(bool& cancel) override { cancel = refuseUnload; }
    // Puts back the plain members on unload, as the controls get their designed values back. A
    // member added to the form has to be reset here too, or it keeps its last value after an
    // unload.
    void resetMembers() override {
        Selezionata = 0;
        refuseUnload = false;
    }
};

}  // namespace

class LifeCycle : public formstest::FormsTest {};

// The second load adds no second Load to the trace, and Activate comes with the show, not with the
// load.
TEST_F(LifeCycle, LoadKeepsTheFormHiddenUntilShown) {
    frmPicker f;
    f.load();
    EXPECT_TRUE(f.loaded());
    EXPECT_FALSE(f.visible());
    EXPECT_FALSE(f.window().isVisible());
    f.load();  // once only
    f.show();
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(trace, (Trace{"frmPicker Load", "frmPicker Activate"}));
    f.unload();
}

TEST_F(LifeCycle, UnloadCausesAndCancels) {
    // One row of the table: act receives a form that is already shown, and expected holds just the
    // events that act causes.
    struct Case {
        const char* name;
        std::function<void(frmPicker&)> act;
        Trace expected;
        bool loadedAfter;
        bool visibleAfter;
    };
    const std::vector<Case> cases = {
        {"person's close is refused and hides",
         [](frmPicker& f) { EXPECT_FALSE(f.userClose()); },
         {"frmPicker QueryUnload 0", "frmPicker Deactivate"}, true, false},
        {"close of the window through Qt is the person's close",
         [](frmPicker& f) { f.window().close(); },
         {"frmPicker QueryUnload 0", "frmPicker Deactivate"}, true, false},
        {"unload by code goes through, with no Deactivate",
         [](frmPicker& f) { EXPECT_TRUE(f.unload()); },
         {"frmPicker QueryUnload 1", "frmPicker Unload"}, false, false},
        {"the frame closing its children goes through",
         [](frmPicker& f) { EXPECT_TRUE(f.unload(forms::UnloadMode::FormMDIForm)); },
         {"frmPicker QueryUnload 4", "frmPicker Unload"}, false, false},
        {"Unload refusing keeps the form",
         [](frmPicker& f) {
             // The refusal comes after Unload has run, so the trace shows both events while the
             // form stays loaded and visible.
             f.refuseUnload = true;
             EXPECT_FALSE(f.unload());
         },
         {"frmPicker QueryUnload 1", "frmPicker Unload"}, true, true},
        {"unload of an unloaded form does nothing",
         [](frmPicker& f) {
             // The second unload returns true without raising events, so the trace holds a single
             // QueryUnload and Unload pair.
             f.unload();
             EXPECT_TRUE(f.unload());
         },
         {"frmPicker QueryUnload 1", "frmPicker Unload"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmPicker f;
        f.show();
        // Drops the Load and Activate of the show above, which would otherwise lead each expected
        // trace.
        trace.clear();
        c.act(f);
        EXPECT_EQ(trace, c.expected);
        EXPECT_EQ(f.loaded(), c.loadedAfter);
        EXPECT_EQ(f.visible(), c.visibleAfter);
        // Lets the closing unload through; with the refusal still set, that case would leave its
        // form loaded at the end of the loop.
        f.refuseUnload = false;
        f.unload();
    }
}

TEST_F(LifeCycle, AnUnloadedFormReadsAsDesignedWithoutLoading) {
    frmPicker f;
    f.show();
    f.Selezionata = 12;
    f.txtComu.setText("Milano");
    f.txtComu.setTag("015146");
    f.txtComu.setLocked(false);
    f.txtComu.setEnabled(false);
    f.setCaption("Altro");
    f.unload();
    // Emptied after the unload so that a Load caused by any of the reads below would be seen in
    // the last check.
    trace.clear();
    EXPECT_EQ(f.Selezionata, 0);
    EXPECT_EQ(f.txtComu.text(), "Roma");
    EXPECT_EQ(f.txtComu.tag(), "058091");
    EXPECT_TRUE(f.txtComu.locked());
    EXPECT_TRUE(f.txtComu.enabled());
    EXPECT_EQ(f.caption(), "Ricerca");
    EXPECT_FALSE(f.loaded());
    EXPECT_TRUE(trace.empty());  // reading loaded nothing
}

TEST_F(LifeCycle, AFormShownFromItsOwnLoadIsActivatedAfterLoad) {
    struct frmMain : forms::Form {
        // Writes into the fixture's own trace, so the note made in Load takes its place among the
        // life-cycle events.
        explicit frmMain(std::vector<std::string>& t) : Form("frmMain"), trace(t) {}
        std::vector<std::string>& trace;
        void onLoad() override {
            // The form is visible as soon as show() returns, but Activate waits until onLoad has
            // ended, hence its last place in the trace.
            show();
            trace.push_back(std::string("visible in Load: ") + (visible() ? "yes" : "no"));
        }
    } f(trace);
    f.load();
    EXPECT_EQ(trace, (Trace{"frmMain Load", "visible in Load: yes", "frmMain Activate"}));
    f.unload();
}

TEST_F(LifeCycle, AFormMayUnloadItselfFromItsOwnHandlers) {
    struct frmStack : forms::Form {
        frmStack() : Form("frmStack") {}
        bool failOpen = true;
        void onLoad() override {
            // This runs while the outer show() is still loading the form; that show has to notice
            // the form is gone and neither display it nor load it again.
            if (failOpen) unload();
        }
    } stack;
    stack.show();  // unloaded in Load: not shown
    EXPECT_FALSE(stack.loaded());
    EXPECT_FALSE(stack.visible());

    struct frmSplash : forms::Form {
        frmSplash() : Form("frmSplash") {
            // The handler unloads the form that owns the button being clicked, and the click still
            // has to return normally with true.
            Frame1.Click = [this] { unload(); };
        }
        forms::CommandButton Frame1{*this, "Frame1"};
    } splash;
    splash.show();
    EXPECT_TRUE(splash.Frame1.click());
    EXPECT_FALSE(splash.loaded());
}

TEST_F(LifeCycle, TheRunEndsWhenTheLastLoadedFormUnloads) {
    Trace ends;
    // End hooks run in the order they were added, which the final trace checks.
    forms::app().addEndHook([&] { ends.push_back("registry"); });
    forms::app().addEndHook([&] { ends.push_back("context"); });
    PlainForm main("frmMain"), hidden("frmHidden");
    main.show();
    hidden.load();  // loaded, never shown: it keeps the program alive
    main.unload();
    EXPECT_TRUE(ends.empty());
    hidden.unload();
    EXPECT_EQ(ends, (Trace{"registry", "context"}));
}

TEST_F(LifeCycle, RunHandlesEventsUntilTheLastFormUnloads) {
    // With Qt's own quit rule on, hiding the last window could end the run while forms are still
    // loaded.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    PlainForm main("frmMain"), hidden("frmHidden");
    main.show();
    hidden.load();
    bool ended = false;
    forms::app().addEndHook([&] { ended = true; });
    QTimer::singleShot(0, &main.window(), [&] {
        main.hide();    // no window shown any more: the run goes on
        main.unload();  // one form still loaded
        // Queued from inside the first timer, so it fires in a later turn of the event loop: the
        // run must survive the unload of main to get there.
        QTimer::singleShot(0, &hidden.window(), [&] { hidden.unload(); });
    });
    QTimer guard;  // should the run not end, fail rather than hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the run did not end";
        main.unload();
        hidden.unload();
    });
    guard.start(10000);
    forms::app().run();
    guard.stop();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(hidden.loaded());
}

TEST_F(LifeCycle, ShowsThatCannotBe) {
    PlainForm a("frmA");
    a.show();
    try {
        a.show(forms::ShowMode::Modal);
        FAIL() << "a shown form was shown modally";
    } catch (const core::RuntimeError& e) {
        EXPECT_TRUE(forms::is(e, forms::FormAlreadyDisplayed));
    }
    PlainForm b("frmB");
    modal.expect("frmAsk", [&](forms::Form& f) {
        try {
            b.show();
            // Records the failure without leaving the lambda, so the hide below is still reached;
            // a script that leaves its form shown makes the modal show throw.
            ADD_FAILURE() << "modeless show over a modal form";
        } catch (const core::RuntimeError& e) {
            EXPECT_TRUE(forms::is(e, forms::CantShowNonModal));
        }
        f.hide();
    });
    frmAsk ask;
    ask.show(forms::ShowMode::Modal);
    EXPECT_FALSE(b.visible());
    ask.unload();
    b.unload();
    a.unload();
}

TEST_F(LifeCycle, GeometryInTwipsRefusesNegativeSizes) {
    frmAsk f;
    EXPECT_EQ(f.window().width(), 320);  // 4800 twips
    // At 15 twips to the pixel, 150, 300, 1500 and 300 become 10, 20, 100 and 20.
    f.txtValue.move(150, 300, 1500, 300);
    EXPECT_EQ(f.txtValue.widget().geometry(), QRect(10, 20, 100, 20));
    try {
        f.txtValue.move(0, 0, -15, 300);
        FAIL();
    } catch (const core::RuntimeError& e) {
        EXPECT_TRUE(forms::is(e, forms::InvalidPropertyValue));
    }
    EXPECT_EQ(f.txtValue.geometry().width, 1500);  // the old size stays
    EXPECT_THROW(f.move(0, 0, 100, -1), core::RuntimeError);
    EXPECT_EQ(f.geometry().height, 1800);
    EXPECT_EQ(forms::twipsToPixels(12000), 800);
    EXPECT_EQ(forms::twipsToPixels(-60), -4);
    // 22 twips are about 1.47 pixels and give 1.
    EXPECT_EQ(forms::twipsToPixels(22), 1);
    EXPECT_EQ(forms::pixelsToTwips(212), 3180);
    EXPECT_EQ(forms::vbRGB(0, 0xFF, 0), 0x0000FF00);
    EXPECT_EQ(forms::fromVbColor(0x000000FF), QColor(255, 0, 0));  // &H000000FF& is red
    // Blue sits in the third byte and red in the lowest, the reverse of the usual RGB order.
    EXPECT_EQ(forms::toVbColor(QColor(0, 0, 255)), 0x00FF0000);
}

// The fixed border works by making the minimum and maximum size equal: 3000 by 1500 twips pins 200
// by 100 pixels. A move by code must shift both limits, or the old maximum would hold the height
// at 100.
TEST_F(LifeCycle, AFixedDialogCannotBeResizedButItsOwnMovesSetItsSize) {
    PlainForm f("frmFixed");
    f.move(0, 0, 3000, 1500);
    forms::fixedDialog(f);
    EXPECT_EQ(f.window().minimumSize(), QSize(200, 100));
    EXPECT_EQ(f.window().maximumSize(), QSize(200, 100));
    f.move(0, 0, 3000, 3000);  // a form folding out
    EXPECT_EQ(f.window().minimumSize(), QSize(200, 200));
    EXPECT_EQ(f.window().maximumSize(), QSize(200, 200));
    EXPECT_EQ(f.window().size(), QSize(200, 200));
    f.setFixedBorder(false);
    EXPECT_EQ(f.window().minimumSize(), QSize(0, 0));
}
