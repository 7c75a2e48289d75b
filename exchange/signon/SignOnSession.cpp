// A session at the central server through the sign-on server where it asks for one (SignOnSession.h).
#include "exchange/signon/SignOnSession.h"

#include <algorithm>

#include "exchange/signon/SsoClient.h"
#include "platform/remote/HttpClient.h"

namespace {

// The profile the station's login signs on with.
constexpr const char* kSignOnProfile = "BACK OFFICE";
// ornik_sso_login's result when the sign-on server refused the credentials.
constexpr std::int32_t kSignOnRefused = 3;

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

namespace signon {

std::int32_t Connect(const std::string& ssoServer, const std::string& serverLocation) {
    return ornik_sso_fillsrv(ssoServer, "sso", serverLocation, "qlxJsSDO", "Server ZODADIVADIV");
}

Outcome SignOn(std::int32_t handle, const std::string& user, const std::string& password,
               const std::function<bool(const std::string& ticket)>& sendTicket) {
    if (password.empty()) return Outcome::Refused;
    if (const std::int32_t rc = ornik_sso_login(handle, user, password, kSignOnProfile); rc != 0)
        return rc == kSignOnRefused ? Outcome::Refused : Outcome::Failed;
    // The ticket goes once with this request; the server checks it with the sign-on server.
    return sendTicket(ornik_sso_taketicket()) ? Outcome::SignedOn : Outcome::TicketNotTaken;
}

}  // namespace signon

SignOnSession::SignOnSession(std::string serverLocation, std::string serversFile)
    : server_(std::move(serverLocation)), serversFile_(std::move(serversFile)) {}

SignOnSession::~SignOnSession() {
    if (signOn_ == 0) return;
    ornik_sso_logout(signOn_, "");
    ornik_sso_closesrv(signOn_);
}

bool SignOnSession::Open(const std::string& user, const std::string& password, std::string& why, bool& refused) {
    refused = false;
    why.clear();
    const std::string address = server_ + "qlxJsSDO";
    const std::string serverRefused = "accesso al server rifiutato per l'utente " + user;
    const auto signIn = [&](const std::string& u, const std::string& p, std::string& reply) {
        const int r = remote::SignIn(address, u, p, reply);
        if (r < 0) {
            refused = remote::LastHttpStatus() == 401;
            why = refused ? serverRefused : oneLine(remote::LastErrorText());
        }
        return r;
    };
    std::string reply;
    const int first = signIn(user, password, reply);
    if (first != 0) return first > 0;
    const std::string named = sso::ServerOfReply(reply);
    const std::string noSession = "il server non ha aperto una sessione per l'utente " + user;
    if (named.empty()) {
        why = noSession;
        return false;
    }
    // A user of a sign-on server: its ticket goes once to the central server, as at the login.
    if (signOn_ == 0) {
        ornik_sso_setsettings(serversFile_);
        signOn_ = signon::Connect(named, server_);
        if (signOn_ == 0) {
            why = ornik_sso_lasterror();
            return false;
        }
    }
    switch (signon::SignOn(signOn_, user, password, [&](const std::string& ticket) { return signIn("", ticket, reply) > 0; })) {
        case signon::Outcome::SignedOn: return true;
        case signon::Outcome::Refused:
            refused = true;
            // An empty password was never sent: the client's last error is an earlier call's.
            why = password.empty() ? serverRefused : ornik_sso_lasterror();
            return false;
        case signon::Outcome::Failed: why = ornik_sso_lasterror(); return false;
        case signon::Outcome::TicketNotTaken:
            if (why.empty()) why = noSession;
            refused = false;  // the ticket, not the user's credentials
            return false;
    }
    return false;
}
