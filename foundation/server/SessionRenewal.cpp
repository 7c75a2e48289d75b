#include "foundation/server/SessionRenewal.h"

#include "foundation/server/UserSession.h"
#include "platform/remote/HttpClient.h"

namespace SessionRenewal {

namespace {

struct State {
    std::function<std::string()> address;
    std::function<bool()> ask;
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

bool SessionEnded(std::int32_t rc) { return remote::SessionRefused(rc); }

bool Renew() {
    State& s = st();
    if (s.renewing || UserRole <= 0 || CurrentUser.empty() || !s.address) return false;
    s.renewing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{s.renewing};
    if (remote::RenewSession(s.address(), CurrentUser, CurrentPassword) != 0) return true;
    return s.ask && s.ask();
}

}  // namespace SessionRenewal
