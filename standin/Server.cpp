#include "standin/Server.h"

#include <atomic>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/core/PlainName.h"
#include "platform/remote/RequestText.h"
#include "platform/remote/Wire.h"
#include "standin/Database.h"
#include "standin/Dialect.h"
#include "standin/MapServlet.h"
#include "standin/Password.h"

namespace standin {

namespace {

namespace wire = remote::wire;
namespace fs = std::filesystem;

struct Fault {
    std::string kind;  // result, error, status, slow, truncate, cut, garbage
    std::string value;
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

std::optional<std::string> base64Decode(const std::string& in) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0, acc = 0;
    for (char c : in) {
        if (c == '=') break;
        int v = val(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

class Standin {
public:
    explicit Standin(const Options& o) : options_(o) {}

    bool start(std::string& error) {
        if (!db_.open(options_.db, options_.demo, error)) return false;
        route();
        return true;
    }
    httplib::Server& server() { return server_; }

private:
    // Who sends the request: per-request credentials, else the session. Nothing when neither
    // is valid.
    std::optional<std::string> identify(const httplib::Request& req, bool& newSession, std::string& what) {
        newSession = false;
        auto auth = req.get_header_value("Authorization");
        if (auth.rfind("Basic ", 0) == 0) {
            auto decoded = base64Decode(auth.substr(6));
            if (!decoded) return std::nullopt;
            std::size_t colon = decoded->find(':');
            std::string user = decoded->substr(0, colon);
            std::string password = colon == std::string::npos ? std::string() : decoded->substr(colon + 1);
            what = "user=" + user;
            if (user.empty()) {
                // A sign-on ticket: valid once, for a short time, checked with the sign-on server.
                std::lock_guard<std::mutex> lock(sessionMutex_);
                auto it = tickets_.find(password);
                if (it == tickets_.end() || it->second.expires < std::chrono::steady_clock::now()) {
                    if (it != tickets_.end()) tickets_.erase(it);
                    what = "ticket (refused)";
                    return std::nullopt;
                }
                std::string owner = it->second.user;
                tickets_.erase(it);
                what = "ticket of " + owner;
                newSession = true;
                return owner;
            }
            std::lock_guard<std::mutex> lock(dbMutex_);
            if (!db_.checkCredentials(user, password)) {
                what += " (refused)";
                return std::nullopt;
            }
            newSession = true;
            return user;
        }
        std::string token = req.get_header_value(std::string(wire::kSessionHeader));
        if (token.empty()) {
            what = "no session";
            return std::nullopt;
        }
        std::lock_guard<std::mutex> lock(sessionMutex_);
        auto it = sessions_.find(token);
        if (it == sessions_.end()) {
            what = "unknown session";
            return std::nullopt;
        }
        what = "session=" + it->second;
        return it->second;
    }

    std::optional<Fault> takeFault(bool protocolRequest) {
        std::lock_guard<std::mutex> lock(faultMutex_);
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->protocolOnly() && !protocolRequest) continue;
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

    void log(const httplib::Request& req, const std::string& who, const std::string& detail, const std::string& outcome) {
        log(headOf(req), who, detail, outcome);
    }

    void log(const LogHead& head, const std::string& who, const std::string& detail, const std::string& outcome) {
        std::lock_guard<std::mutex> lock(logMutex_);
        ++logSeq_;
        std::string line = std::to_string(logSeq_) + " " + head.method + " " + head.path;
        if (!head.function.empty()) line += " function=" + head.function;
        line += " " + who;
        if (!detail.empty()) line += " " + visible(detail);
        line += " -> " + outcome;
        log_.push_back(line);
        if (log_.size() > 10000) log_.pop_front();
    }

    void refuse(httplib::Response& res, int status, const std::string& text) {
        res.status = status;
        if (status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"standin\"");
        res.set_content(text + "\n", "text/plain");
    }

    // Applies a fault that replaces the reply; true when it did.
    bool applyBefore(std::optional<Fault>& f, httplib::Response& res) {
        if (!f) return false;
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

    // Streams the row sets of a read or a select as they are made, then the closing frames.
    void stream(std::optional<Fault> fault, httplib::Response& res, LogHead head, std::string who, std::string detail,
                std::function<Outcome(const Database::Emit&)> work) {
        res.status = 200;
        res.set_chunked_content_provider(
            std::string(wire::kContentType),
            [this, fault, head, who, detail, work](size_t, httplib::DataSink& sink) {
                bool cutting = fault && (fault->kind == "truncate" || fault->kind == "cut");
                bool stopped = false;
                int emitted = 0;
                if (!sink.write(wire::kMagic.data(), wire::kMagic.size())) return false;
                Outcome outcome;
                {
                    std::lock_guard<std::mutex> lock(dbMutex_);
                    outcome = work([&](std::string_view frames) {
                        if (cutting && emitted > 0) {
                            stopped = true;
                            return false;
                        }
                        ++emitted;
                        return sink.write(frames.data(), frames.size());
                    });
                }
                if (stopped) {
                    log(head, who, detail, "fault " + fault->kind);
                    if (fault->kind == "cut") return false;
                    sink.done();
                    return true;
                }
                std::string tail = closing(outcome.code, outcome.error);
                bool ok = sink.write(tail.data(), tail.size());
                if (ok) sink.done();
                log(head, who, detail, std::to_string(outcome.code));
                return ok;
            });
    }

    // The start every request shares: a fault injected to answer at once, then who is asking.
    // Nothing when the request has been answered already.
    struct Admitted {
        std::optional<Fault> fault;
        std::string user;
        bool fresh = false;
        std::string who;
    };
    std::optional<Admitted> admit(const httplib::Request& req, httplib::Response& res, bool protocolRequest) {
        Admitted a;
        a.fault = takeFault(protocolRequest);
        if (applyBefore(a.fault, res)) {
            log(req, "-", "", "fault " + a.fault->kind);
            return std::nullopt;
        }
        auto user = identify(req, a.fresh, a.who);
        if (!user) {
            refuse(res, 401, "Authentication required");
            log(req, a.who, "", "401");
            return std::nullopt;
        }
        a.user = *user;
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
    static std::string basicUser(const httplib::Request& req, std::string* password = nullptr) {
        auto auth = req.get_header_value("Authorization");
        if (auth.rfind("Basic ", 0) != 0) return "";
        auto decoded = base64Decode(auth.substr(6));
        if (!decoded) return "";
        std::size_t colon = decoded->find(':');
        if (password) *password = colon == std::string::npos ? std::string() : decoded->substr(colon + 1);
        return decoded->substr(0, colon);
    }

    // The sign-on server: function=login (Basic credentials of a sign-on user) answers a ticket
    // for one authentication at the central server and the sign-on session; function=logout
    // (header X-Qlx-Sso) ends that session.
    void handleSso(const httplib::Request& req, httplib::Response& res) {
        const std::string function = req.get_param_value("function");
        if (function == "logout") {
            std::lock_guard<std::mutex> lock(sessionMutex_);
            ssoSessions_.erase(req.get_header_value("X-Qlx-Sso"));
            res.set_content("", "text/plain");
            return log(req, "-", "sso logout", "ok");
        }
        std::string password;
        const std::string user = basicUser(req, &password);
        bool ok = false;
        {
            std::lock_guard<std::mutex> lock(dbMutex_);
            ok = function == "login" && db_.checkSsoCredentials(user, password);
        }
        if (!ok) {
            refuse(res, 401, "Sign-on refused");
            return log(req, "user=" + user, "sso login", "401");
        }
        const std::string ticket = randomToken(), session = randomToken();
        {
            std::lock_guard<std::mutex> lock(sessionMutex_);
            tickets_[ticket] = {user, std::chrono::steady_clock::now() + std::chrono::minutes(2)};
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
                std::lock_guard<std::mutex> lock(dbMutex_);
                ssoUser = !user.empty() && db_.isSsoUser(user);
                if (ssoUser) name = db_.setting("SSO_SERVER", "");
            }
            if (ssoUser && !name.empty()) {
                res.set_content("<sso_server>" + name + "</sso_server>\r\n", "text/plain");
                return log(req, "user=" + user, "authentication", "sign-on " + name);
            }
        }
        auto admitted = admit(req, res, isProtocol);
        if (!admitted) return;
        auto& [fault, user, fresh, who] = *admitted;
        if (!isProtocol) {
            // The authentication request: a session for the credentials.
            if (fresh) {
                std::string token = randomToken();
                {
                    std::lock_guard<std::mutex> lock(sessionMutex_);
                    sessions_[token] = user;
                }
                res.set_header(std::string(wire::kSessionHeader), token);
            }
            std::string name;
            {
                std::lock_guard<std::mutex> lock(dbMutex_);
                name = db_.setting("CLIENT_NAME", "");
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
        if (auto injected = injectedOutcome(fault)) {
            outcome = *injected;
            detail = function + " (fault)";
        } else if (function == "read") {
            std::vector<std::string> requests;
            for (std::size_t i = 1; i < frames.size(); ++i)
                if (frames[i].key == "request") requests.emplace_back(frames[i].payload);
            for (const auto& r : requests) detail += (detail.empty() ? "read " : " ; ") + maskCredentials(r);
            return stream(fault, res, headOf(req), who, detail,
                          [this, requests](const Database::Emit& emit) { return db_.read(requests, emit); });
        } else if (function == "write") {
            std::vector<Database::Write> writes;
            std::string bad;
            std::size_t i = 1;
            auto take = [&](const char* key, std::string& into) {
                if (i >= frames.size() || frames[i].key != key) {
                    bad = std::string("expected ") + key;
                    return false;
                }
                into = std::string(frames[i++].payload);
                return true;
            };
            while (i < frames.size() && bad.empty()) {
                Database::Write w;
                std::string id, shape, n, count;
                if (!take("table", w.table) || !take("operation", w.operation) || !take("id", id) ||
                    !take("shapefile", shape) || !take("n", n) || !take("attributes", count))
                    break;
                auto c = wire::parseInt(count);
                if (!c || *c < 0 || *c > 10000) {
                    bad = "attribute count";
                    break;
                }
                for (std::int64_t k = 0; k < *c && bad.empty(); ++k) {
                    std::string name, value;
                    if (take("name", name) && take("value", value)) w.attributes.emplace_back(name, value);
                }
                if (!bad.empty() || !take("where", w.where)) break;
                writes.push_back(std::move(w));
            }
            detail = "write " + std::to_string(writes.size()) + " rows";
            if (!writes.empty()) detail += " first " + writes[0].table + " " + writes[0].operation;
            if (!bad.empty()) outcome = {1, "Malformed request: " + bad};
            else {
                std::lock_guard<std::mutex> lock(dbMutex_);
                outcome = db_.write(writes);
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
        auto& [fault, session, fresh, who] = *admitted;
        std::vector<wire::Frame> frames;
        std::string reason;
        std::string user, sql;
        bool hasSql = false;
        if (isProtocol && wire::parseFrames(req.body, frames, reason)) {
            for (const auto& f : frames) {
                if (f.key == "user") user = std::string(f.payload);
                if (f.key == "sql") {
                    sql = std::string(f.payload);
                    hasSql = true;
                }
            }
        }
        if (!hasSql) {
            send(fault, res, protocolReply(1, "Malformed request: no statement", ""), std::string(wire::kContentType));
            return log(req, who, "malformed", "1");
        }
        if (!user.empty() && upperAscii(user) != upperAscii(session)) {
            refuse(res, 403, "The user argument is not the user of the session");
            return log(req, who, "user=" + user + " " + maskCredentials(sql), "403");
        }
        std::string function = req.get_param_value("function");
        Outcome outcome;
        std::string rows;
        if (auto injected = injectedOutcome(fault)) {
            outcome = *injected;
        } else if (function == "select") {
            return stream(fault, res, headOf(req), who, maskCredentials(sql),
                          [this, sql](const Database::Emit& emit) { return db_.select(sql, emit); });
        } else if (function == "execute") {
            std::lock_guard<std::mutex> lock(dbMutex_);
            outcome = db_.execute(sql, failStatement_.exchange(0));
        } else {
            outcome = {1, "Unknown function: " + function};
        }
        send(fault, res, protocolReply(outcome.code, outcome.error, rows), std::string(wire::kContentType));
        log(req, who, maskCredentials(sql), std::to_string(outcome.code));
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
        std::error_code ec;
        fs::path found;
        for (const auto& e : fs::directory_iterator(options_.files, ec)) {
            if (e.is_regular_file() && upperAscii(e.path().filename().string()) == upperAscii(name)) {
                found = e.path();
                break;
            }
        }
        if (found.empty()) {
            refuse(res, 404, "No such file");
            return log(req, who, "filename=" + name, "404");
        }
        std::ifstream in(found, std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        send(fault, res, std::move(body), "application/octet-stream");
        log(req, who, "filename=" + name, "200");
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
            std::lock_guard<std::mutex> lock(dbMutex_);
            body = db_.checkTransformation(*id);
        }
        send(fault, res, body, "text/plain");
        log(req, who, "id=" + std::to_string(*id), "200");
    }

    void handleMap(const httplib::Request& req, httplib::Response& res) {
        auto admitted = admit(req, res, false);
        if (!admitted) return;
        MapReply reply = answerMapServlet(db_, dbMutex_, req.params);
        if (reply.status != 200) refuse(res, reply.status, reply.body);
        else send(admitted->fault, res, std::move(reply.body), reply.contentType);
        log(req, admitted->who, reply.detail, std::to_string(reply.status));
    }

    void route() {
        auto sdo = [this](const httplib::Request& q, httplib::Response& r) { handleSdo(q, r); };
        server_.Get(R"(.*/qlxJsSDO)", sdo);
        server_.Post(R"(.*/qlxJsSDO)", sdo);
        server_.Post(R"(.*/qlxJsSSO)", [this](const httplib::Request& q, httplib::Response& r) { handleSso(q, r); });
        server_.Post(R"(.*/qlxJsSQL)", [this](const httplib::Request& q, httplib::Response& r) { handleSql(q, r); });
        server_.Get(R"(.*/qlxJsDWN)", [this](const httplib::Request& q, httplib::Response& r) { handleDownload(q, r); });
        server_.Get(R"(.*/Tarvoservlet)", [this](const httplib::Request& q, httplib::Response& r) { handleMap(q, r); });
        server_.Get(R"(.*/consistenza)", [this](const httplib::Request& q, httplib::Response& r) { handleCheck(q, r); });
        if (options_.testMode) {
            server_.Post("/standin/fault", [this](const httplib::Request& q, httplib::Response& r) {
                Fault f{q.get_param_value("kind"), q.get_param_value("value")};
                if (f.kind == "statement") return failStatement_.store(std::atoi(f.value.c_str())), r.set_content("ok\n", "text/plain");
                static const char* kinds[] = {"result", "error", "status", "slow", "truncate", "cut", "garbage"};
                bool known = false;
                for (const char* k : kinds) known = known || f.kind == k;
                if (!known) return refuse(r, 400, "Unknown fault");
                std::lock_guard<std::mutex> lock(faultMutex_);
                faults_.push_back(f);
                r.set_content("ok\n", "text/plain");
            });
            server_.Get("/standin/log", [this](const httplib::Request&, httplib::Response& r) {
                std::lock_guard<std::mutex> lock(logMutex_);
                std::string out;
                for (const auto& l : log_) out += l + "\n";
                r.set_content(out, "text/plain");
            });
            server_.Post("/standin/reset", [this](const httplib::Request&, httplib::Response& r) {
                {
                    std::lock_guard<std::mutex> lock(faultMutex_);
                    faults_.clear();
                    failStatement_ = 0;
                }
                std::lock_guard<std::mutex> lock(logMutex_);
                log_.clear();
                r.set_content("ok\n", "text/plain");
            });
            server_.Post("/standin/credential", [this](const httplib::Request& q, httplib::Response& r) {
                std::string error;
                std::lock_guard<std::mutex> lock(dbMutex_);
                if (!db_.setPassword(q.get_param_value("user"), q.get_param_value("password"), error))
                    return refuse(r, 400, error);
                r.set_content("ok\n", "text/plain");
            });
        }
        server_.set_payload_max_length(256u << 20);
        server_.set_keep_alive_max_count(10000);
        server_.set_keep_alive_timeout(2);
        server_.set_tcp_nodelay(true);
        server_.set_read_timeout(30, 0);
        server_.set_write_timeout(30, 0);
    }

    Options options_;
    Database db_;
    httplib::Server server_;
    std::mutex dbMutex_, sessionMutex_, faultMutex_, logMutex_;
    std::map<std::string, std::string> sessions_;
    struct Ticket {
        std::string user;
        std::chrono::steady_clock::time_point expires;
    };
    std::map<std::string, Ticket> tickets_;
    std::map<std::string, std::string> ssoSessions_;
    std::deque<Fault> faults_;
    std::atomic<int> failStatement_{0};  // statement of the next execute batch to fail
    std::deque<std::string> log_;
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
