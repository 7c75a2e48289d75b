#pragma once
// The login window: authenticates the user at the server, loads the server parameters and the
// user's rows, checks the credentials and the clock, refreshes the local municipality tables when
// the server's date changed, and hands over to the main window (or ends the session).
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/server/UserSession.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

struct LaunchCredentials;

class frmLogin : public forms::Form {
public:
    frmLogin();

    void DoLogin();

    // The window's events; the framework's hooks and the controls' events call them.
    // Load: registers the window and fills the user name from servers.dat [DEFAULT] UID.
    void Form_Load();
    // Every activation: the HTTP log restarted, then the boxes filled from the launch text or the
    // command-line file, which arms TimerDoLogin when both are filled.
    void Form_Activate();
    // Ends the session after no admitted login; otherwise stores the user name and shows the main
    // window. Either way the window leaves the registry.
    void Form_Unload(bool& cancel);
    // DoLogin; an admitted user (UserRole above 0) hides and unloads the window.
    void cmdOk_Click();
    void cmdCancel_Click();
    // Disarms itself and presses OK.
    void TimerDoLogin_Timer();
    // Every key, before the box that has the focus, when KeyHandler is installed.
    void Form_KeyDown(int& keyCode, int shift);

    // A program with a login procedure of its own installs it here; DoLogin then runs it.
    static std::function<void(frmLogin&)>& Procedure();
    // A program that handles keys on the login window installs the handler here before the window
    // is made: the window then previews every key (Form::KeyDown).
    static std::function<void(frmLogin&, int& keyCode, int shift)>& KeyHandler();
    // Keeps the text between "<client>" and "</client>" of ClientName, or empties it.
    static void ExtractClientName();
    // Refreshes the municipality tables when PROVINCIE is empty or the server's DATATABELLE is not
    // the local one; DbTabelle names the open tabelle.mdb afterwards. Errors end it quietly.
    static void refreshTables();
    // The refusal box, then the focus on the whole password.
    void ShowRefusal();
    // The credential check's function mode: the server function named `function` (DATOLOGIN) is
    // asked, with CurrentUser, from DUAL into login.dat; true when its answer is CurrentPassword,
    // exactly. A failed query (or a name that is no function name, never sent) shows "Errore sul
    // server, riprovare il login" and sets UserRole to 0. login.dat is deleted before and after.
    static bool PasswordFunctionAnswers(const std::string& function);

    // The local time as YYYYMMDDHHNNSS for the clock check (tests replace it).
    static std::function<std::string()>& NowStamp();
    // The largest clock difference that gives no warning, in seconds.
    static constexpr std::int64_t kMaxClockOffset = 18000;

    forms::Label lblLabels0{*this, "lblLabels(0)", {.at = {120, 180, 1300, 270}, .caption = "&Nome utente:"}};
    forms::TextBox txtUserName{*this, "txtUserName", {.at = {1500, 150, 2300, 330}}};
    forms::Label lblLabels1{*this, "lblLabels(1)", {.at = {120, 600, 1300, 270}, .caption = "&Password:"}};
    forms::TextBox txtPassword{*this, "txtPassword", {.at = {1500, 570, 2300, 330}, .password = true}};
    forms::CommandButton cmdOK{*this, "cmdOK", {.at = {500, 1100, 1400, 390}, .caption = "OK", .isDefault = true}};
    forms::CommandButton cmdCancel{*this, "cmdCancel",
                                   {.at = {2100, 1100, 1400, 390}, .caption = "Cancel", .isCancel = true}};
    forms::Timer TimerDoLogin{*this, "TimerDoLogin", {.interval = 100, .enabled = false}};

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload(bool& cancel) override;

private:
    void fillFromLaunchText();
    void fillFromCommandLineFile();
    void fill(const LaunchCredentials& c);
    bool checkCredentials();
    void readUserRows();

    // A login's boxes let events through: a click (or the timer, armed anew by an activation)
    // while one runs is ignored rather than start a second login inside the first.
    bool loggingIn_ = false;
};
