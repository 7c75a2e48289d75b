#pragma once
// The station's one connection to a sign-on server: opened by the login, closed by the next
// sign-on and by the shutdown hook.
#include <cstdint>
#include <string>

namespace ornik_sso {

// The handle of the open connection (0 when the server was not configured).
std::int32_t SsoHandle();
// -1 while a connection is open, else 0.
std::int16_t SsoOpen();
// Closes an open connection first; the connection counts as open afterwards, whatever the handle.
void OpenSession(const std::string& ssoServer, const std::string& serverLocation);
// When a connection is open: signs the user off and closes it.
void CloseSession();

}  // namespace ornik_sso
