/*
 * Asks for the password again and signs the run's user in to a new session. Ask shows the window
 * modally; OK and Cancel merely hide it, so that Ask can still read signedIn before it unloads the
 * window. CurrentPassword changes only after a successful sign-in.
 */
#include "foundation/forms/SessionLogin.h"

#include <QString>

#include "foundation/server/SessionRenewal.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "platform/core/RuntimeError.h"
#include "platform/forms/Screen.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"

SessionLogin::SessionLogin() : Form("SessionLogin", {.caption = "Login [KEBO CLIENT]", .at = {0, 0, 4800, 2600}}) {
    forms::fixedDialog(*this);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { hide(); };
}

bool SessionLogin::Ask() {
    SessionLogin f;
    f.load();
    f.show(forms::ShowMode::Modal);
    // Read before the unload, because resetMembers sets signedIn back to false.
    const bool ok = f.signedIn;
    f.unload();
    return ok;
}

void SessionLogin::onLoad() {
    txtUserName.setText(CurrentUser);
    forms::Geometry g = geometry();
    move((forms::Screen::widthTwips() - g.width) / 2, (forms::Screen::heightTwips() - g.height) / 2);
}

void SessionLogin::onActivate() {
    try {
        txtPassword.setFocus();
    } catch (const core::RuntimeError&) {
    }
}

void SessionLogin::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    // Closed from its title bar: as Cancel.
    if (cause != forms::UnloadMode::FormControlMenu) return;
    // The unload is refused and the window just hidden, which leaves the unloading to Ask.
    cancel = true;
    hide();
}

void SessionLogin::cmdOK_Click() {
    const std::string password = txtPassword.text();
    std::string why;
    bool refused = false;
    if (SessionRenewal::SignIn(CurrentUser, password, why, refused)) {
        CurrentPassword = password;
        signedIn = true;
        hide();
        return;
    }
    // A refusal by the server has a fixed text; another failure shows its own reason, or the last
    // server error when none was given.
    if (refused) prompt::MsgBox("Nomeutente o Password sbagliata", prompt::Exclamation);
    else prompt::MsgBox(why.empty() ? SidSde::GetLastErrorText() : why, prompt::Exclamation);
    try {
        txtPassword.setFocus();
    } catch (const core::RuntimeError&) {
    }
    txtPassword.setSelStart(0);
    // The length is counted in UTF-16 units, as QString does: "però" is 4, though its UTF-8 text
    // has 5 bytes.
    txtPassword.setSelLength(static_cast<int>(QString::fromStdString(password).size()));
}
