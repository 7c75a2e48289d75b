#include "platform/process/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace process {
namespace {

// Spawns with descriptors above 2 closed in the child; the pid, or -1.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> args;
    args.reserve(arguments.size() + 1);
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) {
        // glibc's posix_spawn reports an exec failure through exit status 127.
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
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

namespace {
std::function<bool(const std::string&)>& documentOpener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}
}  // namespace

void SetDocumentOpener(std::function<bool(const std::string&)> opener) { documentOpener() = std::move(opener); }

bool OpenDocument(const std::string& path) {
    if (documentOpener()) return documentOpener()(path);
    for (const char* opener : {"/usr/bin/xdg-open", "/bin/xdg-open"})
        if (access(opener, X_OK) == 0) return Start(opener, {path});
    return false;
}

}  // namespace process
