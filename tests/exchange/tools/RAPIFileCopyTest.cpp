#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/process/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The copy program as the station starts it, with the device folder of the test.
class RAPIFileCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = dir.path() / "device";
        fs::create_directories(device / "Scheda di memoria" / "tarvo");
        fs::create_directories(dir.path() / "pc");
        ::setenv("COLVARA_DEVICE", device.c_str(), 1);
        for (const char* n : {"a.db", "B.DB", "c.txt"}) std::ofstream(dir.path() / "pc" / n) << n;
    }
    void TearDown() override { ::unsetenv("COLVARA_DEVICE"); }
    int copy(const std::string& source, const std::string& target) {
        return process::Run(RAPIFILECOPY_PATH, {"/d", "/q", "/s=65536", source, target});
    }
    testing_support::TempDir dir;
    fs::path device;
};

TEST_F(RAPIFileCopyTest, CopiesAFileOrTheMatchesOfAMask) {
    const std::string card = "\\Scheda di memoria\\tarvo";
    EXPECT_EQ(0, copy((dir.path() / "pc" / "c.txt").string(), card));
    EXPECT_EQ("c.txt", testing_support::readFile(device / "Scheda di memoria" / "tarvo" / "c.txt"));
    EXPECT_EQ(0, copy((dir.path() / "pc").string() + "/*.db", card));
    EXPECT_TRUE(fs::exists(device / "Scheda di memoria" / "tarvo" / "a.db"));
    EXPECT_TRUE(fs::exists(device / "Scheda di memoria" / "tarvo" / "B.DB"));
    // A missing folder below an existing card folder is created.
    EXPECT_EQ(0, copy((dir.path() / "pc" / "c.txt").string(), card + "\\L682\\photo\\"));
    EXPECT_TRUE(fs::exists(device / "Scheda di memoria" / "tarvo" / "L682" / "photo" / "c.txt"));
    // And back from the device.
    fs::create_directories(dir.path() / "back");
    EXPECT_EQ(0, copy(card + "\\*.DB", (dir.path() / "back").string()));
    EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.path() / "back"), fs::directory_iterator()));
}

TEST_F(RAPIFileCopyTest, KeepsBytesAndPermissionsAndLeavesNothingHalfWritten) {
    const fs::path big = dir.path() / "pc" / "pelandra";
    std::string bytes(300'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
    std::ofstream(big, std::ios::binary) << bytes;
    fs::permissions(big, fs::perms::owner_exec, fs::perm_options::add);
    const fs::path program = device / "Scheda di memoria" / "Pelagrino";
    ASSERT_EQ(0, copy(big.string(), "\\Scheda di memoria\\Pelagrino\\"));
    EXPECT_EQ(bytes, testing_support::readFile(program / "pelandra"));
    EXPECT_NE(fs::perms::none, fs::status(program / "pelandra").permissions() & fs::perms::owner_exec);

    // A card that takes no more than 100 KB: the copy fails with its reason, the earlier file stays
    // as it was and no temporary file is left.
    std::ofstream(big, std::ios::binary) << "new";
    std::ofstream(big, std::ios::binary | std::ios::app) << bytes;
    const std::string reason = (dir.path() / "reason").string();
    EXPECT_EQ(1, process::Run("/bin/sh", {"-c", "ulimit -f 100; exec \"$0\" /d /q \"$1\" \"$2\" 2>\"$3\"", RAPIFILECOPY_PATH,
                                          big.string(), "\\Scheda di memoria\\Pelagrino\\", reason}));
    EXPECT_NE(std::string::npos, testing_support::readFile(reason).find("spazio esaurito"));
    EXPECT_EQ(bytes, testing_support::readFile(program / "pelandra"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(program), fs::directory_iterator()));
}

TEST_F(RAPIFileCopyTest, FailsWithAReasonAndCopiesNothingBad) {
    const std::string card = "\\Scheda di memoria\\tarvo";
    EXPECT_EQ(1, copy((dir.path() / "pc").string() + "/*.jpg", card));               // no match
    EXPECT_EQ(1, copy((dir.path() / "pc" / "none.txt").string(), card));             // missing source
    EXPECT_EQ(1, copy((dir.path() / "pc" / "c.txt").string(), "\\Scheda di memoria\\..\\x"));  // ".."
    EXPECT_EQ(1, copy((dir.path() / "pc" / "c.txt").string(), "\\Scheda di memoria2"));        // no such folder
    fs::remove_all(device);
    EXPECT_EQ(1, copy((dir.path() / "pc" / "c.txt").string(), card));  // device gone
    EXPECT_EQ(2, process::Run(RAPIFILECOPY_PATH, {"/q", "only-one"}));
}

}  // namespace
