#pragma once
// The exchange station's login on the foundation's login window: the login procedure (probe,
// typed credentials on a 401, single sign-on when the reply names a sign-on server, the user's
// rows, server parameters and time, the password and version checks, the table refresh) and the
// key handler that switches to a saved settings file (Shift + "<>"), and the sign-in the
// session's renewal uses.
#include <cstdint>
#include <string>
#include <vector>

class frmLogin;

// -1 when the login request carried the typed credentials, else 0.
inline std::int16_t LoginHttpAuth = 0;
inline std::string SsoServer;
inline std::vector<std::int32_t> UserRoles;
inline std::vector<std::int32_t> UserSectors;

namespace StationLogin {

void DoLogin(frmLogin& form);
// Shift + "<>" when DataFolder/bak exists: pick a bak/servers*.dat and make it servers.dat.
// Consumes the key (keyCode 0) then.
void Form_KeyDown(frmLogin& form, int& keyCode, int shift);
// The session's renewal (SessionRenewal::SetSignIn): the user signed on again as the login signs
// on, through the sign-on server where the server sends the user (SignOnSession).
bool SignIn(const std::string& user, const std::string& password, std::string& why, bool& refused);
// Signs off the sign-on session the last SignIn opened, if any.
void CloseSignIn();
// Puts DoLogin and Form_KeyDown into the login window's seams and SignIn into the renewal.
void Install();

}  // namespace StationLogin
