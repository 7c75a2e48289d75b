/*
 * Turns block reads and row writes into framed messages, sends them through detail::exchange and
 * passes read replies on to detail::writeDestinations. Queued reads and batched writes wait in one
 * process-wide state beside the address and credentials, which are looked up only when a message
 * is sent. Each request is checked when it is handed in, and one refusal keeps its whole group
 * from being sent. The run and the batch end empty their queue before sending, so a group that
 * failed must be queued again to be repeated.
 */
#include "platform/remote/BlockClient.h"

#include "platform/remote/Connection.h"
#include "platform/remote/Destinations.h"
#include "platform/remote/RequestText.h"

namespace remote {

namespace {

struct QueuedRead {
    std::string request;
    detail::Destination destination;
    std::string refusal;  // set when the request text was refused at queueing
};

struct QueuedWrite {
    RowWrite write;
    std::string id, shapeFile, n;
};

// The read queue and the write batch are independent of each other. batchRefusal holds the first
// refusal of the open batch and is empty as long as every write was accepted.
struct BlockState {
    std::string url;
    detail::Credentials credentials;
    std::vector<QueuedRead> reads;
    bool batchOpen = false;
    std::vector<QueuedWrite> writes;
    std::string batchRefusal;
};

BlockState& st() {
    static BlockState s;
    return s;
}

// An empty table makes this a text file destination. The match setting matters only for a table,
// commaAfterLast only for a text file.
detail::Destination makeDestination(const std::string& destination, const std::string& table) {
    detail::Destination d;
    d.path = destination;
    d.table = table;
    d.match = SinkMatch::ByName;
    d.commaAfterLast = true;
    return d;
}

// Sends all reads in one message, with one "request" frame each in queue order. The reply's row
// sets are matched to the destinations by that order alone, so both lists must be built from the
// same sequence.
int runReads(const std::vector<QueuedRead>& reads) {
    std::vector<detail::Destination> destinations;
    for (const auto& r : reads) destinations.push_back(r.destination);
    for (const auto& r : reads) {
        if (!r.refusal.empty()) {
            // The text files are removed though nothing was sent, so a file left by an earlier run
            // cannot pass for the result of this one.
            detail::removeTextDestinations(destinations);
            detail::setLastError(r.refusal);
            return kErrRefused;
        }
    }
    wire::Writer w;
    w.frame("function", "read");
    for (const auto& r : reads) w.frame("request", r.request);
    std::string& reply = detail::replyBuffer();
    std::vector<wire::Frame> frames;
    int rc = detail::exchange(st().url, w.take(), st().credentials, reply, frames);
    if (rc != 0) {
        detail::removeTextDestinations(destinations);
        return rc;
    }
    // The frames point into the shared reply buffer, so they must be written out before another
    // exchange reuses it.
    return detail::writeDestinations(frames, destinations);
}

// Parses the request only for its error text; the parsed form is dropped and the original text is
// what gets sent.
std::string refusalOf(const std::string& request) {
    ReadRequest parsed;
    std::string error;
    if (!parseReadRequest(request, parsed, error)) return error;
    return {};
}

int sendWrites(const std::vector<QueuedWrite>& writes) {
    wire::Writer w;
    w.frame("function", "write");
    // Taken once per message, so all rows of a batch travel under a single id.
    w.frame("requestid", detail::nextWriteId());
    for (const auto& q : writes) {
        w.frame("table", q.write.table);
        w.frame("operation", q.write.operation);
        w.frame("id", q.id);
        w.frame("shapefile", q.shapeFile);
        w.frame("n", q.n);
        // The count tells how many name and value pairs follow: two attributes give "attributes"
        // 2, then name, value, name, value, and after them the "where" frame.
        w.frame("attributes", static_cast<std::int64_t>(q.write.attributes.size()));
        for (const auto& [name, value] : q.write.attributes) {
            w.frame("name", name);
            w.frame("value", value);
        }
        w.frame("where", q.write.where);
    }
    std::string& reply = detail::replyBuffer();
    std::vector<wire::Frame> frames;
    return detail::exchange(st().url, w.take(), st().credentials, reply, frames);
}

// Checks one row write; on refusal the error text is returned.
std::string prepareWrite(const std::string& table, const std::string& operation, int id,
                         const std::string& shapeFile, int n, const std::string& attributes,
                         const std::string& where, QueuedWrite& out) {
    std::string error;
    if (!isPlainName(table)) return "La scrittura non nomina una tabella semplice: \"" + table + "\".";
    if (operation != "I" && operation != "U") return "L'operazione della scrittura non \xC3\xA8 n\xC3\xA9 I n\xC3\xA9 U: \"" + operation + "\".";
    if (!parseAttributes(attributes, out.write.attributes, error)) return error;
    if (!checkWriteCondition(where, error)) return error;
    // A condition that is empty or only blanks counts as missing, because no other character is
    // found. This test applies to U alone.
    if (operation == "U" && where.find_first_not_of(' ') == std::string::npos)
        return "Un aggiornamento senza condizione non \xC3\xA8 ammesso.";
    out.write.table = table;
    out.write.operation = operation;
    out.write.where = where;
    out.id = std::to_string(id);
    out.shapeFile = shapeFile;
    out.n = std::to_string(n);
    return {};
}

}  // namespace

int DrvSDESetHttpParams(const std::string& url, const std::string& user, const std::string& password) {
    st().url = url;
    st().credentials = {user, password};
    return 0;
}

int GrAppendSDE_Block_ADD(int /*mode*/, const std::string& request, const std::string& destination,
                          const std::string& table, const std::string& /*text1*/, const std::string& /*text2*/,
                          int, int, int, int, int, int, const std::string& /*text3*/) {
    QueuedRead r;
    r.request = request;
    r.destination = makeDestination(destination, table);
    r.refusal = refusalOf(request);
    // A refused read is queued too, so the later run fails as a whole instead of silently leaving
    // out one destination.
    st().reads.push_back(std::move(r));
    if (!st().reads.back().refusal.empty()) {
        detail::setLastError(st().reads.back().refusal);
        return kErrRefused;
    }
    return 0;
}

int GrAppendSDE_Block_GO(int /*handle*/, int, int, int, int, int, int, int, int) {
    // The queue is taken over and cleared before the run, so neither a refusal nor a failed
    // exchange leaves old reads for the next one.
    std::vector<QueuedRead> reads = std::move(st().reads);
    st().reads.clear();
    if (reads.empty()) return 0;
    return runReads(reads);
}

int GrAppendSDE(int /*handle*/, const std::string& request, int, int, int, int, int, int, int, int,
                const std::string& destination, const std::string& table, const std::string& /*extra*/) {
    QueuedRead r;
    r.request = request;
    r.destination = makeDestination(destination, table);
    r.refusal = refusalOf(request);
    return runReads({r});
}

int DrvSDUpdateBatchStart() {
    st().batchOpen = true;
    // Starting again while a batch is open discards its queued writes and its refusal.
    st().writes.clear();
    st().batchRefusal.clear();
    return 0;
}

int DrvSDEUpdate(const std::string& table, const std::string& operation, int id, const std::string& shapeFile,
                 int n, const std::string& attributes, const std::string& where) {
    QueuedWrite q;
    std::string refusal = prepareWrite(table, operation, id, shapeFile, n, attributes, where, q);
    if (!refusal.empty()) {
        detail::setLastError(refusal);
        // Only the first refusal is kept for the batch end. Later valid writes are still queued,
        // but they will not be sent.
        if (st().batchOpen && st().batchRefusal.empty()) st().batchRefusal = refusal;
        return kErrRefused;
    }
    if (!st().batchOpen) return sendWrites({q});
    st().writes.push_back(std::move(q));
    return 0;
}

int DrvSDUpdateBatchEnd() {
    std::vector<QueuedWrite> writes = std::move(st().writes);
    std::string refusal = std::move(st().batchRefusal);
    st().writes.clear();
    st().batchRefusal.clear();
    st().batchOpen = false;
    // Checked before the empty test: a batch whose only write was refused has no queued writes,
    // yet must report failure, not 0.
    if (!refusal.empty()) {
        detail::setLastError("Il gruppo di scritture non \xC3\xA8 stato inviato: " + refusal);
        return kErrRefused;
    }
    if (writes.empty()) return 0;
    return sendWrites(writes);
}

}  // namespace remote
