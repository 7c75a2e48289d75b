// A handler that throws when Qt runs it (a click, a key, a menu command, a tick) ends its own work
// only: the box "Errore" with the detail, a line in the program's log, and the program goes on.
// A handler raised by code lets its exception reach that code.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <stdexcept>

#include "platform/core/RuntimeError.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/TabStrip.h"
#include "tests/platform/forms/FormsFixture.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

// Form with a different failing handler for each kind of event, beside one button that works. The
// counter on that button shows whether the form still answers after a failure.
class frmFaulty : public forms::Form {
public:
    frmFaulty() : Form("frmFaulty", {.caption = "Prova", .at = {0, 0, 4800, 2400}}) {
        cmdFail.Click = [] { throw core::RuntimeError(core::ErrorCode::Overflow); };
        cmdCount.Click = [this] { ++counted; };
        txtKey.KeyPress = [](int& key) {
            // Other keys pass unchanged, so the same box can show both a refused key and normal
            // typing around it.
            if (key == 'x') throw std::runtime_error("tasto rifiutato");
        };
        txtChange.Change = [] { throw std::runtime_error("cambio rifiutato"); };
        tabs.Click = [](int) { throw std::runtime_error("scheda rifiutata"); };
    }
    int counted = 0;
    forms::CommandButton cmdFail{*this, "cmdFail", {.at = {120, 120, 1200, 375}, .caption = "Guasto"}};
    forms::CommandButton cmdCount{*this, "cmdCount", {.at = {1440, 120, 1200, 375}, .caption = "Conta"}};
    forms::TextBox txtKey{*this, "txtKey", {.at = {120, 600, 2400, 315}}};
    forms::TextBox txtChange{*this, "txtChange", {.at = {120, 1000, 2400, 315}}};
    forms::TabStrip tabs{*this, "tabs", {.at = {120, 1400, 4000, 800}, .tabs = {"Uno", "Due"}}};
};

class DispatchTest : public formstest::FormsTest {
protected:
    DispatchTest() {
        // Failure lines are kept in memory for the checks. The function captures this fixture, so
        // the destructor must take it out again before the members go away.
        forms::setFailureLog([this](const std::string& line) { logged.push_back(line); });
        form.show();
        qtCatchUp();
    }
    ~DispatchTest() override {
        // The form is unloaded while the log is still connected, so a failure during unloading
        // would be recorded too.
        form.unload();
        forms::setFailureLog(nullptr);
    }
    static void pressKey(QWidget& w, int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&w, &press);
    }
    testing_support::ScriptedPrompter prompter;
    std::vector<std::string> logged;
    frmFaulty form;
};

TEST_F(DispatchTest, AFailedClickShowsTheBoxWritesTheLogAndTheFormGoesOn) {
    // The "re:" prefix marks a pattern. The detail must close the message after two carriage
    // returns, giving the error number and its text.
    prompter.expectMessage("re:^Si \xC3\xA8 verificato un errore imprevisto.*\r\rDettaglio: Errore 6: Overflow$",
                           prompt::OK, "Errore");
    // Clicking the Qt button makes Qt run the handler. Calling click() on the control would count
    // as code, and the exception would come back here instead.
    static_cast<QAbstractButton&>(form.cmdFail.widget()).click();
    EXPECT_EQ(prompter.pending(), 0u);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].icon, prompt::Icon::Critical);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Overflow"), std::string::npos);

    static_cast<QAbstractButton&>(form.cmdCount.widget()).click();
    EXPECT_EQ(form.counted, 1);
    EXPECT_TRUE(form.visible());
}

TEST_F(DispatchTest, AFailedKeyIsNotTypedAndTheNextKeysAre) {
    prompter.expectMessage("re:.*Dettaglio: tasto rifiutato$", prompt::OK, "Errore");
    form.txtKey.setFocus();
    pressKey(form.txtKey.edit(), Qt::Key_A, "a");
    pressKey(form.txtKey.edit(), Qt::Key_X, "x");
    pressKey(form.txtKey.edit(), Qt::Key_B, "b");
    // The x whose handler threw is dropped, while the a before it and the b after it stay.
    EXPECT_EQ(form.txtKey.text(), "ab");
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(DispatchTest, EventsRaisedByCodeReachTheCode) {
    // No box is scripted in this test: the exceptions must reach the caller, and both the messages
    // and the log must stay empty.
    EXPECT_THROW(form.txtChange.setText("nuovo"), std::runtime_error);
    EXPECT_THROW(form.tabs.setTab(1), std::runtime_error);
    EXPECT_THROW(form.cmdFail.click(), core::RuntimeError);  // a test's click is code
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(logged.empty());
}

TEST(DispatchTimer, AFailedTickIsReportedAndTheTimerGoesOn) {
    testing_support::ScriptedPrompter prompter;
    prompter.acceptAll();
    std::vector<std::string> logged;
    forms::setFailureLog([&](const std::string& line) { logged.push_back(line); });
    forms::QtClock clock;
    int ticks = 0;
    const auto id = clock.start(1, [&] {
        // Just the first tick throws, so reaching three ticks proves that the timer outlived the
        // failure, and one log line and one box are expected.
        if (++ticks == 1) throw std::runtime_error("primo giro");
    });
    QElapsedTimer deadline;
    // The limit of 20 seconds, checked in the loop below, keeps a stopped timer from hanging the
    // test; it then fails on the tick count.
    deadline.start();
    while (ticks < 3 && deadline.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The tick function refers to local variables, so the timer is stopped before they go out of
    // scope.
    clock.stop(id);
    forms::setFailureLog(nullptr);
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_EQ(prompter.messages.size(), 1u);
}

}  // namespace
