// The photo store without HTTP: the files its folders held before its index was made are matched
// by name without case and by content, like the files it stored itself; a file changed on the
// disk is answered for by what it holds now, and one unchanged is not read again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Sha256.h"
#include "standin/UploadStore.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Kind = standin::UploadStore::Kind;

namespace {

// Counts the opens of one file from the moment it is made: the kernel queues the event before the
// open returns, so the count is complete whenever it is taken. The closes are watched too, as the
// kernel folds an event into the same one queued just before it.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return watch_ >= 0; }
    int opens() {
        alignas(struct inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(at);
                opens_ += (event->mask & IN_OPEN) != 0;
                at += sizeof(struct inotify_event) + event->len;
            }
        }
        return opens_;
    }

private:
    int fd_;
    int watch_ = -1;
    int opens_ = 0;
};

// Opens the store of `root` and stores the photo under DEMO's L68212campo1.jpg.
void storePhoto(standin::UploadStore& store, const fs::path& root) {
    std::string error;
    ASSERT_TRUE(store.open(root, error)) << error;
    ASSERT_EQ(static_cast<int>(Kind::Stored), static_cast<int>(store.store("DEMO", "L68212campo1.jpg", "photo").kind));
}

// Gives `file` other bytes of the same size under its old times: put in its place, or written over.
void changeKeepingSizeAndTimes(const fs::path& file, bool inPlace) {
    struct stat before {};
    ASSERT_EQ(0, ::stat(file.c_str(), &before));
    if (inPlace) {
        std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << "other";
    } else {
        std::ofstream(file.string() + ".new", std::ios::binary) << "other";
        fs::rename(file.string() + ".new", file);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), times, 0));
    ASSERT_EQ(fs::file_size(file), 5u);
}

// Makes the index's rows (those `where` picks) as an index of before the files' identities holds them.
void forgetIdentities(const fs::path& root, const std::string& where) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(standin::UploadStore::IndexPath(root).c_str(), &raw));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(raw, ("UPDATE HELD SET IDENT = NULL WHERE " + where).c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(raw);
}

}  // namespace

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
            storePhoto(store, root);
            if (HasFatalFailure()) return;
            ASSERT_EQ(static_cast<int>(Kind::Held), static_cast<int>(store.hold("DEMO", "L68212campo1.jpg", photo).kind));
        }
        if (c.olderIndex) forgetIdentities(root, "1");
        changeKeepingSizeAndTimes(file, c.inPlace);
        if (HasFatalFailure()) return;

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

// The store's own links change the file's times; every name of the file stays held without its
// bytes being read again, and a row of an index of before the identities is read once, then held.
TEST(UploadStore, AFileKnownIsHeldWithoutReadingItAgain) {
    const std::string photo = core::Sha256Hex("photo");
    testing_support::TempDir dir;
    const fs::path root = dir.path() / "uploads";
    const fs::path file = root / "DEMO" / "L68212campo1.jpg";
    {
        standin::UploadStore store;
        storePhoto(store, root);
        if (HasFatalFailure()) return;
        ASSERT_EQ(static_cast<int>(Kind::Linked), static_cast<int>(store.hold("ROSSI", "L68212campo1.jpg", photo).kind));

        OpenWatch watch(file);
        ASSERT_TRUE(watch.watching());
        EXPECT_EQ(static_cast<int>(Kind::Linked), static_cast<int>(store.hold("VERDI", "L68212campo1.jpg", photo).kind));
        EXPECT_EQ(static_cast<int>(Kind::Linked), static_cast<int>(store.store("BIANCHI", "L68212campo1.jpg", "photo").kind));
        for (const char* user : {"DEMO", "ROSSI", "VERDI", "BIANCHI"}) {
            SCOPED_TRACE(user);
            EXPECT_EQ(static_cast<int>(Kind::Held), static_cast<int>(store.hold(user, "L68212campo1.jpg", photo).kind));
        }
        EXPECT_EQ(0, watch.opens());
        EXPECT_EQ(fs::hard_link_count(file), 4u);

        // A name whose file was put in the place of the one it recorded (other bytes, the same size
        // and times) is read again, whatever link is made to the file it recorded.
        changeKeepingSizeAndTimes(root / "VERDI" / "L68212campo1.jpg", false);
        EXPECT_EQ(static_cast<int>(Kind::Linked), static_cast<int>(store.hold("NERI", "L68212campo1.jpg", photo).kind));
        EXPECT_EQ(static_cast<int>(Kind::Conflict), static_cast<int>(store.hold("VERDI", "L68212campo1.jpg", photo).kind));
    }

    forgetIdentities(root, "FOLDER = 'ROSSI'");
    std::string error;
    standin::UploadStore store;
    ASSERT_TRUE(store.open(root, error)) << error;
    OpenWatch watch(file);
    ASSERT_TRUE(watch.watching());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<int>(Kind::Held), static_cast<int>(store.hold("ROSSI", "L68212campo1.jpg", photo).kind));
    EXPECT_EQ(1, watch.opens());
}
