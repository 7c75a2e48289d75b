/*
 * Signs a user on at a sign-on server over HTTP, keeps the ticket until it is collected and signs
 * off later. ornik_sso_setsettings must come first, since ornik_sso_fillsrv looks the server's
 * address up in that file and returns the handle for login, logout and close. A login leaves its
 * ticket in the shared state and its session with the connection, where the logout finds it.
 */
#include "exchange/signon/SsoClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>

#include "platform/profile/Profile.h"

namespace {

// The settings' buffer of the station (IniFiles::InitIni), so the uploader reads an address as the station does.
constexpr std::size_t kAddressBuffer = 1024;

struct Connection {
    std::string address;  // ends with "/"
    std::string session;  // the sign-on session, for the sign-off
};

// One state serves the whole process. The ticket and the last error belong to no handle, so a
// ticket has to be taken before the next login, on whichever connection, clears it.
struct State {
    std::map<std::int32_t, Connection> connections;
    std::int32_t next = 1;
    std::string ticket;
    std::string lastError;
    std::string serversFile;
};

State& st() {
    static State s;
    return s;
}

std::size_t collect(char* data, std::size_t size, std::size_t n, void* into) {
    auto* body = static_cast<std::string*>(into);
    // A reply may hold 4096 bytes in all. Returning less than was offered makes curl abort the
    // transfer: with 4000 bytes held, a piece of 100 is refused and post returns 0.
    if (body->size() + size * n > 4096) return 0;
    body->append(data, size * n);
    return size * n;
}

// POSTs to the sign-on server; the HTTP status (0 when no reply came), the body in `body`.
long post(const std::string& url, const std::string& user, const std::string& password, const std::string& header,
          const std::string& payload, std::string& body) {
    CURL* c = curl_easy_init();
    if (!c) return 0;
    curl_slist* headers = nullptr;
    if (!header.empty()) headers = curl_slist_append(headers, header.c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl keeps only the pointer, so payload must outlive the perform; the explicit size of 0
    // sends an empty payload as an empty body.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (!user.empty() || !password.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    }
    long status = 0;
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    else st().lastError = std::string("Server di single sign-on non raggiungibile: ") + curl_easy_strerror(rc);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return status;
}

bool isTicket(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

namespace sso {
bool ReadLoginReply(const std::string& body, std::string& ticket, std::string& session) {
    // Two lines: the ticket for the central server, the sign-on session for the sign-off.
    const std::size_t nl = body.find('\n');
    ticket = body.substr(0, nl);
    // The session goes into a header of the sign-off: only its own line, never a line end.
    session = nl == std::string::npos ? "" : body.substr(nl + 1);
    // find_first_of gives npos when there is no line end, and min then keeps the full length;
    // "abc" followed by CR LF is cut from 5 characters to 3.
    session.resize(std::min(session.size(), session.find_first_of("\r\n")));
    while (!ticket.empty() && (ticket.back() == '\r' || ticket.back() == ' ')) ticket.pop_back();
    return isTicket(ticket);
}

std::string ServerOfReply(const std::string& reply) {
    const std::string open = "<sso_server>", close = "</sso_server>";
    const std::size_t at = reply.find(open);
    if (at == std::string::npos) return "";
    const std::size_t end = reply.find(close, at + open.size());
    if (end == std::string::npos) return "";
    // With the opening tag (12 characters) at 0 and the closing one at 17, the name is the 5
    // characters from 12.
    return reply.substr(at + open.size(), end - at - open.size());
}
}  // namespace sso

void ornik_sso_setsettings(const std::string& serversFile) { st().serversFile = serversFile; }

std::int32_t ornik_sso_fillsrv(const std::string& server, const std::string&, const std::string&, const std::string&,
                               const std::string&) {
    State& s = st();
    s.lastError.clear();
    std::string address =
        server.empty() || s.serversFile.empty() ? "" : profile::readString("SSO", server, "", kAddressBuffer, s.serversFile);
    if (address.empty()) {
        s.lastError = "Server di single sign-on non configurato: " + server;
        return 0;
    }
    if (address.back() != '/') address += '/';
    // Handles start at 1 and are not reused, so 0 can mean failure and a closed handle does not
    // reach a later connection.
    const std::int32_t h = s.next++;
    s.connections[h] = {address, ""};
    return h;
}

// Results: 0 signed on, 1 unknown handle, 2 no reply, 3 credentials refused (401), 4 a 200 reply
// without a valid ticket, 5 another status. signon::SignOn tells 3 from the other failures, so the
// numbers must stay as they are.
std::int32_t ornik_sso_login(std::int32_t handle, const std::string& user, const std::string& password,
                             const std::string& profile) {
    State& s = st();
    // Dropped before anything can fail, so a failed login leaves no earlier ticket to be taken.
    s.ticket.clear();
    auto it = s.connections.find(handle);
    if (it == s.connections.end()) {
        // The reason of the failed connection stays.
        if (s.lastError.empty()) s.lastError = "Nessun server di single sign-on aperto";
        return 1;
    }
    s.lastError.clear();
    std::string body;
    const long status = post(it->second.address + "qlxJsSSO?function=login", user, password, "", profile, body);
    if (status == 0) return 2;
    if (status != 200) {
        if (status == 401) {
            s.lastError = "Single sign-on: nome utente o password non validi";
            return 3;
        }
        s.lastError = "Single sign-on: risposta " + std::to_string(status) + " del server";
        return 5;
    }
    std::string ticket, session;
    if (!sso::ReadLoginReply(body, ticket, session)) {
        s.lastError = "Single sign-on: risposta non valida del server";
        return 4;
    }
    s.ticket = ticket;
    it->second.session = session;
    return 0;
}

std::int32_t ornik_sso_logout(std::int32_t handle, const std::string&) {
    State& s = st();
    auto it = s.connections.find(handle);
    // Without a session no request is sent; clearing it after the post makes a second logout do
    // nothing.
    if (it == s.connections.end() || it->second.session.empty()) return 0;
    std::string body;
    post(it->second.address + "qlxJsSSO?function=logout", "", "", "X-Qlx-Sso: " + it->second.session, "", body);
    it->second.session.clear();
    return 0;
}

std::int32_t ornik_sso_closesrv(std::int32_t handle) {
    // The session goes with the connection, so ornik_sso_logout has to come first, as in
    // SignOnSession's destructor.
    st().connections.erase(handle);
    return 0;
}

std::string ornik_sso_taketicket() {
    std::string t;
    // The swap empties the stored ticket, so it is handed out once; a second call returns an empty
    // string until another login succeeds.
    t.swap(st().ticket);
    return t;
}

std::string ornik_sso_lasterror() { return st().lastError; }
