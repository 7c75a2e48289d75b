#pragma once
// Makes a file one that cannot be deleted, for tests of what an end does past it: immutable for
// root, else its folder read-only. Call with `set` false to put it back. The same for a folder
// that takes no new file.
//
//     if (!testing_support::makeUndeletable(file, true)) GTEST_SKIP() << "...";
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace testing_support {

// False when neither way works here.
inline bool makeUndeletable(const std::filesystem::path& file, bool set) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) {
        std::error_code ec;
        fs::permissions(file.parent_path(), set ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all,
                        ec);
        return !ec;
    }
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = set ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// Makes `folder` one that takes no new file (immutable for root, else read-only); `set` false puts
// it back. False when neither way works here.
inline bool makeUnwritableFolder(const std::filesystem::path& folder, bool set) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) {
        std::error_code ec;
        fs::permissions(folder, set ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all, ec);
        return !ec;
    }
    return makeUndeletable(folder, set);
}

}  // namespace testing_support
