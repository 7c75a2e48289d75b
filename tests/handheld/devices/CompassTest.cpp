/*
 * Checks CCompass and its calibration dialog against a simulated driver whose reading, turning and
 * answers are set through free functions. The simulator's state belongs to the process and not to
 * one compass, so the fixture clears it around its tests, and tests that loop over driver answers
 * clear it again per case. What decides whether the driver loads is put in place before the
 * CCompass is made, and a ScriptedPrompter is there first to take the message boxes. Readings flow
 * from the simulator through GetHeading into the dialog's text; calibration requests flow the
 * other way.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "handheld/devices/CCompass.h"
#include "handheld/devices/CCompassCalibrationDlg.h"
#include "handheld/devices/SimulatedCompass.h"
#include "tests/support/ScriptedPrompter.h"

namespace sim = devices::simulated_compass;
using testing_support::ScriptedPrompter;

namespace {

// Without the environment variable the driver counts as absent, so tests that need a working
// compass use this fixture. Resetting on both sides keeps a reading or a refused answer from
// leaking into the next test.
class SimulatedCompassTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PELANDRA_COMPASS", "simulated", 1);
        sim::reset();
    }
    void TearDown() override {
        unsetenv("PELANDRA_COMPASS");
        sim::reset();
    }
};

}  // namespace

TEST_F(SimulatedCompassTest, HeadingsFromRawReadings) {
    ScriptedPrompter prompter;
    CCompass compass;
    struct Case {
        std::int32_t raw;
        double heading;
    };
    // A positive reading, in tenths of a degree, gives 360 minus its degrees: 900 gives 360 - 90 =
    // 270 and 3599 gives 0.1. Zero stays 0 rather than becoming 360, and a negative reading keeps
    // its sign, -50 giving -5.
    for (Case c : {Case{900, 270}, Case{0, 0}, Case{1, 359.9}, Case{1800, 180}, Case{2700, 90}, Case{3599, 0.1},
                   Case{-50, -5}}) {
        sim::setReading(c.raw);
        EXPECT_NEAR(compass.GetHeading(), c.heading, 1e-9) << "raw " << c.raw;
    }
    // The device's whole range gives headings the map can draw, turning the other way round.
    double previous = 360;
    // Starts at 1 because reading 0 gives heading 0, which would break the lower bound and the
    // steady fall from 359.9 to 0.1.
    for (std::int32_t raw = 1; raw < 3600; ++raw) {
        sim::setReading(raw);
        double h = compass.GetHeading();
        ASSERT_GT(h, 0);
        ASSERT_LT(h, 360);
        ASSERT_LT(h, previous);
        previous = h;
    }
}

// The demo's compass turns steadily with the time, either way and through north, and stands still
// once a reading is set. How far it turned is held against the time measured around the reading:
// a slow machine widens the range rather than failing it.
TEST_F(SimulatedCompassTest, TurnsSteadilyUntilAReadingIsSet) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    ScriptedPrompter prompter;
    CCompass compass;
    // From reading `raw`, turning `tenthsPerSecond` (the heading goes down as the reading goes up).
    auto turn = [&](std::int32_t raw, double tenthsPerSecond) {
        sim::setReading(raw);
        const double start = compass.GetHeading();
        // The turn starts somewhere between `before` and `set`, and the heading is read somewhere
        // between `asked` and `after`. The true turning time is therefore at least asked - set and
        // at most after - before.
        const auto before = Clock::now();
        sim::setTurning(tenthsPerSecond);
        const auto set = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto asked = Clock::now();
        const double heading = compass.GetHeading();
        const auto after = Clock::now();
        EXPECT_GE(heading, 0);
        EXPECT_LT(heading, 360);
        // fmod keeps the sign of its argument, so whole turns are added first. From 0.2 down past
        // north to 359.8 the sum is 0.2 - 359.8 + 720 = 360.4, which leaves 0.4 degrees.
        const double degrees = std::fmod((tenthsPerSecond > 0 ? start - heading : heading - start) + 720, 360);
        const double speed = std::fabs(tenthsPerSecond) / 10;
        // The reading is in whole tenths of a degree.
        EXPECT_GE(degrees, speed * seconds(set, asked) - 0.1) << "from " << start << " to " << heading;
        EXPECT_LE(degrees, speed * seconds(before, after) + 0.1) << "from " << start << " to " << heading;
    };
    turn(3598, 20);   // 2 degrees a second from 0.2, past north: the reading starts again from 0
    turn(1800, -20);  // the other way
    sim::setReading(900);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(compass.GetHeading(), 270);
}

TEST_F(SimulatedCompassTest, DriverFailuresLeaveNoCompass) {
    struct Case {
        const char* what;
        const char* message;
    };
    for (Case c : {Case{"absent", "COMPASS.dll load failed!!"},
                   Case{"an export missing", "COMPASS.dll required functions not found!!"},
                   Case{"init refused", "COMPASS.dll init failed!!"}}) {
        SCOPED_TRACE(c.what);
        sim::reset();
        std::string what = c.what;
        if (what == "absent") unsetenv("PELANDRA_COMPASS");
        if (what == "an export missing") sim::removeExport("I2C_ExitCalibrationMode");
        if (what == "init refused") sim::setInitResult(0);
        // A reading that would give 270, so that -1 can only come from the compass having no
        // driver.
        sim::setReading(900);
        ScriptedPrompter prompter;
        prompter.expectMessage(c.message);
        CCompass compass;
        EXPECT_EQ(compass.GetHeading(), -1.0);
        EXPECT_FALSE(compass.EnterCalibration());
        EXPECT_FALSE(compass.ExitCalibration());
        EXPECT_FALSE(sim::calibrating());
        // The fixture sets the variable once per test, so the "absent" case has to put it back for
        // the cases after it.
        setenv("PELANDRA_COMPASS", "simulated", 1);
    }
}

TEST(Compass, AbsentByDefault) {
    unsetenv("PELANDRA_COMPASS");
    ScriptedPrompter prompter;
    prompter.expectMessage("COMPASS.dll load failed!!");
    CCompass compass;
    EXPECT_EQ(compass.GetHeading(), -1.0);
}

TEST_F(SimulatedCompassTest, CalibrationDialogShowsTheHeading) {
    ScriptedPrompter prompter;
    CCompass compass;
    CCompassCalibrationDlg dlg(&compass);
    EXPECT_EQ(dlg.windowTitle(), "Calibration");
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.txtHeading->text(), "0");
    EXPECT_TRUE(dlg.m_timer.isActive());
    EXPECT_EQ(dlg.m_timer.interval(), 500);
    EXPECT_TRUE(dlg.btnStart->isEnabled());
    EXPECT_FALSE(dlg.btnStop->isEnabled());
    EXPECT_TRUE(dlg.txtHeading->isReadOnly());

    sim::setReading(900);
    // The tick is called directly, so the test neither waits 500 ms nor needs an event loop.
    dlg.OnTimer();
    EXPECT_EQ(dlg.txtHeading->text(), "270");
    sim::setReading(3599);
    dlg.OnTimer();
    // The text carries 15 significant digits, enough to show the rounding error of the subtraction
    // from 360. The tolerance of 1e-9 in the raw readings test hides the same error.
    EXPECT_EQ(dlg.txtHeading->text(), "0.0999999999999659");
    dlg.reject();
    EXPECT_FALSE(dlg.m_timer.isActive());
}

TEST(CompassCalibration, WithoutACompassTheDialogShowsMinusOne) {
    unsetenv("PELANDRA_COMPASS");
    ScriptedPrompter prompter;
    prompter.expectMessage("COMPASS.dll load failed!!");
    CCompass compass;
    CCompassCalibrationDlg dlg(&compass);
    dlg.OnInitDialog();
    dlg.OnTimer();
    EXPECT_EQ(dlg.txtHeading->text(), "-1");
    prompter.expectMessage("Failed!!");
    dlg.OnStartCalibration();
    EXPECT_TRUE(dlg.btnStart->isEnabled());
    EXPECT_FALSE(dlg.btnStop->isEnabled());
}

TEST_F(SimulatedCompassTest, CalibrationButtons) {
    struct Case {
        bool enterAccepted, exitAccepted;
    };
    // Refusing both is left out: after a refused start the dialog has nothing to stop, so the exit
    // answer would not be asked for.
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "enter " << c.enterAccepted << " exit " << c.exitAccepted);
        sim::reset();
        sim::setEnterCalibrationResult(c.enterAccepted);
        sim::setExitCalibrationResult(c.exitAccepted);
        ScriptedPrompter prompter;
        CCompass compass;
        CCompassCalibrationDlg dlg(&compass);
        dlg.OnInitDialog();
        if (!c.enterAccepted) prompter.expectMessage("Failed!!");
        dlg.OnStartCalibration();
        EXPECT_EQ(dlg.btnStart->isEnabled(), !c.enterAccepted);
        EXPECT_EQ(dlg.btnStop->isEnabled(), c.enterAccepted);
        if (!c.enterAccepted) continue;
        if (!c.exitAccepted) prompter.expectMessage("Failed!!");
        dlg.OnStopCalibration();
        EXPECT_TRUE(dlg.btnStart->isEnabled());  // idle whatever the driver said
        EXPECT_FALSE(dlg.btnStop->isEnabled());
        EXPECT_EQ(prompter.pending(), 0u);
    }
}

TEST_F(SimulatedCompassTest, ClosingTheDialogEndsACalibration) {
    ScriptedPrompter prompter;
    CCompass compass;
    {
        CCompassCalibrationDlg dlg(&compass);
        dlg.OnInitDialog();
        dlg.OnStartCalibration();
        ASSERT_TRUE(sim::calibrating());
        dlg.reject();  // the platform's close
        EXPECT_FALSE(sim::calibrating());
        EXPECT_EQ(sim::exitCalibrationCalls(), 1);
    }
    {
        CCompassCalibrationDlg dlg(&compass);  // closed while idle: the driver is left alone
        dlg.OnInitDialog();
        dlg.accept();
        // The simulator's count runs on from the first dialog, so 1 here means that the second one
        // added no call.
        EXPECT_EQ(sim::exitCalibrationCalls(), 1);
    }
}
