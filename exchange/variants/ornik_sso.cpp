/*
 * Keeps one sign-on connection in two file-wide variables; opening ends the earlier one first, and
 * closing an already closed session does nothing.
 */
#include "exchange/variants/ornik_sso.h"

#include "exchange/signon/SignOnSession.h"
#include "exchange/signon/SsoClient.h"

namespace ornik_sso {
namespace {

std::int32_t handle = 0;
std::int16_t open = 0;

}  // namespace

std::int32_t SsoHandle() { return handle; }
std::int16_t SsoOpen() { return open; }

void OpenSession(const std::string& ssoServer, const std::string& serverLocation) {
    if (open == -1) CloseSession();
    // Set whatever Connect returns, so a handle of 0 still gets its CloseSession.
    open = -1;
    handle = signon::Connect(ssoServer, serverLocation);
}

void CloseSession() {
    if (open == 0) return;
    open = 0;
    ornik_sso_logout(handle, "");
    ornik_sso_closesrv(handle);
}

}  // namespace ornik_sso
