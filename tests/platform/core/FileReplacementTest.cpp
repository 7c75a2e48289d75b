// Replacing files whole: the old file stays until the new one is complete, and nothing is left
// behind by a failure.
#include "platform/core/FileReplacement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "tests/platform/core/FileSizeLimit.h"
#include "tests/support/TempDir.h"

using testing_support::filesIn;
using testing_support::readFile;

namespace {
void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}
}  // namespace

TEST(FileReplacement, TheTargetChangesOnlyAtCommit) {
    testing_support::TempDir dir;
    const auto target = dir.path() / "settings.ini";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    {
        core::FileReplacement r(target);
        std::FILE* f = r.open();
        ASSERT_NE(f, nullptr);
        std::fputs("new", f);
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(filesIn(dir.path()).size(), 2u);  // the target and the temporary file beside it
        ASSERT_TRUE(r.commit());
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"settings.ini"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the old file's permissions
    {
        core::FileReplacement dropped(target);
        std::fputs("never", dropped.open());
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"settings.ini"});
    EXPECT_FALSE(core::replaceFile(dir.path() / "no" / "such.ini", "x"));
}

TEST(FileReplacement, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
    testing_support::TempDir dir;
    const auto target = dir.path() / "receipt.txt";
    writeFile(target, "the good copy");
    int code = testing_support::inChildWithFileLimit(64, [&] {
        if (core::replaceFile(target, std::string(4096, 'x'))) return 0;
        return errno == EFBIG ? 1 : 2;
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(readFile(target), "the good copy");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"receipt.txt"});
}

// A batched commit replaces the target as a synced one does; the batch's one sync then reports
// whether the folder's file system took every write, and a batch on no folder says so.
TEST(FileReplacement, ABatchedCommitAndItsSync) {
    testing_support::TempDir dir;
    core::SyncBatch batch(dir.path());
    for (const std::string name : {"tarvo_0.tarvo_jpeg", "tarvo_1.tarvo_jpeg"}) {
        writeFile(dir.path() / name, "old");
        core::FileReplacement r(dir.path() / name);
        std::fputs(name.c_str(), r.open());
        ASSERT_TRUE(r.commit(core::Durability::Batched));
        EXPECT_EQ(readFile(dir.path() / name), name);
    }
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"tarvo_0.tarvo_jpeg", "tarvo_1.tarvo_jpeg"}));
    EXPECT_TRUE(batch.sync());
    core::SyncBatch nowhere(dir.path() / "gone");
    errno = 0;
    EXPECT_FALSE(nowhere.sync());
    EXPECT_EQ(errno, ENOENT);
}
