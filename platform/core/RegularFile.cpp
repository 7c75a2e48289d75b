// The rule for files that are no regular file (RegularFile.h).
#include "platform/core/RegularFile.h"

#include <cerrno>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// Null stands for a regular file, and callers test for it. Symbolic links need no case, since stat
// follows them and fstat sees the file that was opened.
const char* kindOf(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    return S_ISFIFO(mode)                   ? "a FIFO"
           : S_ISDIR(mode)                  ? "a folder"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
           : S_ISSOCK(mode)                 ? "a socket"
                                            : "no plain file";
}

std::string refusal(const char* kind) { return std::string("not a regular file (") + kind + ")"; }

}  // namespace

// Only the access mode of flags is passed on; other bits, O_CREAT among them, are dropped. why
// stays empty when a system call fails, which tells that case from a refused kind.
int OpenRegularFile(const std::filesystem::path& path, int flags, std::string* why) {
    if (why) why->clear();
    // O_NONBLOCK keeps the open of a FIFO from waiting; it is cleared once the kind is known.
    const int fd = ::open(path.c_str(), (flags & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // The status flags are read back so that clearing O_NONBLOCK below leaves the others as they
    // are.
    const int mode = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || mode < 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (const char* kind = kindOf(st.st_mode)) {
        ::close(fd);
        if (why) *why = refusal(kind);
        // Set after the close, which could overwrite it.
        errno = EINVAL;
        return -1;
    }
    if (::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// A failing stat gives the same empty text as a regular file, so an empty result does not show
// that the file exists; IsRegularFile does.
std::string NotARegularFile(const std::filesystem::path& path) {
    struct stat st {};
    const char* kind = ::stat(path.c_str(), &st) == 0 ? kindOf(st.st_mode) : nullptr;
    return kind ? refusal(kind) : std::string();
}

bool IsRegularFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> RegularFileLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return lines;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The "\r" goes before the test for emptiness, so a line holding nothing else is dropped
        // too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace core
