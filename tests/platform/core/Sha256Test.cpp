// SHA-256 digests of bytes and of files agree with the standard's vectors.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/core/RegularFile.h"
#include "platform/core/Sha256.h"
#include "tests/support/TempDir.h"

TEST(Sha256, BytesAndFilesGiveTheStandardDigest) {
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(core::Sha256Hex("abc"), abc);
    EXPECT_EQ(core::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    testing_support::TempDir dir;
    std::ofstream(dir.path() / "abc", std::ios::binary) << "abc";
    EXPECT_EQ(core::FileSha256Hex(dir.path() / "abc"), abc);
    const std::string large(200000, '\xFF');  // more than one piece
    std::ofstream(dir.path() / "large", std::ios::binary) << large;
    EXPECT_EQ(core::FileSha256Hex(dir.path() / "large"), core::Sha256Hex(large));
    EXPECT_EQ(core::FileSha256Hex(dir.path() / "missing"), "");
    EXPECT_TRUE(core::IsSha256Hex(abc));
    EXPECT_FALSE(core::IsSha256Hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_FALSE(core::IsSha256Hex(abc.substr(1)));
}

// A name that holds no regular file gives no digest at once: a FIFO is never waited on, a device
// never read to an end it does not have, a folder never taken for empty bytes.
TEST(Sha256, AFileThatIsNoRegularFileHasNoDigest) {
    testing_support::TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink("/dev/zero", dir.path() / "device");
    for (const char* name : {"fifo", "folder", "device"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(core::FileSha256Hex(dir.path() / name), "");
        EXPECT_FALSE(core::IsRegularFile(dir.path() / name));
    }
    EXPECT_EQ(core::NotARegularFile(dir.path() / "fifo"), "not a regular file (a FIFO)");
    EXPECT_EQ(core::NotARegularFile(dir.path() / "device"), "not a regular file (a device)");
    EXPECT_EQ(core::NotARegularFile(dir.path() / "missing"), "");
}
