// The photos of a return and the work dates: frmRientraDati::ImportFieldPhotos, the moves of the
// photos it recorded (MoveImportedPhotos) and StampSurveyDates.
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "exchange/returns/FieldPhotoFiles.h"
#include "exchange/returns/HeldReturns.h"
#include "exchange/returns/PackagePhotoRule.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/returns/ReturnUpload.h"
#include "exchange/returns/frmRientraDati.h"
#include "exchange/tools/UploadCommandLine.h"
#include "exchange/transfer/CardPhotoList.h"
#include "exchange/variants/TrovaFiles.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/PlainName.h"
#include "platform/core/SameBytes.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;

namespace {

fs::path uploadFolder() { return fs::path(DataFolder) / "tmp" / "fotoc" / "upload"; }

// Moves a file within the program folder; never replaces a file already there. Across file
// systems the copy is made under a hidden name and renamed whole. The error when it did not move.
std::error_code moveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to, ec)) return std::make_error_code(std::errc::file_exists);
    if (ec) return ec;
    fs::rename(from, to, ec);
    if (!ec) return ec;
    const fs::path part = to.parent_path() / ("." + to.filename().string() + ".part");
    std::error_code ignored;
    fs::remove(part, ignored);
    fs::copy_file(from, part, ec);
    if (!ec) fs::rename(part, to, ec);
    if (!ec && !fs::remove(from, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) {
        fs::remove(part, ignored);
        fs::remove(to, ignored);
    }
    return ec;
}

// Where a file of an import's photo source stands: in the upload folder (there already, or moved
// there now), in neither place (moved and sent before, or lost), or still in the station's photo
// folder because the upload folder refused it (`why` then says how). Another file under its name
// in the upload folder refuses it: the uploader would send that file as this photo. The same file
// in both places (a move cut short, a hold's copy) is moved: the source goes, so that no copy
// outlives the database that names it.
enum class Placed { Moved, Gone, Refused };

Placed settleFile(const fs::path& from, const fs::path& to, std::error_code& why) {
    std::error_code ec;
    if (fs::exists(to, ec)) {
        if (!fs::exists(from, ec)) return Placed::Moved;
        if (core::SameBytes(from, to)) {
            if (from.lexically_normal() != to.lexically_normal()) fs::remove(from, ec);
            return Placed::Moved;
        }
        why = std::make_error_code(std::errc::file_exists);
        return Placed::Refused;
    }
    if (!fs::exists(from, ec)) return Placed::Gone;
    why = moveFile(from, to);
    return why ? Placed::Refused : Placed::Moved;
}

// Why the upload folder refused a photo, as the closing box says it.
std::string refusalText(const std::error_code& ec) {
    if (ec == std::errc::no_space_on_device || ec == std::errc::file_too_large || ec.value() == EDQUOT)
        return "spazio esaurito nella cartella di invio";
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system || ec == std::errc::not_a_directory ||
        ec == std::errc::no_such_file_or_directory)
        return "la cartella di invio non accetta file";
    if (ec == std::errc::file_exists) return "un file con lo stesso nome attende gi\xC3\xA0 nella cartella di invio";
    return "la cartella di invio non accetta file (errore " + std::to_string(ec.value()) + ")";
}

std::string textOf(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// What the server's rows tell of the photos of a return (PackagePhotoRule::ByServer), each
// parcel's rows asked once. No answer (no server, a cut) tells nothing: the photo is taken, and
// the upload finds its row stored.
class ServerPhotoRows {
public:
    PackagePhotoRule::OnServer judge(const FieldPhotoFiles::InfoName& key, const FieldPhotoFiles::InfoValues& values,
                                     std::int32_t download, bool cardTells) {
        if (download <= 0) return PackagePhotoRule::OnServer::No;
        Parcel& p = parcels_[key.idPart];
        if (!p.photos) p.photos = count(ReturnUpload::ParcelPhotoCountSql(key.idPart)).value_or(0);
        if (*p.photos == 0) return PackagePhotoRule::OnServer::No;
        const std::map<std::string, core::Variant> row = {{"PROG_FOTO", core::Variant(key.number)},
                                                          {"DATA_LAV", core::Variant(values.stamp)},
                                                          {"COORDX", core::Variant(values.x)},
                                                          {"COORDY", core::Variant(values.y)},
                                                          {"ANGOLO", core::Variant(values.heading)}};
        if (answer(ReturnUpload::StoredPhotoNameSql(key.idPart, row)).empty()) return PackagePhotoRule::OnServer::No;
        if (!p.inspections) {
            const auto in = count(ReturnUpload::ParcelInspectionCountSql(key.idPart, download, true));
            const auto other = count(ReturnUpload::ParcelInspectionCountSql(key.idPart, download, false));
            if (!in || !other) return PackagePhotoRule::OnServer::No;
            p.inspections = {*in > 0, *other > 0};
        }
        return PackagePhotoRule::ByServer(true, p.inspections->first, p.inspections->second, cardTells);
    }

private:
    struct Parcel {
        std::optional<long long> photos;
        std::optional<std::pair<bool, bool>> inspections;  // in the download, in another
    };
    static std::string answer(const std::string& sql) {
        std::string text;
        try {
            if (AppContext().GetQueryString(sql, text) > 0) return text;
        } catch (const std::exception&) {
        }
        return {};
    }
    static std::optional<long long> count(const std::string& sql) {
        const std::string text = answer(sql);
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::stoll(text);
    }
    std::map<std::string, Parcel> parcels_;
};

}  // namespace

std::int32_t frmRientraDati::ImportFieldPhotos(localdb::Database& db, const std::string& folder,
                                              const std::string& comuneDb) {
    const fs::path upload = uploadFolder();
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
    if (!db.tableDefs().exists("FOTO_ORIG")) db.execute(ReturnLedger::kPhotoSourcesTable);
    // Each photo's print is looked up among those taken before it (a table made without the
    // index gets it here), each parcel's download in a map read once: the cost of a photo stays
    // the same however many there are.
    if (!db.tableDefs().hasIndex("FOTO_ORIG", "FOTO_ORIG_IMPRONTA"))
        db.execute("CREATE INDEX FOTO_ORIG_IMPRONTA ON FOTO_ORIG (COD_NAZIONALE, IMPRONTA)");
    localdb::Database ledger = ReturnLedger::Open();
    const auto record = PackagePhotoRule::KeptRecord(comuneDb);
    const CardPhotoList::List sent = CardPhotoList::Load(comuneDb);
    // The card tells its package's photos by the record the handheld kept or a list it can read.
    const bool cardTells = record.has_value() || sent.state != CardPhotoList::State::Damaged;
    ServerPhotoRows server;
    if (sent.state == CardPhotoList::State::Damaged) unreadPhotoLists_.push_back(fs::path(comuneDb).parent_path().filename().string());
    // The parcels of the package by their photo names, so that any width of parcel and sub reads.
    FieldPhotoFiles::ParcelPrefixes parcels;
    std::map<std::string, std::int32_t> downloads;
    for (localdb::RowStream rs = db.openStream("SELECT ID_PART, SUB, NUME_SCAR FROM PART_DICH"); !rs.eof(); rs.moveNext()) {
        if (rs.field(0).isNull()) continue;
        FieldPhotoFiles::AddParcel(parcels, rs.field(0).toString(), textOf(rs.field(1)));
        downloads.emplace(rs.field(0).toString(), rs.field(2).isNull() ? 0 : rs.field(2).toLong());
    }
    // The rows and their sources in one transaction; the files move once the pending database
    // holds them (MoveImportedPhotos), so no photo waits for the uploader without its row. The
    // ledger is read in one transaction too.
    db.beginTrans();
    ledger.beginTrans();
    try {
        localdb::Recordset rs = db.openRecordset("FOTO_RILE", localdb::RecordsetType::Table);
        localdb::Recordset src = db.openRecordset("FOTO_ORIG", localdb::RecordsetType::Table);
        for (const std::string& name : names) {
            FieldPhotoFiles::InfoName key;
            FieldPhotoFiles::InfoValues values;
            std::string why;
            const fs::path info = fs::path(folder) / name;
            const bool named = FieldPhotoFiles::ParseInfoName(name, key, &parcels);
            // An earlier package's photo stays on the card, neither taken nor counted.
            // The package's parcels are those of the card's comune database, when there is one.
            const bool parcelOfPackage = comuneDb.empty() || downloads.count(key.idPart) != 0;
            const auto photo = photos.find(core::asciiLower(key.stem + ".jpg"));
            const bool hasPhoto = photo != photos.end();
            // One an earlier return took under this package's download is this package's own (the
            // same package sent again to its card, by a station that listed it): taken already.
            const auto leftOnTheCard = [&] {
                FieldPhotoFiles::InfoValues own;
                std::string unread;
                const auto parcel = downloads.find(key.idPart);
                if (parcel != downloads.end() && FieldPhotoFiles::ReadInfoFile(info.string(), own, unread))
                    if (const std::string print = ReturnLedger::PhotoPrint(
                            (fs::path(folder) / (hasPhoto ? photo->second : name)).string(), own.stamp);
                        !print.empty() &&
                        ReturnLedger::PhotoDownload(ledger, parcel->second, key.code, print) == parcel->second) {
                        ++repeatedPhotos_;
                        return;
                    }
                ++earlierPhotos_;
            };
            if (named && !PackagePhotoRule::OfPackage(record, key.stem, parcelOfPackage)) {
                leftOnTheCard();
                continue;
            }
            if (named && CardPhotoList::Holds(sent, key.stem, info.string(),
                                              hasPhoto ? (fs::path(folder) / photo->second).string() : std::string())) {
                leftOnTheCard();
                continue;
            }
            if (!named || !FieldPhotoFiles::ReadInfoFile(info.string(), values, why)) {
                ++damaged;
                continue;
            }
            auto seen = db.openRecordset("SELECT COUNT(*) FROM FOTO_RILE WHERE ID_PART = ? AND PROG_FOTO = ?",
                                         {key.idPart, key.number});
            const bool recorded = seen.field(0).toLong() != 0;
            seen.close();
            if (recorded) continue;
            const auto parcel = downloads.find(key.idPart);
            const std::int32_t download = parcel == downloads.end() ? 0 : parcel->second;
            // A photo is what it is (its bytes and the time it was taken): the same photo under any
            // name or download comes once, another photo under a name taken before is new.
            const std::string print =
                ReturnLedger::PhotoPrint((fs::path(folder) / (hasPhoto ? photo->second : name)).string(), values.stamp);
            if (print.empty()) {
                ++damaged;
                continue;
            }
            auto twin = db.openRecordset("SELECT COUNT(*) FROM FOTO_ORIG WHERE COD_NAZIONALE = ? AND IMPRONTA = ?",
                                         {key.code, print});
            const bool twice = twin.field(0).toLong() != 0;
            twin.close();
            // Twice on this card, or taken by an earlier return: both files stay where they are.
            if (twice) {
                ++twinPhotos_;
                continue;
            }
            const PackagePhotoRule::Taken taken =
                PackagePhotoRule::ByLedger(download, ReturnLedger::PhotoDownload(ledger, download, key.code, print));
            if (taken == PackagePhotoRule::Taken::EarlierPackage) {
                ++earlierPhotos_;
                continue;
            }
            if (taken == PackagePhotoRule::Taken::ThisPackage ||
                ReturnLedger::PhotoImported(ledger, download, key.code, key.stem, print)) {
                ++repeatedPhotos_;
                continue;
            }
            // What the station knows says nothing of it: the server's rows may (a card reused
            // without its record or list, returned here first).
            const PackagePhotoRule::OnServer held = server.judge(key, values, download, cardTells);
            if (held == PackagePhotoRule::OnServer::EarlierPackage) {
                ++earlierPhotos_;
                continue;
            }
            if (held == PackagePhotoRule::OnServer::Unknown) {
                ++onServerPhotos_;
                continue;
            }
            const std::string fileName = key.code + UtilityVarie::ToText(numrientro) + "campo" + std::to_string(n);
            // A name the upload folder holds already would never be moved there.
            if (fs::exists(upload / (fileName + ".jpg"), ec) || fs::exists(upload / (fileName + ".DAT"), ec)) {
                ++damaged;
                continue;
            }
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
            src.addNew();
            src.setField("FILENAME", fileName);
            src.setField("COD_NAZIONALE", key.code);
            src.setField("NUME_SCAR", download);
            src.setField("CARTELLA", folder);
            src.setField("FOTO", hasPhoto ? photo->second : std::string());
            src.setField("INFO", name);
            src.setField("IMPRONTA", print);
            src.update();
            if (hasPhoto) photos.erase(photo);
            ++n;
        }
        rs.close();
        src.close();
        ledger.commitTrans();
        db.commitTrans();
    } catch (...) {
        ledger.rollback();
        db.rollback();
        throw;
    }
    // A package photo without its info file (cut between the two writes on the card) never reaches
    // the server: it stays in the photo folder and the box names it.
    std::set<std::string> infos;
    for (const std::string& name : names) infos.insert(core::asciiLower(fs::path(name).stem().string()));
    for (std::int32_t i = 0; i < photoCount; ++i) {
        const std::string& jpg = photoNames[static_cast<std::size_t>(i)];
        FieldPhotoFiles::InfoName key;
        const std::string stem = fs::path(jpg).stem().string();
        if (infos.count(core::asciiLower(stem)) || !FieldPhotoFiles::ParseInfoName(stem + ".dat", key, &parcels)) continue;
        if (PackagePhotoRule::OfPackage(record, key.stem, comuneDb.empty() || downloads.count(key.idPart) != 0))
            photosWithoutInfo_.push_back({(fs::path(folder) / jpg).string(), "senza il suo file di informazioni, non caricata"});
    }
    return damaged;
}

std::int32_t frmRientraDati::MoveImportedPhotos(localdb::Database& db, std::vector<CardPhotos::Skipped>* refused,
                                               std::vector<CardPhotos::Skipped>* behind) {
    if (!db.tableDefs().exists("FOTO_ORIG")) return 0;
    const fs::path upload = uploadFolder();
    std::error_code ec;
    fs::create_directories(upload, ec);
    std::int32_t missing = 0;
    std::vector<std::pair<std::string, CardPhotos::Skipped>> left;  // FILENAME, the photo and why
    for (localdb::RowStream rs = db.openStream("SELECT FILENAME, CARTELLA, FOTO, INFO FROM FOTO_ORIG ORDER BY rowid");
         !rs.eof(); rs.moveNext()) {
        const std::string fileName = textOf(rs.field(0)), photo = textOf(rs.field(2)), info = textOf(rs.field(3));
        const fs::path folder = textOf(rs.field(1));
        // Names the import wrote; anything else is left alone.
        if (!core::IsPlainName(fileName) || !core::IsPlainName(info) || (!photo.empty() && !core::IsPlainName(photo))) {
            ++missing;
            continue;
        }
        if (photo.empty()) {
            fs::remove(folder / info, ec);  // an info file without its photo goes
            continue;
        }
        // The photo first: an info file in the upload folder always has its photo beside it.
        std::error_code why;
        const fs::path photoTo = upload / (fileName + ".jpg");
        Placed placed = settleFile(folder / photo, photoTo, why);
        if (placed == Placed::Moved) {
            if (PhaseReached) PhaseReached("moving");
            placed = settleFile(folder / info, upload / (fileName + ".DAT"), why);
            // The photo goes back beside its info file (or, when it cannot, out of the upload
            // folder: the card keeps it), so nothing of it waits without its row.
            if (placed == Placed::Refused && moveFile(photoTo, folder / photo)) fs::remove(photoTo, ec);
            // One the upload folder keeps (it takes no change) goes to the server as it waits
            // there: its rows stay, and its info file follows at a later move.
            if (placed == Placed::Refused && fs::exists(photoTo, ec)) {
                ++missing;
                if (behind) behind->push_back({(folder / info).string(), refusalText(why)});
                continue;
            }
        }
        if (placed == Placed::Gone) ++missing;
        if (placed == Placed::Refused) left.push_back({fileName, {photo, refusalText(why)}});
    }
    if (left.empty()) return missing;
    // Neither sent nor in the ledger: the next return of the card takes it again. The ledger
    // forgets it first, so that no entry outlives its rows; a copy held for the photo's owner
    // (HeldReturns) goes with them, named by no database.
    std::vector<fs::path> copies;
    {
        localdb::Database ledger = ReturnLedger::Open();
        ledger.beginTrans();
        try {
            for (const auto& [fileName, photo] : left)
                for (localdb::Recordset rs = db.openRecordset(
                         "SELECT * FROM FOTO_ORIG WHERE FILENAME = " + SqlLiteral::Quote(fileName), localdb::RecordsetType::ForwardOnly);
                     !rs.eof(); rs.moveNext()) {
                    bool printed = false;  // a database of before the prints names its photos only
                    for (int i = 0; i < rs.fieldCount(); ++i) printed = printed || core::asciiUpper(rs.fieldName(i)) == "IMPRONTA";
                    const std::string print = printed ? textOf(rs.field("IMPRONTA")) : "";
                    ReturnLedger::Forget(ledger, textOf(rs.field("COD_NAZIONALE")), print);
                    const fs::path folder = textOf(rs.field("CARTELLA"));
                    if (HeldReturns::IsHeldFolder(uploadcmd::PendingFolder(DataFolder), folder))
                        for (const std::string& name : {textOf(rs.field("FOTO")), textOf(rs.field("INFO"))})
                            if (core::IsPlainName(name)) copies.push_back(folder / name);
                }
            ledger.commitTrans();
        } catch (...) {
            ledger.rollback();
            throw;
        }
    }
    db.beginTrans();
    try {
        for (const auto& [fileName, photo] : left) {
            db.execute("DELETE FROM FOTO_RILE WHERE CARICATO IS NULL AND FILENAME = " + SqlLiteral::Quote(fileName));
            db.execute("DELETE FROM FOTO_ORIG WHERE FILENAME = " + SqlLiteral::Quote(fileName));
        }
        db.commitTrans();
    } catch (...) {
        db.rollback();
        throw;
    }
    for (const fs::path& copy : copies) fs::remove(copy, ec);
    if (refused)
        for (const auto& entry : left) refused->push_back(entry.second);
    return missing + static_cast<std::int32_t>(left.size());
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
