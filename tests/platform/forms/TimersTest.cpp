#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>

#include "platform/forms/Screen.h"
#include "platform/prompt/Prompter.h"
#include "tests/platform/forms/FormsFixture.h"
#include "tests/support/ScriptedPrompter.h"

using formstest::frmAsk;
using Log = std::vector<std::string>;

namespace {

// A login-like form: an automatic-login timer, off at load, armed by the first activation; its
// tick switches itself off and goes on as OK would.
class frmAuto : public forms::Form {
public:
    frmAuto() : Form("frmAuto") {
        TimerDoLogin.Tick = [this] {
            TimerDoLogin.setEnabled(false);
            ++logins;
            if (succeed) unload();
        };
        Clock.Tick = [this] { ++clockTicks; };
    }
    int logins = 0;
    int clockTicks = 0;
    bool succeed = false;
    forms::Timer TimerDoLogin{*this, "TimerDoLogin", {.interval = 100, .enabled = false}};
    forms::Timer Clock{*this, "Clock", {.interval = 250}};
    forms::Timer Never{*this, "Never", {.interval = 0}};

protected:
    void onActivate() override { TimerDoLogin.setEnabled(true); }
    void resetMembers() override {
        logins = 0;
        clockTicks = 0;
    }
};

}  // namespace

class Timers : public formstest::FormsTest {};

TEST_F(Timers, TicksFollowIntervalEnabledAndTheFormsLife) {
    frmAuto f;
    f.load();
    EXPECT_FALSE(f.TimerDoLogin.running());  // off at load
    EXPECT_FALSE(f.Never.running());         // interval 0 never runs
    clock.advance(1000);
    EXPECT_EQ(f.clockTicks, 4);  // enabled by design: a tick at each interval
    EXPECT_EQ(f.logins, 0);
    f.show();  // Activate arms the automatic login
    clock.advance(1000);
    EXPECT_EQ(f.logins, 1);  // it switched itself off in its tick: one tick only
    EXPECT_EQ(f.clockTicks, 8);
    f.Clock.setEnabled(false);
    clock.advance(1000);
    EXPECT_EQ(f.clockTicks, 8);
    f.Clock.setInterval(100);  // a new interval while disabled starts nothing
    clock.advance(1000);
    EXPECT_EQ(f.clockTicks, 8);
    f.Clock.setEnabled(true);
    clock.advance(250);
    EXPECT_EQ(f.clockTicks, 10);
    f.Never.setEnabled(true);
    EXPECT_FALSE(f.Never.running());

    f.unload();  // timers stop and return to their design
    EXPECT_EQ(clock.running(), 0u);
    EXPECT_EQ(f.Clock.interval(), 250);
    EXPECT_TRUE(f.Clock.enabled());
    EXPECT_FALSE(f.TimerDoLogin.enabled());
    clock.advance(1000);
    EXPECT_EQ(f.clockTicks, 0);
}

TEST_F(Timers, ATickMayUnloadItsOwnForm) {
    frmAuto f;
    f.succeed = true;
    f.show();
    clock.advance(100);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(clock.running(), 0u);
    clock.advance(1000);  // nothing left to tick
}

TEST_F(Timers, TicksArriveWhileAModalFormOrABoxIsOpen) {
    testing_support::ScriptedPrompter prompter;
    frmAuto owner;
    owner.show();
    clock.advance(100);  // the automatic login ran once
    const int before = owner.clockTicks;
    owner.Clock.Tick = [&] {
        ++owner.clockTicks;
        if (owner.clockTicks == before + 2) prompt::MsgBox("GPS non disponibile");
    };
    prompter.expectMessage("GPS non disponibile");
    frmAsk ask;
    modal.expect<frmAsk>([&](frmAsk& f) {
        clock.advance(500);
        f.pressEscape();
    });
    ask.show(forms::ShowMode::Modal);
    EXPECT_EQ(owner.clockTicks, before + 2);
    EXPECT_EQ(owner.logins, 1);  // the return to the owner re-armed it, but time has not moved
    clock.advance(100);
    EXPECT_EQ(owner.logins, 2);
    owner.unload();
    ask.unload();
}

TEST_F(Timers, TimerIdsSetKillAndReplace) {
    Log ticks;
    forms::TimerIds timers([&](unsigned id) {
        ticks.push_back(std::to_string(id) + "@" + std::to_string(clock.now()));
    });
    forms::TimerIds* self = &timers;
    forms::TimerIds once([&](unsigned id) {
        ticks.push_back("once " + std::to_string(id));
        self->killTimer(1);
        self->setTimer(1, 1000);  // replaced from a tick: counts again from now
    });
    timers.setTimer(1, 7000);
    once.setTimer(969, 500);
    clock.advance(500);
    EXPECT_TRUE(once.killTimer(969));  // one-shot by killing itself
    EXPECT_FALSE(once.killTimer(969));
    EXPECT_FALSE(timers.killTimer(2));  // unknown: nothing
    clock.advance(2500);
    EXPECT_EQ(ticks, (Log{"once 969", "1@1500", "1@2500"}));
    timers.setTimer(1, 1000);  // setting a running id replaces it: no double ticks
    clock.advance(1000);
    EXPECT_EQ(ticks.size(), 4u);
    EXPECT_EQ(clock.running(), 1u);
}

TEST(MousePointer, OneValueNotAStack) {
    forms::Screen::setMousePointer(forms::vbHourglass);
    forms::Screen::setMousePointer(forms::vbHourglass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    forms::Screen::setMousePointer(forms::vbDefault);
    EXPECT_EQ(forms::Screen::mousePointer(), forms::vbDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // busy twice, default once: default

    forms::Screen::setMousePointer(forms::vbHourglass);
    forms::Screen::setMousePointer(forms::vbArrow);  // the receipt's arrow for its box
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // only one cursor was ever pushed
    EXPECT_THROW(forms::Screen::setMousePointer(16), core::RuntimeError);
    EXPECT_EQ(forms::Screen::mousePointer(), forms::vbArrow);  // a refused value changes nothing
    forms::Screen::setMousePointer(forms::vbDefault);
}

// The production clock: a real timer that stops itself in its first tick ticks once; interval 0
// starts nothing. The deadline only guards against a clock that never ticks.
TEST(QtClock, TicksOnTheEventLoopAndStopsFromItsOwnTick) {
    forms::QtClock clock;
    EXPECT_EQ(clock.start(0, [] {}), 0u);
    int ticks = 0;
    forms::Clock::TimerId id = 0;
    id = clock.start(1, [&] {
        ++ticks;
        clock.stop(id);
    });
    ASSERT_NE(id, 0u);
    QElapsedTimer waited;
    waited.start();
    while (ticks == 0 && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks, 1);
}
