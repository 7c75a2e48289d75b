// The photo store without HTTP: the files its folders held before its index was made are matched
// by name without case and by content, like the files it stored itself; a file changed on the
// disk is answered for by what it holds now.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Sha256.h"
#include "standin/UploadStore.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Kind = standin::UploadStore::Kind;

TEST(UploadStore, FilesHeldBeforeTheIndexAreMatchedByNameWithoutCaseAndByContent) {
    testing_support::TempDir dir;
    const fs::path root = dir.path() / "uploads";
    fs::create_directories(root / "DEMO");
    std::ofstream(root / "DEMO" / "L68212campo1.jpg", std::ios::binary) << "photo";
    std::ofstream(root / "DEMO" / ".L68212campo3.jpg.upload-0123", std::ios::binary) << "half";
    standin::UploadStore store;
    std::string error;
    ASSERT_TRUE(store.open(root, error)) << error;

    const std::string photo = core::Sha256Hex("photo");
    struct Case {
        const char* what;
        bool hold;
        const char* folder;
        const char* name;
        std::string bytesOrDigest;
        Kind kind;
    } cases[] = {
        {"other bytes under another case", false, "DEMO", "l68212CAMPO1.JPG", "other", Kind::Conflict},
        {"the same bytes under another case", false, "DEMO", "l68212CAMPO1.JPG", "photo", Kind::Held},
        {"a hold under another case", true, "DEMO", "L68212CAMPO1.JPG", photo, Kind::Held},
        {"its content for another user", true, "ROSSI", "L68212campo1.jpg", photo, Kind::Linked},
        {"its content under another name", false, "DEMO", "L68212campo2.jpg", "photo", Kind::Linked},
        {"a write under way is not a file", true, "DEMO", "L68212campo3.jpg", core::Sha256Hex("half"), Kind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = c.hold ? store.hold(c.folder, c.name, c.bytesOrDigest) : store.store(c.folder, c.name, c.bytesOrDigest);
        EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(r.kind));
    }
    // One file for the first name, a file of its own for the second; the bytes on the disk once.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(root / "DEMO")) files += e.path().filename().string()[0] != '.';
    EXPECT_EQ(2u, files);
    EXPECT_EQ(fs::hard_link_count(root / "DEMO" / "L68212campo1.jpg"), 3u);

    // A second open finds the index made: a file put there since is taken in when its name is met.
    std::ofstream(root / "DEMO" / "L68212campo4.jpg", std::ios::binary) << "late";
    standin::UploadStore again;
    ASSERT_TRUE(again.open(root, error)) << error;
    EXPECT_EQ(static_cast<int>(Kind::Conflict), static_cast<int>(again.store("DEMO", "L68212campo4.jpg", "other").kind));
}

// A file put in the place of a stored one, or written over, with other bytes of the same size and
// its old times, is no longer held: neither under its name nor as the source of a link. The same
// holds for the rows of an index of before the files' identities.
TEST(UploadStore, AFileReplacedOnTheDiskIsNotHeld) {
    const std::string photo = core::Sha256Hex("photo");
    struct Case {
        const char* what;
        bool inPlace;     // written over, else replaced by another file
        bool olderIndex;  // the index's rows recorded no identity
    } cases[] = {
        {"replaced by another file", false, false},
        {"written over", true, false},
        {"replaced, in an index of before the identities", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        const fs::path root = dir.path() / "uploads";
        const fs::path file = root / "DEMO" / "L68212campo1.jpg";
        std::string error;
        {
            standin::UploadStore store;
            ASSERT_TRUE(store.open(root, error)) << error;
            ASSERT_EQ(static_cast<int>(Kind::Stored), static_cast<int>(store.store("DEMO", "L68212campo1.jpg", "photo").kind));
            ASSERT_EQ(static_cast<int>(Kind::Held), static_cast<int>(store.hold("DEMO", "L68212campo1.jpg", photo).kind));
        }
        if (c.olderIndex) {
            sqlite3* raw = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open(standin::UploadStore::IndexPath(root).c_str(), &raw));
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(raw, "UPDATE HELD SET IDENT = NULL", nullptr, nullptr, nullptr));
            sqlite3_close(raw);
        }
        struct stat before {};
        ASSERT_EQ(0, ::stat(file.c_str(), &before));
        if (c.inPlace) {
            std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << "other";
        } else {
            std::ofstream(root / "DEMO" / "new", std::ios::binary) << "other";
            fs::rename(root / "DEMO" / "new", file);
        }
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), times, 0));
        ASSERT_EQ(fs::file_size(file), 5u);

        standin::UploadStore store;
        ASSERT_TRUE(store.open(root, error)) << error;
        EXPECT_EQ(static_cast<int>(Kind::Conflict), static_cast<int>(store.hold("DEMO", "L68212CAMPO1.JPG", photo).kind));
        EXPECT_EQ(static_cast<int>(Kind::Unknown), static_cast<int>(store.hold("ROSSI", "L68212campo1.jpg", photo).kind));
        EXPECT_FALSE(fs::exists(root / "ROSSI" / "L68212campo1.jpg"));
        // What the file holds now is what the store answers for.
        EXPECT_EQ(static_cast<int>(Kind::Held),
                  static_cast<int>(store.hold("DEMO", "L68212campo1.jpg", core::Sha256Hex("other")).kind));
        // The photo sent again is stored under a name of its own, and held from then on.
        EXPECT_EQ(static_cast<int>(Kind::Stored), static_cast<int>(store.store("ROSSI", "L68212campo1.jpg", "photo").kind));
        EXPECT_EQ(static_cast<int>(Kind::Held), static_cast<int>(store.hold("ROSSI", "L68212campo1.jpg", photo).kind));
    }
}
