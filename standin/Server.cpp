#include "standin/Server.h"

#include <array>
#include <atomic>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/core/PlainName.h"
#include "platform/core/Sha256.h"
#include "platform/remote/RequestText.h"
#include "platform/remote/Wire.h"
#include "standin/Authorization.h"
#include "standin/Database.h"
#include "standin/Dialect.h"
#include "standin/FolderNames.h"
#include "standin/HttpGuard.h"
#include "standin/LoginThrottle.h"
#include "standin/MapServlet.h"
#include "standin/Password.h"
#include "standin/RequestId.h"
#include "standin/Rights.h"
#include "standin/TurnLock.h"
#include "standin/UploadName.h"
#include "standin/UploadStore.h"
#include "standin/WriteFrames.h"

namespace standin {

namespace {

namespace wire = remote::wire;
namespace fs = std::filesystem;

struct Fault {
    std::string kind;  // result, error, status, slow, truncate, cut, garbage, status-after, reset, kill,
                       // slow-after
    std::string value;
    std::string function;  // the function of the request it waits for; empty: any
    bool protocolOnly() const { return kind == "result" || kind == "error"; }
};

std::string upperAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Control characters of a log line written visibly.
std::string visible(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == 0) out += "\\0";
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out.push_back(static_cast<char>(c));
    }
    return out;
}

std::optional<Basic> basicCredentials(const httplib::Request& req, bool* malformed = nullptr) {
    return basicFromHeader(req.get_header_value("Authorization"), malformed);
}

bool isLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Request bodies: the largest accepted, and the largest read before the sender is known.
constexpr std::size_t kBodyLimit = remote::wire::kBodyLimit;
constexpr std::size_t kAnonymousBodyLimit = 64u << 10;

// The refusals of a request past its user's bounds (GuardedServer::Bounds), status 429.
constexpr const char* kTooManyConnections = "Too many connections of this user at once";
constexpr const char* kTooManyBytes = "This user's requests hold too many bytes at once";

// The refusal of a login try the throttle slows.
std::string slowedText(int seconds) {
    return "Too many failed logins: try again in " + std::to_string(seconds) + " s";
}

// The Basic credentials a worker has verified for the request it reads (so the handler does not
// verify them again).
thread_local std::string t_verifiedAuthorization;

class Standin {
public:
    explicit Standin(const Options& o) : options_(o), server_(GuardedServer::Bounds{}) {}

    bool start(std::string& error) {
        if (options_.uploads.empty()) options_.uploads = (fs::path(options_.db).parent_path() / "uploads").string();
        if (!db_.open(options_.db, options_.demo, error)) return false;
        if (!uploads_.open(options_.uploads, error)) return false;
        served_ = std::make_unique<FolderNames>(options_.files);
        Database::Limits limits;
        limits.seconds = options_.statementSeconds;
        db_.setLimits(limits);
        for (auto& reader : readers_) {
            reader = std::make_unique<Database>();
            if (!reader->openReader(options_.db, error)) return false;
            reader->setLimits(limits);
        }
        route();
        return true;
    }
    GuardedServer& server() { return server_; }

private:
    // What the server keeps of a session; `memo` is used in database turns.
    struct Session {
        std::string user;
        std::chrono::steady_clock::time_point lastUsed;
        std::shared_ptr<PasswordMemo> memo;
        std::string ssoSession;  // the sign-on session whose ticket opened it ("" for none): it ends with it
    };
    // Who sends a request: the user, what its session knows of the password and the sign-on
    // session it came through.
    struct Caller {
        std::string user;
        std::shared_ptr<PasswordMemo> memo;
        std::string ssoSession;
    };

    // Runs `work` on a reader in `who`'s turn of the readers.
    template <class Work>
    auto reading(const std::string& who, Work&& work) {
        TurnLock::Turn turn(readLock_, who);
        return work(*readers_[static_cast<std::size_t>(turn.slot())]);
    }

    // Verifies a user's password from a peer address: the stored hash is read on a reader, the
    // slow hash is computed outside every turn. The memo learns the verdict. A try the login
    // throttle slows is not checked: false, with `slowed` the seconds to wait.
    bool verify(const std::string& user, const std::string& password, bool ssoUsers, const std::string& peer,
                int& slowed, PasswordMemo* memo = nullptr) {
        slowed = 0;
        const std::string key = (ssoUsers ? "sign-on:" : "") + upperAscii(user);
        const auto wait = throttle_.start(key, peer, std::chrono::steady_clock::now());
        if (wait > std::chrono::steady_clock::duration::zero()) {
            slowed = static_cast<int>(std::chrono::ceil<std::chrono::seconds>(wait).count());
            return false;
        }
        std::string stored;
        {
            stored = reading(upperAscii(user), [&](Database& db) { return db.storedHash(user, ssoUsers); });
        }
        const bool ok = !stored.empty() && verifyPassword(password, stored);
        if (memo && !stored.empty()) memo->remember(stored, password, ok);
        throttle_.finish(key, peer, ok, std::chrono::steady_clock::now());
        return ok;
    }

    // Who sends the request: per-request credentials, else the session. Nothing when neither
    // is valid.
    std::optional<Caller> identify(const httplib::Request& req, bool& newSession, std::string& what, int& slowed) {
        newSession = false;
        slowed = 0;
        bool malformed = false;
        auto basic = basicCredentials(req, &malformed);
        if (malformed) {
            what = "credentials without a colon (refused)";
            return std::nullopt;
        }
        if (basic) {
            const std::string& user = basic->user;
            const std::string& password = basic->password;
            what = "user=" + user;
            if (user.empty()) {
                // A sign-on ticket: valid once, for a short time, while its sign-on session lasts
                // (checked with the sign-on server).
                std::lock_guard<std::mutex> lock(sessionMutex_);
                auto it = tickets_.find(password);
                if (it == tickets_.end() || it->second.expires < std::chrono::steady_clock::now() ||
                    ssoSessions_.count(it->second.session) == 0) {
                    if (it != tickets_.end()) tickets_.erase(it);
                    what = "ticket (refused)";
                    return std::nullopt;
                }
                std::string owner = it->second.user, session = it->second.session;
                tickets_.erase(it);
                what = "ticket of " + owner;
                newSession = true;
                return Caller{owner, std::make_shared<PasswordMemo>(), session};
            }
            auto memo = std::make_shared<PasswordMemo>();
            const bool checked = t_verifiedAuthorization == req.get_header_value("Authorization");
            if (!checked && !verify(user, password, false, req.remote_addr, slowed, memo.get())) {
                what += slowed ? " (slowed after failed logins)" : " (refused)";
                return std::nullopt;
            }
            if (checked) {
                memo->remember(reading(upperAscii(user), [&](Database& db) { return db.storedHash(user); }), password, true);
            }
            newSession = true;
            return Caller{user, memo};
        }
        std::string token = req.get_header_value(std::string(wire::kSessionHeader));
        if (token.empty()) {
            what = "no session";
            return std::nullopt;
        }
        std::lock_guard<std::mutex> lock(sessionMutex_);
        auto it = sessions_.find(token);
        const auto now = std::chrono::steady_clock::now();
        if (it != sessions_.end() && now - it->second.lastUsed > sessionIdle()) {
            forgetSession(it);
            what = "expired session";
            return std::nullopt;
        }
        if (it == sessions_.end()) {
            what = "unknown session";
            return std::nullopt;
        }
        it->second.lastUsed = now;
        what = "session=" + it->second.user;
        return Caller{it->second.user, it->second.memo, it->second.ssoSession};
    }

    std::chrono::seconds sessionIdle() const { return std::chrono::seconds(idleSeconds_.load()); }

    // Drops a session. Under sessionMutex_.
    void forgetSession(std::map<std::string, Session>::iterator it) { sessions_.erase(it); }

    // Drops the sessions idle longer than the limit at `now`; returns how many. Under sessionMutex_.
    int forgetIdleSessions(std::chrono::steady_clock::time_point now) {
        int ended = 0;
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            auto next = std::next(it);
            if (now - it->second.lastUsed > sessionIdle()) {
                forgetSession(it);
                ++ended;
            }
            it = next;
        }
        return ended;
    }

    // A new session for the caller; sessions idle too long go first. Returns the token.
    std::string openSession(const Caller& caller) {
        std::string token = randomToken();
        std::lock_guard<std::mutex> lock(sessionMutex_);
        const auto now = std::chrono::steady_clock::now();
        forgetIdleSessions(now);
        sessions_[token] = {caller.user, now, caller.memo, caller.ssoSession};
        return token;
    }

    // Refuses, before its body is read, a body over the limit, a body over the small limit from a
    // sender not known yet, and one its sender cannot hold within its bounds (from then on it
    // counts for the sender). Runs when the headers are read: before the 100 Continue of a
    // request that waits for it, else before the body is read.
    bool refusedBody(const httplib::Request& req, httplib::Response& res) {
        auto refused = [&](int status, const std::string& text) {
            refuse(res, status, text);
            res.set_header("Connection", "close");
            GuardedServer::closeAfterReply();
            log(req, "-", "body of " + req.get_header_value("Content-Length") + " bytes", std::to_string(status));
            return true;
        };
        if (req.has_header("Transfer-Encoding")) return refused(411, "A request body needs a Content-Length");
        const std::string length = req.get_header_value("Content-Length");
        for (std::size_t i = 1; i < req.get_header_value_count("Content-Length"); ++i)
            if (req.get_header_value("Content-Length", i) != length) return refused(400, "Two different Content-Length headers");
        if (length.empty()) return false;
        auto n = wire::parseInt(length);
        if (!n || *n < 0) return refused(400, "Bad Content-Length");
        if (static_cast<std::uint64_t>(*n) > kBodyLimit) return refused(413, "The request body is too large");
        if (static_cast<std::uint64_t>(*n) <= kAnonymousBodyLimit) return false;
        std::string sender;
        const std::string token = req.get_header_value(std::string(wire::kSessionHeader));
        if (!token.empty()) {
            std::lock_guard<std::mutex> lock(sessionMutex_);
            auto it = sessions_.find(token);
            if (it != sessions_.end() && std::chrono::steady_clock::now() - it->second.lastUsed <= sessionIdle())
                sender = it->second.user;
        }
        const std::string auth = req.get_header_value("Authorization");
        auto basic = basicCredentials(req);
        if (sender.empty() && basic && !basic->user.empty()) {
            if (!auth.empty() && auth == t_verifiedAuthorization) {
                sender = basic->user;
            } else {
                int slowed = 0;
                if (verify(basic->user, basic->password, false, req.remote_addr, slowed)) {
                    t_verifiedAuthorization = auth;
                    sender = basic->user;
                } else if (slowed) {
                    res.set_header("Retry-After", std::to_string(slowed));
                    return refused(429, slowedText(slowed));
                }
            }
        }
        if (sender.empty()) return refused(401, "Authentication required");
        if (!GuardedServer::claim(upperAscii(sender))) return refused(429, kTooManyConnections);
        if (!GuardedServer::hold(static_cast<std::size_t>(*n))) return refused(429, kTooManyBytes);
        return false;
    }

    std::optional<Fault> takeFault(bool protocolRequest, const std::string& function) {
        std::lock_guard<std::mutex> lock(faultMutex_);
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->protocolOnly() && !protocolRequest) continue;
            if (!it->function.empty() && it->function != function) continue;
            Fault f = *it;
            faults_.erase(it);
            return f;
        }
        return std::nullopt;
    }

    struct LogHead {
        std::string method, path, function;
    };
    static LogHead headOf(const httplib::Request& req) {
        return {req.method, req.path, req.has_param("function") ? req.get_param_value("function") : std::string()};
    }

    // A line of the request log. `detail` has every literal masked; in test mode `sent` (the
    // detail as the client sent it, when it differs) is kept for the tests of the clients.
    void log(const httplib::Request& req, const std::string& who, const std::string& detail, const std::string& outcome,
             const std::string* sent = nullptr) {
        log(headOf(req), who, detail, outcome, sent);
    }

    void log(const LogHead& head, const std::string& who, const std::string& detail, const std::string& outcome,
             const std::string* sent = nullptr) {
        std::lock_guard<std::mutex> lock(logMutex_);
        ++logSeq_;
        std::string line = std::to_string(logSeq_) + " " + head.method + " " + head.path;
        if (!head.function.empty()) line += " function=" + head.function;
        line += " " + who;
        auto withDetail = [&](const std::string& d) {
            return line + (d.empty() ? "" : " " + visible(d)) + " -> " + outcome;
        };
        log_.push_back(withDetail(detail));
        if (log_.size() > 10000) log_.pop_front();
        if (!options_.testMode) return;
        sentLog_.push_back(sent ? withDetail(*sent) : log_.back());
        if (sentLog_.size() > 10000) sentLog_.pop_front();
    }

    void refuse(httplib::Response& res, int status, const std::string& text) {
        res.status = status;
        if (status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"standin\"");
        res.set_content(text + "\n", "text/plain");
    }

    // Applies a fault that replaces the reply; true when it did.
    bool applyBefore(std::optional<Fault>& f, httplib::Response& res) {
        if (!f) return false;
        // The server dies with the request read, before any of its work: nothing committed.
        if (f->kind == "kill" && f->value == "before") std::_Exit(137);
        if (f->kind == "slow") {
            long ms = std::atol(f->value.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            f.reset();
            return false;
        }
        if (f->kind == "status") {
            int status = std::atoi(f->value.c_str());
            refuse(res, status >= 400 && status <= 599 ? status : 500, "Injected failure");
            return true;
        }
        if (f->kind == "garbage") {
            res.status = 200;
            res.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html");
            return true;
        }
        return false;
    }

    void send(std::optional<Fault>& f, httplib::Response& res, std::string body, const std::string& type) {
        res.status = 200;
        // The work is committed; the server dies before its answer, or holds the answer back
        // (past the client's time-out).
        if (f && f->kind == "kill" && f->value == "after") std::_Exit(137);
        if (f && f->kind == "slow-after")
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(f->value.c_str())));
        // The work is done; a gateway in front answers a status of its own, or the connection
        // is reset before any of the reply goes out.
        if (f && f->kind == "status-after") {
            const int status = std::atoi(f->value.c_str());
            return refuse(res, status >= 400 && status <= 599 ? status : 502, "Injected failure after the work");
        }
        if (f && f->kind == "reset") {
            GuardedServer::resetNow();
            return refuse(res, 500, "Reset");
        }
        if (f && f->kind == "truncate") {
            body.resize(body.size() / 2);
        } else if (f && f->kind == "cut") {
            auto shared = std::make_shared<std::string>(std::move(body));
            std::size_t full = shared->size();
            res.set_content_provider(full, type, [shared](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) sink.write(shared->data(), shared->size() / 2);
                return offset == 0 ? true : false;
            });
            return;
        }
        res.set_content(std::move(body), type);
    }

    // The closing frames of a reply: the result, the error text, the end mark.
    static std::string closing(int code, const std::string& error) {
        wire::Writer w;
        w.buffer().clear();
        w.frame("result", static_cast<std::int64_t>(code));
        if (code != 0) w.frame("error", error);
        w.frame("end", "");
        return w.take();
    }

    static std::string protocolReply(int code, const std::string& error, const std::string& frames) {
        std::string out(wire::kMagic);
        if (code == 0) out += frames;
        out += closing(code, error);
        return out;
    }

    // Runs a read or a select in the caller's database turn into a reply held in memory (bounded
    // by the database's limits and held for the caller), then sends it outside the turn: a slow
    // reader holds no one up.
    // Work that cannot write runs on a reader, on its snapshot, beside the writer's turn: a long
    // request of one user holds neither the writer nor more than one reader.
    void answer(std::optional<Fault>& fault, const httplib::Request& req, httplib::Response& res, const Caller& caller,
                const std::string& who, const std::string& detail, const std::string& sent, bool writes,
                const std::function<Outcome(Database&, const Database::Emit&)>& work) {
        if (!GuardedServer::hold(req.body.size() + db_.limits().bytes)) {
            refuse(res, 429, kTooManyBytes);
            return log(req, who, detail, "429", &sent);
        }
        std::string body(wire::kMagic);
        Outcome outcome;
        auto run = [&](Database& db) {
            CallerScope scope(db, caller);
            return work(db, [&body](std::string_view frames) {
                body.append(frames);
                return true;
            });
        };
        if (writes) {
            TurnLock::Turn turn(dbLock_, turnOf(caller));
            outcome = run(db_);
        } else {
            outcome = reading(turnOf(caller), run);
        }
        if (outcome.code != 0) body.resize(wire::kMagic.size());
        body += closing(outcome.code, outcome.error);
        GuardedServer::hold(req.body.size() + body.size());
        send(fault, res, std::move(body), std::string(wire::kContentType));
        log(req, who, detail, fault && (fault->kind == "truncate" || fault->kind == "cut") ? "fault " + fault->kind
                                                                                          : std::to_string(outcome.code),
            &sent);
    }

    // The caller the database's statements run for, while it lives. In the caller's turn.
    struct CallerScope {
        Database& db;
        CallerScope(Database& d, const Caller& c) : db(d) { db.setCaller(c.user, c.memo.get()); }
        ~CallerScope() { db.setCaller("", nullptr); }
        CallerScope(const CallerScope&) = delete;
        CallerScope& operator=(const CallerScope&) = delete;
    };

    // A write batch (row writes or an execute) under its request id: an id the caller's user has
    // had applied is answered as a success without applying the batch again, whatever session
    // sends it; one that was not is applied and keeps its id with its commit. In the caller's turn.
    Outcome applyOnce(const Caller& caller, const std::string& requestId, bool& repeated,
                      const std::function<Outcome()>& apply) {
        repeated = false;
        if (requestId.empty()) return apply();
        const std::string user = upperAscii(caller.user);
        if (db_.applied(user, requestId)) {
            repeated = true;
            return {};
        }
        // Cleared however apply() ends: a batch committed later must never carry this id.
        struct Under {
            Database& db;
            ~Under() { db.underRequest("", ""); }
        } under{db_};
        db_.underRequest(user, requestId);
        return apply();
    }

    // Whose turn of the database a caller's work takes.
    static std::string turnOf(const Caller& caller) { return upperAscii(caller.user); }

    // The start every request shares: a fault injected to answer at once, then who is asking.
    // Nothing when the request has been answered already.
    struct Admitted {
        std::optional<Fault> fault;
        Caller caller;
        bool fresh = false;
        std::string who;
    };
    std::optional<Admitted> admit(const httplib::Request& req, httplib::Response& res, bool protocolRequest) {
        Admitted a;
        a.fault = takeFault(protocolRequest, req.has_param("function") ? req.get_param_value("function") : std::string());
        if (applyBefore(a.fault, res)) {
            log(req, "-", "", "fault " + a.fault->kind);
            return std::nullopt;
        }
        int slowed = 0;
        auto caller = identify(req, a.fresh, a.who, slowed);
        if (!caller && slowed) {
            refuse(res, 429, slowedText(slowed));
            res.set_header("Retry-After", std::to_string(slowed));
            log(req, a.who, "", "429");
            return std::nullopt;
        }
        if (!caller) {
            refuse(res, 401, "Authentication required");
            log(req, a.who, "", "401");
            return std::nullopt;
        }
        // One user's connections are bounded, so they leave workers for everyone else.
        if (!GuardedServer::claim(turnOf(*caller))) {
            refuse(res, 429, kTooManyConnections);
            res.set_header("Connection", "close");
            GuardedServer::closeAfterReply();
            log(req, a.who, "", "429");
            return std::nullopt;
        }
        a.caller = std::move(*caller);
        return a;
    }

    // The outcome an injected "result" or "error" fault stands for.
    static std::optional<Outcome> injectedOutcome(const std::optional<Fault>& fault) {
        if (!fault || (fault->kind != "result" && fault->kind != "error")) return std::nullopt;
        Outcome o{fault->kind == "result" ? std::atoi(fault->value.c_str()) : 1,
                  fault->kind == "result" ? "Injected result " + fault->value : fault->value};
        if (o.code == 0) o.code = 1;
        return o;
    }

    // The user of Basic credentials, or "".
    static std::string basicUser(const httplib::Request& req) {
        auto basic = basicCredentials(req);
        return basic ? basic->user : std::string();
    }

    // The sign-on server: function=login (Basic credentials of a sign-on user) answers a ticket
    // for one authentication at the central server and the sign-on session; function=logout
    // (header X-Qlx-Sso) ends that session.
    void handleSso(const httplib::Request& req, httplib::Response& res) {
        const std::string function = req.get_param_value("function");
        if (function == "logout") {
            std::lock_guard<std::mutex> lock(sessionMutex_);
            // The session's tickets end with it, and the central sessions they opened.
            const std::string session = req.get_header_value("X-Qlx-Sso");
            if (ssoSessions_.erase(session) != 0) {
                std::erase_if(tickets_, [&](const auto& t) { return t.second.session == session; });
                std::erase_if(sessions_, [&](const auto& s) { return s.second.ssoSession == session; });
            }
            res.set_content("", "text/plain");
            return log(req, "-", "sso logout", "ok");
        }
        auto basic = basicCredentials(req);
        const std::string user = basic ? basic->user : std::string();
        int slowed = 0;
        const bool ok = function == "login" && !user.empty() && verify(user, basic->password, true, req.remote_addr, slowed);
        if (slowed) {
            refuse(res, 429, slowedText(slowed));
            res.set_header("Retry-After", std::to_string(slowed));
            return log(req, "user=" + user, "sso login", "429");
        }
        if (!ok) {
            refuse(res, 401, "Sign-on refused");
            return log(req, "user=" + user, "sso login", "401");
        }
        const std::string ticket = randomToken(), session = randomToken();
        {
            std::lock_guard<std::mutex> lock(sessionMutex_);
            tickets_[ticket] = {user, std::chrono::steady_clock::now() + std::chrono::minutes(2), session};
            ssoSessions_[session] = user;
        }
        res.set_content(ticket + "\r\n" + session + "\r\n", "text/plain");
        log(req, "user=" + user, "sso login", "ticket");
    }

    void handleSdo(const httplib::Request& req, httplib::Response& res) {
        bool isProtocol = req.method == "POST" && req.body.rfind(std::string(wire::kMagic), 0) == 0;
        if (!isProtocol && req.method == "GET") {
            // A user of the sign-on server is sent there: the reply names it and opens no session.
            const std::string user = basicUser(req);
            std::string name;
            bool ssoUser = false;
            {
                reading(upperAscii(user), [&](Database& db) {
                    ssoUser = !user.empty() && db.isSsoUser(user);
                    if (ssoUser) name = db.setting("SSO_SERVER", "");
                    return 0;
                });
            }
            if (ssoUser && !name.empty()) {
                res.set_content("<sso_server>" + name + "</sso_server>\r\n", "text/plain");
                return log(req, "user=" + user, "authentication", "sign-on " + name);
            }
        }
        auto admitted = admit(req, res, isProtocol);
        if (!admitted) return;
        auto& [fault, caller, fresh, who] = *admitted;
        if (!isProtocol) {
            // The authentication request: a session for the credentials.
            if (fresh) res.set_header(std::string(wire::kSessionHeader), openSession(caller));
            std::string name;
            {
                name = reading(turnOf(caller), [](Database& db) { return db.setting("CLIENT_NAME", ""); });
            }
            send(fault, res, "<client>" + name + "</client>\r\n", "text/plain");
            return log(req, who, "authentication", fresh ? "session opened" : "session kept");
        }
        std::vector<wire::Frame> frames;
        std::string reason;
        if (!wire::parseFrames(req.body, frames, reason) || frames.empty() || frames[0].key != "function") {
            send(fault, res, protocolReply(1, "Malformed request: " + reason, ""), std::string(wire::kContentType));
            return log(req, who, "malformed", "1");
        }
        std::string function(frames[0].payload);
        Outcome outcome;
        std::string rows;
        std::string detail;
        std::string requestId;
        const bool goodId = requestIdOf(frames, 1, requestId);
        if (auto injected = injectedOutcome(fault)) {
            outcome = *injected;
            detail = function + " (fault)";
            if (!requestId.empty()) detail += " request " + requestId;
        } else if (function == "read") {
            std::vector<std::string> requests;
            for (std::size_t i = 1; i < frames.size(); ++i)
                if (frames[i].key == "request") requests.emplace_back(frames[i].payload);
            std::string sent;
            for (const auto& r : requests) {
                detail += (detail.empty() ? "read " : " ; ") + maskCredentials(r);
                sent += (sent.empty() ? "read " : " ; ") + r;
            }
            bool writes = false;
            for (const auto& r : requests) writes = writes || mayUseSequence(r);
            return answer(fault, req, res, caller, who, detail, sent, writes,
                          [&requests](Database& db, const Database::Emit& emit) { return db.read(requests, emit); });
        } else if (function == "write") {
            std::string bad = goodId ? "" : "request id";
            std::vector<Database::Write> writes;
            if (goodId) writes = readWrites(frames, requestId.empty() ? 1 : 2, bad);
            detail = "write " + std::to_string(writes.size()) + " rows";
            if (!writes.empty()) detail += " first " + writes[0].table + " " + writes[0].operation;
            if (!requestId.empty()) detail += " request " + requestId;
            if (!bad.empty()) outcome = {1, "Malformed request: " + bad};
            else {
                TurnLock::Turn turn(dbLock_, turnOf(caller));
                CallerScope scope(db_, caller);
                bool repeated = false;
                outcome = applyOnce(caller, requestId, repeated, [&] { return db_.write(writes); });
                if (repeated) detail += " (repeated request, answered again)";
            }
        } else {
            outcome = {1, "Unknown function: " + function};
        }
        send(fault, res, protocolReply(outcome.code, outcome.error, rows), std::string(wire::kContentType));
        log(req, who, detail, std::to_string(outcome.code));
    }

    void handleSql(const httplib::Request& req, httplib::Response& res) {
        bool isProtocol = req.body.rfind(std::string(wire::kMagic), 0) == 0;
        auto admitted = admit(req, res, isProtocol);
        if (!admitted) return;
        auto& [fault, caller, fresh, who] = *admitted;
        const std::string& session = caller.user;
        std::vector<wire::Frame> frames;
        std::string reason;
        std::string user, sql, requestId;
        bool hasSql = false, badId = false;
        if (isProtocol && wire::parseFrames(req.body, frames, reason)) {
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const auto& f = frames[i];
                if (f.key == "user") user = std::string(f.payload);
                if (f.key == "requestid") badId = !requestIdOf(frames, i, requestId);
                if (f.key == "sql") {
                    sql = std::string(f.payload);
                    hasSql = true;
                }
            }
        }
        if (badId) {
            send(fault, res, protocolReply(1, "Malformed request: request id", ""), std::string(wire::kContentType));
            return log(req, who, "malformed", "1");
        }
        if (!hasSql && req.get_param_value("function") != "applied") {
            send(fault, res, protocolReply(1, "Malformed request: no statement", ""), std::string(wire::kContentType));
            return log(req, who, "malformed", "1");
        }
        const std::string masked = maskCredentials(sql);
        if (!user.empty() && upperAscii(user) != upperAscii(session)) {
            refuse(res, 403, "The user argument is not the user of the session");
            const std::string sent = "user=" + user + " " + sql;
            return log(req, who, "user=" + user + " " + masked, "403", &sent);
        }
        std::string function = req.get_param_value("function");
        Outcome outcome;
        std::string rows, note;
        if (!requestId.empty()) note = " request " + requestId;
        if (auto injected = injectedOutcome(fault)) {
            outcome = *injected;
        } else if (function == "select") {
            return answer(fault, req, res, caller, who, masked, sql, mayUseSequence(sql),
                          [&sql](Database& db, const Database::Emit& emit) { return db.select(sql, emit); });
        } else if (function == "execute") {
            TurnLock::Turn turn(dbLock_, turnOf(caller));
            CallerScope scope(db_, caller);
            bool repeated = false;
            outcome = applyOnce(caller, requestId, repeated, [&] { return db_.execute(sql, failStatement_.exchange(0)); });
            if (repeated) note += " (repeated request, answered again)";
        } else if (function == "applied") {
            // A question, never a write: whether the caller's user has had a batch applied under
            // the id. An id not held may have been forgotten, so it is answered apart from a refusal.
            TurnLock::Turn turn(dbLock_, turnOf(caller));
            if (requestId.empty())
                outcome = {1, "Malformed request: request id"};
            else if (!db_.applied(upperAscii(caller.user), requestId))
                outcome = {remote::wire::kUnknownRequestId, "Unknown request id: not applied, or forgotten"};
        } else {
            outcome = {1, "Unknown function: " + function};
        }
        send(fault, res, protocolReply(outcome.code, outcome.error, rows), std::string(wire::kContentType));
        const std::string sent = sql + note;
        log(req, who, masked + note, std::to_string(outcome.code), &sent);
    }

    void handleDownload(const httplib::Request& req, httplib::Response& res) {
        auto admitted = admit(req, res, false);
        if (!admitted) return;
        auto& [fault, user, fresh, who] = *admitted;
        std::string name = req.get_param_value("filename");
        if (req.get_param_value("function") != "download" || !core::IsPlainName(name)) {
            refuse(res, 400, "Bad request");
            return log(req, who, "filename=" + name, "400");
        }
        const fs::path found = served_->find(name);
        std::error_code ec;
        const std::uintmax_t size = found.empty() ? 0 : fs::file_size(found, ec);
        auto in = std::make_shared<std::ifstream>(found, std::ios::binary);
        if (found.empty() || ec || !*in) {
            refuse(res, 404, "No such file");
            return log(req, who, "filename=" + name, "404");
        }
        if (fault && (fault->kind == "truncate" || fault->kind == "cut" || fault->kind == "status-after" ||
                      fault->kind == "reset")) {
            std::string body((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
            send(fault, res, std::move(body), "application/octet-stream");
        } else {
            // Sent from the file a piece at a time, so a large file is never held whole.
            res.status = 200;
            res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                                     [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         std::vector<char> piece(std::min<std::size_t>(length, 64u << 10));
                                         in->seekg(static_cast<std::streamoff>(offset));
                                         in->read(piece.data(), static_cast<std::streamsize>(piece.size()));
                                         const std::streamsize n = in->gcount();
                                         return n > 0 && sink.write(piece.data(), static_cast<std::size_t>(n));
                                     });
        }
        log(req, who, "filename=" + name, "200");
    }

    // A user's own folder of uploads (a name under the uploads folder): the user's name
    // upper-cased, every character but letters, digits, "-" and "_" written as "%" and two hex digits.
    static std::string uploadFolderOf(const std::string& user) {
        std::string folder;
        for (unsigned char c : upperAscii(user)) {
            if (std::isalnum(c) || c == '-' || c == '_') {
                folder.push_back(static_cast<char>(c));
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                folder += hex;
            }
        }
        return folder;
    }

    static bool sameBytes(const fs::path& file, const std::string& bytes) {
        std::error_code ec;
        if (fs::file_size(file, ec) != bytes.size() || ec) return false;
        std::ifstream in(file, std::ios::binary);
        std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return held == bytes;
    }

    // The answer of an upload or a hold from what the store did: status and body.
    static std::pair<int, std::string> storeAnswer(const UploadStore::Result& r, const std::string& name) {
        switch (r.kind) {
        case UploadStore::Kind::Stored:
        case UploadStore::Kind::Linked:
        case UploadStore::Kind::Held:
            return {200, "OK " + std::to_string(r.bytes) + "\r\n"};
        case UploadStore::Kind::Conflict:
            return {409, "The server already holds another file named " + name + ": the upload is refused"};
        case UploadStore::Kind::Unknown:
            return {404, "The server holds no file of this content: send it"};
        case UploadStore::Kind::Failed:
            break;
        }
        return {500, "The file could not be stored"};
    }

    // A photo or photo info file of a return, kept in the sender's own folder of uploads (the
    // upload store); or a unit document (a document row the sender may add), kept with the files
    // downloads serve. A name downloads serve is never taken, and a file the stand-in holds is
    // never replaced: the same bytes sent again (after a lost reply, from another station) are
    // answered as stored. "hold" keeps a photo's name from bytes the store holds already, so
    // the uploader need not send them again.
    void handleUpload(const httplib::Request& req, httplib::Response& res) {
        auto admitted = admit(req, res, false);
        if (!admitted) return;
        auto& [fault, user, fresh, who] = *admitted;
        const std::string name = req.get_param_value("filename");
        const std::string function = req.get_param_value("function");
        const bool hold = function == "hold";
        const std::string sha256 = req.get_param_value("sha256");
        std::string detail = "filename=" + name + " bytes=" + std::to_string(req.body.size());
        if (hold) detail = "filename=" + name + " sha256=" + sha256.substr(0, 64);
        const char* bad = function != "upload" && !hold ? "Bad request: the function must be upload or hold"
                          : !isUploadName(name) ? "Bad request: the file name must be letters, digits, \".\", \"-\" and \"_\""
                          : hold && !core::IsSha256Hex(sha256) ? "Bad request: sha256 must be 64 hexadecimal digits"
                                                               : nullptr;
        if (bad) {
            refuse(res, 400, bad);
            return log(req, who, detail, "400");
        }
        const auto unit = unitDocumentName(name);
        std::pair<int, std::string> answer;
        bool document = false;
        if (hold && unit) {
            answer = {404, "A unit document is sent whole"};
        } else if (unit) {
            // Named as a unit document: filed as one, or refused (never kept as a photo, which
            // no one would be served as the unit's document).
            const std::string& uploader = user.user;  // a binding a lambda may capture
            const std::string why = reading(turnOf(user), [&](Database& db) -> std::string {
                if (refusal(db.roleOf(uploader), Change::Insert, "KEBOUIU_IMM"))
                    return "This user may not add unit documents: the upload of " + name + " is refused";
                if (!db.isUnitDocument(unit->province, unit->document))
                    return "No unit of province " + unit->province + " has a document named " + unit->document +
                           ": the upload of " + name + " is refused";
                return {};
            });
            if (!why.empty()) {
                refuse(res, 409, why);
                return log(req, who, detail, "409");
            }
            document = true;
            std::lock_guard<std::mutex> lock(uploadMutex_);
            const fs::path held = served_->find(unit->document);
            if (!held.empty())
                answer = sameBytes(held, req.body)
                             ? std::pair<int, std::string>{200, "OK " + std::to_string(req.body.size()) + "\r\n"}
                             : std::pair<int, std::string>{409, "The server already holds another file named " +
                                                                     unit->document + ": the upload is refused"};
            else if (!MakePrivateFolder(options_.files) || !StoreNewFile(options_.files, unit->document, req.body))
                answer = {500, "The file could not be stored"};
            else
                answer = {200, "OK " + std::to_string(req.body.size()) + "\r\n"};
        } else if (!served_->find(name).empty()) {
            answer = {409, "A file named " + name + " is served to every user: the upload is refused"};
        } else {
            const std::string folder = uploadFolderOf(user.user);
            answer = storeAnswer(hold ? uploads_.hold(folder, name, sha256) : uploads_.store(folder, name, req.body), name);
        }
        if (answer.first != 200) {
            refuse(res, answer.first, answer.second);
            return log(req, who, detail, std::to_string(answer.first));
        }
        if (fresh) res.set_header(std::string(wire::kSessionHeader), openSession(user));
        send(fault, res, answer.second, "text/plain");
        log(req, who, detail + (document ? " (a unit document)" : hold ? " (held)" : ""), "200");
    }

    void handleCheck(const httplib::Request& req, httplib::Response& res) {
        auto admitted = admit(req, res, false);
        if (!admitted) return;
        auto& [fault, user, fresh, who] = *admitted;
        auto id = wire::parseInt(req.get_param_value("id"));
        if (req.get_param_value("function") != "testfrazui" || !id) {
            refuse(res, 400, "Bad request");
            return log(req, who, "", "400");
        }
        std::string body;
        {
            TurnLock::Turn turn(dbLock_, turnOf(user));
            body = db_.checkTransformation(*id);
        }
        send(fault, res, body, "text/plain");
        log(req, who, "id=" + std::to_string(*id), "200");
    }

    void handleMap(const httplib::Request& req, httplib::Response& res) {
        auto admitted = admit(req, res, false);
        if (!admitted) return;
        // Its rows, then the records or the picture made of them.
        if (!GuardedServer::hold(2 * db_.limits().bytes)) {
            refuse(res, 429, kTooManyBytes);
            return log(req, admitted->who, "", "429");
        }
        MapReply reply = answerMapServlet(db_, dbLock_, turnOf(admitted->caller), req.params);
        GuardedServer::hold(reply.body.size());
        if (reply.status != 200) refuse(res, reply.status, reply.body);
        else send(admitted->fault, res, std::move(reply.body), reply.contentType);
        log(req, admitted->who, reply.detail, std::to_string(reply.status));
    }

    // A handler of a route: it marks the request read (its answering deadline starts).
    using Handle = void (Standin::*)(const httplib::Request&, httplib::Response&);
    httplib::Server::Handler on(Handle handle) {
        return [this, handle](const httplib::Request& q, httplib::Response& r) {
            GuardedServer::startHandling();
            (this->*handle)(q, r);
        };
    }

    void route() {
        server_.Get(R"(.*/qlxJsSDO)", on(&Standin::handleSdo));
        server_.Post(R"(.*/qlxJsSDO)", on(&Standin::handleSdo));
        server_.Post(R"(.*/qlxJsSSO)", on(&Standin::handleSso));
        server_.Post(R"(.*/qlxJsSQL)", on(&Standin::handleSql));
        server_.Get(R"(.*/qlxJsDWN)", on(&Standin::handleDownload));
        server_.Get(R"(.*/Tarvoservlet)", on(&Standin::handleMap));
        server_.Get(R"(.*/consistenza)", on(&Standin::handleCheck));
        server_.Post(R"(.*/qlxJsFOT)", on(&Standin::handleUpload));
        if (options_.testMode) {
            server_.Post("/standin/fault", on(&Standin::controlFault));
            server_.Get("/standin/log", on(&Standin::controlLog));
            server_.Post("/standin/reset", on(&Standin::controlReset));
            server_.Post("/standin/credential", on(&Standin::controlCredential));
            server_.Post("/standin/idle", on(&Standin::controlIdle));
        }
        server_.set_expect_100_continue_handler([this](const httplib::Request& q, httplib::Response& r) {
            t_verifiedAuthorization.clear();
            return refusedBody(q, r) ? r.status : 100;
        });
        server_.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
            if (!q.has_header("Expect")) t_verifiedAuthorization.clear();
            return refusedBody(q, r) ? httplib::Server::HandlerResponse::Handled
                                     : httplib::Server::HandlerResponse::Unhandled;
        });
        server_.set_payload_max_length(kBodyLimit);
        server_.set_keep_alive_max_count(100);
        server_.set_keep_alive_timeout(2);
        server_.set_tcp_nodelay(true);
        server_.set_read_timeout(5, 0);
        server_.set_write_timeout(5, 0);
    }

    // Test-mode control requests: only from this machine.
    bool controlAllowed(const httplib::Request& q, httplib::Response& r) {
        if (isLoopback(q.remote_addr)) return true;
        refuse(r, 403, "Control requests come from this machine only");
        return false;
    }

    void controlFault(const httplib::Request& q, httplib::Response& r) {
        if (!controlAllowed(q, r)) return;
        Fault f{q.get_param_value("kind"), q.get_param_value("value"), q.get_param_value("function")};
        if (f.kind == "statement") return failStatement_.store(std::atoi(f.value.c_str())), r.set_content("ok\n", "text/plain");
        static const char* kinds[] = {"result", "error", "status", "slow", "truncate", "cut", "garbage", "status-after",
                                      "reset", "kill", "slow-after"};
        bool known = false;
        for (const char* k : kinds) known = known || f.kind == k;
        if (!known) return refuse(r, 400, "Unknown fault");
        std::lock_guard<std::mutex> lock(faultMutex_);
        faults_.push_back(f);
        r.set_content("ok\n", "text/plain");
    }

    // The request log; with sent=1 the details as the clients sent them.
    void controlLog(const httplib::Request& q, httplib::Response& r) {
        if (!controlAllowed(q, r)) return;
        std::lock_guard<std::mutex> lock(logMutex_);
        std::string out;
        for (const auto& l : q.get_param_value("sent") == "1" ? sentLog_ : log_) out += l + "\n";
        r.set_content(out, "text/plain");
    }

    void controlReset(const httplib::Request& q, httplib::Response& r) {
        if (!controlAllowed(q, r)) return;
        {
            std::lock_guard<std::mutex> lock(faultMutex_);
            faults_.clear();
            failStatement_ = 0;
        }
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.clear();
        sentLog_.clear();
        r.set_content("ok\n", "text/plain");
    }

    void controlCredential(const httplib::Request& q, httplib::Response& r) {
        if (!controlAllowed(q, r)) return;
        std::string error;
        TurnLock::Turn turn(dbLock_, "");
        if (!db_.setPassword(q.get_param_value("user"), q.get_param_value("password"), error))
            return refuse(r, 400, error);
        r.set_content("ok\n", "text/plain");
    }

    // Sets the idle limit of sessions; the sessions idle longer than it end at once.
    void controlIdle(const httplib::Request& q, httplib::Response& r) {
        if (!controlAllowed(q, r)) return;
        auto seconds = wire::parseInt(q.get_param_value("seconds"));
        if (!seconds || *seconds < 0 || *seconds > 86400) return refuse(r, 400, "seconds: 0 to 86400");
        std::lock_guard<std::mutex> lock(sessionMutex_);
        idleSeconds_ = static_cast<int>(*seconds);
        const int ended = forgetIdleSessions(std::chrono::steady_clock::now());
        r.set_content(std::to_string(ended) + "\n", "text/plain");
    }

    Options options_;
    std::atomic<int> idleSeconds_{options_.sessionIdleSeconds};
    Database db_;
    GuardedServer server_;
    TurnLock dbLock_;
    LoginThrottle throttle_;
    // Connections for work that cannot write, a user's requests on one of them at a time.
    static constexpr int kReaders = 4;
    std::array<std::unique_ptr<Database>, kReaders> readers_;
    TurnLock readLock_{kReaders};
    std::mutex sessionMutex_, faultMutex_, logMutex_;
    std::mutex uploadMutex_;  // the unit documents' uploads into the files folder
    UploadStore uploads_;     // the photos of returns
    std::unique_ptr<FolderNames> served_;  // the files downloads serve
    std::map<std::string, Session> sessions_;
    struct Ticket {
        std::string user;
        std::chrono::steady_clock::time_point expires;
        std::string session;  // the sign-on session it was given in
    };
    std::map<std::string, Ticket> tickets_;
    std::map<std::string, std::string> ssoSessions_;
    std::deque<Fault> faults_;
    std::atomic<int> failStatement_{0};  // statement of the next execute batch to fail
    std::deque<std::string> log_, sentLog_;
    long logSeq_ = 0;
};

}  // namespace

int runServer(const Options& options) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    Standin standin(options);
    std::string error;
    if (!standin.start(error)) {
        std::fprintf(stderr, "standin: %s\n", error.c_str());
        return 1;
    }
    auto& server = standin.server();
    int port = options.port;
    if (port == 0) port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port)) port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "standin: cannot listen on the port\n");
        return 1;
    }
    server.widenBacklog();
    std::thread waiter([&server, set] {
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
    });
    std::printf("listening 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    // Wake the waiter when the server ended for another reason.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}

}  // namespace standin
