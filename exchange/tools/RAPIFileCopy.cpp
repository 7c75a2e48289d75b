// RAPIFileCopy: the device copy program the station starts.
//     RAPIFileCopy [/d] [/q] [/s=N] [/m=N] "SOURCE" "TARGET"
// SOURCE is a file, or a folder followed by a case-blind mask ("*" and "?"); TARGET a folder.
// A path that starts with "\" is on the handheld: under the device folder ($COLVARA_DEVICE, else
// [PALMARE] DISPOSITIVO of defaults.ini beside this program), its first component the card folder.
// Every component of a path must be a plain name. A missing target folder on the handheld is
// created when its card folder is there.
//
// The card's entries are outside input: below the card folder no link is followed (a linked
// folder or file is skipped and named), only regular files are read (a FIFO, a device or a
// socket is skipped and named, and never blocks the copy), and a file is written under a
// temporary name created anew (never through an entry that was there; copycmd::TempName, within
// the 255 bytes of a name for every name the card allows), then renamed; a failed copy leaves no
// temporary file. With "/m=N" a regular file larger than N bytes is skipped and
// named without a byte of it read. Names in the lines on stderr are escaped (copycmd::EscapeName):
// a card's name cannot end a line or make up one.
//
// Exit 0 when every match was copied; 3 when the regular matches were copied and others skipped,
// one line each on stderr (copycmd::SkippedLine); otherwise 1 (2 for a bad command line) with a
// one-line reason on stderr.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/tools/CopyCommandLine.h"
#include "exchange/variants/TrovaFiles.h"
#include "platform/profile/Profile.h"

namespace fs = std::filesystem;

namespace {

int fail(const std::string& reason, int code = copycmd::kFailed) {
    std::fprintf(stderr, "%s%s\n", std::string(copycmd::kPrefix).c_str(), reason.c_str());
    return code;
}

std::string programFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

std::string deviceFolder() {
    if (const char* d = std::getenv("COLVARA_DEVICE"); d && *d) return d;
    return profile::readString("PALMARE", "DISPOSITIVO", "", 1024, fs::path(programFolder()) / "defaults.ini");
}

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// What an entry of a folder is, its links not followed.
enum class Kind { Missing, Regular, Folder, Link, Other, Unreadable };

Kind kindOf(int folder, const std::string& name, struct stat* st = nullptr) {
    struct stat s {};
    if (::fstatat(folder, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Kind::Missing : Kind::Unreadable;
    if (st) *st = s;
    if (S_ISLNK(s.st_mode)) return Kind::Link;
    if (S_ISDIR(s.st_mode)) return Kind::Folder;
    return S_ISREG(s.st_mode) ? Kind::Regular : Kind::Other;
}

std::string_view skipReason(Kind k) { return k == Kind::Link ? copycmd::kLinkReason : copycmd::kNotRegularReason; }

// How the walk to a folder ended.
enum class Walk { Open, Missing, Linked, NoCard, Unreadable };

// The folder of the first `count` names of `at`: the base opened as it is, each name below it
// on the device without following a link; with `create`, a missing folder is made. -1 unless
// `walk` is Open.
Fd openFolder(const copycmd::Location& at, std::size_t count, bool create, Walk& walk) {
    fs::path folder = at.base;
    if (!at.onDevice)
        for (std::size_t i = 0; i < count; ++i) folder /= at.names[i];
    Fd fd(::open(folder.c_str(), kFolderFlags));
    if (fd.get() < 0) {
        walk = !at.onDevice ? (errno == ENOENT ? Walk::Missing : Walk::Unreadable) : Walk::NoCard;
        return fd;
    }
    walk = Walk::Open;
    if (!at.onDevice) return fd;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = at.names[i];
        Kind k = kindOf(fd.get(), name);
        if (k == Kind::Missing && create && ::mkdirat(fd.get(), name.c_str(), 0777) == 0) k = Kind::Folder;
        if (k == Kind::Missing && create) k = kindOf(fd.get(), name);  // made meanwhile by another
        if (k != Kind::Folder) {
            walk = k == Kind::Missing ? Walk::Missing : k == Kind::Unreadable ? Walk::Unreadable : Walk::Linked;
            return Fd();
        }
        Fd next(::openat(fd.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
        if (next.get() < 0) {
            walk = errno == ELOOP || errno == ENOTDIR ? Walk::Linked : Walk::Unreadable;
            return Fd();
        }
        fd = std::move(next);
    }
    return fd;
}

// The reason for a walk that did not open its folder; `missing` for a folder that is not there.
std::string walkReason(Walk walk, const std::string& shown, const std::string& missing) {
    switch (walk) {
        case Walk::NoCard: return std::string(copycmd::kNoCard) + shown;
        case Walk::Linked: return "cartella collegata o non valida, non seguita: " + shown;
        case Walk::Unreadable: return "cartella non leggibile: " + shown;
        default: return missing + shown;
    }
}

// The bytes of `in` (a regular file of `size` bytes) into `out`: the kernel's in-place copy
// where it is offered for the two files, else reads and writes. 0 or the errno of the failure.
int copyBytes(int in, int out, off_t size) {
    off_t left = size;
    bool inPlace = true;
    std::vector<char> buffer;
    while (left > 0) {
        ssize_t n = -1;
        if (inPlace) {
            n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
            if (n < 0 && left == size && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                inPlace = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(1 << 16);
            n = ::read(in, buffer.data(), std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(left)));
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return w < 0 ? errno : EIO;
                done += w;
            }
        }
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? errno : EIO;  // 0: the source became shorter
    }
    return 0;
}

enum class Outcome { Copied, Skipped, Failed };

// One regular file `name` of the folder `from` into the folder `to`, under a temporary name that
// is created anew, then renamed. A source that turns out no regular file when opened, or one
// larger than `limit` bytes (0: no limit), is skipped.
Outcome copyOne(int from, int to, const std::string& name, const std::string& shownFrom, const std::string& shownTo,
                std::uint64_t limit, std::string& reason) {
    struct stat listed {};
    const Kind k = kindOf(from, name, &listed);
    if (k != Kind::Regular) {
        if (k == Kind::Missing || k == Kind::Unreadable) {
            reason = "origine non leggibile: " + copycmd::EscapeName(shownFrom);
            return Outcome::Failed;
        }
        reason = copycmd::SkippedLine(shownFrom, skipReason(k));
        return Outcome::Skipped;
    }
    // Non-blocking: an entry that became a FIFO since it was listed cannot hold the copy.
    Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
        if (errno == ELOOP || errno == ENXIO) {
            reason = copycmd::SkippedLine(shownFrom, skipReason(errno == ELOOP ? Kind::Link : Kind::Other));
            return Outcome::Skipped;
        }
        reason = "origine non leggibile: " + copycmd::EscapeName(shownFrom);
        return Outcome::Failed;
    }
    if (!S_ISREG(st.st_mode) || st.st_ino != listed.st_ino || st.st_dev != listed.st_dev) {
        reason = copycmd::SkippedLine(shownFrom, skipReason(Kind::Other));
        return Outcome::Skipped;
    }
    if (limit != 0 && static_cast<std::uint64_t>(st.st_size) > limit) {
        reason = copycmd::SkippedLine(shownFrom, copycmd::TooLargeReason(static_cast<std::uint64_t>(st.st_size), limit));
        return Outcome::Skipped;
    }
    ::fcntl(in.get(), F_SETFL, 0);

    const std::string temp = copycmd::TempName(name);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    Fd out(::openat(to, temp.c_str(), flags, st.st_mode & 0777));
    // A leftover of a copy that was killed, or an entry planted there: the entry itself goes.
    if (out.get() < 0 && errno == EEXIST && ::unlinkat(to, temp.c_str(), 0) == 0)
        out = Fd(::openat(to, temp.c_str(), flags, st.st_mode & 0777));
    int error = out.get() < 0 ? errno : copyBytes(in.get(), out.get(), st.st_size);
    if (out.get() >= 0 && ::close(out.release()) != 0 && error == 0) error = errno;
    if (error == 0 && ::renameat(to, temp.c_str(), to, name.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(to, temp.c_str(), 0);
        reason = "copia non riuscita: " + copycmd::EscapeName(shownFrom) + " -> " + copycmd::EscapeName(shownTo);
        if (error == ENOSPC || error == EFBIG || error == EDQUOT) reason += " (spazio esaurito)";
        return Outcome::Failed;
    }
    return Outcome::Copied;
}

// The names of a folder's regular files and other non-folder entries that match the mask, in
// name order; names starting with "." and folders never match, as in TrovaFiles::FindFiles.
std::vector<std::string> matchesOf(int folder, const std::string& mask) {
    std::vector<std::string> names;
    const int fd = ::dup(folder);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || !TrovaFiles::MatchesMask(name, mask)) continue;
        if (kindOf(folder, name) != Kind::Folder) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails like one on a full card, and the temporary file goes.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> paths = copycmd::Paths(argc, argv);
    std::uint64_t limit = 0;
    if (paths.size() != 2 || !copycmd::ReadLimit(argc, argv, limit))
        return fail("uso: RAPIFileCopy [/d] [/q] [/s=N] [/m=N] \"ORIGINE\" \"DESTINAZIONE\"", copycmd::kUsage);
    copycmd::Location source, target;
    std::string mask, unused, reason;
    if (!copycmd::Resolve(paths[0], true, deviceFolder, source, mask, reason) ||
        !copycmd::Resolve(paths[1], false, deviceFolder, target, unused, reason))
        return fail(reason);

    Walk walk = Walk::Open;
    const Fd to = openFolder(target, target.names.size(), target.onDevice, walk);
    if (to.get() < 0) return fail(walkReason(walk, paths[1], "cartella di destinazione inesistente: "));

    // The folder of the source and the names to copy from it.
    std::vector<std::string> names;
    const std::size_t folderNames = source.names.size() - (mask.empty() && !source.names.empty() ? 1 : 0);
    const Fd from = openFolder(source, folderNames, false, walk);
    if (walk == Walk::Linked) {
        std::fprintf(stderr, "%s\n", copycmd::SkippedLine(paths[0], copycmd::kLinkedFolderReason).c_str());
        return copycmd::kSkipped;
    }
    if (walk != Walk::Open && walk != Walk::Missing) return fail(walkReason(walk, paths[0], ""));
    if (mask.empty()) {
        const Kind k = from.get() < 0 || source.names.empty() ? Kind::Missing : kindOf(from.get(), source.names.back());
        if (k == Kind::Missing || k == Kind::Folder) return fail("origine inesistente: " + paths[0]);
        names.push_back(source.names.back());
    } else {
        if (from.get() < 0) return fail(std::string(copycmd::kNoFolder) + paths[0]);
        names = matchesOf(from.get(), mask);
        if (names.empty()) return fail(std::string(copycmd::kNoMatch) + paths[0]);
    }

    // The source as given up to its mask, to name each match in a reason.
    const std::string sourceFolder = mask.empty() ? paths[0] : paths[0].substr(0, paths[0].rfind(mask));
    bool skipped = false;
    for (const std::string& name : names) {
        const std::string shown = mask.empty() ? paths[0] : sourceFolder + name;
        switch (copyOne(from.get(), to.get(), name, shown, (target.path() / name).string(), limit, reason)) {
            case Outcome::Copied: break;
            case Outcome::Skipped:
                std::fprintf(stderr, "%s\n", reason.c_str());
                skipped = true;
                break;
            case Outcome::Failed: return fail(reason);
        }
    }
    return skipped ? copycmd::kSkipped : copycmd::kCopied;
}
