// The photo store without HTTP: the files its folders held before its index was made are matched
// by name without case and by content, like the files it stored itself.
#include <gtest/gtest.h>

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
