#include "handheld/inspection/PackagePhotos.h"

#include <algorithm>

#include "handheld/inspection/FieldPhotos.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/package/PhotoRecord.h"

namespace PackagePhotos {

std::string Prepare(sqlite3* db) {
    if (std::string err = HandheldSql::Execute(db, PhotoRecord::kCreate); !err.empty()) return err;
    return HandheldSql::Execute(db, std::string("INSERT OR IGNORE INTO ") + PhotoRecord::kTable + " (NOME) VALUES (?)",
                                {std::string(PhotoRecord::kKeptMark)});
}

std::string Record(sqlite3* db, const std::string& stem) {
    if (std::string err = Prepare(db); !err.empty()) return err;
    return HandheldSql::Execute(db, std::string("INSERT OR IGNORE INTO ") + PhotoRecord::kTable + " (NOME) VALUES (?)",
                                {PhotoRecord::Key(stem)});
}

std::string Forget(sqlite3* db, const std::string& stem) {
    // Without the table no photo was recorded: there is nothing to forget.
    const auto table =
        HandheldSql::Count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {PhotoRecord::kTable});
    if (!table.ok()) return table.error;
    if (table.value == 0) return "";
    return HandheldSql::Execute(db, std::string("DELETE FROM ") + PhotoRecord::kTable + " WHERE NOME = ?",
                                {PhotoRecord::Key(stem)});
}

std::vector<std::string> List(sqlite3* db, const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> own;
    for (const HandheldSql::Row& r : HandheldSql::Rows(db, std::string("SELECT NOME FROM ") + PhotoRecord::kTable).value)
        own.push_back(r[0]);
    std::sort(own.begin(), own.end());
    std::vector<std::string> out;
    for (std::string& stem : FieldPhotos::ListPhotos(folder, prefix))
        if (std::binary_search(own.begin(), own.end(), PhotoRecord::Key(stem))) out.push_back(std::move(stem));
    return out;
}

}  // namespace PackagePhotos
