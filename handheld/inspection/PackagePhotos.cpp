#include "handheld/inspection/PackagePhotos.h"

#include <algorithm>
#include <map>
#include <utility>

#include "handheld/inspection/FieldPhotos.h"
#include "handheld/inspection/ParcelWork.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/package/PhotoRecord.h"
#include "platform/core/RegularFile.h"

namespace PackagePhotos {

namespace {

// The statement that records `name` (a photo's Key, or the mark) in the record.
HandheldSql::Step recording(const std::string& name) {
    return {std::string("INSERT OR IGNORE INTO ") + PhotoRecord::kTable + " (NOME) VALUES (?)", {name}};
}

std::string execute(sqlite3* db, const HandheldSql::Step& step) { return HandheldSql::Execute(db, step.first, step.second); }

}  // namespace

std::string Prepare(sqlite3* db) {
    if (std::string err = HandheldSql::Execute(db, PhotoRecord::kCreate); !err.empty()) return err;
    return execute(db, recording(PhotoRecord::kKeptMark));
}

std::string OpenRecord(sqlite3* db, const std::filesystem::path& folder) {
    const auto table =
        HandheldSql::Count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {PhotoRecord::kTable});
    if (!table.ok()) return table.error;
    if (table.value != 0) {
        const auto kept = HandheldSql::Count(db, std::string("SELECT COUNT(*) FROM ") + PhotoRecord::kTable);
        if (!kept.ok()) return kept.error;
        if (kept.value != 0) return Prepare(db);
    }
    // The photos the card held at the send (the same name, the same bytes) are an earlier
    // package's, as the station judges them; a list that cannot be read names none, as the station
    // then takes every photo of the package's parcels.
    std::map<std::string, std::pair<std::string, std::string>> listed;  // name -> digests of info file, photo
    for (const HandheldSql::Row& r :
         HandheldSql::Rows(db, PhotoRecord::kSendListRows).value)
        if (r.size() == 3) listed.emplace(PhotoRecord::Key(r[0]), std::pair{r[1], r[2]});
    std::vector<std::string> found;
    const std::filesystem::path photos = FieldPhotos::ResolveFolder(folder);
    const auto sent = [&](const std::string& stem) {
        const auto it = listed.find(PhotoRecord::Key(stem));
        if (it == listed.end()) return false;
        const auto info = FieldPhotos::FindNoCase(photos, stem + ".dat");
        const auto photo = FieldPhotos::FindNoCase(photos, stem + ".jpg");
        return info && PhotoRecord::SameAsListed(it->second.first, it->second.second, *info,
                                                 photo ? *photo : std::filesystem::path());
    };
    for (const HandheldSql::Row& p : HandheldSql::Rows(db, "SELECT COD_NAZIONALE, FOGLIO, PART, SUB FROM PART_DICH").value) {
        if (p.size() != 4) continue;
        const std::string prefix = ParcelWork::PhotoPrefix(p[0], p[1], p[2], p[3]);
        if (!FieldPhotos::SafePrefix(prefix)) continue;
        for (std::string& stem : FieldPhotos::ListPhotos(photos, prefix))
            if (!sent(stem)) found.push_back(std::move(stem));
    }
    // The names and the mark in one save: a record with the mark names all it holds.
    std::vector<HandheldSql::Step> steps{{PhotoRecord::kCreate, {}}, recording(PhotoRecord::kKeptMark)};
    for (const std::string& stem : found) steps.push_back(recording(PhotoRecord::Key(stem)));
    return HandheldSql::InTransaction(db, steps);
}

std::string Record(sqlite3* db, const std::string& stem) {
    if (std::string err = Prepare(db); !err.empty()) return err;
    return execute(db, recording(PhotoRecord::Key(stem)));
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

std::vector<std::string> Counted(sqlite3* db, const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (std::string& stem : List(db, folder, prefix)) {
        const auto photo = FieldPhotos::FindNoCase(folder, stem + ".jpg");
        const auto info = FieldPhotos::FindNoCase(folder, stem + ".dat");
        if (photo && info && core::IsRegularFile(*photo) && core::IsRegularFile(*info)) out.push_back(std::move(stem));
    }
    return out;
}

}  // namespace PackagePhotos
