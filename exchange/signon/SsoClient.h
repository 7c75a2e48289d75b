#pragma once
// The single sign-on client: connections to sign-on servers named in servers.dat [SSO]
// (name = address), the sign-on of a user, and the ticket it gives. The ticket stays in memory
// and is handed out once, for the next request to the central server, which checks it with the
// sign-on server (docs/protocol.md section 9). All calls block.
#include <cstdint>
#include <string>

// The handle of a connection to the sign-on server of that name; 0, with the reason in
// ornik_sso_lasterror, when servers.dat names no such server (so a password never goes to a
// server that a reply picked).
std::int32_t ornik_sso_fillsrv(const std::string& server, const std::string& service, const std::string& location,
                               const std::string& request, const std::string& description);
// Signs the user on; 0 on success (a ticket is then pending), else a failure code with the
// reason in ornik_sso_lasterror: 3 when the sign-on server refused the credentials.
std::int32_t ornik_sso_login(std::int32_t handle, const std::string& user, const std::string& password,
                             const std::string& profile);
std::int32_t ornik_sso_logout(std::int32_t handle, const std::string& text);
std::int32_t ornik_sso_closesrv(std::int32_t handle);

// The pending ticket of the last sign-on, once; "" afterwards.
std::string ornik_sso_taketicket();
std::string ornik_sso_lasterror();
// The settings file holding [SSO] (servers.dat of the program folder).
void ornik_sso_setsettings(const std::string& serversFile);

namespace sso {
// The sign-on server's reply to a login: the ticket (64 hex digits, blanks and a CR after it
// dropped) on the first line and the sign-on session on the second (without its line end).
// False when the first line is no ticket.
bool ReadLoginReply(const std::string& body, std::string& ticket, std::string& session);
// The sign-on server a central server's authentication reply sends the user to: the text between
// "<sso_server>" and "</sso_server>"; "" when the reply names none.
std::string ServerOfReply(const std::string& reply);
}  // namespace sso
