#pragma once
// Full-disk tests: runs a body in a forked child whose files cannot grow past a byte limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that such a write fails with EFBIG as one on a full disk
// fails), and names the files of a folder so that a test can see none was left behind.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace testing_support {

// The child's exit code: what `body` returned (0..255); -1 when it died of a signal.
inline int inChildWithFileLimit(rlim_t limit, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(250);
        int code = 251;
        try {
            code = body();
        } catch (...) {
            code = 252;  // nothing may be thrown past the call under test
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As inChildWithFileLimit, for a body that tells its result in a text: the text the child gave,
// or the reason it gave none.
inline std::string textFromChildWithFileLimit(rlim_t limit, const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const int code = inChildWithFileLimit(limit, [&] {
        ::close(channel[0]);
        const std::string text = body();
        (void)!::write(channel[1], text.data(), text.size());
        return 0;
    });
    ::close(channel[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(channel[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(channel[0]);
    return code == 0 ? text : "child ended with " + std::to_string(code) + ": " + text;
}

inline std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace testing_support
