#pragma once
// The stand-in's store of uploaded photos and photo info files: one folder per user under the
// uploads folder, and an index of what they hold (an SQLite file beside the uploads folder,
// "<uploads>.index.db") by folder and name (without case) and by content (SHA-256 and size). An
// upload looks the index up and never lists a folder, so it costs the same whatever the store
// holds. A file is never replaced; the same bytes under a name the folder holds are answered as
// held; bytes the store holds already (under any name, in any folder) are linked (a hard link),
// never written again, so each file's bytes are on the disk once. The files stay the truth of
// what exists: an index row whose file went is dropped, one whose file is no longer the one it
// recorded (its device, inode, size and times) has its content read again before anything is
// answered from it, the files a new index finds are taken into it at its open, and a file the
// index does not know is taken into it when an upload meets its name. Thread-safe.
//
//     standin::UploadStore store;
//     if (!store.open(uploadsFolder, error)) fail(error);
//     const auto r = store.store("DEMO", "L68212campo1.jpg", body);       // Stored, Held, Linked...
//     const auto h = store.hold("DEMO", "L68212campo1.jpg", sha256Hex);   // Unknown: send the bytes
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace standin {

// A folder the stand-in makes for itself (and its parents): its owner's only (0700).
bool MakePrivateFolder(const std::filesystem::path& folder);
// Writes `bytes` as `folder`/`name`, never over a file that is there: under a temporary name,
// synced, then linked to its name, and the folder synced. False when the name is taken
// (errno EEXIST) or the file could not be written.
bool StoreNewFile(const std::filesystem::path& folder, const std::string& name, const std::string& bytes);

class UploadStore {
public:
    UploadStore() = default;
    ~UploadStore();
    UploadStore(const UploadStore&) = delete;
    UploadStore& operator=(const UploadStore&) = delete;

    // Opens (creating when missing) the index of the uploads folder `root`.
    bool open(const std::filesystem::path& root, std::string& error);
    static std::filesystem::path IndexPath(const std::filesystem::path& root);

    enum class Kind {
        Stored,    // written now
        Linked,    // the store held the same bytes: linked under the name now
        Held,      // the folder holds the name with these bytes already
        Conflict,  // the folder holds the name with other bytes: nothing changed
        Unknown,   // (hold only) the store holds no file of that content
        Failed,    // the file or the index could not be written
    };
    struct Result {
        Kind kind = Kind::Failed;
        std::uint64_t bytes = 0;  // the size of the file held under the name, when it is
    };

    // Keeps `bytes` under `name` in `folder` (a user's folder, a plain name).
    Result store(const std::string& folder, const std::string& name, const std::string& bytes);
    // Keeps `name` in `folder` from a file of the content `sha256` (hex) the store holds already.
    Result hold(const std::string& folder, const std::string& name, const std::string& sha256);

private:
    struct Entry {
        std::string stored, sha256;
        std::uint64_t bytes = 0;
        std::string identity;  // the file's device, inode, size and times when it was recorded
    };
    bool named(const std::string& folder, const std::string& name, Entry& out);
    // Whether `entry`'s file in `folder` is there; its content read again (and recorded) when the
    // file is not the one recorded. False when it went or cannot be read.
    bool current(const std::string& folder, Entry& entry);
    bool linkSame(const std::string& folder, const std::string& name, const std::string& sha256, std::uint64_t* bytes,
                  Result& out);
    bool record(const std::string& folder, const std::string& name, const std::string& sha256, std::uint64_t bytes,
                const std::string& identity);
    // The rows that recorded a file as `before` (its bytes checked) record it as `after`: a link
    // the store made to it changed its identity, not its bytes.
    void recordLinkedIdentity(const std::string& before, const std::string& after, const std::string& sha256,
                              std::uint64_t bytes);
    // Gives an index of before the files' identities their column.
    bool addIdentities();
    void forget(const std::string& folder, const std::string& name);
    // A file under the name that the index did not know: taken into it and compared with `sha256`.
    Result adopt(const std::string& folder, const std::string& name, const std::string& sha256);
    // Records every file the user folders hold; once, when the index is new.
    bool indexHeldFiles();
    bool exec(const char* sql);

    std::filesystem::path root_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace standin
