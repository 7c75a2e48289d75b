/*
 * Writes new contents to a hidden temporary file and renames it over the target. open sets file_
 * and temporary_; commit or abandon ends the attempt and clears both, and the destructor abandons
 * whatever is left. Errors travel through errno, so cleanup saves and restores it. SyncBatch
 * stands apart: it holds a folder descriptor from its construction and syncs that file system
 * once, for commits made without their own sync.
 */
#include "platform/core/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace core {

namespace {

// The permissions a plain fopen would give a new file.
mode_t creationMode() {
    // umask can only be read by setting it, so the second call puts the old mask back. A mask of
    // 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool syncPath(const std::filesystem::path& fileOrFolder) {
    // An empty path means the current folder; parent_path gives one for a bare file name.
    int fd = ::open(fileOrFolder.empty() ? "." : fileOrFolder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return rc == 0;
}

FileReplacement::FileReplacement(std::filesystem::path target) : target_(std::move(target)) {}

FileReplacement::~FileReplacement() { abandon(); }

std::FILE* FileReplacement::open() {
    // A second open drops the first temporary file, whose name would otherwise be lost while it
    // stays on the disk.
    abandon();
    std::string name = target_.string();
    const std::string leaf = target_.filename().string();
    // Hidden, in the target's folder (a rename never crosses file systems), and unique.
    name.replace(name.size() - leaf.size(), leaf.size(), "." + leaf + ".~XXXXXX");
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // mkostemp creates the file with mode 0600, so the permissions are set by hand before the
    // rename carries them to the target.
    struct stat old {};
    ::fchmod(fd, ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : creationMode());
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = error;
        return nullptr;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    temporary_ = name;
    return file_;
}

bool FileReplacement::commit(Durability durability) {
    if (file_ == nullptr) {
        errno = EBADF;
        return false;
    }
    const bool now = durability == Durability::Now;
    bool ok = std::fflush(file_) == 0 && (!now || ::fsync(fileno(file_)) == 0);
    int error = errno;
    // The stream has to be released even after a failed flush; the error of fclose counts only
    // when nothing failed earlier.
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        error = errno;
    }
    file_ = nullptr;
    if (ok && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        abandon();
        errno = error;
        return false;
    }
    // The name is gone after the rename; clearing it leaves the destructor nothing to unlink.
    temporary_.clear();
    if (now) syncPath(target_.parent_path());
    return true;
}

void FileReplacement::abandon() {
    const int error = errno;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    errno = error;
}

bool replaceFile(const std::filesystem::path& target, std::string_view bytes) {
    FileReplacement r(target);
    std::FILE* f = r.open();
    if (f == nullptr) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        r.abandon();
        return false;
    }
    return r.commit();
}

SyncBatch::SyncBatch(const std::filesystem::path& folder) {
    // Opened first: the sync reports the write errors of the file system from this moment on.
    folder_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A constructor returns nothing, so the reason is kept until sync can report it.
    if (folder_ < 0) openError_ = errno;
}

SyncBatch::~SyncBatch() {
    if (folder_ >= 0) ::close(folder_);
}

bool SyncBatch::sync() {
    if (folder_ < 0) {
        errno = openError_;
        return false;
    }
    return ::syncfs(folder_) == 0;
}

}  // namespace core
