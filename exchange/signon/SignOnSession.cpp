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

SignOnSession::SignOnSession(std::string serverLocation, std::string serversFile)
    : server_(std::move(serverLocation)), serversFile_(std::move(serversFile)) {}

SignOnSession::~SignOnSession() {
    if (signOn_ == 0) return;
    ornik_sso_logout(signOn_, "");
    ornik_sso_closesrv(signOn_);
}

bool SignOnSession::Open(const std::string& user, const std::string& password, std::string& why, bool& refused) {
    refused = false;
    const std::string address = server_ + "qlxJsSDO";
    const auto signIn = [&](const std::string& u, const std::string& p, std::string& reply) {
        const int r = remote::SignIn(address, u, p, reply);
        if (r < 0) {
            refused = remote::LastHttpStatus() == 401;
            why = refused ? "accesso al server rifiutato per l'utente " + user : oneLine(remote::LastErrorText());
        }
        return r;
    };
    std::string reply;
    const int first = signIn(user, password, reply);
    if (first != 0) return first > 0;
    const std::string named = sso::ServerOfReply(reply);
    if (named.empty()) {
        why = "il server non ha aperto una sessione per l'utente " + user;
        return false;
    }
    // A user of a sign-on server: its ticket goes once to the central server, as at the login.
    if (signOn_ == 0) {
        ornik_sso_setsettings(serversFile_);
        signOn_ = ornik_sso_fillsrv(named, "sso", server_, "qlxJsSDO", "Server ZODADIVADIV");
        if (signOn_ == 0) {
            why = ornik_sso_lasterror();
            return false;
        }
    }
    if (const std::int32_t rc = ornik_sso_login(signOn_, user, password, kSignOnProfile); rc != 0) {
        refused = rc == kSignOnRefused;
        why = ornik_sso_lasterror();
        return false;
    }
    if (signIn("", ornik_sso_taketicket(), reply) > 0) return true;
    if (why.empty()) why = "il server non ha aperto una sessione per l'utente " + user;
    refused = false;  // the ticket, not the user's credentials
    return false;
}
