/*
 * Answers look-ups from a map keyed by upper-cased name, refilled under the lock when the folder's
 * time stamp differs or the last listing was not reusable.
 */
#include "standin/FolderNames.h"

#include <sys/stat.h>

#include "platform/core/AsciiCase.h"

namespace fs = std::filesystem;

namespace standin {

fs::path FolderNames::find(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) {
        names_.clear();
        current_ = false;
        return {};
    }
    const bool changed = st.st_mtim.tv_sec != listedAt_.tv_sec || st.st_mtim.tv_nsec != listedAt_.tv_nsec;
    if (changed || !current_) {
        // Read before the listing starts, so a slow listing cannot make the stamp look older.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        names_.clear();
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (it->is_regular_file(kind)) {
                const std::string own = it->path().filename().string();
                // Of names differing only in case, emplace keeps the first one listed.
                names_.emplace(core::asciiUpper(own), own);
            }
        }
        listedAt_ = st.st_mtim;
        // With a stamp in second 100, the listing is kept only if begun in second 102 or later.
        current_ = !ec && now.tv_sec > st.st_mtim.tv_sec + 1;
    }
    const auto found = names_.find(core::asciiUpper(name));
    if (found == names_.end()) return {};
    std::error_code ec;
    const fs::path file = folder_ / found->second;
    return fs::is_regular_file(file, ec) ? file : fs::path();
}

}  // namespace standin
