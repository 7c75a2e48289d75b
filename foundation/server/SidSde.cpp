#include "foundation/server/SidSde.h"

#include <cctype>
#include <functional>
#include <vector>

#include "foundation/server/QlxExt.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/ServerRefusal.h"
#include "foundation/server/SessionRenewal.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"
#include "platform/remote/Wire.h"

namespace SidSde {

namespace {

// A block read queued through this layer, kept until the next run so that a run answered
// -10000 can queue it again for its repetition (the library empties its queue at every run).
struct QueuedRead {
    std::int32_t mode;
    std::string request, destination, table, text1, text2, text3;
    std::int32_t n[6];
};

// A row write queued in a batch, kept until the batch is sent so that a batch refused for want
// of a session can be queued again for its repetition.
struct BatchWrite {
    std::string table, operation;
    std::int32_t id;
    std::string shapeFile;
    std::int32_t n;
    std::string attributes, where;
};

struct State {
    std::vector<QueuedRead> queued;
    std::vector<BatchWrite> batchWrites;
    std::string lastServerError;
    std::uint8_t batchMode = 0;
    std::int32_t batchCount = 0;
    std::int32_t errorCount = 0;
    bool blockRunRepeats = true;
    bool lastWriteStoredBefore = false;
    bool lastWriteUnknown = false;
};

State& st() {
    static State s;
    return s;
}

std::int32_t silentCall(const std::function<std::int32_t()>& call) {
    Qlxicli::AdjustSilentMode(1);
    std::int32_t rc = call();
    Qlxicli::AdjustSilentMode(-1);
    return rc;
}

// A call the server refused for want of a session is repeated once, with its request id, after
// a new sign-in.
std::int32_t renewedCall(std::int32_t rc, const std::function<std::int32_t()>& call) {
    if (!SessionRenewal::SessionEnded(rc) || !SessionRenewal::Renew()) return rc;
    remote::RepeatNextWrite();
    return silentCall(call);
}

// Sends of a write beyond the first while its outcome stays unknown.
constexpr int kUnknownRepeats = 2;

// No answer of the server's own came back whole: the request may or may not have been applied.
// Not when it never went out on a connection (nothing reached the server), nor for a 4xx status
// (the request was refused before anything was done); any other status may come from a gateway
// that passed the request on and lost the server's answer (a 502 after the server took it).
bool answerLost(std::int32_t rc) {
    if (rc == remote::kErrHttpStatus) return remote::LastHttpStatus() < 400 || remote::LastHttpStatus() > 499;
    return (rc == remote::kErrTransport && !remote::LastRequestNeverSent()) || rc == remote::kErrProtocol;
}

// The answer ran out of a time-out: the client's own, or a gateway's (504) that waited for a
// server which took the request and has not answered.
bool timedOut(std::int32_t rc) {
    return remote::LastRequestTimedOut() || (rc == remote::kErrHttpStatus && remote::LastHttpStatus() == 504);
}

// One library call in a silent bracket, repeated once (outside it) on -10000 with a beep. A
// repeated write carries the request id of the first call; a write whose answer was lost is sent
// again under that id, which the server applies at most once. A write that ran out of a
// time-out (timedOut) is not sent again at once: a server that takes requests and never answers would hold
// the window for every send; its outcome stays unknown, for the caller to settle by its id.
std::int32_t callWithRepeat(const std::function<std::int32_t()>& call, bool write = false) {
    bool lost = false;
    const std::function<std::int32_t()> send = [&] {
        const std::int32_t r = call();
        lost = lost || answerLost(r);
        return r;
    };
    std::int32_t rc = renewedCall(silentCall(send), send);
    for (int i = 0; write && i < kUnknownRepeats && answerLost(rc) && !timedOut(rc); ++i) {
        remote::RepeatNextWrite();
        rc = renewedCall(silentCall(send), send);
    }
    if (rc == kRepeat) {
        remote::RepeatNextWrite();
        rc = send();
        prompt::Beep();
    }
    // Only an answer of the server's own (0, or its failure code) after a lost one settles it.
    if (write) st().lastWriteUnknown = lost && rc < 0;
    return rc;
}

// Ends the open batch and sends its writes; a batch refused for want of a session is queued again
// and sent once more, with its request id, after a new sign-in.
std::int32_t sendBatch() {
    std::vector<BatchWrite> writes = std::move(st().batchWrites);
    st().batchWrites.clear();
    bool first = true;
    auto send = [&] {
        if (!first) {
            remote::DrvSDUpdateBatchStart();
            for (const BatchWrite& w : writes)
                remote::DrvSDEUpdate(w.table, w.operation, w.id, w.shapeFile, w.n, w.attributes, w.where);
        }
        first = false;
        return remote::DrvSDUpdateBatchEnd();
    };
    return renewedCall(send(), send);
}

void logFailure(const std::string& requestLine) {
    Qlxicli::WriteHttpLog(MaskPasswords(requestLine));
    Qlxicli::WriteHttpLog(MaskPasswords(st().lastServerError));
}

// The failed request's text fetched, shown unless quiet, and logged; `rc` returned.
std::int32_t sqlFailure(std::int32_t rc, const char* lineHead, const std::string& user, const std::string& sql,
                        std::uint8_t quiet) {
    FetchLastError();
    if (quiet == 0 && Qlxicli::SilentCounter() == 0)
        prompt::MsgBox(ServerRefusal::ConSpiegazione(st().lastServerError), prompt::Exclamation, "SQL");
    logFailure(std::string(lineHead) + user + ") " + sql);
    return rc;
}

std::int32_t remoteSql(const char* lineHead, const std::string& user, const std::string& sql, std::uint8_t quiet,
                       const std::function<std::int32_t()>& call, bool write = false) {
    std::int32_t rc = callWithRepeat(call, write);
    if (rc == 0) return 0;
    return sqlFailure(rc, lineHead, user, sql, quiet);
}

std::int32_t blockRead(const std::string& requestLine, std::uint8_t quiet, const std::function<std::int32_t()>& call,
                       bool repeat = true) {
    std::int32_t rc = 0;
    if (repeat) {
        rc = callWithRepeat(call);
    } else {
        rc = renewedCall(silentCall(call), call);
    }
    if (rc == 0) return 0;
    FetchLastError();
    ++st().errorCount;
    if (quiet == 0) prompt::MsgBox("Errore lettura SDO: " + st().lastServerError, prompt::Exclamation, "SDO");
    logFailure(requestLine);
    return rc;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

bool isOperatorChar(char c) { return c == '=' || c == '<' || c == '>' || c == '!'; }

bool isPasswordName(std::string_view name) {
    std::string upper;
    for (char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return upper.find("PWD") != std::string::npos || upper.find("PASSW") != std::string::npos;
}

// The name just before a trailing comparison ("PWD = "), or nothing.
std::string_view nameBeforeOperator(const std::string& s) {
    std::size_t j = s.size();
    while (j > 0 && s[j - 1] == ' ') --j;
    std::size_t opEnd = j;
    while (j > 0 && isOperatorChar(s[j - 1])) --j;
    if (j == opEnd) return {};
    while (j > 0 && s[j - 1] == ' ') --j;
    std::size_t k = j;
    while (k > 0 && isNameChar(s[k - 1])) --k;
    return std::string_view(s).substr(k, j - k);
}

// End of the quoted literal starting at `open` (the position after its closing quote).
std::size_t literalEnd(const std::string& s, std::size_t open) {
    std::size_t i = open + 1;
    while (i < s.size()) {
        if (s[i] == '\'') {
            if (i + 1 < s.size() && s[i + 1] == '\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

}  // namespace

const std::string& LastServerError() { return st().lastServerError; }
std::uint8_t SdeBatchMode() { return st().batchMode; }
void SetSdeBatchMode(std::uint8_t mode) {
    // A batch begins or ends: the writes kept for its repetition belong to no batch any more.
    st().batchMode = mode;
    st().batchWrites.clear();
}
std::int32_t SdeBatchCount() { return st().batchCount; }
std::int32_t SdeErrorCount() { return st().errorCount; }
void SetBlockRunRepeats(bool on) { st().blockRunRepeats = on; }
void SetSdeBatchCount(std::int32_t count) { st().batchCount = count; }

void FetchLastError() {
    char buffer[1024];
    remote::QLXICLIGetLastError(buffer, 1024);
    std::string text(buffer);  // ends at the first NUL
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += "\r\n";
        else out.push_back(c);
    }
    st().lastServerError = std::move(out);
}

std::string GetLastErrorText() {
    FetchLastError();
    return st().lastServerError;
}

std::int32_t SelectToTextFile(const std::string& user, const std::string& sql, std::int32_t columns,
                              const std::string& file, std::uint8_t quiet) {
    return remoteSql("Select TXT: (", user, sql, quiet,
                     [&] { return remote::B1_SelectToTextFile(user, sql, columns, file); });
}

std::int32_t SelectToMdbTable(const std::string& user, const std::string& sql, std::int32_t columns,
                              const std::string& database, const std::string& table, const std::string& extra,
                              std::uint8_t quiet) {
    return remoteSql("Select MDB: (", user, sql, quiet,
                     [&] { return remote::B1_SelectToMdbTable(user, sql, columns, database, table, extra); });
}

std::int32_t ExecuteSql(const std::string& user, const std::string& sql, std::uint8_t quiet) {
    return remoteSql("Exec: (", user, sql, quiet, [&] { return remote::B1_Execute(user, sql); }, true);
}

std::int32_t ExecuteSql(const std::string& user, const std::string& sql, std::uint8_t quiet,
                        const std::string& requestId) {
    return remoteSql("Exec: (", user, sql, quiet, [&] {
        remote::SendNextWriteAs(requestId);
        return remote::B1_Execute(user, sql);
    }, true);
}

std::int32_t RequestApplied(const std::string& user, const std::string& requestId, std::uint8_t quiet) {
    static_assert(kUnknownRequestId == remote::wire::kUnknownRequestId);
    // An id unknown is an answer, not a failure: no box, nothing logged.
    std::int32_t rc = callWithRepeat([&] { return remote::B1_Applied(user, requestId); });
    if (rc == 0 || rc == kUnknownRequestId) return rc;
    return sqlFailure(rc, "Applied: (", user, requestId, quiet);
}

bool LastWriteUnknown() { return st().lastWriteUnknown; }

std::int32_t AppendSdeBlockAdd(std::int32_t mode, const std::string& request, const std::string& destination,
                               const std::string& table, const std::string& text1, const std::string& text2,
                               std::int32_t n1, std::int32_t n2, std::int32_t n3, std::int32_t n4, std::int32_t n5,
                               std::int32_t n6, const std::string& text3) {
    if (mode != 0) QlxExt::SetMapMode(mode);
    st().queued.push_back({mode, request, destination, table, text1, text2, text3, {n1, n2, n3, n4, n5, n6}});
    return remote::GrAppendSDE_Block_ADD(mode, request, destination, table, text1, text2, n1, n2, n3, n4, n5, n6,
                                         text3);
}

std::int32_t AppendSdeBlockGo(std::int32_t handle, std::int32_t n1, std::int32_t n2, std::int32_t n3,
                              std::int32_t n4, std::int32_t n5, std::int32_t n6, std::int32_t n7, std::int32_t n8,
                              std::uint8_t quiet) {
    std::vector<QueuedRead> queued = std::move(st().queued);
    st().queued.clear();
    bool first = true;
    return blockRead("Read GO: ", quiet, [&] {
        if (!first)
            for (const auto& q : queued)
                remote::GrAppendSDE_Block_ADD(q.mode, q.request, q.destination, q.table, q.text1, q.text2, q.n[0],
                                              q.n[1], q.n[2], q.n[3], q.n[4], q.n[5], q.text3);
        first = false;
        return remote::GrAppendSDE_Block_GO(handle, n1, n2, n3, n4, n5, n6, n7, n8);
    }, st().blockRunRepeats);
}

std::int32_t AppendSde(std::int32_t mode, const std::string& request, std::int32_t n1, std::int32_t n2,
                       std::int32_t n3, std::int32_t n4, std::int32_t n5, std::int32_t n6, std::int32_t n7,
                       std::int32_t n8, const std::string& destination, const std::string& table,
                       const std::string& extra, std::uint8_t quiet) {
    std::int32_t handle = 0;
    if (mode != 0) {
        QlxExt::SetMapMode(mode);
        handle = QlxExt::MapHandle();
    }
    return blockRead("Read: Filename:" + request, quiet, [&] {
        return remote::GrAppendSDE(handle, request, n1, n2, n3, n4, n5, n6, n7, n8, destination, table, extra);
    });
}

std::int32_t UpdateSde(const std::string& table, const std::string& operation, std::int32_t id,
                       const std::string& shapeFile, std::int32_t n, const std::string& attributes,
                       const std::string& where, std::int32_t mode) {
    State& s = st();
    s.lastWriteStoredBefore = false;
    std::int32_t sentBatch = 0;
    // A write of its own batch: write and batch end.
    auto single = [&] {
        remote::DrvSDUpdateBatchStart();
        std::int32_t r = remote::DrvSDEUpdate(table, operation, id, shapeFile, n, attributes, where);
        // The batch end decides, unless the write itself already failed.
        std::int32_t end = remote::DrvSDUpdateBatchEnd();
        return r == 0 ? end : r;
    };
    std::int32_t rc = 0;
    if (s.batchMode == 1) {
        if (s.batchCount >= 101) {
            // The end sends the writes queued so far; its failure is reported by this call
            // rather than lost. This write goes into the new batch either way.
            sentBatch = sendBatch();
            remote::DrvSDUpdateBatchStart();
            s.batchCount = 0;
        } else {
            ++s.batchCount;
        }
        rc = remote::DrvSDEUpdate(table, operation, id, shapeFile, n, attributes, where);
        if (rc == 0) s.batchWrites.push_back({table, operation, id, shapeFile, n, attributes, where});
        if (rc == 0) rc = sentBatch;
    } else {
        rc = renewedCall(single(), single);
    }
    if (rc == 0) return 0;
    FetchLastError();
    bool alreadyStored = s.lastServerError.find("ORA-20001") != std::string::npos;
    s.lastWriteStoredBefore = alreadyStored && (mode == 0 || mode == 1);
    if (mode == 0) {
        if (alreadyStored) return 0;
        prompt::MsgBox("Errore scrittura SDO: " + ServerRefusal::ConSpiegazione(s.lastServerError), prompt::Exclamation,
                       "SDO");
    } else if (mode == 1) {
        if (alreadyStored) return 0;
    }
    ++s.errorCount;
    logFailure("Write: " + table + " O: " + operation + " Id: " + std::to_string(id) + " SF: " + shapeFile +
               " N: " + std::to_string(n) + " A: " + attributes + " W: " + where);
    return rc;
}

std::int32_t SendUpdateBatch() { return sendBatch(); }

bool LastWriteStoredBefore() { return st().lastWriteStoredBefore; }

std::string MaskPasswords(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\'') {
            std::size_t end = literalEnd(text, i);
            // PWD = 'x', or 'x' = PWD.
            bool secret = isPasswordName(nameBeforeOperator(out));
            if (!secret) {
                std::size_t j = end;
                while (j < text.size() && text[j] == ' ') ++j;
                std::size_t op = j;
                while (j < text.size() && isOperatorChar(text[j])) ++j;
                if (j > op) {
                    while (j < text.size() && text[j] == ' ') ++j;
                    std::size_t k = j;
                    while (k < text.size() && isNameChar(text[k])) ++k;
                    secret = isPasswordName(std::string_view(text).substr(j, k - j));
                }
            }
            out += secret ? std::string("'***'") : text.substr(i, end - i);
            i = end;
            continue;
        }
        if (c == '|') {
            // An attribute pair "PWD|value": the value runs to the next "|" (or the condition).
            std::size_t k = out.size();
            while (k > 0 && isNameChar(out[k - 1])) --k;
            bool startsPair = k == 0 || out[k - 1] == '|' || out[k - 1] == ' ';
            if (startsPair && k < out.size() && isPasswordName(std::string_view(out).substr(k))) {
                std::size_t end = text.find('|', i + 1);
                if (end == std::string::npos) end = text.find(" W: ", i + 1);
                if (end == std::string::npos) end = text.size();
                out += "|***";
                i = end;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

}  // namespace SidSde
