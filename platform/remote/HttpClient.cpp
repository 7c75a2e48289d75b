/*
 * Sends HTTP requests over one reused libcurl handle and turns failures into client codes and
 * Italian error texts held in a shared State. A request starts with handle(), which resets the
 * handle, and runs through perform(), which fills a Capture by callbacks and then updates session,
 * status and failure flags. exchange() goes on to check the framed reply in interpretReply(),
 * while downloads pass through a replacement file and uploads read theirs into memory. Write ids
 * depend on call order: nextWriteId() before exchange(), RepeatNextWrite() after it. State has no
 * lock, so calls must come from one thread.
 */
#include "platform/remote/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <utility>

#include <unistd.h>

#include "platform/core/FileReplacement.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/Connection.h"

namespace remote {

namespace {

// What outlives a single request. The fields describing the last request are overwritten by the
// next one, so callers must read them before sending again.
struct State {
    // Made by handle() when first needed and freed by QLXICLIDisconnect(); kept between requests
    // so that open connections can be reused.
    CURL* curl = nullptr;
    pid_t curlOwner = 0;  // the process whose connections the handle holds
    bool connected = false;
    // The token from the last 2xx reply that carried one; while it is not empty, perform() sends
    // it with each request.
    std::string session;
    std::string lastError;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 120000;
    bool silent = false;
    std::intptr_t parent = 0;
    // Request ids of writes: the one being sent, the last one sent, the one to send again.
    std::string pendingWriteId, lastWriteId, repeatWriteId;
    long lastStatus = 0;
    bool lastNeverSent = false;  // the last request failed before any of it left the machine
    bool lastTimedOut = false;   // the last request ran out of its time-out
    // Called by renewed() after a 401; while it is empty, the refusal goes back to the caller as
    // it came.
    std::function<bool()> renew;
    // Set by downloadOnce() alone, so uploads and protocol requests leave the last download's
    // verdict in place.
    DownloadFault downloadFault = DownloadFault::None;
};

State& state() {
    static State s;
    return s;
}

// Gives a handle with no options set. curl_easy_reset() drops the options but keeps live
// connections, so the body of an earlier POST cannot leak into a later GET, and perform() has to
// set everything again. Do not call it between setting options and running the transfer.
CURL* handle() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    State& s = state();
    // A forked copy of the program never talks on its parent's connections: both would read
    // each other's replies. The parent's handle is left to the parent, untouched.
    if (s.curl && s.curlOwner != ::getpid()) s.curl = nullptr;
    if (!s.curl) {
        s.curl = curl_easy_init();
        s.curlOwner = ::getpid();
    } else {
        curl_easy_reset(s.curl);
    }
    return s.curl;
}

// A protocol reply is held in memory whole; beyond this it is refused.
constexpr std::size_t kReplyLimit = std::size_t(1) << 30;
// Caps what is reserved on the strength of the announced length: 64 << 20 is 67108864 bytes. A
// longer body still arrives, up to kReplyLimit, with the string growing as it goes.
constexpr curl_off_t kReserveLimit = curl_off_t(64) << 20;

// Belongs to one transfer and collects what the callbacks see. The reply goes to body if that is
// set, otherwise to file; the two flags for a stopped transfer tell perform() why onBody() gave
// up.
struct Capture {
    bool tooLarge = false;
    CURL* curl = nullptr;
    // Set once the announced length has been looked at, so that only the first chunk asks for it.
    bool sized = false;
    std::string* body = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t fileLimit = 0;  // 0: none
    std::string limitName;        // what the limit is for, in the refusal's text
    std::uint64_t fileBytes = 0;
    bool writeFailed = false;
    std::string session;
    // A request was about to go out on a connection (made or reused): from then on its bytes may
    // have reached the server, whatever fails after, a fresh connection of the library's own
    // retry included.
    bool requestStarted = false;
};

// libcurl calls this once per chunk. Returning fewer bytes than were handed over makes it abort
// the transfer, so each refusal sets its flag first and then returns 0; without the flag,
// perform() would see a bare write error.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* cap = static_cast<Capture*>(user);
    size_t n = size * count;
    if (cap->body) {
        if (!cap->sized) {
            // Room for the whole announced body at once.
            cap->sized = true;
            // Stays negative when the server announces no length; nothing is reserved then and the
            // string simply grows.
            curl_off_t length = -1;
            if (curl_easy_getinfo(cap->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
                cap->body->reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, kReserveLimit)));
        }
        // Checked before appending, so the body in memory stays within the limit even when the
        // chunk that crosses it arrives.
        if (cap->body->size() + n > kReplyLimit) {
            cap->tooLarge = true;
            return 0;
        }
        cap->body->append(data, n);
    } else if (cap->file) {
        if (cap->fileLimit > 0) {
            curl_off_t length = -1;
            if (!cap->sized) {
                cap->sized = true;
                // An announced length over the limit ends the transfer at the first chunk, before
                // a byte is written.
                if (curl_easy_getinfo(cap->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                    length > 0 && static_cast<std::uint64_t>(length) > cap->fileLimit) {
                    cap->tooLarge = true;
                    return 0;
                }
            }
            // Catches replies with no announced length. The chunk is counted before it is written:
            // with a limit of 100, a chunk of 60 is stored, and a following one of 50 makes 110
            // and is refused.
            cap->fileBytes += n;
            if (cap->fileBytes > cap->fileLimit) {
                cap->tooLarge = true;
                return 0;
            }
        }
        if (std::fwrite(data, 1, n, cap->file) != n) {
            cap->writeFailed = true;
            return 0;
        }
    }
    return n;
}

// Called for each header line. The token is parked in the Capture, not in State, because perform()
// adopts it only once the status is known to be a success.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* cap = static_cast<Capture*>(user);
    size_t n = size * count;
    if (auto session = detail::sessionOfHeaderLine(std::string_view(data, n))) cap->session = std::move(*session);
    return n;
}

// libcurl calls this when a connection is ready and the request is about to be sent. If it never
// ran, nothing left the machine, which is what lastNeverSent reports.
int onRequestStart(void* user, char*, char*, int, int) {
    static_cast<Capture*>(user)->requestStarted = true;
    return CURL_PREREQFUNC_OK;
}

// Short reason shown in brackets after the number; a status not listed, such as 418, reads "HTTP
// 418 (errore)".
const char* statusReason(long status) {
    switch (status) {
    case 400: return "richiesta non valida";
    case 401: return "non autorizzato";
    case 403: return "accesso negato";
    case 404: return "non trovato";
    case 409: return "richiesta in conflitto con i dati del server";
    case 429: return "troppi tentativi, riprovare pi\xC3\xB9 tardi";
    case 500: return "errore interno del server";
    case 502: return "risposta non valida dal server di destinazione";
    case 503: return "servizio non disponibile";
    case 504: return "il server di destinazione non ha risposto in tempo";
    default: return "errore";
    }
}

// Runs one transfer. Returns 0, or a client code with the last error set.
int perform(CURL* c, const std::string& url, const detail::Credentials& cred, Capture& cap,
            const std::string* postBody, long& status, const char* contentType = nullptr) {
    // The handle must come fresh from handle(), and cap must outlive the call since the callbacks
    // write into it. A null postBody makes this a GET.
    State& s = state();
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its time-outs, which could disturb the rest of the
    // program.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, s.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &cap);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &cap);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, onRequestStart);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &cap);
    // A URL with another scheme, such as file:, is refused by the library instead of being opened.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 302 comes back as a status outside 200 to 299 and ends as
    // kErrHttpStatus.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Either part alone is enough to send credentials. The session header below is added
    // independently, so a request may carry both.
    if (!cred.user.empty() || !cred.password.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, cred.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, cred.password.c_str());
    }
    struct curl_slist* headers = nullptr;
    std::string sessionLine;
    if (!s.session.empty()) {
        sessionLine = std::string(wire::kSessionHeader) + ": " + s.session;
        headers = curl_slist_append(headers, sessionLine.c_str());
    }
    if (postBody) {
        // curl_slist_append() copies the text, so the temporary string may vanish after the call.
        headers = curl_slist_append(
            headers, ("Content-Type: " + std::string(contentType ? contentType : wire::kContentType)).c_str());
        // An empty "Expect:" removes that header, so a large POST does not wait for the server's
        // interim 100 reply before sending its body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so the body must stay unchanged until the
        // transfer ends. The explicit size below lets it contain NUL bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    CURLcode rc = curl_easy_perform(c);
    // The list may be freed only now, because libcurl reads it during the transfer.
    curl_slist_free_all(headers);
    // Drop the credentials from the handle at once.
    curl_easy_setopt(c, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(c, CURLOPT_PASSWORD, nullptr);
    // The buffer is on this call's stack while the handle lives on; left set, a later call on the
    // handle could write into dead memory.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    // Remains 0 when no reply came back, so a status from an earlier request is not mistaken for
    // this one's.
    status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    s.lastStatus = status;
    // Only a request that never reached a connection was not sent: a reused connection that died
    // after the request went out, retried by the library on a fresh one that could not connect,
    // ends with "could not connect" too.
    s.lastNeverSent = rc != CURLE_OK && !cap.requestStarted;
    s.lastTimedOut = rc == CURLE_OPERATION_TIMEDOUT;
    std::string where = detail::displayUrl(url);
    // The two aborts made by onBody() are tested before rc, since libcurl reports both as the same
    // write error, which would otherwise end up as a bare "errore 23".
    if (cap.tooLarge) {
        detail::setLastError(cap.limitName.empty()
                                 ? "La risposta del server \xC3\xA8 troppo grande.\nURL: " + where
                                 : "La risposta del server supera il limite di " + std::to_string(cap.fileLimit) +
                                       " byte per " + cap.limitName + ": rifiutata e non salvata.\nURL: " + where);
        return kErrProtocol;
    }
    if (cap.writeFailed) {
        detail::setLastError("Impossibile scrivere la risposta nel file locale.\nURL: " + where);
        return kErrLocal;
    }
    if (rc != CURLE_OK) {
        std::string what;
        switch (rc) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
            what = cap.requestStarted ? "La connessione con il server si \xC3\xA8 interrotta dopo l'invio"
                                      : "Impossibile collegarsi al server";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            what = "Il server non ha risposto in tempo";
            break;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            what = "La risposta del server \xC3\xA8 stata interrotta";
            break;
        case CURLE_SEND_ERROR:
            what = "La connessione con il server si \xC3\xA8 interrotta durante l'invio";
            break;
        default:
            what = "La richiesta non \xC3\xA8 riuscita (errore " + std::to_string(static_cast<int>(rc)) + ")";
            break;
        }
        // The library's own detail is English: the person reads ours and the address.
        detail::setLastError(what + ".\nURL: " + where);
        return kErrTransport;
    }
    // Reached only when the transfer itself worked. A 401 to a request that relied on the session
    // alone keeps the old token; renewed() may then have it replaced.
    if (status < 200 || status > 299) {
        // Refused credentials leave no identity behind.
        if (status == 401 && (!cred.user.empty() || !cred.password.empty())) s.session.clear();
        detail::setLastError("Il server ha risposto HTTP " + std::to_string(status) + " (" + statusReason(status) +
                             ").\nURL: " + where);
        return kErrHttpStatus;
    }
    // Adopted after a 2xx only. A reply without a token leaves the current session as it is.
    if (!cap.session.empty()) s.session = cap.session;
    return 0;
}

int downloadOnce(const std::string& url, const std::string& file, const detail::Credentials& credentials,
                 std::uint64_t maxBytes, const std::string& limitName, core::Durability durability) {
    namespace fs = std::filesystem;
    // A download is not a write: with both ids emptied, a RepeatNextWrite() after it finds nothing
    // to repeat.
    state().lastWriteId.clear();
    state().repeatWriteId.clear();
    std::error_code ec;
    const fs::path target(file);
    // The reply goes to a file next to the target, which replaces it only once complete; after a
    // failure neither it nor a stale reply is left.
    core::FileReplacement replacement(target);
    std::FILE* f = replacement.open();
    if (!f) {
        detail::setLastError("Impossibile creare il file locale: " + file);
        fs::remove(target, ec);
        state().downloadFault = DownloadFault::Local;
        return kErrLocal;
    }
    Capture cap;
    cap.file = f;
    cap.fileLimit = maxBytes;
    cap.limitName = limitName;
    cap.curl = handle();
    long status = 0;
    int rc = perform(cap.curl, url, credentials, cap, nullptr, status);
    if (rc != 0) {
        replacement.abandon();
        fs::remove(target, ec);
        // The size check comes first because a reply over its cap also returns a client code,
        // kErrProtocol, that would otherwise count as a server fault.
        state().downloadFault = cap.tooLarge         ? DownloadFault::TooLarge
                                : rc == kErrLocal ? DownloadFault::Local
                                                  : DownloadFault::Server;
        return rc;
    }
    // Runs only after a complete 2xx reply. If it fails, the fault is local even though the server
    // did its part.
    if (!replacement.commit(durability)) {
        detail::setLastError("Impossibile scrivere la risposta nel file locale: " + file);
        fs::remove(target, ec);
        state().downloadFault = DownloadFault::Local;
        return kErrLocal;
    }
    state().downloadFault = DownloadFault::None;
    return 0;
}

// A transfer that went with the session is sent once more when the server refused that
// session and a new one could be opened.
int renewed(const detail::Credentials& credentials, const std::function<int()>& send) {
    // SessionRefused() looks at the status of the last request, so it must be asked before renew()
    // sends one of its own. The second send picks up the new token from State, and its result is
    // final: there is no third attempt.
    int rc = send();
    State& s = state();
    if (SessionRefused(rc) && credentials.user.empty() && credentials.password.empty() && s.renew && s.renew())
        rc = send();
    return rc;
}

}  // namespace

namespace detail {

// One string for the whole program; its content lasts until the next user overwrites it.
std::string& replyBuffer() {
    static std::string buffer;
    return buffer;
}

void setLastError(std::string text) { state().lastError = std::move(text); }

// Reads the token from one raw header line, or returns nothing if it is another header. The name
// is compared without regard to case, and blanks and the line end around the value are dropped: a
// value of " abc \r\n" gives "abc".
std::optional<std::string> sessionOfHeaderLine(std::string_view line) {
    std::string_view name = wire::kSessionHeader;
    // Demands a colon right after the name and at least one character behind it, which also keeps
    // the indexing below within the line.
    if (line.size() <= name.size() + 1 || line[name.size()] != ':') return std::nullopt;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return std::nullopt;
    std::string_view v = line.substr(name.size() + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.remove_suffix(1);
    // The token goes back in a header line of every request: a line break in it would add lines.
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    return std::string(v);
}

// Removes user and password from an address before it goes into an error text. The last "@" ahead
// of the path counts: in "u:p@host/x@y" the path starts at 8, the search backwards from there
// finds the "@" at 3, and "host/x@y" remains.
std::string displayUrl(const std::string& url) {
    std::size_t scheme = url.find("://");
    std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::size_t at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
    std::string out = url;
    if (at != std::string::npos && at >= hostStart) out = url.substr(0, hostStart) + url.substr(at + 1);
    return out;
}

// Picks the id for the write being built: the one set for repetition if there is one, used up
// here, or else a new one. It waits in pendingWriteId until exchange() makes it the last id sent.
std::string nextWriteId() {
    State& s = state();
    std::string id = std::exchange(s.repeatWriteId, {});
    if (id.empty()) id = NewRequestId();
    s.pendingWriteId = id;
    return id;
}

// Cancels a repetition that was asked for, so the next write gets a new id.
void dropNextWriteId() { state().repeatWriteId.clear(); }

int exchange(const std::string& url, const std::string& message, const Credentials& credentials,
             std::string& replyBody, std::vector<wire::Frame>& frames) {
    frames.clear();
    replyBody.clear();
    State& s = state();
    // Without a preceding nextWriteId() the pending id is empty, so a read wipes lastWriteId and
    // cannot be repeated as a write. A repetition id nobody took is dropped too, so it cannot
    // reach a later, unrelated write.
    s.lastWriteId = std::exchange(s.pendingWriteId, {});
    s.repeatWriteId.clear();
    if (url.empty()) {
        setLastError("Nessun indirizzo del server per questa richiesta.");
        return kErrNoEndpoint;
    }
    Capture cap;
    cap.body = &replyBody;
    cap.curl = handle();
    long status = 0;
    int rc = perform(cap.curl, url, credentials, cap, &message, status);
    if (rc != 0) return rc;
    return interpretReply(replyBody, frames, displayUrl(url));
}

// Returns the server's own result code, or kErrProtocol if the reply is malformed. Frames are left
// filled only when the reply holds together and its result is 0.
int interpretReply(const std::string& replyBody, std::vector<wire::Frame>& frames, const std::string& where) {
    std::string reason;
    if (!wire::parseFrames(replyBody, frames, reason)) {
        frames.clear();
        // A body that begins with kMagic is reported as a damaged reply; anything else, such as an
        // HTML page, as not following the protocol.
        if (replyBody.rfind(std::string(wire::kMagic), 0) == 0)
            setLastError("La risposta del server \xC3\xA8 interrotta o danneggiata: " + reason + ".\nURL: " + where);
        else
            setLastError("La risposta del server non segue il protocollo atteso: " + reason + ".\nURL: " + where);
        return kErrProtocol;
    }
    // The reply ends with the result, the error text when it failed, and the end mark.
    if (frames.empty() || frames.back().key != "end") {
        frames.clear();
        setLastError("La risposta del server \xC3\xA8 interrotta: manca il segno di fine.\nURL: " + where);
        return kErrProtocol;
    }
    // Finds the result by counting back from the end mark. With data, result, error, end there are
    // 4 frames and the result is at 1; with data, result, end there are 3 and it is at 1 again.
    std::size_t resultAt = frames.size() >= 3 && frames[frames.size() - 2].key == "error" ? frames.size() - 3
                                                                                         : frames.size() - 2;
    // The size is tested first: with "end" alone, resultAt has wrapped round to a huge number and
    // must not be used as an index.
    if (frames.size() < 2 || frames[resultAt].key != "result" || !wire::parseInt(frames[resultAt].payload)) {
        frames.clear();
        setLastError("La risposta del server non segue il protocollo atteso: manca il risultato.\nURL: " + where);
        return kErrProtocol;
    }
    auto code = *wire::parseInt(frames[resultAt].payload);
    // Keeps the cast below from changing the value: 4294967296 would become 0 and pass for
    // success.
    if (code < INT32_MIN || code > INT32_MAX) code = kErrProtocol;
    if (code != 0) {
        std::string text;
        if (resultAt + 1 < frames.size() && frames[resultAt + 1].key == "error")
            text = std::string(frames[resultAt + 1].payload);
        // A failure without text of its own still gets a message, so the text of an earlier error
        // is not shown for it.
        if (text.empty()) text = "Il server ha segnalato l'errore " + std::to_string(code) + ".";
        setLastError(text);
        frames.clear();
    }
    return static_cast<int>(code);
}

bool download(const std::string& url, const std::string& file, const Credentials& credentials,
              std::uint64_t maxBytes, const std::string& limitName, core::Durability durability) {
    // Each attempt goes through downloadOnce() in full, so the repetition starts a new replacement
    // file with its byte count at zero.
    return renewed(credentials,
                   [&] { return downloadOnce(url, file, credentials, maxBytes, limitName, durability); }) == 0;
}

}  // namespace detail

int QLXICLIConnect() {
    State& s = state();
    s.connected = true;
    // Prepares the handle without contacting the server; the network connection is made by the
    // first request.
    handle();
    return 0;
}

// Cleaning up the handle also closes its connections. Time-outs, renewal callback and write ids
// survive, and the next request makes a new handle.
int QLXICLIDisconnect() {
    State& s = state();
    if (s.curl) {
        curl_easy_cleanup(s.curl);
        s.curl = nullptr;
    }
    s.session.clear();
    s.connected = false;
    return 0;
}

void QLXICLISetParentWnd(std::intptr_t window) { state().parent = window; }
void QLXICLISilentMode(int flag) { state().silent = flag != 0; }

void QLXICLIGetLastError(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    const std::string& t = state().lastError;
    // One byte is kept for the NUL. For the 4 bytes "pi\xC3\xB9" and a size of 4, n starts at 3,
    // where 0xB9 is a continuation byte, so it steps back to 2 and the buffer gets "pi".
    std::size_t n = std::min(t.size(), static_cast<std::size_t>(size - 1));
    // Never cut a character in two.
    if (n < t.size())
        while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
    std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = '\0';
}

int HttpDownloadFile(const std::string& url, const std::string& localFile, const std::string& user,
                     const std::string& password, Fetch what) {
    return HttpDownloadFileUpTo(url, localFile, user, password, FetchCap(what), what);
}

int HttpDownloadFileUpTo(const std::string& url, const std::string& localFile, const std::string& user,
                         const std::string& password, std::uint64_t maxBytes, Fetch what,
                         core::Durability durability) {
    // Goes into the refusal text, so the person reading it learns which setting holds the cap.
    const std::string limitName = std::string(FetchName(what)) + " ([DOWNLOAD] " + FetchCapKey(what) + ")";
    return detail::download(url, localFile, {user, password}, maxBytes > 0 ? maxBytes : FetchCap(what), limitName,
                            durability)
               ? 1
               : 0;
}

DownloadFault LastDownloadFault() { return state().downloadFault; }

int HttpUploadFile(const std::string& url, const std::string& localFile, const std::string& user,
                   const std::string& password, std::string& reply) {
    state().lastWriteId.clear();
    state().repeatWriteId.clear();
    reply.clear();
    std::ifstream in(localFile, std::ios::binary);
    if (!in.is_open()) {
        detail::setLastError("Impossibile leggere il file locale: " + localFile);
        return 0;
    }
    // Read whole before the first send, so that a repetition after a renewed session posts the
    // same bytes.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        detail::setLastError("Impossibile leggere il file locale: " + localFile);
        return 0;
    }
    const detail::Credentials credentials{user, password};
    return renewed(credentials,
                   [&] {
                       // Cleared on each attempt: the body of the 401 reply was appended here and
                       // would otherwise precede the real one.
                       reply.clear();
                       Capture cap;
                       cap.body = &reply;
                       cap.curl = handle();
                       long status = 0;
                       return perform(cap.curl, url, credentials, cap, &body, status, "application/octet-stream");
                   }) == 0
               ? 1
               : 0;
}

int SignIn(const std::string& url, const std::string& user, const std::string& password, std::string& reply) {
    State& s = state();
    // Emptied first so that the request carries no old token, and a token found afterwards can
    // only be one this reply opened.
    s.session.clear();  // the server has ended it
    reply.clear();
    Capture cap;
    cap.body = &reply;
    cap.curl = handle();
    long status = 0;
    // perform() has already set the error text here, and stores the new token on success.
    if (perform(cap.curl, url, {user, password}, cap, nullptr, status) != 0) return -1;
    return s.session.empty() ? 0 : 1;
}

int RenewSession(const std::string& url, const std::string& user, const std::string& password) {
    std::string body;
    const int signedIn = SignIn(url, user, password, body);
    if (signedIn == 0) {
        // Accepted, but the reply opened no session (a user of the sign-on server).
        detail::setLastError("Il server non ha aperto una nuova sessione.\nURL: " + detail::displayUrl(url));
    }
    // Both 0 and -1 count as failure here, each with its error text set.
    return signedIn > 0 ? 1 : 0;
}

long LastHttpStatus() { return state().lastStatus; }

bool LastRequestNeverSent() { return state().lastNeverSent; }

bool LastRequestTimedOut() { return state().lastTimedOut; }

// True only while the refused request is still the last one, since the status comes from State.
bool SessionRefused(int rc) { return rc == kErrHttpStatus && state().lastStatus == 401; }

void SetSessionRenewal(std::function<bool()> renew) { state().renew = std::move(renew); }

// libcurl takes 0 as no limit for the whole request and as its own default for connecting, so
// values of 0 or less become 1 ms. Applied from the next request on.
void SetRequestTimeouts(long connectMs, long totalMs) {
    state().connectTimeoutMs = connectMs > 0 ? connectMs : 1;
    state().totalTimeoutMs = totalMs > 0 ? totalMs : 1;
}

std::string LastErrorText() { return state().lastError; }
bool HttpClientIsSilent() { return state().silent; }
std::intptr_t HttpClientParentWindow() { return state().parent; }
bool HttpClientHasSession() { return !state().session.empty(); }

// Copies the id, so the same write can be repeated again if the repetition fails as well. An empty
// id makes nextWriteId() draw a new one.
void RepeatNextWrite() { state().repeatWriteId = state().lastWriteId; }

std::string NewRequestId() {
    static std::mt19937_64 random{std::random_device{}()};
    // Two numbers of 16 hex digits, padded with zeros, and the NUL: 32 + 1 bytes.
    char buf[33];
    // The process id mixed in: a forked copy of the program draws the same numbers, not the same ids.
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random() ^ static_cast<unsigned long long>(::getpid())));
    return buf;
}

// Must come before the nextWriteId() of that write; another exchange() in between discards the id.
void SendNextWriteAs(const std::string& id) { state().repeatWriteId = id; }

}  // namespace remote
