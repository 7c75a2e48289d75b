#pragma once
// Replacing a file whole: the new contents go to a temporary file next to the target, which is
// renamed over the target only once it is complete, so the target is always either the old file
// or the new one, never a part. Any failure removes the temporary file.
//
//   core::FileReplacement r(target);
//   std::FILE* f = r.open();             // nullptr (errno set) when the folder takes no file
//   ... fwrite(f) ...
//   if (!r.commit()) { errno tells why; the target is as it was }
//   // destroyed without commit(): the temporary file goes, the target stays
//
//   core::replaceFile(target, bytes)      // the same for contents held in memory
//
// A commit syncs the file and its folder, so the new file survives a crash of the system. A run of
// many files that nothing vouches for until the run ends (the tiles of a map) takes one sync for
// all instead:
//
//   core::SyncBatch batch(folder);                    // before the first file
//   ... r.commit(core::Durability::Batched) ...       // renamed in place, not synced
//   if (!batch.sync()) { a write did not reach the disk }
//   // only now write what says the files are there (a completion mark)
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// When a committed file is made to survive a crash of the system. Now: before commit returns.
// Batched: at the SyncBatch::sync that follows; until then a crash may leave it empty or cut
// under its name (a failure of the program or of a write never does).
enum class Durability { Now, Batched };

class FileReplacement {
public:
    explicit FileReplacement(std::filesystem::path target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file (unbuffered; permissions of the target, or those of a new file).
    std::FILE* open();
    // Flushes, syncs and closes the temporary file, renames it over the target and syncs the
    // folder (Batched: without the two syncs). False with errno set, and the temporary file
    // removed, when any step fails.
    bool commit(Durability durability = Durability::Now);
    // Removes the temporary file; the target is untouched.
    void abandon();

    std::FILE* file() const { return file_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};

// Makes a file's bytes, or a folder's entries, survive a crash of the system: a file written in
// place, or a rename into the folder, is on the disk once this returns true (errno set on false).
bool syncPath(const std::filesystem::path& fileOrFolder);

// Replaces `target` with `bytes` as above; false (errno set, target unchanged) on failure.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes);

// One sync for many files: made on their folder before they are written, its sync() makes every
// file written since on that folder's file system, and the folder's entries, survive a crash at
// once (one sync of the file system), and reports a write the system failed to do meanwhile.
class SyncBatch {
public:
    explicit SyncBatch(const std::filesystem::path& folder);
    ~SyncBatch();
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;

    // False with errno set when the folder could not be opened or the sync failed.
    bool sync();

private:
    int folder_ = -1;
    int openError_ = 0;
};

}  // namespace core
