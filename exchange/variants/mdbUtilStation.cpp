/*
 * Small helpers over the local database and the file system; a file-system failure ends in a
 * default or is passed over instead of raising.
 */
#include "exchange/variants/mdbUtilStation.h"

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace mdbUtil {

std::string GetFirstValueOrDefault(localdb::Database& db, const std::string& sql, const std::string& fallback) {
    auto rs = db.openRecordset(sql, localdb::RecordsetType::ForwardOnly);
    std::string out = fallback;
    // Only a missing row or Null takes the fallback; an empty text in the field is not Null.
    if (!rs.eof() && !rs.field(0).isNull()) out = rs.field(0).toString();
    rs.close();
    return out;
}

void RecreateQueryDef(localdb::Database& db, const std::string& name, const std::string& sql) {
    // A failed delete must not keep the query from being stored; an error of the creation itself
    // still reaches the caller.
    try {
        if (!name.empty() && db.queryDefExists(name)) db.deleteQueryDef(name);
    } catch (const std::exception&) {
    }
    db.createQueryDef(name, sql);
}

void CreateFolderPath(const std::string& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        if (i == 0) continue;
        // create_directory makes one level at a time, so parents come first: "a/b\c.txt" creates
        // "a", then "a/b".
        std::string prefix = path.substr(0, i);
        for (char& c : prefix)
            if (c == '\\') c = '/';
        std::error_code ec;
        if (!fs::is_directory(prefix, ec)) fs::create_directory(prefix, ec);
    }
}

std::string StripExtension(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(0, dot);
}

std::int32_t GetFileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    return static_cast<std::int32_t>(size);
}

}  // namespace mdbUtil
