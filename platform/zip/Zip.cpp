#include "platform/zip/Zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace archive {
namespace {

namespace fs = std::filesystem;

struct ArchiveCloser {
    void operator()(::zip_t* z) const { zip_discard(z); }
};

bool isLink(::zip_t* z, zip_uint64_t i) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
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
        std::string name = raw ? raw : "";
        if (!name.empty() && name.back() == '/') continue;  // a folder entry
        const bool plain = !name.empty() && name != "." && name != ".." &&
                           name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                           name.find(':') == std::string::npos;
        if (!plain || isLink(z.get(), static_cast<zip_uint64_t>(i))) {
            reason = "Voce dell'archivio rifiutata: " + name;
            return false;
        }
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
        if (written) written->push_back(target.string());
    }
    return true;
}

}  // namespace archive
