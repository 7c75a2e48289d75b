/*
 * Opens a new server session for the current user through callbacks held in one static state.
 * Renew tries SignIn first and turns to the ask callback only when that fails. SignIn prefers the
 * installed way over the address.
 */
#include "foundation/server/SessionRenewal.h"

#include "foundation/server/UserSession.h"
#include "platform/remote/HttpClient.h"

namespace SessionRenewal {

namespace {

struct State {
    std::function<std::string()> address;
    std::function<bool()> ask;
    SignInWay signIn;
    bool renewing = false;
};

State& st() {
    static State s;
    return s;
}

}  // namespace

void SetAddress(std::function<std::string()> address) {
    // The file transfers that go with the session take the same renewal.
    remote::SetSessionRenewal(address ? std::function<bool()>(Renew) : nullptr);
    st().address = std::move(address);
}
void SetAsk(std::function<bool()> ask) { st().ask = std::move(ask); }
void SetSignIn(SignInWay way) { st().signIn = std::move(way); }

bool SignIn(const std::string& user, const std::string& password, std::string& why, bool& refused) {
    State& s = st();
    why.clear();
    refused = false;
    if (s.signIn) return s.signIn(user, password, why, refused);
    if (!s.address) return false;
    if (remote::RenewSession(s.address(), user, password) != 0) return true;
    refused = remote::LastHttpStatus() == 401;
    return false;
}

bool SessionEnded(std::int32_t rc) { return remote::SessionRefused(rc); }

bool Renew() {
    State& s = st();
    // The address is required even when an installed way would sign in without it. A nested call,
    // as from a request refused during the ask, gets false instead of recursing.
    if (s.renewing || UserRole <= 0 || CurrentUser.empty() || !s.address) return false;
    s.renewing = true;
    // Clears the flag on every return and on an exception; left set, it would block later
    // renewals.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{s.renewing};
    std::string why;
    bool refused = false;
    if (SignIn(CurrentUser, CurrentPassword, why, refused)) return true;
    return s.ask && s.ask();
}

}  // namespace SessionRenewal
