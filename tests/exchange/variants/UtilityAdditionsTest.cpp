/*
 * Checks helpers for text, numbers, name masks, files, processes and database queries against
 * literal expected results. The tests share no objects: those that need files build them in a
 * TempDir of their own, several through touch, which also makes the parent folders. Failure is
 * reported in different ways: the text-file functions return 1 or 0, RunAndWait gives -1 when
 * nothing could be started, RoundUp throws. FindFiles returns a count beside an array that is
 * longer than the count, so its results must be read up to the count only.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "exchange/variants/ModFileSystemStation.h"
#include "exchange/variants/TrovaFiles.h"
#include "exchange/variants/UtilityVarieStation.h"
#include "exchange/variants/mdbUtilStation.h"
#include "platform/core/RuntimeError.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

void touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(UtilityAdditionsTest, TextAndNumberHelpers) {
    EXPECT_EQ("a.b", mdbUtil::StripExtension("a.b.dat"));
    // Without a dot the result is empty rather than the whole name, so a caller cannot use it
    // unchanged for names that have no extension.
    EXPECT_EQ("", mdbUtil::StripExtension("abc"));
    // Rounding goes towards positive infinity, not away from zero: 2.1 gives 3 but -2.1 gives -2.
    for (auto [v, want] : std::vector<std::pair<double, int>>{{3.0, 3}, {3.0001, 4}, {0.2, 1}, {-2.1, -2}, {2.1, 3}})
        EXPECT_EQ(want, UtilityVarie::RoundUp(v)) << v;
    // 3e10 is beyond the largest signed 32-bit value, 2147483647, and must raise an error instead
    // of wrapping.
    EXPECT_THROW(UtilityVarie::RoundUp(3e10), core::RuntimeError);
    EXPECT_EQ("17/03/2005", UtilityVarie::FormatDateDMY("20050317120000"));
    // Each part is cut by position, so a short input leaves its missing parts empty and keeps both
    // slashes: "200503" has a year and a month but no day.
    EXPECT_EQ("/03/2005", UtilityVarie::FormatDateDMY("200503"));
    EXPECT_EQ("//", UtilityVarie::FormatDateDMY(""));
    // The explicit length 5 keeps the NUL and "cd" in the input; built from the bare literal, the
    // string would already end at "ab" and prove nothing.
    EXPECT_EQ("ab", TrovaFiles::TrimAtNul(std::string("ab\0cd", 5)));
    EXPECT_EQ("SSO1", UtilityVarie::ExtractSsoServer("x<sso_server>SSO1</sso_server><client>c</client>"));
    EXPECT_EQ("", UtilityVarie::ExtractSsoServer("<sso_server>SSO1"));
    // Quotes group blanks into one argument and are dropped, and a quoted empty text still counts
    // as an argument, hence the fourth, empty element.
    EXPECT_EQ((std::vector<std::string>{"/p/RAPIFileCopy", "/q", "/a b/c", ""}),
              UtilityVarie::SplitCommandLine("/p/RAPIFileCopy /q \"/a b/c\" \"\""));
}

TEST(UtilityAdditionsTest, MasksMatchWholeNamesWithoutCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool want;
    } cases[] = {
        {"Fogli.TARVO", "*.tarvo", true},         {"Fogli.tarvo_props", "*.tarvo", false},
        {"PROPRIET\xC3\x80.txt", "propriet\xC3\xA0.*", true},  // an accented capital
        {"\xC3\xA8.db", "?.db", true},              // "?" is one character, not one byte
        {"\xD0\x94.db", "\xD0\xB4.DB", true},         // beyond Latin-1
        {"aXbYbZc", "a*b*c", true},               {"aXbYbZ", "a*b*c", false},
        {"servers1.dat", "servers*.dat", true},   {"servers.dat.bak", "servers*.dat", false},
        {"", "*", true},                          {"", "?", false},
        {"abc", "***", true},                     {"ab", "a?c", false},
    };
    // Name and mask are both printed, as the same mask appears with different names.
    for (const Case& c : cases) EXPECT_EQ(c.want, TrovaFiles::MatchesMask(c.name, c.mask)) << c.name << " " << c.mask;
}

// The tree holds a hidden file, a folder whose own name fits the mask, and files one and two
// levels down. The cases show that flag 1 descends into subfolders and flag 2 gives bare names
// instead of full paths. Neither .b.dat nor the folder c.dat is listed in any case.
TEST(UtilityAdditionsTest, FindFilesHonoursItsFlags) {
    TempDir dir;
    const fs::path d = dir.path();
    touch(d / "a.dat");
    touch(d / ".b.dat");
    fs::create_directories(d / "c.dat");
    touch(d / "c.dat" / "x.DAT");
    touch(d / "c.dat" / "deep" / "y.dat");
    touch(d / "d" / "z.dat");
    touch(d / "SERVERS1.DAT");

    struct Case {
        std::string mask;
        std::uint8_t flags;
        // The order counts, because the whole list is compared: SERVERS1.DAT comes before a.dat,
        // as capitals sort before small letters in byte order.
        std::vector<std::string> want;
    } cases[] = {
        {"*.dat", 6, {"SERVERS1.DAT", "a.dat"}},
        {"*.dat", 4, {(d / "SERVERS1.DAT").string(), (d / "a.dat").string()}},
        {"*.dat", 3, {"SERVERS1.DAT", "a.dat", "x.DAT", "y.dat", "z.dat"}},
        {"servers*.dat", 6, {"SERVERS1.DAT"}},
        {"?.dat", 2, {"a.dat"}},
    };
    for (const auto& c : cases) {
        std::int32_t n = 0;
        std::vector<std::string> found;
        TrovaFiles::FindFiles(d.string(), c.mask, n, found, c.flags);
        ASSERT_EQ(static_cast<std::int32_t>(c.want.size()), n) << c.mask << " " << int(c.flags);
        // The array keeps 256 entries even for one or two matches, so its size says nothing about
        // how many files were found; only n does.
        EXPECT_EQ(256u, found.size());
        EXPECT_EQ(c.want, std::vector<std::string>(found.begin(), found.begin() + n));
    }
    std::int32_t n = 0;
    std::vector<std::string> found;
    TrovaFiles::FindFiles((d / "missing").string(), "*", n, found, 7);
    EXPECT_EQ(0, n);
}

TEST(UtilityAdditionsTest, SizesAreSigned32BitAndLargeFilesCountZero) {
    TempDir dir;
    touch(dir.path() / "a.jpg", "12345");
    touch(dir.path() / "b.JPG", "123");
    touch(dir.path() / ".c.jpg", "1234567");
    {
        std::ofstream big(dir.path() / "big.jpg");
    }
    // Truncating upwards sets the length to 3221225472 bytes without writing them. That is above
    // 2147483647, the most a signed 32-bit size can hold. The file has to exist first, since
    // truncate does not create one.
    ASSERT_EQ(0, ::truncate((dir.path() / "big.jpg").c_str(), 3LL << 30));
    EXPECT_EQ(0, mdbUtil::GetFileSize((dir.path() / "big.jpg").string()));
    EXPECT_EQ(5, mdbUtil::GetFileSize((dir.path() / "a.jpg").string()));
    EXPECT_EQ(0, mdbUtil::GetFileSize((dir.path() / "none").string()));
    // 5 bytes of a.jpg and 3 of b.JPG make 8: the mask ignores case, the hidden file's 7 bytes are
    // left out and the oversized file adds 0.
    EXPECT_EQ(8, TrovaFiles::GetFolderSize(dir.path().string(), "*.jpg"));
    EXPECT_EQ(0, TrovaFiles::GetFolderSize(dir.path().string(), "*.png"));
}

TEST(UtilityAdditionsTest, FoldersAndTextFiles) {
    TempDir dir;
    const std::string base = dir.path().string();
    // Only what stands before the last separator is created, so z is taken for a file name here.
    // The call below ends in a separator, which makes z a folder too, and it shows that
    // backslashes work as separators.
    mdbUtil::CreateFolderPath(base + "/x/y/z");
    EXPECT_TRUE(fs::is_directory(base + "/x/y"));
    EXPECT_FALSE(fs::exists(base + "/x/y/z"));
    mdbUtil::CreateFolderPath(base + "\\x\\y\\z\\");
    EXPECT_TRUE(fs::is_directory(base + "/x/y/z"));

    const std::string f = base + "/t.txt";
    touch(f, "old content");
    // The last argument picks the mode: 0 replaces the old content, 1 adds to its end. Line ends
    // are written as given.
    EXPECT_EQ(1, ModFileSystem::WriteTextFile(f, "new", 0));
    EXPECT_EQ("new", testing_support::readFile(f));
    EXPECT_EQ(1, ModFileSystem::WriteTextFile(f, "\r\nmore", 1));
    EXPECT_EQ("new\r\nmore", testing_support::readFile(f));
    EXPECT_EQ(0, ModFileSystem::WriteTextFile(base + "/missing/t.txt", "x", 0));
    EXPECT_EQ(0, ModFileSystem::CanAppendFile(base + "/missing/t.txt"));
}

// A write refused by a file-size limit (in a child, where the limit stays) is no success; a text
// within the limit still is.
TEST(UtilityAdditionsTest, WriteTextFileReportsAWriteRefusedByAFileSizeLimit) {
    TempDir dir;
    const std::string big = (dir.path() / "big.txt").string(), small = (dir.path() / "small.txt").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes as soft and hard limit lets the 2 bytes of "ID" through and stops the
        // 4096-byte text. SIGXFSZ is ignored beforehand, because its default action would kill the
        // child before the failed write could be reported.
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Each check sets its own bit, 1 for the refused write and 2 for the accepted one, so the
        // parent expects 3 and can tell from another status which one failed.
        const int refused = ModFileSystem::WriteTextFile(big, std::string(4096, 'x'), 0) == 0 ? 1 : 0;
        const int written = ModFileSystem::WriteTextFile(small, "ID", 0) == 1 ? 2 : 0;
        ::_exit(refused | written);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(3, WEXITSTATUS(status));
    EXPECT_EQ("ID", testing_support::readFile(small));
}

TEST(UtilityAdditionsTest, RunAndWaitReportsTheExitStatus) {
    EXPECT_EQ(-1, UtilityVarie::RunAndWait("/nonexistent/RAPIFileCopy /q \"a\" \"b\""));
    // The quotes must survive as grouping: split into "exit" and "4", the shell would take 4 as
    // its $0 and end with status 0.
    EXPECT_EQ(4, UtilityVarie::RunAndWait("/bin/sh -c \"exit 4\""));
    EXPECT_EQ(-1, UtilityVarie::RunAndWait(""));
}

TEST(UtilityAdditionsTest, FirstValueOrDefaultAndStoredQueries) {
    TempDir dir;
    auto db = localdb::Database::create(dir.path() / "q.mdb");
    db.execute("CREATE TABLE T (A TEXT(10), B LONG)");
    db.execute("INSERT INTO T VALUES (NULL, 1)");
    // A NULL in the first row and a query without rows both give the default, while a number comes
    // back as text.
    EXPECT_EQ("def", mdbUtil::GetFirstValueOrDefault(db, "SELECT A FROM T", "def"));
    EXPECT_EQ("1", mdbUtil::GetFirstValueOrDefault(db, "SELECT B FROM T", "def"));
    EXPECT_EQ("none", mdbUtil::GetFirstValueOrDefault(db, "SELECT A FROM T WHERE B=2", "none"));
    mdbUtil::RecreateQueryDef(db, "Q", "SELECT B FROM T");
    // The second call must replace the stored query of the same name: the new text gives 1 + 1 =
    // 2, the old one would give 1.
    mdbUtil::RecreateQueryDef(db, "Q", "SELECT B + 1 AS C FROM T");
    EXPECT_EQ("2", mdbUtil::GetFirstValueOrDefault(db, "SELECT * FROM Q", ""));
    db.close();
}

}  // namespace
