#pragma once
// The exchange station's login on the foundation's login window: the login procedure (probe,
// typed credentials on a 401, single sign-on when the reply names a sign-on server, the user's
// rows, server parameters and time, the password and version checks, the table refresh) and the
// key handler that switches to a saved settings file (Shift + "<>").
// Install() puts both into the login window's seams.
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
void Install();

}  // namespace StationLogin
