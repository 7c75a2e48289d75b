#pragma once
// Replacing a file whole: the new contents go to a temporary file next to the target, which is
// synced and renamed over the target only once it is complete, so the target is always either the
// old file or the new one, never a part. Any failure removes the temporary file.
//
//   core::FileReplacement r(target);
//   std::FILE* f = r.open();             // nullptr (errno set) when the folder takes no file
//   ... fwrite(f) ...
//   if (!r.commit()) { errno tells why; the target is as it was }
//   // destroyed without commit(): the temporary file goes, the target stays
//
//   core::replaceFile(target, bytes)      // the same for contents held in memory
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

class FileReplacement {
public:
    explicit FileReplacement(std::filesystem::path target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file (unbuffered; permissions of the target, or those of a new file).
    std::FILE* open();
    // Flushes, syncs and closes the temporary file, renames it over the target and syncs the
    // folder. False with errno set, and the temporary file removed, when any step fails.
    bool commit();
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

// Replaces `target` with `bytes` as above; false (errno set, target unchanged) on failure.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace core
