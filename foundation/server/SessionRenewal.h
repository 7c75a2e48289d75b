#pragma once
// Signing in again when the server has ended the session (its idle limit ran out, or it was
// restarted): once silently with the credentials of the run, else by asking the person. The
// remote access layer calls Renew() when a request is refused for want of a session and then
// repeats the request, with its request id.
//
//     if (SessionRenewal::SessionEnded(rc) && SessionRenewal::Renew()) rc = call();
#include <cstdint>
#include <functional>
#include <string>

namespace SessionRenewal {

// The address of the authentication, read when a renewal runs (the context object installs it).
// With an address the HTTP client's file transfers that go with the session are renewed too
// (remote::SetSessionRenewal); without one they are not.
void SetAddress(std::function<std::string()> address);
// Asks the person to sign in again; answers true when a new session is open. The login window
// installs it after a successful login; without one a failed silent sign-in ends the renewal.
void SetAsk(std::function<bool()> ask);

// Whether a library call's result says the server refused the session (HTTP 401).
bool SessionEnded(std::int32_t rc);
// After a successful login only: one silent sign-in with CurrentUser and CurrentPassword, else
// the ask. True when a new session is open. A renewal that runs already is not started again.
bool Renew();

}  // namespace SessionRenewal
