#pragma once
// A session at the central server for one user, opened as the station's login opens it: the
// credentials at the central server and, for a user the server sends to a sign-on server (named
// in servers.dat [SSO]), that server's ticket. The photo uploader keeps one for its run; the
// station signs its user on again with one when the server has ended the session.
//
//     SignOnSession s(serverLocation, serversFile);
//     std::string why; bool refused = false;
//     if (!s.Open(user, password, why, refused)) fail(refused ? "wrong password" : why);
#include <cstdint>
#include <string>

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
