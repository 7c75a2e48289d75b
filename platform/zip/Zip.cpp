#include "platform/zip/Zip.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <unordered_set>

#include "platform/core/PlainName.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// The read size of an entry: large enough that a read and a write cost little next to the inflate.
constexpr std::size_t kBufferBytes = std::size_t{1} << 18;

struct ArchiveCloser {
    void operator()(::zip_t* z) const { zip_discard(z); }
};

enum class Kind { File, Folder, Other };

// The entry's kind from its Unix mode; entries of other systems and without a type are files.
Kind kindOf(::zip_t* z, zip_uint64_t i) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return Kind::File;
    const mode_t mode = static_cast<mode_t>(attributes >> 16);
    if ((mode & S_IFMT) == 0 || S_ISREG(mode)) return Kind::File;
    return S_ISDIR(mode) ? Kind::Folder : Kind::Other;
}

// The components of an entry's name, "" components and "." dropped; false when the name is
// refused (absolute, a drive letter, a ".." or a ":" in a component, a last component that is no
// plain name). A folder entry gives its components and `folder` true.
bool Components(const std::string& entryName, std::vector<std::string>& parts, bool& folder) {
    parts.clear();
    folder = false;
    if (entryName.empty() || entryName[0] == '/' || entryName[0] == '\\') return false;
    if (entryName.size() >= 2 && entryName[1] == ':') return false;  // a drive letter
    std::string component, lastRaw;
    for (std::size_t k = 0; k <= entryName.size(); ++k) {
        const char c = k < entryName.size() ? entryName[k] : '/';
        if (c != '/' && c != '\\') {
            component.push_back(c);
            continue;
        }
        if (component == ".." || component.find(':') != std::string::npos) return false;
        if (!component.empty() && component != ".") parts.push_back(component);
        lastRaw = component;
        component.clear();
    }
    const char last = entryName.back();
    folder = last == '/' || last == '\\';
    if (folder) return true;
    return !parts.empty() && core::IsPlainName(lastRaw);
}

struct Planned {
    zip_uint64_t index;
    fs::path relative;
};

// A placed path stays inside the folder: relative, and every part a plain name.
bool Inside(const fs::path& relative) {
    if (relative.empty() || relative.has_root_path()) return false;
    for (const fs::path& part : relative)
        if (!core::IsPlainName(part.string())) return false;
    return true;
}

// Checks every entry before anything is written; the files to write, in archive order.
bool Plan(::zip_t* z, bool keepFolders, const EntryPlace* place, std::uint64_t maxBytes, std::vector<Planned>& files,
          std::string& reason) {
    const zip_int64_t count = zip_get_num_entries(z, 0);
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(z, index, 0);
        const std::string entry = raw ? raw : "";
        std::vector<std::string> parts;
        bool folder = false;
        const Kind kind = kindOf(z, index);
        if (!Components(entry, parts, folder) || kind == Kind::Other) {
            reason = "Voce dell'archivio rifiutata: " + entry;
            return false;
        }
        if (folder || kind == Kind::Folder || parts.empty()) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            reason = "Voce dell'archivio non leggibile: " + entry;
            return false;
        }
        total += st.size;
        if (st.size > maxBytes || total > maxBytes) {
            reason = "Archivio troppo grande: " + entry;
            return false;
        }
        fs::path relative;
        if (keepFolders)
            for (const std::string& p : parts) relative /= p;
        else
            relative = parts.back();
        if (place && *place) {
            relative = (*place)(relative);
            if (!Inside(relative)) {
                reason = "Voce dell'archivio rifiutata: " + entry;
                return false;
            }
        }
        files.push_back({index, relative});
    }
    return true;
}

enum class Written { Whole, Damaged, OverCap };

// Writes the open entry to the new file `staged` (never through a link) in large reads, adding
// each byte to `total` and stopping before it would pass `maxBytes`: the headers' sizes are not
// trusted.
Written WriteEntry(zip_file_t* f, const fs::path& staged, std::vector<char>& buffer, std::uint64_t& total,
                   std::uint64_t maxBytes) {
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Written::Damaged;
    Written result = Written::Whole;
    zip_int64_t n = 0;
    while (result == Written::Whole && (n = zip_fread(f, buffer.data(), buffer.size())) > 0) {
        if (static_cast<std::uint64_t>(n) > maxBytes - total) {
            result = Written::OverCap;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        for (zip_int64_t done = 0; result == Written::Whole && done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) result = Written::Damaged;
            done += w > 0 ? w : 0;
        }
    }
    if (result == Written::Whole && n != 0) result = Written::Damaged;
    return ::close(fd) != 0 && result == Written::Whole ? Written::Damaged : result;
}

// The folders an unpack made, in the order made; a failed unpack removes them again (each only
// when empty, so nothing that was there before goes).
struct MadeFolders {
    std::vector<fs::path> paths;

    // Makes `at` unless it is a folder already; false when it is a link or no folder.
    bool make(const fs::path& at) {
        std::error_code ec;
        const fs::file_status s = fs::symlink_status(at, ec);
        if (fs::is_symlink(s) || (fs::exists(s) && !fs::is_directory(s))) return false;
        if (fs::create_directory(at, ec)) paths.push_back(at);
        return !ec;
    }
    // The target folder and its missing parents, which may be reached through links.
    void makeWithParents(const fs::path& folder) {
        std::error_code ec;
        std::vector<fs::path> missing;
        for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            if (fs::create_directory(*it, ec)) paths.push_back(*it);
    }
    void removeEmpty() const {
        std::error_code ec;
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) fs::remove(*it, ec);
    }
};

// Every entry is written to a private staging folder inside the target folder first, counting the
// bytes against the cap; only when all are whole do they move to their names. A failure before
// that leaves nothing behind: no staged file and no folder this unpack made.
bool Unpack(const std::string& archive, const std::string& folder, bool keepFolders, const EntryPlace* place,
            std::uint64_t maxBytes, std::string& reason, std::vector<std::string>* written) {
    int error = 0;
    std::unique_ptr<::zip_t, ArchiveCloser> z(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!z) {
        reason = "Archivio non leggibile: " + archive;
        return false;
    }
    std::vector<Planned> files;
    if (!Plan(z.get(), keepFolders, place, maxBytes, files, reason)) return false;
    MadeFolders made;
    made.makeWithParents(folder);
    std::string stagingName = (fs::path(folder) / ".unpack-XXXXXX").string();
    if (!::mkdtemp(stagingName.data())) {
        made.removeEmpty();
        reason = "Impossibile scrivere " + folder;
        return false;
    }
    const fs::path staging = stagingName;
    std::error_code ec;
    const auto fail = [&](std::string why) {
        fs::remove_all(staging, ec);
        made.removeEmpty();
        reason = std::move(why);
        return false;
    };
    std::vector<char> buffer(kBufferBytes);
    // Stored folders already checked and made in this unpack, so each is looked at once.
    std::set<fs::path> checkedFolders;
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const auto& [index, relative] = files[k];
        if (relative.has_parent_path() && checkedFolders.insert(relative.parent_path()).second) {
            // A stored folder that is a link or a file here is not followed.
            fs::path at = folder;
            for (const auto& p : relative.parent_path())
                if (!made.make(at /= p)) return fail("Impossibile scrivere " + (fs::path(folder) / relative).string());
        }
        zip_file_t* f = zip_fopen_index(z.get(), index, 0);
        if (!f) return fail("Voce dell'archivio non leggibile: " + relative.string());
        const Written w = WriteEntry(f, staging / std::to_string(k), buffer, total, maxBytes);
        zip_fclose(f);
        if (w == Written::OverCap) return fail("Archivio troppo grande: " + relative.string());
        if (w == Written::Damaged) return fail("Voce dell'archivio danneggiata: " + relative.string());
    }
    std::unordered_set<std::string> listed;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const fs::path target = fs::path(folder) / files[k].relative;
        fs::rename(staging / std::to_string(k), target, ec);
        if (ec) return fail("Impossibile scrivere " + target.string());
        if (written && listed.insert(target.string()).second) written->push_back(target.string());
    }
    fs::remove_all(staging, ec);
    return true;
}

}  // namespace

bool UnpackFlat(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written, std::uint64_t maxBytes) {
    return Unpack(archive, folder, false, nullptr, maxBytes, reason, written);
}

bool UnpackTree(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written, std::uint64_t maxBytes) {
    return Unpack(archive, folder, true, nullptr, maxBytes, reason, written);
}

bool UnpackTreePlaced(const std::string& archive, const std::string& folder, const EntryPlace& place,
                      std::string& reason, std::vector<std::string>* written, std::uint64_t maxBytes) {
    return Unpack(archive, folder, true, &place, maxBytes, reason, written);
}

}  // namespace archive
