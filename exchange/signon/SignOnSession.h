#pragma once
// A session at the central server for one user, opened as the station's login opens it: the
// credentials at the central server and, for a user the server sends to a sign-on server (named
// in servers.dat [SSO]), that server's ticket. The photo uploader keeps one for its run; the
// station signs its user on again with one when the server has ended the session.
//
//     SignOnSession s(serverLocation, serversFile);
//     std::string why; bool refused = false;
//     if (!s.Open(user, password, why, refused)) fail(refused ? "wrong password" : why);
//
// The sign-on step itself (the connection to the sign-on server and the ticket's one trip to the
// central server) is signon::Connect and signon::SignOn, which the station's login uses too.
#include <cstdint>
#include <functional>
#include <string>

namespace signon {

// The connection to the sign-on server `ssoServer` for the central server at `serverLocation`
// (ornik_sso_fillsrv); 0, with the reason in ornik_sso_lasterror, when servers.dat names none.
std::int32_t Connect(const std::string& ssoServer, const std::string& serverLocation);

enum class Outcome {
    SignedOn,        // the central server took the ticket
    Refused,         // the sign-on server refused the credentials (or the password was empty)
    Failed,          // the sign-on server could not sign the user on: ornik_sso_lasterror says why
    TicketNotTaken,  // the central server did not take the ticket
};
// Signs the user on at the sign-on server of `handle` and sends the ticket once to the central
// server through `sendTicket` (an authentication with an empty user and the ticket as password),
// which answers whether the server took it. An empty password never goes to the sign-on server.
Outcome SignOn(std::int32_t handle, const std::string& user, const std::string& password,
               const std::function<bool(const std::string& ticket)>& sendTicket);

}  // namespace signon

class SignOnSession {
public:
    // `serverLocation` is the central server's address prefix (ending in "/"), `serversFile` the
    // servers.dat that names the sign-on servers.
    SignOnSession(std::string serverLocation, std::string serversFile);
    // Signs off at the sign-on server, when signed on there; the central server's session stays.
    ~SignOnSession();
    SignOnSession(const SignOnSession&) = delete;
    SignOnSession& operator=(const SignOnSession&) = delete;

    // Opens a new session for the user (the one the client held is dropped). False with the
    // reason; `refused` when a server refused the credentials, not for other failures. The write
    // request ids stay as they were, so the refused request can be repeated with its id.
    bool Open(const std::string& user, const std::string& password, std::string& why, bool& refused);

private:
    std::string server_, serversFile_;
    std::int32_t signOn_ = 0;
};
