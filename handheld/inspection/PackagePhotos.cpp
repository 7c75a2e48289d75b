#include "handheld/inspection/PackagePhotos.h"

#include <algorithm>

#include "handheld/inspection/FieldPhotos.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/AsciiCase.h"

namespace PackagePhotos {

std::string Prepare(sqlite3* db) {
    return HandheldSql::Execute(db, "CREATE TABLE IF NOT EXISTS FOTO_SCATTATE (NOME VARCHAR(255) NOT NULL PRIMARY KEY)");
}

std::string Record(sqlite3* db, const std::string& stem) {
    // Names are kept in lower case: the card compares them without case.
    if (std::string err = Prepare(db); !err.empty()) return err;
    return HandheldSql::Execute(db, "INSERT OR IGNORE INTO FOTO_SCATTATE (NOME) VALUES (?)", {core::asciiLower(stem)});
}

std::string Forget(sqlite3* db, const std::string& stem) {
    // Without the table no photo was recorded: there is nothing to forget.
    const auto table = HandheldSql::Count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'FOTO_SCATTATE'");
    if (!table.ok()) return table.error;
    if (table.value == 0) return "";
    return HandheldSql::Execute(db, "DELETE FROM FOTO_SCATTATE WHERE NOME = ?", {core::asciiLower(stem)});
}

std::vector<std::string> List(sqlite3* db, const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> own;
    for (const HandheldSql::Row& r : HandheldSql::Rows(db, "SELECT NOME FROM FOTO_SCATTATE").value) own.push_back(r[0]);
    std::sort(own.begin(), own.end());
    std::vector<std::string> out;
    for (std::string& stem : FieldPhotos::ListPhotos(folder, prefix))
        if (std::binary_search(own.begin(), own.end(), core::asciiLower(stem))) out.push_back(std::move(stem));
    return out;
}

}  // namespace PackagePhotos
