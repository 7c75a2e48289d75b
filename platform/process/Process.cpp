#include "platform/process/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/process/DesktopOpeners.h"

extern char** environ;

namespace process {
namespace {

// Spawns with descriptors above 2 closed in the child, its standard input from `stdinFd` when it
// is not -1; the pid, or -1.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, int stdinFd = -1) {
    std::vector<std::string> args;
    args.reserve(arguments.size() + 1);
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // one close_range in the child
#else
    const long maxFd = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (maxFd > 0 && maxFd < 4096 ? maxFd : 4096); ++fd)
        if (fcntl(fd, F_GETFD) != -1) posix_spawn_file_actions_addclose(&actions, fd);
#endif
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit status of a wait's `status` as Run gives it.
int exitStatus(int status) {
    if (WIFEXITED(status)) {
        // glibc's posix_spawn reports an exec failure through exit status 127.
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return exitStatus(status);
}

// How often a wait asks its caller whether to go on.
constexpr std::chrono::milliseconds kLook(50);

// Waits for the child `pid` to end, calling `keepWaiting` about every kLook meanwhile. A thread
// of its own reaps the child, so the wait wakes as soon as the child ends (no signal handler, no
// polling). The exit status (exitStatus), -1 when the child cannot be waited for, kStillRunning
// when `keepWaiting` answered false first: the thread then reaps the child when it ends.
int waitWhile(pid_t pid, const std::function<bool()>& keepWaiting) {
    struct End {
        std::mutex lock;
        std::condition_variable reached;
        std::optional<int> status;
    };
    const auto end = std::make_shared<End>();
    std::thread([pid, end] {
        const int status = waitFor(pid);
        {
            const std::lock_guard<std::mutex> hold(end->lock);
            end->status = status;
        }
        end->reached.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(end->lock);
    for (;;) {
        if (end->reached.wait_for(hold, kLook, [&] { return end->status.has_value(); })) return *end->status;
        hold.unlock();
        const bool more = !keepWaiting || keepWaiting();
        hold.lock();
        if (end->status) return *end->status;
        if (!more) return kStillRunning;
    }
}

// Spawns with `input` written to the program's standard input through a pipe, then closed; the
// pid, or -1.
pid_t spawnWithInput(const std::string& program, const std::vector<std::string>& arguments, const std::string& input) {
    if (program.empty() || access(program.c_str(), X_OK) != 0) return -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawn(program, arguments, fds[0]);
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        return -1;
    }
    // A reader that went away must not end this program.
    struct sigaction ignore {}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t n = write(fds[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    sigaction(SIGPIPE, &old, nullptr);
    close(fds[1]);
    return pid;
}

}  // namespace

int Run(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty() || access(program.c_str(), X_OK) != 0) return -1;
    const pid_t pid = spawn(program, arguments);
    if (pid < 0) return -1;
    return waitFor(pid);
}

bool Start(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty() || access(program.c_str(), X_OK) != 0) return false;
    const pid_t pid = spawn(program, arguments);
    if (pid < 0) return false;
    std::thread([pid] { waitFor(pid); }).detach();
    return true;
}

bool StartWithInput(const std::string& program, const std::vector<std::string>& arguments, const std::string& input) {
    const pid_t pid = spawnWithInput(program, arguments, input);
    if (pid < 0) return false;
    std::thread([pid] { waitFor(pid); }).detach();
    return true;
}

int RunWithInput(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                 const std::function<bool()>& keepWaiting) {
    const pid_t pid = spawnWithInput(program, arguments, input);
    if (pid < 0) return -1;
    return waitWhile(pid, keepWaiting);
}

namespace {
std::function<bool(const std::string&)>& documentOpener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}
}  // namespace

void SetDocumentOpener(std::function<bool(const std::string&)> opener) { documentOpener() = std::move(opener); }

namespace {
// The desktop's opener, "" when there is none.
std::string xdgOpen() {
    for (const char* opener : {"/usr/bin/xdg-open", "/bin/xdg-open"})
        if (access(opener, X_OK) == 0) return opener;
    return {};
}
}  // namespace

bool OpenDocument(const std::string& path) {
    if (documentOpener()) return documentOpener()(path);
    const std::string opener = xdgOpen();
    return !opener.empty() && Start(opener, {path});
}

bool OpenDocumentChecked(const std::string& path, std::chrono::milliseconds bound,
                         const std::function<void()>& whileWaiting, const std::string& mimeType) {
    if (documentOpener()) return documentOpener()(path);
    if (!mimeType.empty() && !SomeProgramOpens(mimeType)) return false;
    const std::string opener = xdgOpen();
    return !opener.empty() && OpenChecked(opener, path, bound, whileWaiting);
}

bool OpenChecked(const std::string& opener, const std::string& path, std::chrono::milliseconds bound,
                 const std::function<void()>& whileWaiting) {
    if (opener.empty() || access(opener.c_str(), X_OK) != 0) return false;
    const pid_t pid = spawn(opener, {path});
    if (pid < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const int status = waitWhile(pid, [&] {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (whileWaiting) whileWaiting();
        return true;
    });
    // Still running: the viewer it started in front shows the document.
    return status == kStillRunning || status == 0;
}

}  // namespace process
