#include "platform/zip/Zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/core/PlainName.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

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

// The name an entry unpacks to ("bin/a.dll" gives "a.dll"), "" for a folder entry; false when
// the name is refused.
bool flatName(const std::string& entryName, std::string& fileName) {
    fileName.clear();
    if (entryName.empty() || entryName[0] == '/' || entryName[0] == '\\') return false;
    if (entryName.size() >= 2 && entryName[1] == ':') return false;  // a drive letter
    std::string component;
    for (std::size_t k = 0; k <= entryName.size(); ++k) {
        const char c = k < entryName.size() ? entryName[k] : '/';
        if (c != '/' && c != '\\') {
            component.push_back(c);
            continue;
        }
        if (component == ".." || component.find(':') != std::string::npos) return false;
        if (!component.empty()) fileName = component;
        component.clear();
    }
    const char last = entryName.back();
    if (last == '/' || last == '\\') {  // a folder entry
        fileName.clear();
        return true;
    }
    return core::IsPlainName(fileName);
}

}  // namespace

bool UnpackFlat(const std::string& archive, const std::string& folder, std::string& reason,
                std::vector<std::string>* written) {
    int error = 0;
    std::unique_ptr<::zip_t, ArchiveCloser> z(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!z) {
        reason = "Archivio non leggibile: " + archive;
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    std::vector<std::pair<zip_uint64_t, std::string>> files;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
        const std::string entry = raw ? raw : "";
        std::string name;
        const Kind kind = kindOf(z.get(), static_cast<zip_uint64_t>(i));
        if (!flatName(entry, name) || kind == Kind::Other) {
            reason = "Voce dell'archivio rifiutata: " + entry;
            return false;
        }
        if (name.empty() || kind == Kind::Folder) continue;
        files.emplace_back(static_cast<zip_uint64_t>(i), name);
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& [index, name] : files) {
        zip_file_t* f = zip_fopen_index(z.get(), index, 0);
        if (!f) {
            reason = "Voce dell'archivio non leggibile: " + name;
            return false;
        }
        const fs::path target = fs::path(folder) / name;
        const fs::path temp = fs::path(folder) / ("." + name + ".part");
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) out.write(buffer, n);
        zip_fclose(f);
        out.close();
        if (n < 0 || !out) {
            fs::remove(temp, ec);
            reason = "Voce dell'archivio danneggiata: " + name;
            return false;
        }
        fs::rename(temp, target, ec);
        if (ec) {
            fs::remove(temp, ec);
            reason = "Impossibile scrivere " + target.string();
            return false;
        }
        if (written && std::find(written->begin(), written->end(), target.string()) == written->end())
            written->push_back(target.string());
    }
    return true;
}

}  // namespace archive
