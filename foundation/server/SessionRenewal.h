#pragma once
// Signing in again when the server has ended the session (its idle limit ran out, or it was
// restarted): once silently with the credentials of the run, in the way the program's login
// signs in (SetSignIn), else by asking the person. The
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

// How a user signs in again: true when a new session is open; else false, with `refused` when a
// server refused the credentials and the reason in `why` (empty: the HTTP client's last error).
// Without one (the default) the credentials go to the authentication address alone; Colvara
// installs its login's way, through the sign-on server where the server asks for it.
using SignInWay = std::function<bool(const std::string& user, const std::string& password, std::string& why, bool& refused)>;
void SetSignIn(SignInWay way);
// Signs `user` in again with `password` in the installed way.
bool SignIn(const std::string& user, const std::string& password, std::string& why, bool& refused);

// Whether a library call's result says the server refused the session (HTTP 401).
bool SessionEnded(std::int32_t rc);
// After a successful login only: one silent SignIn with CurrentUser and CurrentPassword, else
// the ask. True when a new session is open. A renewal that runs already is not started again.
bool Renew();

}  // namespace SessionRenewal
