#include "platform/zip/Zip.h"

#include <fcntl.h>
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

// Checks every entry before anything is written; the files to write, in archive order.
bool Plan(::zip_t* z, bool keepFolders, std::uint64_t maxBytes, std::vector<Planned>& files, std::string& reason) {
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
        files.push_back({index, relative});
    }
    return true;
}

// Writes the open entry to `temp` (created anew, never through a link) in large reads; false on a
// read or write failure.
bool WriteEntry(zip_file_t* f, const fs::path& temp, std::vector<char>& buffer) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    zip_int64_t n = 0;
    while (ok && (n = zip_fread(f, buffer.data(), buffer.size())) > 0)
        for (zip_int64_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    return ::close(fd) == 0 && ok && n == 0;
}

bool Unpack(const std::string& archive, const std::string& folder, bool keepFolders, std::uint64_t maxBytes,
            std::string& reason, std::vector<std::string>* written) {
    int error = 0;
    std::unique_ptr<::zip_t, ArchiveCloser> z(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!z) {
        reason = "Archivio non leggibile: " + archive;
        return false;
    }
    std::vector<Planned> files;
    if (!Plan(z.get(), keepFolders, maxBytes, files, reason)) return false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<char> buffer(kBufferBytes);
    // Stored folders already checked and made in this unpack, so each is looked at once.
    std::set<fs::path> madeFolders;
    std::unordered_set<std::string> listed;
    for (const auto& [index, relative] : files) {
        const fs::path target = fs::path(folder) / relative;
        if (relative.has_parent_path() && madeFolders.insert(relative.parent_path()).second) {
            // A stored folder that is a link or a file here is not followed.
            fs::path at = folder;
            for (const auto& p : relative.parent_path()) {
                at /= p;
                const fs::file_status s = fs::symlink_status(at, ec);
                if (fs::is_symlink(s) || (fs::exists(s) && !fs::is_directory(s))) {
                    reason = "Impossibile scrivere " + target.string();
                    return false;
                }
                fs::create_directory(at, ec);
            }
        }
        zip_file_t* f = zip_fopen_index(z.get(), index, 0);
        if (!f) {
            reason = "Voce dell'archivio non leggibile: " + relative.string();
            return false;
        }
        const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part");
        const bool ok = WriteEntry(f, temp, buffer);
        zip_fclose(f);
        if (!ok) {
            fs::remove(temp, ec);
            reason = "Voce dell'archivio danneggiata: " + relative.string();
            return false;
        }
        fs::rename(temp, target, ec);
        if (ec) {
            fs::remove(temp, ec);
            reason = "Impossibile scrivere " + target.string();
            return false;
        }
        if (written && listed.insert(target.string()).second) written->push_back(target.string());
    }
    return true;
}

}  // namespace

bool UnpackFlat(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written) {
    return Unpack(archive, folder, false, UINT64_MAX, reason, written);
}

bool UnpackTree(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written, std::uint64_t maxBytes) {
    return Unpack(archive, folder, true, maxBytes, reason, written);
}

}  // namespace archive
