#pragma once
// The login window once more, when the server has ended the session and the silent sign-in with
// the run's credentials failed (the password was changed meanwhile): the user stays the one of
// the run, the person types the password again, and the request that was refused is repeated.
// Cancel leaves the work where it is; the request then fails as any other.
//
//     SessionRenewal::SetAsk(SessionLogin::Ask);   // after a successful login
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

class SessionLogin : public forms::Form {
public:
    SessionLogin();

    // Shows the window modally; true when a new session is open.
    static bool Ask();

    // Signs in with the typed password; on success keeps it as the run's and hides the window.
    void cmdOK_Click();

    forms::Label lblMessage0{*this, "lblMessage(0)",
                             {.at = {120, 120, 4500, 270}, .caption = "Il server ha chiuso la sessione."}};
    forms::Label lblMessage1{*this, "lblMessage(1)",
                             {.at = {120, 390, 4500, 270},
                              .caption = "Inserire di nuovo la password."}};
    forms::Label lblLabels0{*this, "lblLabels(0)", {.at = {120, 780, 1300, 270}, .caption = "&Nome utente:"}};
    forms::TextBox txtUserName{*this, "txtUserName", {.at = {1500, 750, 2300, 330}, .locked = true}};
    forms::Label lblLabels1{*this, "lblLabels(1)", {.at = {120, 1200, 1300, 270}, .caption = "&Password:"}};
    forms::TextBox txtPassword{*this, "txtPassword", {.at = {1500, 1170, 2300, 330}, .password = true}};
    forms::CommandButton cmdOK{*this, "cmdOK", {.at = {500, 1700, 1400, 390}, .caption = "OK", .isDefault = true}};
    forms::CommandButton cmdCancel{*this, "cmdCancel",
                                   {.at = {2100, 1700, 1400, 390}, .caption = "Annulla", .isCancel = true}};

    // Whether the window closed on a new session.
    bool signedIn = false;

protected:
    void onLoad() override;
    void onActivate() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void resetMembers() override { signedIn = false; }
};
