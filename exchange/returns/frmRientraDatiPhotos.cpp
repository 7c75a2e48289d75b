// The photos of a return and the work dates: frmRientraDati::ImportFieldPhotos and
// StampSurveyDates.
#include <filesystem>
#include <map>

#include "exchange/returns/FieldPhotoFiles.h"
#include "exchange/returns/frmRientraDati.h"
#include "exchange/variants/TrovaFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/AsciiCase.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;

namespace {

// Moves a file within the program folder; never replaces a file already there.
bool moveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to, ec) || ec) return false;
    fs::rename(from, to, ec);
    if (!ec) return true;
    fs::copy_file(from, to, ec);
    if (ec || !fs::remove(from, ec)) {
        fs::remove(to, ec);
        return false;
    }
    return true;
}

void removeRow(localdb::Database& db, const FieldPhotoFiles::InfoName& name, const std::string& fileName) {
    db.execute("DELETE FROM FOTO_RILE WHERE ID_PART = " + SqlLiteral::Quote(name.idPart) +
               " AND PROG_FOTO = " + std::to_string(name.number) + " AND FILENAME = " + SqlLiteral::Quote(fileName));
}

}  // namespace

std::int32_t frmRientraDati::ImportFieldPhotos(localdb::Database& db, const std::string& folder) {
    const fs::path upload = fs::path(DataFolder) / "tmp" / "fotoc" / "upload";
    std::error_code ec;
    fs::create_directories(upload, ec);
    std::int32_t count = 0, photoCount = 0, damaged = 0, n = 1;
    std::vector<std::string> names, photoNames;
    TrovaFiles::FindFiles(folder, "*.dat", count, names, TrovaFiles::kBareNames | TrovaFiles::kNoListing);
    names.resize(static_cast<std::size_t>(count));
    // The photos by their names without case, listed once.
    TrovaFiles::FindFiles(folder, "*.jpg", photoCount, photoNames, TrovaFiles::kBareNames | TrovaFiles::kNoListing);
    std::map<std::string, std::string> photos;
    for (std::int32_t i = 0; i < photoCount; ++i) photos.emplace(core::asciiLower(photoNames[static_cast<std::size_t>(i)]), photoNames[static_cast<std::size_t>(i)]);
    // One transaction for the rows; should the database fail, the files it moved go back.
    std::vector<std::pair<fs::path, fs::path>> moved;
    db.beginTrans();
    try {
        for (const std::string& name : names) {
            FieldPhotoFiles::InfoName key;
            FieldPhotoFiles::InfoValues values;
            std::string why;
            const fs::path info = fs::path(folder) / name;
            if (!FieldPhotoFiles::ParseInfoName(name, key) || !FieldPhotoFiles::ReadInfoFile(info.string(), values, why)) {
                ++damaged;
                continue;
            }
            auto seen = db.openRecordset("SELECT COUNT(*) FROM FOTO_RILE WHERE ID_PART = ? AND PROG_FOTO = ?",
                                         {key.idPart, key.number});
            const bool recorded = seen.field(0).toLong() != 0;
            seen.close();
            if (recorded) continue;
            const std::string fileName = key.code + UtilityVarie::ToText(numrientro) + "campo" + std::to_string(n);
            const auto photo = photos.find(core::asciiLower(key.stem + ".jpg"));
            const bool hasPhoto = photo != photos.end();
            // The row first: a photo never waits in the upload folder without its row.
            localdb::Recordset rs = db.openRecordset("FOTO_RILE", localdb::RecordsetType::Table);
            rs.addNew();
            rs.setField("ID_PART", key.idPart);
            rs.setField("PROG_FOTO", key.number);
            rs.setField("FILENAME", fileName);
            rs.setField("DATA_LAV", values.stamp);
            rs.setField("COORDX", values.x);
            rs.setField("COORDY", values.y);
            rs.setField("ANGOLO", values.heading);
            rs.setField("FOTOEFF", hasPhoto ? 1 : 0);
            rs.update();
            rs.close();
            if (!hasPhoto) {
                fs::remove(info, ec);
            } else {
                const fs::path from = fs::path(folder) / photo->second;
                const fs::path jpg = upload / (fileName + ".jpg"), dat = upload / (fileName + ".DAT");
                bool ok = moveFile(from, jpg);
                if (ok && !moveFile(info, dat)) {
                    moveFile(jpg, from);
                    ok = false;
                }
                if (!ok) {
                    removeRow(db, key, fileName);
                    ++damaged;
                    continue;
                }
                moved.emplace_back(from, jpg);
                moved.emplace_back(info, dat);
                photos.erase(photo);
            }
            ++n;
        }
        db.commitTrans();
        for (const auto& [from, to] : moved) movedPhotos_.emplace_back(from.string(), to.string());
    } catch (...) {
        db.rollback();
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) moveFile(it->second, it->first);
        throw;
    }
    return damaged;
}

void frmRientraDati::StampSurveyDates(localdb::Database& db) {
    const std::string now = UtilityVarie::GetNowStamp();
    db.beginTrans();
    try {
        for (const char* table : {"PART_DICH", "UTIL_RILE", "FAG_RILE", "NORME_RILE"}) {
            localdb::Recordset rs = db.openRecordset(std::string("SELECT * FROM ") + table);
            for (; !rs.eof(); rs.moveNext()) {
                auto latest = db.openRecordset("SELECT MAX(DATA_LAV) FROM FOTO_RILE WHERE ID_PART = ?",
                                               {rs.field("ID_PART")});
                std::string d = latest.eof() || latest.field(0).isNull() ? std::string() : latest.field(0).toString();
                latest.close();
                if (d.empty() && !rs.field("DATA_LAV").isNull()) d = rs.field("DATA_LAV").toString();
                if (d.empty()) d = now;
                rs.edit();
                rs.setField("DATA_LAV", d);
                rs.update();
            }
            rs.close();
        }
        db.commitTrans();
    } catch (...) {
        db.rollback();
        throw;
    }
}
