/*
 * Runs the server as a child process and talks to it over loopback HTTP. The constructor fixes the
 * arguments in args_; start() adds the port, spawns the child and reads its standard output until
 * a line names the port in use. control() builds on that port, and the other request methods go
 * through control(). pid_ is positive only while there is a child still to be reaped, which is
 * what lets stop() and exited() be called repeatedly.
 */
#include "tests/platform/remote/StandinProcess.h"

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(static_cast<char>(c));
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// libcurl treats a return value other than the number of bytes it passed as a write error and ends
// the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

StandinProcess::StandinProcess(bool demo, bool testMode, const std::vector<std::string>& options) {
    std::filesystem::create_directories(filesDir());
    args_ = {STANDIN_BINARY, "--db", dbPath().string(), "--files", filesDir().string(), "--uploads",
             uploadsDir().string()};
    if (demo) args_.push_back("--demo");
    if (testMode) args_.push_back("--test-mode");
    args_.insert(args_.end(), options.begin(), options.end());
    // Port 0 leaves the choice of port to the child; start() learns it from the child's output.
    start(0);
}

bool StandinProcess::exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    // WNOHANG makes this a poll: 0 means the child still runs. Once it is reaped its pid may be
    // reused by the system, so pid_ is cleared at once and stop() will not signal it.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
}

void StandinProcess::restart() {
    stop();
    // The port may be held a moment by the connections the old process left.
    for (int i = 0;; ++i) {
        try {
            return start(port_);
        } catch (const std::runtime_error&) {
            // The first try and 20 repeats, 250 ms apart, give the port about 5 s to come free
            // before the last error reaches the caller.
            if (i == 20) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

void StandinProcess::start(int port) {
    std::vector<std::string> args = args_;
    args.insert(args.begin() + 1, {"--port", std::to_string(port)});
    std::vector<char*> argv;
    // argv only points into the strings of args, so args must stay unchanged until posix_spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawn(&pid_, STANDIN_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end; otherwise read() would not see end of file
    // when the child exits early.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the stand-in");
    }
    // Wait (at most 20 s) for the line that names the port.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // The short poll lets the loop look at the deadline again even when the child prints
        // nothing.
        if (poll(&p, 1, 200) > 0) {
            char buf[256];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    std::size_t colon = line.rfind(':');
    if (line.rfind("listening ", 0) != 0 || colon == std::string::npos) {
        // If the constructor throws, the destructor does not run, so the child has to be ended
        // here.
        stop();
        throw std::runtime_error("the stand-in did not start: " + line);
    }
    // The number follows the last colon, and stoi stops at the line break: ":8123\n" gives 8123.
    port_ = std::stoi(line.substr(colon + 1));
}

StandinProcess::~StandinProcess() { stop(); }

void StandinProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // 100 polls 50 ms apart give the child about 5 s to end after SIGTERM; then SIGKILL is sent
    // and the wait blocks until it is reaped.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string StandinProcess::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string StandinProcess::control(const std::string& method, const std::string& path, const std::string& form) {
    CURL* c = curl_easy_init();
    std::string body;
    std::string url = base() + path;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (method == "POST") curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, form.c_str());
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK || status != 200)
        throw std::runtime_error("control request failed: " + path + " (curl " + std::to_string(rc) + ", HTTP " +
                                 std::to_string(status) + ")");
    return body;
}

void StandinProcess::fault(const std::string& kind, const std::string& value, const std::string& function) {
    // The values are encoded so that an & or = inside one cannot split the form.
    control("POST", "standin/fault",
            "kind=" + urlEncode(kind) + "&value=" + urlEncode(value) + "&function=" + urlEncode(function));
}

void StandinProcess::setPassword(const std::string& user, const std::string& password) {
    control("POST", "standin/credential", "user=" + urlEncode(user) + "&password=" + urlEncode(password));
}

void StandinProcess::endSessions() {
    control("POST", "standin/idle", "seconds=0");
    control("POST", "standin/idle", "seconds=1800");
}

std::string StandinProcess::requestLog() { return control("GET", "standin/log", ""); }
std::string StandinProcess::sentLog() { return control("GET", "standin/log?sent=1", ""); }
void StandinProcess::resetLog() { control("POST", "standin/reset", ""); }

}  // namespace testing_support
