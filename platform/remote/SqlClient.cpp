/*
 * Packs an SQL call into one framed message, has detail::exchange carry it out and returns a
 * result code. The two selects fill in a destination and pass through select(), which sends the
 * reply's frames there; execute and applied give back just the code. The address, credentials and
 * silent flag sit in one static state, so B1_SetHTTPParams must come before the first request.
 */
#include "platform/remote/SqlClient.h"

#include "platform/remote/BlockClient.h"
#include "platform/remote/Connection.h"
#include "platform/remote/Destinations.h"

namespace remote {

namespace {

struct SqlState {
    std::string url;
    detail::Credentials credentials;
    bool silent = false;
};

SqlState& st() {
    static SqlState s;
    return s;
}

int request(const std::string& function, const std::string& user, const std::string& sql, int columns,
            std::string& reply, std::vector<wire::Frame>& frames) {
    // With no address nothing is sent, and nextWriteId() below is not reached, so the pending
    // write id is dropped here.
    if (st().url.empty()) {
        detail::dropNextWriteId();
        detail::setLastError("Nessun indirizzo del server per le richieste SQL.");
        return kErrNoEndpoint;
    }
    wire::Writer w;
    w.frame("user", user);
    if (function == "execute") w.frame("requestid", detail::nextWriteId());
    // For "applied" the sql argument carries the request id asked about.
    if (function == "applied") w.frame("requestid", sql);
    else w.frame("sql", sql);
    // A negative count leaves the frame out, as the -1 of B1_Execute does; 0 is still sent.
    if (columns >= 0) w.frame("columns", static_cast<std::int64_t>(columns));
    // Plain joining: the address must already end with its separator.
    return detail::exchange(st().url + function, w.take(), st().credentials, reply, frames);
}

int select(const std::string& user, const std::string& sql, int columns, const detail::Destination& d) {
    std::string& reply = detail::replyBuffer();
    // Frames hold views, not copies, so the reply must stay unchanged until writeDestinations is
    // done.
    std::vector<wire::Frame> frames;
    int rc = request("select", user, sql, columns, reply, frames);
    if (rc != 0) {
        detail::removeTextDestinations({d});
        return rc;
    }
    return detail::writeDestinations(frames, {d});
}

}  // namespace

int B1_SetHTTPParams(const std::string& url, const std::string& user, const std::string& password) {
    st().url = url;
    st().credentials = {user, password};
    return 0;
}

void B1_SetSilentMode(int flag) { st().silent = flag != 0; }
bool SqlClientIsSilent() { return st().silent; }

int B1_SelectToTextFile(const std::string& user, const std::string& sql, int columns, const std::string& file) {
    detail::Destination d;
    d.path = file;
    d.commaAfterLast = false;
    d.match = SinkMatch::ByPosition;
    return select(user, sql, columns, d);
}

int B1_SelectToMdbTable(const std::string& user, const std::string& sql, int columns, const std::string& database,
                        const std::string& table, const std::string& /*extra*/) {
    if (table.empty()) {
        detail::setLastError("Nessuna tabella locale indicata per la selezione.");
        return kErrLocal;
    }
    detail::Destination d;
    d.path = database;
    d.table = table;
    d.match = SinkMatch::ByPosition;
    return select(user, sql, columns, d);
}

int B1_Execute(const std::string& user, const std::string& sql) {
    std::string& reply = detail::replyBuffer();
    std::vector<wire::Frame> frames;
    return request("execute", user, sql, -1, reply, frames);
}

int B1_Applied(const std::string& user, const std::string& requestId) {
    std::string& reply = detail::replyBuffer();
    std::vector<wire::Frame> frames;
    return request("applied", user, requestId, -1, reply, frames);
}

}  // namespace remote
