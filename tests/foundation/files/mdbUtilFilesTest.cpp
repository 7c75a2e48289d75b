/*
 * Exercises work folder preparation, file deletion, path splitting and the FileSystemObject
 * operations on a real disk. Inputs are built in a temporary directory with std::filesystem and
 * mostly checked the same way, so a fault in the tested functions cannot hide itself. Expected
 * failures go through errorNumber, which turns a thrown core::RuntimeError into its number for
 * comparison with the fso constants. The WorkFolders tests call InitFileSystem before their bodies
 * run, while the FileSystemObject tests hold their own object instead.
 */
#include "foundation/files/mdbUtilFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/core/RuntimeError.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/Undeletable.h"

namespace fs = std::filesystem;

namespace {

// The warning is compared byte for byte, so the CRLF line ends and the blank before the second one
// are part of the expected text. An editor that trims trailing blanks inside the literal would
// break the tests.
const char kWarning[] =
    "Attenzione tutti i file presenti in questa cartella possono essere cancellati\r\n"
    "automaticamente (senza preavviso) dal sistema. Si sconsiglia l'uso di questa \r\n"
    "cartella da parte degli utenti.\r\n";

// Binary mode keeps "\r\n" and "\n" exactly as given, which the line reading test depends on. An
// existing file is cut to nothing first.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

using testing_support::readFile;

// Lists direct entries without descending. The set hides the unspecified order in which
// directory_iterator returns them, and a link appears under its own name whether or not its target
// exists.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// A result of 0 means that nothing was thrown. Exceptions of other types pass through and fail the
// test that called it.
int errorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

class WorkFolders : public ::testing::Test {
protected:
    void SetUp() override { mdbUtil::InitFileSystem(); }
    testing_support::TempDir dir;
};

TEST_F(WorkFolders, NewFolderHoldsOnlyTheWarningFile) {
    fs::path folder = dir.path() / "tmp";
    mdbUtil::PrepareWorkFolder(folder.string(), 0);
    EXPECT_EQ(names(folder), std::set<std::string>{"leggimi.txt"});
    EXPECT_EQ(readFile(folder / "leggimi.txt"), kWarning);
    // A child of the prepared folder, kept: created as well.
    mdbUtil::PrepareWorkFolder((folder / "fglc").string() + "/", 1);
    // The path was given with a trailing slash, and the warning file still lands inside the
    // folder.
    EXPECT_EQ(names(folder / "fglc"), std::set<std::string>{"leggimi.txt"});
}

TEST_F(WorkFolders, PurgeDeletesFilesReadOnlyAndLinksButNotSubfoldersOrTargets) {
    fs::path folder = dir.path() / "fglc";
    fs::create_directories(folder / "sub");
    writeFile(folder / "a.dat", "x");
    writeFile(folder / "ro.dat", "x");
    // Read-only matters because a plain DeleteFile refuses such a file with PermissionDenied; the
    // purge has to remove it all the same.
    fs::permissions(folder / "ro.dat", fs::perms::owner_read | fs::perms::group_read);
    writeFile(folder / "sub" / "inner.dat", "x");
    writeFile(folder / "leggimi.txt", "old");
    writeFile(dir.path() / "outside.dat", "keep me");
    // The two links point outside the folder. The purge may remove the link to a file but must not
    // follow it, and a link to a directory counts as a subfolder and stays.
    fs::create_symlink(dir.path() / "outside.dat", folder / "link.dat");
    fs::create_directory(dir.path() / "elsewhere");
    writeFile(dir.path() / "elsewhere" / "f.dat", "keep me");
    fs::create_directory_symlink(dir.path() / "elsewhere", folder / "linkdir");

    mdbUtil::PrepareWorkFolder(folder.string(), 0);
    EXPECT_EQ(names(folder), (std::set<std::string>{"leggimi.txt", "linkdir", "sub"}));
    EXPECT_EQ(readFile(folder / "leggimi.txt"), kWarning);
    EXPECT_TRUE(fs::exists(folder / "sub" / "inner.dat"));
    EXPECT_EQ(readFile(dir.path() / "outside.dat"), "keep me");
    EXPECT_EQ(readFile(dir.path() / "elsewhere" / "f.dat"), "keep me");
}

TEST_F(WorkFolders, KeepFlagKeepsFilesAndRewritesWarning) {
    fs::path folder = dir.path() / "log";
    fs::create_directory(folder);
    writeFile(folder / "httplog.log", "line");
    writeFile(folder / "leggimi.txt", "changed by someone");
    // Both spellings of the path must behave alike. The second round also runs on a folder that
    // already holds a fresh warning file.
    for (const std::string& given : {folder.string(), folder.string() + "/"}) {
        mdbUtil::PrepareWorkFolder(given, 1);
        EXPECT_EQ(names(folder), (std::set<std::string>{"httplog.log", "leggimi.txt"}));
        EXPECT_EQ(readFile(folder / "httplog.log"), "line");
        EXPECT_EQ(readFile(folder / "leggimi.txt"), kWarning);
    }
    // Any flag other than 0 keeps.
    mdbUtil::PrepareWorkFolder(folder.string(), 7);
    EXPECT_TRUE(fs::exists(folder / "httplog.log"));
}

TEST_F(WorkFolders, FailuresReachTheCaller) {
    EXPECT_EQ(errorNumber([&] { mdbUtil::PrepareWorkFolder((dir.path() / "no" / "child").string(), 0); }),
              fso::PathNotFound);
    writeFile(dir.path() / "plain", "x");
    EXPECT_EQ(errorNumber([&] { mdbUtil::PrepareWorkFolder((dir.path() / "plain").string(), 0); }),
              fso::FileAlreadyExists);
    // A warning file the disk does not take whole: the error names it and no cut copy stays.
    const fs::path full = dir.path() / "full";
    // With 0 no byte can be written; with 40 the write breaks off inside the first line, which is
    // longer than that. The second limit is the one that could leave a partial file.
    for (rlim_t limit : {rlim_t(0), rlim_t(40)}) {
        EXPECT_EQ(fso::PathFileAccessError, testing_support::inChildWithFileLimit(limit, [&] {
                      try {
                          mdbUtil::PrepareWorkFolder(full.string(), 0);
                      } catch (const core::RuntimeError& e) {
                          const bool named = std::string(e.what()).find("full/leggimi.txt") != std::string::npos;
                          // The callback hands back just a number, so 1 marks an error whose text
                          // does not name the warning file, and 0 below marks a call that did not
                          // fail.
                          return named ? e.number() : 1;
                      }
                      return 0;
                  })) << limit;
        // The folder itself has been created and remains, but empty.
        EXPECT_EQ(names(full), std::set<std::string>{}) << limit;
    }
}

TEST_F(WorkFolders, DeleteFileIfExists) {
    fs::path file = dir.path() / "tmpui.dat";
    // A missing file is no error, so callers need not test for it first.
    EXPECT_NO_THROW(mdbUtil::DeleteFileIfExists(file.string()));
    writeFile(file, "x");
    fs::permissions(file, fs::perms::owner_read);
    mdbUtil::DeleteFileIfExists(file.string());
    EXPECT_FALSE(fs::exists(file));
    fs::create_directory(file);  // a folder of that name is no file
    mdbUtil::DeleteFileIfExists(file.string());
    EXPECT_TRUE(fs::is_directory(file));
}

// A file that cannot be deleted leaves the others to go; its failure comes once they are gone.
TEST_F(WorkFolders, DeleteFilesInGoesPastAFileItCannotDelete) {
    fs::path folder = dir.path() / "fglc";
    fs::create_directories(folder / "sub");
    for (const char* name : {"a.dat", "m.dat", "z.dat"}) writeFile(folder / name, "x");
    // The root check comes first, so makeUndeletable is not even tried for an ordinary user. When
    // either condition fails the test is skipped, not failed.
    if (::geteuid() != 0 || !testing_support::makeUndeletable(folder / "m.dat", true))
        GTEST_SKIP() << "no way to make one file of a folder undeletable here";
    const int number = errorNumber([&] { mdbUtil::DeleteFilesIn(folder.string()); });
    // Lifted before the checks, so that the file can be removed again with the temporary directory
    // whatever the checks find.
    testing_support::makeUndeletable(folder / "m.dat", false);
    EXPECT_NE(0, number);
    EXPECT_EQ(names(folder), (std::set<std::string>{"m.dat", "sub"}));
    // A folder that is a link is not emptied through it.
    fs::create_directory_symlink(folder, dir.path() / "link");
    // By now m.dat can be deleted again, so its survival below is due to the link and not to the
    // earlier lock.
    mdbUtil::DeleteFilesIn((dir.path() / "link").string());
    EXPECT_TRUE(fs::exists(folder / "m.dat"));
}

TEST(PathParts, FileNameAndFolder) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    // The name is what follows the last slash or backslash, and the folder is what precedes it,
    // separator included. Without a separator the folder is the whole text plus "/", so "b.txt"
    // gives "b.txt/" and an empty path gives "/".
    const Case cases[] = {
        {"/a/b.txt", "b.txt", "/a/"},
        {"C:\\a\\b.txt", "b.txt", "C:\\a\\"},
        {"b.txt", "b.txt", "b.txt/"},
        {"/a/", "", "/a/"},
        {"C:\\a\\", "", "C:\\a\\"},
        {"", "", "/"},
        {"/dati/città/foto 1.jpg", "foto 1.jpg", "/dati/città/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mdbUtil::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(mdbUtil::GetFolderPath(c.path), c.folder) << c.path;
    }
}

class FileSystemObjectTest : public ::testing::Test {
protected:
    fso::FileSystemObject fso;
    testing_support::TempDir dir;
};

TEST_F(FileSystemObjectTest, MoveAndCopyRules) {
    fs::path a = dir.path() / "a.txt", b = dir.path() / "b.txt";
    EXPECT_EQ(errorNumber([&] { fso.MoveFile(a, b); }), fso::FileNotFound);
    writeFile(a, "A");
    writeFile(b, "B");
    // Moving onto an existing file is refused, whereas CopyFile overwrites by default and refuses
    // when its last argument is false. That is why b has to be removed before the move further
    // down can succeed.
    EXPECT_EQ(errorNumber([&] { fso.MoveFile(a, b); }), fso::FileAlreadyExists);
    EXPECT_EQ(errorNumber([&] { fso.CopyFile(a, b, false); }), fso::FileAlreadyExists);
    fso.CopyFile(a, b);
    EXPECT_EQ(readFile(b), "A");
    fs::remove(b);
    fso.MoveFile(a, b);
    EXPECT_FALSE(fso.FileExists(a));
    EXPECT_EQ(fso.GetFileSize(b), 1u);
    EXPECT_EQ(errorNumber([&] { fso.GetFileSize(a); }), fso::FileNotFound);
    EXPECT_EQ(errorNumber([&] { fso.DeleteFile(a); }), fso::FileNotFound);
    // Without its second argument DeleteFile respects the read-only state; with true it deletes
    // the file anyway.
    fs::permissions(b, fs::perms::owner_read);
    EXPECT_EQ(errorNumber([&] { fso.DeleteFile(b); }), fso::PermissionDenied);
    fso.DeleteFile(b, true);
    EXPECT_FALSE(fs::exists(b));
}

TEST_F(FileSystemObjectTest, TextStreamLines) {
    fs::path file = dir.path() / "t.txt";
    // Long enough to reach past the block size of a reader that works in chunks, so a line joined
    // from several blocks is covered.
    std::string longLine(200000, 'z');
    writeFile(file, "crlf\r\nlf\n\r\n\nin\rside\n" + longLine + "\nlast\r");
    auto in = fso.OpenTextFile(file);
    // LF and CRLF both end a line, and "\r\n\n" yields two empty lines. A CR in the middle of a
    // line is kept, but the one that closes the file after "last" is dropped although no LF
    // follows.
    const std::string expected[] = {"crlf", "lf", "", "", "in\rside", longLine, "last"};
    for (const std::string& e : expected) {
        ASSERT_FALSE(in->AtEndOfStream());
        EXPECT_EQ(in->ReadLine(), e);
    }
    EXPECT_TRUE(in->AtEndOfStream());
    EXPECT_EQ(errorNumber([&] { in->ReadLine(); }), fso::InputPastEndOfFile);
    in->Close();

    auto out = fso.OpenTextFile(file, fso::IOMode::ForAppending);
    out->WriteLine("more");
    out->Close();
    // The tail is 12 bytes: six for "\nlast\r" and six for "more\r\n". Appending adds no line end
    // in front of the new text, and WriteLine closes its own line with CRLF.
    EXPECT_EQ(readFile(file).substr(readFile(file).size() - 12), "\nlast\rmore\r\n");
    EXPECT_EQ(errorNumber([&] { fso.OpenTextFile(dir.path() / "none.txt"); }), fso::FileNotFound);
    EXPECT_EQ(errorNumber([&] { fso.CreateTextFile(dir.path() / "no" / "x.txt"); }), fso::PathNotFound);
    EXPECT_EQ(errorNumber([&] { fso.CreateTextFile(file, false); }), fso::FileAlreadyExists);
}

}  // namespace
