#pragma once
// Small forms and the test fixture shared by the forms tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "platform/forms/Application.h"
#include "platform/forms/Clock.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/ModalRunner.h"

namespace formstest {

// Every test runs with the life-cycle trace on, a scripted modal runner whose unused scripts fail
// the test, and a manual clock.
class FormsTest : public ::testing::Test {
protected:
    FormsTest() {
        forms::app().setTrace(&trace);
        modal.onUnused = [](const std::string& what) { ADD_FAILURE() << what; };
    }
    ~FormsTest() override { forms::app().setTrace(nullptr); }
    // Lets Qt deliver what it has queued (window activation and focus), without waiting.
    static void qtCatchUp() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    std::vector<std::string> trace;
    forms::ManualClock clock;
    forms::ScriptedModalRunner modal;
};

// A form with nothing of its own; its Deactivate records whether it was still visible.
class PlainForm : public forms::Form {
public:
    explicit PlainForm(std::string name) : Form(std::move(name)) {}
    bool visibleAtDeactivate = true;

protected:
    void onDeactivate() override { visibleAtDeactivate = visible(); }
};

// The kind of one-value dialog the programs use: set up through a public member, shown modally,
// read back through public members after it closes. A user close counts as Annulla.
class frmAsk : public forms::Form {
public:
    frmAsk() : Form("frmAsk", {.caption = "Valore", .at = {0, 0, 4800, 1800}}) {
        cmdOK.Click = [this] {
            if (txtValue.text().empty()) return;  // stays open
            aborted = false;
            hide();
        };
        cmdCancel.Click = [this] { hide(); };
        txtValue.KeyPress = [](int& key) {
            if (key == ',') key = '.';
            if (key != '.' && key != 8 && (key < '0' || key > '9')) key = 0;
        };
        txtValue.LostFocus = [this] { ++lostFocus; };
    }

    std::string prompt;    // set by the caller before the show
    bool aborted = true;   // read by the caller after it
    int lostFocus = 0;

    forms::Label lblPrompt{*this, "lblPrompt", {.at = {120, 120, 4500, 285}}};
    forms::TextBox txtValue{*this, "txtValue", {.at = {120, 480, 2400, 315}, .maxLength = 6}};
    forms::CommandButton cmdOK{*this, "cmdOK", {.at = {2640, 480, 900, 375}, .caption = "OK", .isDefault = true}};
    forms::CommandButton cmdCancel{*this, "cmdCancel", {.at = {3660, 480, 900, 375}, .caption = "Annulla", .isCancel = true}};

protected:
    void onLoad() override { lblPrompt.setCaption(prompt); }
    void onActivate() override { txtValue.setFocus(); }
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override {
        if (cause == forms::UnloadMode::FormControlMenu) {
            cancel = true;
            hide();
        }
    }
    void resetMembers() override {
        prompt.clear();
        aborted = true;
        lostFocus = 0;
    }
};

}  // namespace formstest
