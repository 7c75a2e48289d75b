// RAPIFileCopy: the device copy program the station starts.
//     RAPIFileCopy [/d] [/q] [/s=N] "SOURCE" "TARGET"
// SOURCE is a file, or a folder followed by a case-blind mask ("*" and "?"); TARGET a folder.
// A path that starts with "\" is on the handheld: under the device folder ($COLVARA_DEVICE, else
// [PALMARE] DISPOSITIVO of defaults.ini beside this program). Every component of a path must be
// a plain name. A missing target folder on the handheld is created when its card folder (the
// first component) is there. Each file is written under a temporary name (by the kernel's in-place
// copy where it can), then renamed; a failed copy leaves no temporary file. Exit 0 only when every
// match was copied; otherwise 1 (2 for a bad command line) with a one-line reason on stderr.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/tools/CopyCommandLine.h"
#include "exchange/variants/TrovaFiles.h"
#include "platform/profile/Profile.h"

namespace fs = std::filesystem;

namespace {

int fail(const std::string& reason, int code = 1) {
    std::fprintf(stderr, "RAPIFileCopy: %s\n", reason.c_str());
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

// The bytes and permissions of `from` into a new `to` with the kernel's in-place copy; false with
// errno set. Where that copy is not offered for the two files (another kind of file system, an
// old kernel), the library's copy does it.
bool copyBytes(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    const int out = ::fstat(in, &st) == 0
                        ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777)
                        : -1;
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    off_t left = st.st_size;
    int error = 0;
    bool fallback = false;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && left == st.st_size && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            fallback = true;
        else
            error = n < 0 ? errno : EIO;  // 0: the source became shorter
        break;
    }
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    if (fallback) {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        error = ec.value();
    }
    errno = error;
    return error == 0;
}

bool copyOne(const fs::path& from, const fs::path& toFolder, std::string& reason) {
    const fs::path target = toFolder / from.filename();
    const fs::path temp = toFolder / ("." + from.filename().string() + ".copia");
    std::error_code ec;
    if (!copyBytes(from, temp)) ec.assign(errno, std::generic_category());
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
        const int error = ec.value();
        fs::remove(temp, ec);
        reason = "copia non riuscita: " + from.string() + " -> " + target.string();
        if (error == ENOSPC || error == EFBIG || error == EDQUOT) reason += " (spazio esaurito)";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails like one on a full card, and the temporary file goes.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> paths = copycmd::Paths(argc, argv);
    if (paths.size() != 2) return fail("uso: RAPIFileCopy [/d] [/q] [/s=N] \"ORIGINE\" \"DESTINAZIONE\"", 2);
    fs::path source, target;
    std::string mask, unused, reason;
    if (!copycmd::Resolve(paths[0], true, deviceFolder, source, mask, reason) ||
        !copycmd::Resolve(paths[1], false, deviceFolder, target, unused, reason))
        return fail(reason);
    std::error_code ec;
    if (!fs::is_directory(target, ec) && paths[1][0] == '\\') {
        const fs::path rel = fs::relative(target, deviceFolder(), ec);
        if (!ec && !rel.empty() && fs::is_directory(fs::path(deviceFolder()) / *rel.begin(), ec))
            fs::create_directories(target, ec);
    }
    if (!fs::is_directory(target, ec)) return fail("cartella di destinazione inesistente: " + paths[1]);
    std::vector<fs::path> matches;
    if (mask.empty()) {
        if (!fs::is_regular_file(source, ec)) return fail("origine inesistente: " + paths[0]);
        matches.push_back(source);
    } else {
        if (!fs::is_directory(source, ec)) return fail("cartella di origine inesistente: " + paths[0]);
        std::int32_t n = 0;
        std::vector<std::string> found;
        TrovaFiles::FindFiles(source.string(), mask, n, found, TrovaFiles::kNoListing);
        for (std::int32_t i = 0; i < n; ++i) matches.emplace_back(found[static_cast<std::size_t>(i)]);
        if (matches.empty()) return fail("nessun file corrisponde a " + paths[0]);
    }
    for (const auto& m : matches)
        if (!copyOne(m, target, reason)) return fail(reason);
    return 0;
}
