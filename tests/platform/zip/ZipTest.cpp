#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "platform/zip/Zip.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name, data;
    bool link = false;
};

void writeZip(const fs::path& file, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, z);
    for (const auto& e : entries) {
        if (e.name.back() == '/') {
            zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        const zip_int64_t i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        ASSERT_GE(i, 0) << e.name;
        if (e.link) zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                                     static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(0, zip_close(z));
}

TEST(ZipTest, UnpacksPlainEntriesFlat) {
    testing_support::TempDir dir;
    writeZip(dir.path() / "a.zip", {{"Pelagrino.exe", "exe"}, {"sub/", ""}, {"leggi.txt", "ciao"}});
    std::string why;
    std::vector<std::string> written;
    ASSERT_TRUE(archive::UnpackFlat((dir.path() / "a.zip").string(), (dir.path() / "out").string(), why, &written)) << why;
    EXPECT_EQ(2u, written.size());
    EXPECT_EQ("exe", testing_support::readFile(dir.path() / "out" / "Pelagrino.exe"));
    EXPECT_EQ("ciao", testing_support::readFile(dir.path() / "out" / "leggi.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "sub"));
}

TEST(ZipTest, RefusesEntriesThatLeaveTheFolderAndWritesNothing) {
    const std::vector<Entry> bad[] = {{{"ok.txt", "1"}, {"../evil.txt", "x"}},
                                      {{"ok.txt", "1"}, {"/etc/evil", "x"}},
                                      {{"ok.txt", "1"}, {"a/b.txt", "x"}},
                                      {{"ok.txt", "1"}, {"a\\b.txt", "x"}},
                                      {{"ok.txt", "1"}, {"link", "/etc/passwd", true}}};
    for (const auto& entries : bad) {
        testing_support::TempDir dir;
        writeZip(dir.path() / "a.zip", entries);
        std::string why;
        EXPECT_FALSE(archive::UnpackFlat((dir.path() / "a.zip").string(), (dir.path() / "out").string(), why))
            << entries[1].name;
        EXPECT_NE(std::string::npos, why.find("rifiutata")) << why;
        EXPECT_FALSE(fs::exists(dir.path() / "out" / "ok.txt"));
        EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
    }
}

TEST(ZipTest, ADamagedOrMissingArchiveGivesAReason) {
    testing_support::TempDir dir;
    std::string why;
    EXPECT_FALSE(archive::UnpackFlat((dir.path() / "none.zip").string(), dir.path().string(), why));
    EXPECT_FALSE(why.empty());
    std::ofstream(dir.path() / "bad.zip") << "not a zip";
    why.clear();
    EXPECT_FALSE(archive::UnpackFlat((dir.path() / "bad.zip").string(), dir.path().string(), why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
