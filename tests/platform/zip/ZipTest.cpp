/*
 * Checks the archive unpackers against zip files built on the spot in a temporary folder. writeZip
 * makes the archive with libzip, and declareSize then alters its headers where a test needs sizes
 * that do not match the data. UnpackFlat puts the files into one folder, UnpackTree keeps the
 * stored folders, and UnpackTreePlaced lets a caller's rule choose each place. The refusal tests
 * look at the disk as well as the result, since a refused archive must leave the target as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/zip/Zip.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name, data;
    mode_t mode = 0;  // a Unix file type for the entry's attributes, 0 for none
};

// Returns void because the ASSERT macros need it; a failed one leaves this function but not the
// calling test. An entry name must not be empty, as back() is read from it.
void writeZip(const fs::path& file, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, z);
    for (const auto& e : entries) {
        if (e.name.back() == '/') {
            zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so entries must live until then, which the reference parameter ensures.
        zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        const zip_int64_t i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        ASSERT_GE(i, 0) << e.name;
        // For Unix entries the mode sits in the upper 16 bits of the external attributes. An entry
        // with mode 0 gets no such call and keeps libzip's default.
        if (e.mode) zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                                     static_cast<zip_uint32_t>(e.mode | 0644) << 16);
    }
    ASSERT_EQ(0, zip_close(z));
}

// Rewrites the uncompressed size that the local header and the central directory give for the
// entry `name` (libzip writes the real one), as a crafted archive would.
void declareSize(const fs::path& file, const std::string& name, std::uint32_t size) {
    std::string bytes = testing_support::readFile(file);
    // Zip headers store numbers with the low byte first; the casts through uint8_t keep bytes
    // above 127 from turning negative.
    const auto u16 = [&](std::size_t at) {
        return std::size_t(std::uint8_t(bytes[at])) | std::size_t(std::uint8_t(bytes[at + 1])) << 8;
    };
    int patched = 0;
    // Local header: size at 22, name length at 26, name at 30; central entry: 24, 28 and 46.
    for (const auto& [signature, sizeAt, lengthAt, nameAt] :
         {std::tuple{"PK\x03\x04", 22, 26, 30}, std::tuple{"PK\x01\x02", 24, 28, 46}})
        for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
            if (at + nameAt + name.size() <= bytes.size() && u16(at + lengthAt) == name.size() &&
                bytes.compare(at + nameAt, name.size(), name) == 0) {
                // Writes the size low byte first: 10 becomes 0A 00 00 00.
                for (int b = 0; b < 4; ++b) bytes[at + sizeAt + b] = char(size >> (8 * b));
                ++patched;
            }
    // One local header and one central entry must have matched; another count means the archive is
    // not laid out as this helper expects.
    ASSERT_EQ(2, patched);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ZipTest, DropsFolderNamesAndKeepsTheLastComponent) {
    testing_support::TempDir dir;
    writeZip(dir.path() / "a.zip", {{"Pelagrino.exe", "exe", S_IFREG},
                                    {"sub/", ""},
                                    {"sub/lib/", ""},
                                    {"sub/lib/a.dll", "dll"},
                                    {"leggi.txt", "old"},
                                    {"win\\x.ini", "ini"},
                                    {"doc//./leggi.txt", "new"}});
    std::string why;
    std::vector<std::string> written;
    const fs::path out = dir.path() / "out";
    ASSERT_TRUE(archive::UnpackFlat((dir.path() / "a.zip").string(), out.string(), why, &written)) << why;
    // Seven entries give four files: the two folders are dropped and leggi.txt occurs twice. It is
    // listed once, at the place of its first entry, though its content comes from the later one. A
    // backslash separates folders like a slash.
    EXPECT_EQ((std::vector<std::string>{(out / "Pelagrino.exe").string(), (out / "a.dll").string(),
                                        (out / "leggi.txt").string(), (out / "x.ini").string()}),
              written);
    EXPECT_EQ(4, std::distance(fs::directory_iterator(out), fs::directory_iterator()));
    EXPECT_EQ("dll", testing_support::readFile(out / "a.dll"));
    EXPECT_EQ("ini", testing_support::readFile(out / "x.ini"));
    EXPECT_EQ("new", testing_support::readFile(out / "leggi.txt"));  // the later entry of a name wins
}

// Both kinds of slash, absolute paths, a drive prefix in a later component, and a last component
// that is only a dot are covered, besides links, devices and pipes.
TEST(ZipTest, RefusesEntriesThatLeaveTheFolderOrAreNoFilesAndWritesNothing) {
    const Entry bad[] = {{"../evil.txt", "x"},       {"sub/../../evil.txt", "x"}, {"sub\\..\\evil.txt", "x"},
                         {"/etc/evil", "x"},         {"\\evil", "x"},             {"C:evil", "x"},
                         {"sub/c:evil", "x"},        {"sub/.", "x"},              {"link", "/etc/passwd", S_IFLNK},
                         {"dev/tty", "", S_IFCHR},   {"disk", "", S_IFBLK},       {"pipe", "", S_IFIFO}};
    for (const Entry& e : bad) {
        testing_support::TempDir dir;
        writeZip(dir.path() / "a.zip", {{"ok.txt", "1"}, e});
        std::string why;
        EXPECT_FALSE(archive::UnpackFlat((dir.path() / "a.zip").string(), (dir.path() / "out").string(), why)) << e.name;
        EXPECT_NE(std::string::npos, why.find("rifiutata")) << why;
        // ok.txt stands before the bad entry, so its absence shows that the entries are checked
        // before the first file is written.
        EXPECT_FALSE(fs::exists(dir.path() / "out" / "ok.txt")) << e.name;
        EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
    }
}

TEST(ZipTest, ADamagedOrMissingArchiveGivesAReason) {
    testing_support::TempDir dir;
    std::string why;
    EXPECT_FALSE(archive::UnpackFlat((dir.path() / "none.zip").string(), dir.path().string(), why));
    EXPECT_FALSE(why.empty());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // unpack reads it.
    std::ofstream(dir.path() / "bad.zip") << "not a zip";
    why.clear();
    EXPECT_FALSE(archive::UnpackFlat((dir.path() / "bad.zip").string(), dir.path().string(), why));
    EXPECT_FALSE(why.empty());
}

// The unpack that keeps the archive's folders: nested entries land under the target; an entry
// that would leave it, a link, a device or an archive over the size cap refuses the whole archive
// before a byte is written, leaving earlier files as they were.
TEST(ZipTreeTest, KeepsNestedFoldersAndGivesNoExecuteBits) {
    testing_support::TempDir dir;
    writeZip(dir.path() / "a.zip", {{"tav1.pdf", "pdf", S_IFREG | 0755},
                                    {"scan/", ""},
                                    {"scan/p1.tif", "tif"},
                                    {"scan/./deep/x.jpg", "jpg"}});
    const fs::path out = dir.path() / "out";
    std::string why;
    std::vector<std::string> written;
    ASSERT_TRUE(archive::UnpackTree((dir.path() / "a.zip").string(), out.string(), why, &written)) << why;
    // Only files are listed, not the scan/ folder entry, and the "." component disappears from the
    // path.
    EXPECT_EQ((std::vector<std::string>{(out / "tav1.pdf").string(), (out / "scan" / "p1.tif").string(),
                                        (out / "scan" / "deep" / "x.jpg").string()}),
              written);
    EXPECT_EQ("jpg", testing_support::readFile(out / "scan" / "deep" / "x.jpg"));
    // The entry was stored with mode 0755, so these bits would show if the archive's mode were
    // applied.
    const auto perms = fs::status(out / "tav1.pdf").permissions();
    EXPECT_EQ(fs::perms::none, perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
}

TEST(ZipTreeTest, RefusesTheWholeArchiveForOneBadEntry) {
    const std::vector<Entry> bad[] = {
        {{"ok.pdf", "new"}, {"../x", "x"}},
        {{"ok.pdf", "new"}, {"/etc/x", "x"}},
        {{"ok.pdf", "new"}, {"sub/../../x", "x"}},
        {{"ok.pdf", "new"}, {"link", "/etc/passwd", S_IFLNK | 0777}},
        {{"ok.pdf", "new"}, {"tty", "", S_IFCHR | 0644}},
    };
    for (const auto& entries : bad) {
        testing_support::TempDir dir;
        // The target lies two levels down so that a path leaving it still lands inside the
        // temporary folder, where the checks below can find it: ../x would become dwnui/x.
        const fs::path out = dir.path() / "dwnui" / "inner";
        fs::create_directories(out);
        std::ofstream(out / "ok.pdf") << "old";
        writeZip(dir.path() / "bad.zip", entries);
        std::string why;
        EXPECT_FALSE(archive::UnpackTree((dir.path() / "bad.zip").string(), out.string(), why)) << entries[1].name;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ("old", testing_support::readFile(out / "ok.pdf")) << entries[1].name;
        EXPECT_FALSE(fs::exists(dir.path() / "dwnui" / "x"));
        EXPECT_FALSE(fs::exists(dir.path() / "x"));
        EXPECT_FALSE(fs::exists(out / "link"));
    }
}

TEST(ZipTreeTest, RefusesAnArchiveOverTheCap) {
    testing_support::TempDir dir;
    const std::string big(4096, 'a');
    writeZip(dir.path() / "big.zip", {{"a.pdf", big}, {"b.pdf", big}});
    std::string why;
    const fs::path out = dir.path() / "out";
    // Each file of 4096 bytes fits under 6000, but the two together make 8192, so the cap is on
    // the sum. The second call shows that a total equal to the cap is accepted.
    EXPECT_FALSE(archive::UnpackTree((dir.path() / "big.zip").string(), out.string(), why, nullptr, 6000));
    EXPECT_FALSE(fs::exists(out / "a.pdf"));
    EXPECT_TRUE(archive::UnpackTree((dir.path() / "big.zip").string(), out.string(), why, nullptr, 8192)) << why;
}

// Headers that declare a few bytes for an entry of a megabyte: both unpacks count what they write,
// stop at the cap and leave neither the partial file nor a folder they made; a folder that was
// there keeps exactly what it had.
TEST(ZipTreeTest, StopsALyingArchiveAtTheCapAndLeavesNothingBehind) {
    testing_support::TempDir dir;
    const fs::path zip = dir.path() / "lie.zip";
    writeZip(zip, {{"a.txt", "new"}, {"scan/deep/big.bin", std::string(1 << 20, '\0')}});
    // The headers now promise 3 + 10 = 13 bytes in all, so a check of declared sizes alone would
    // let the archive through.
    declareSize(zip, "scan/deep/big.bin", 10);
    using Unpack = bool (*)(const std::string&, const std::string&, std::string&, std::vector<std::string>*,
                            std::uint64_t);
    for (const Unpack unpack : {&archive::UnpackFlat, &archive::UnpackTree}) {
        const fs::path made = dir.path() / "made", out = made / "out";
        std::string why;
        // 300 << 10 is 307200 bytes, far above the declared total and below the 1048576 that the
        // entry really holds.
        EXPECT_FALSE(unpack(zip.string(), out.string(), why, nullptr, 300 << 10));
        EXPECT_NE(std::string::npos, why.find("troppo grande")) << why;
        // The parent folder did not exist before the call either, so both levels must be gone
        // again.
        EXPECT_FALSE(fs::exists(made));

        const fs::path kept = dir.path() / "kept";
        fs::create_directories(kept);
        std::ofstream(kept / "a.txt") << "old";
        EXPECT_FALSE(unpack(zip.string(), kept.string(), why, nullptr, 300 << 10));
        EXPECT_EQ(1, std::distance(fs::directory_iterator(kept), fs::directory_iterator()));
        // a.txt comes first in the archive and is small enough to unpack, yet the old text must
        // survive the failure of the later entry.
        EXPECT_EQ("old", testing_support::readFile(kept / "a.txt"));
        // The loop runs once for each unpacker, and the second must find the same starting state.
        fs::remove_all(kept);
    }
}

// The placing rule moves entries inside the target; a place outside it refuses the archive whole.
TEST(ZipTreeTest, PlacesEntriesWhereTheRuleSaysAndChecksThePlace) {
    testing_support::TempDir dir;
    writeZip(dir.path() / "a.zip", {{"own/x.tif", "own"}, {"scan/p1.tif", "tif"}});
    const fs::path out = dir.path() / "out";
    const archive::EntryPlace aside = [](const fs::path& p) {
        // Only the first path component decides: own/x.tif goes to _own/x.tif, and scan/p1.tif
        // stays where it is.
        return *p.begin() == "own" ? fs::path("_own") / p.filename() : p;
    };
    std::string why;
    ASSERT_TRUE(archive::UnpackTreePlaced((dir.path() / "a.zip").string(), out.string(), aside, why)) << why;
    EXPECT_EQ("own", testing_support::readFile(out / "_own" / "x.tif"));
    EXPECT_EQ("tif", testing_support::readFile(out / "scan" / "p1.tif"));
    EXPECT_FALSE(fs::exists(out / "own"));
    // The rule's result is checked too: a path that climbs out, an absolute one, an empty one and
    // one with a "." component are each refused, and the target folder is not even made.
    for (const char* bad : {"../x.tif", "/tmp/x.tif", "", "a/./b"}) {
        const fs::path target = dir.path() / "bad";
        const archive::EntryPlace outside = [bad](const fs::path&) { return fs::path(bad); };
        EXPECT_FALSE(archive::UnpackTreePlaced((dir.path() / "a.zip").string(), target.string(), outside, why)) << bad;
        EXPECT_FALSE(fs::exists(target)) << bad;
        EXPECT_FALSE(fs::exists(dir.path() / "x.tif")) << bad;
    }
}

// A stored folder that is already a link here is not followed out of the target.
TEST(ZipTreeTest, DoesNotWriteThroughALinkedFolder) {
    testing_support::TempDir dir;
    const fs::path out = dir.path() / "out", outside = dir.path() / "outside";
    fs::create_directories(out);
    fs::create_directories(outside);
    // The name scan/p1.tif is harmless as text; only the link on disk leads outside, so checking
    // the entry's name alone would not catch this.
    fs::create_directory_symlink(outside, out / "scan");
    writeZip(dir.path() / "a.zip", {{"scan/p1.tif", "tif"}});
    std::string why;
    EXPECT_FALSE(archive::UnpackTree((dir.path() / "a.zip").string(), out.string(), why));
    EXPECT_FALSE(fs::exists(outside / "p1.tif"));
}

}  // namespace
