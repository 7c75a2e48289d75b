// The upload of pending upload databases to the server's return tables, "Chiudi scarichi
// precedenti" and the photo uploader: frmRientraDati::UploadPendingDatabases, Command2_Click,
// StartPhotoUploader and the closing box shared with the return.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "exchange/returns/HeldReturns.h"
#include "exchange/returns/InspectionStamps.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/returns/ReturnUpload.h"
#include "exchange/returns/frmRientraDati.h"
#include "exchange/tools/UploadCommandLine.h"
#include "exchange/variants/TrovaFiles.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/server/ServerRefusal.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "platform/core/SameBytes.h"
#include "platform/forms/Screen.h"
#include "platform/localdb/LocalDb.h"
#include "platform/process/Process.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPhaseTexts[] = {")(fase:1/5)(record:", ")(fase:2/5)(record:", ")(fase:3/5)(record:",
                                       ")(fase:4/5)(record:", ")(fase:5/5)(record:"};

// The province of the database's download: through the work list of the download number, else
// through the work list of its first parcel. Empty when neither gives one.
std::string provinceOf(localdb::Database& db, std::int32_t downloadNumber) {
    std::string province;
    if (AppContext().GetQueryString(ReturnUpload::ProvinceOfDownloadSql(downloadNumber), province) > 0 &&
        !province.empty())
        return province;
    province.clear();
    const std::string sql = ReturnUpload::ProvinceOfParcelSql(mdbUtil::GetFirstValue(db, "SELECT FIRST(ID_PART) FROM PART_DICH"));
    if (sql.empty() || AppContext().GetQueryString(sql, province) <= 0) return "";
    return province;
}

std::string textOf(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// The owner of `download` when another user's: a database whose rows the server holds already (its
// owner's upload cut short here) meets no refusal, yet its photos are that user's to send.
std::string otherOwnerOf(std::int32_t download) {
    std::string owner;
    if (download <= 0 || AppContext().GetQueryString(ReturnUpload::OwnerOfDownloadSql(download), owner) <= 0) return "";
    return owner.empty() || HeldReturns::SameUser(owner, CurrentUser) ? "" : owner;
}

// The per-row progress text: repainted at most every 50 ms, the last text of a phase always.
class ThrottledProgress {
public:
    explicit ThrottledProgress(std::function<void(const std::string&)> show) : show_(std::move(show)) {}
    void show(std::string text) {
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < kInterval) {
            pending_ = std::move(text);
            waiting_ = true;
            return;
        }
        show_(text);
        last_ = now;
        shown_ = true;
        waiting_ = false;
    }
    void flush() {
        if (!waiting_) return;
        show_(pending_);
        last_ = std::chrono::steady_clock::now();
        waiting_ = false;
    }

private:
    static constexpr std::chrono::milliseconds kInterval{50};
    std::function<void(const std::string&)> show_;
    std::chrono::steady_clock::time_point last_;
    std::string pending_;
    bool shown_ = false, waiting_ = false;
};

// The rows of each phase's table that the server has stored, to be marked.
using StoredRows = std::vector<std::pair<const char*, std::vector<long long>>>;

// Marks the stored rows of every phase as uploaded, in one transaction once the phases are
// through: a mark lost with the program is only a row sent again, which the server answers as
// already stored. The number of rows left unmarked.
std::int32_t markStored(localdb::Database& db, const StoredRows& stored) {
    std::size_t rows = 0;
    for (const auto& [table, ids] : stored) rows += ids.size();
    if (rows == 0) return 0;
    db.beginTrans();
    try {
        constexpr std::size_t kPerStatement = 500;
        for (const auto& [table, ids] : stored) {
            for (std::size_t i = 0; i < ids.size(); i += kPerStatement) {
                std::string sql = std::string("UPDATE ") + table + " SET CARICATO = 1 WHERE rowid IN (";
                for (std::size_t j = i; j < std::min(ids.size(), i + kPerStatement); ++j)
                    sql += (j > i ? "," : "") + std::to_string(ids[j]);
                db.execute(sql + ")");
            }
        }
        db.commitTrans();
        return 0;
    } catch (const localdb::DbError&) {
        db.rollback();
        return static_cast<std::int32_t>(rows);
    }
}

// Writes the dates of the database's inspections that the server does not hold yet, as the
// return does (a database of a station from before the dates), and gives its rows the dates the
// server holds then (another station's return of the same card may have written one first): the
// server takes survey rows only into an inspection it holds, at its date. False, with the
// server's text, when it refused them.
bool writeInspectionDates(localdb::Database& db, std::string& text) {
    std::map<std::string, std::pair<std::int32_t, std::string>> fresh;
    std::map<std::string, std::int32_t> undated;  // worked, yet given no date (a photo only, before the photos counted)
    for (localdb::RowStream rs = db.openStream(InspectionStamps::kWorkedParcels); !rs.eof(); rs.moveNext()) {
        if (rs.field(0).isNull() || rs.field(1).isNull()) continue;
        const std::int32_t download = rs.field(1).toLong();
        if (download <= 0) continue;
        if (!rs.field(2).isNull() && !rs.field(2).toString().empty())
            fresh.emplace(rs.field(0).toString(), std::pair{download, rs.field(2).toString()});
        else
            undated.emplace(rs.field(0).toString(), download);
    }
    // Those the server holds no inspection of take a date as a return gives it; the others keep
    // theirs as they are.
    if (!undated.empty()) {
        localdb::Database ledger = ReturnLedger::Open();
        std::map<std::string, std::string> held;
        if (!InspectionStamps::ChooseDates(db, ledger, undated, held, fresh, text)) return false;
    }
    if (fresh.empty()) return true;
    std::string serverText;
    const auto execute = [&serverText](const std::string& batch) {
        const std::int32_t r = SidSde::ExecuteSql(CurrentUser, batch, 1);
        if (r != 0 && serverText.empty()) serverText = SidSde::LastServerError();
        return r;
    };
    std::map<std::string, std::string> dates;
    std::string why;
    if (!InspectionStamps::WriteDates(fresh, execute, dates, why)) {
        text = serverText.empty() ? why : serverText;
        return false;
    }
    InspectionStamps::StampRows(db, dates);
    return true;
}

}  // namespace

bool frmRientraDati::holdForOwner(const std::string& path, std::int32_t download, const std::string& owner) {
    std::string why;
    if (!HeldReturns::Hold(fs::path(path).parent_path(), path, uploadcmd::UploadFolder(DataFolder), owner, why,
                           &aidNotices_)) {
        // Its photos wait for their owner out of what this user's uploader sends.
        if (std::string left; !HeldReturns::Withdraw(path, uploadcmd::UploadFolder(DataFolder), left)) why += "; " + left;
        refusedRows_.push_back({fs::path(path).filename().string(), 0, "il database non \xC3\xA8 stato messo da parte per " +
                                                                           owner + ": " + why});
        return false;
    }
    heldForOthers_.push_back({owner, download});
    return true;
}

void frmRientraDati::recordInLedger(localdb::Database& pending) {
    try {
        localdb::Database ledger = ReturnLedger::Open();
        ReturnLedger::Record(ledger, pending);
    } catch (const std::exception& e) {
        // Only an aid: the server's rows and store tell a photo sent again.
        noteLedgerNotUpdated(e.what());
    }
}

void frmRientraDati::noteLedgerNotUpdated(const std::string& why) {
    const std::string text = std::string("Registro dei rientri della postazione non aggiornato (") +
                             ReturnLedger::Path().string() + "): " + why + ".";
    if (std::find(aidNotices_.begin(), aidNotices_.end(), text) == aidNotices_.end()) aidNotices_.push_back(text);
}

std::string frmRientraDati::AidNotices(bool wentOn) {
    std::string text;
    for (const std::string& line : ReturnLedger::TakeNotices(wentOn)) aidNotices_.push_back(line);
    for (const std::string& line : aidNotices_) text += "\r\r" + line;
    aidNotices_.clear();
    return text;
}

std::string frmRientraDati::RefusedPhotosNotice() {
    const std::string text = CardPhotos::Notice(refusedPhotos_, "Foto non spostate nella cartella di invio, non caricate "
                                                                "(il prossimo rientro della scheda le riprende):");
    refusedPhotos_.clear();
    return text;
}

std::int32_t frmRientraDati::UploadPendingDatabases() {
    const std::string folder = uploadcmd::PendingFolder(DataFolder).string();
    std::int32_t count = 0, n = 0;
    std::vector<std::string> names;
    // What another user's upload kept here for this one is this one's to send.
    HeldReturns::TakeBack(folder, CurrentUser, &aidNotices_);
    TrovaFiles::FindFiles(folder, "*.mdb", count, names, TrovaFiles::kBareNames | TrovaFiles::kNoListing);
    ThrottledProgress progress([this](const std::string& t) { showProgress(t); });
    receiptsFailed_ = storedPhotos_ = storedRows_ = 0;
    refusedRows_.clear();
    replacedValues_.clear();
    heldForOthers_.clear();
    for (std::int32_t j = 1; j <= count; ++j) {
        const std::string path = (fs::path(folder) / names[static_cast<std::size_t>(j - 1)]).string();
        // The box of a return counts what the server held already of that return's card only.
        const bool ownCard = names[static_cast<std::size_t>(j - 1)] == OwnPendingName();
        const std::int32_t rowsBefore = storedRows_, photosBefore = storedPhotos_;
        std::int32_t e = 0;
        localdb::Database db;
        RefusedRows refused{names[static_cast<std::size_t>(j - 1)], 0, {}};
        try {
            db = localdb::Database::open(path, localdb::OpenMode::ReadWrite, localdb::OpenCheck::Quick);
            const std::int32_t download = mdbUtil::GetFirstLong(db, "SELECT FIRST(NUME_SCAR) FROM PART_DICH");
            // The server takes the rows of another user's download from that user only, and its
            // refusal names the owner: the database waits for that user, its photos out of this
            // user's upload folder.
            std::string owner, refusal;
            if (!writeInspectionDates(db, refusal)) {
                owner = ServerRefusal::AltroUtente(refusal);
                if (owner.empty() || HeldReturns::SameUser(owner, CurrentUser)) {
                    // Nothing of it is sent without the dates: the survey rows need them.
                    owner.clear();
                    e = 1;
                    refused = {refused.database, 1, refusal};
                }
            }
            if (owner.empty() && e == 0) owner = otherOwnerOf(download);
            if (!owner.empty()) {
                // Its photos wait in the station's photo folder (a return's own database) or in the
                // upload folder (an older one a return settled, already in the ledger): the hold
                // takes them from either.
                db.close();
                if (!holdForOwner(path, download, owner)) ++n;
                continue;
            }
            // Its photos in the upload folder and in the ledger before anything of it is sent.
            std::vector<CardPhotos::Skipped> behind;
            MoveImportedPhotos(db, &refusedPhotos_, &behind);
            recordInLedger(db);
            owner.clear();
            std::string province;
            if (download > 0) {
                province = provinceOf(db, download);
                // Nothing of it is sent without its province; its photos go as any pending database's.
                if (province.empty()) {
                    e = 1;
                    refused = {refused.database, 0,
                               "lo scarico " + std::to_string(download) +
                                   " non ha una provincia di riferimento sul server (\xC3\xA8 stato annullato con 'Annulla "
                                   "uno scarico'?): i suoi dati non sono stati inviati e restano in attesa su questa "
                                   "postazione; le sue foto sono state prese e vanno al server."};
                }
            }
            if (e == 0) {
                const std::string head = "Carico dati in remoto (file:" + std::to_string(j) + "/" + std::to_string(count);
                StoredRows stored;
                for (std::size_t k = 0; k < ReturnUpload::Phases().size() && owner.empty(); ++k) {
                    const ReturnUpload::Phase& phase = ReturnUpload::Phases()[k];
                    localdb::Recordset rs = db.openRecordset(std::string("SELECT rowid AS ROW_KEY, * FROM ") + phase.table,
                                                             localdb::RecordsetType::ForwardOnly);
                    std::vector<long long>& ids = stored.emplace_back(phase.table, std::vector<long long>()).second;
                    std::int32_t position = 0;
                    for (; !rs.eof(); rs.moveNext()) {
                        progress.show(head + kPhaseTexts[k] + std::to_string(++position) + ")");
                        if (!ReturnUpload::Qualifies(phase, rs)) continue;
                        std::vector<std::string> replaced;
                        const std::string attributes = ReturnUpload::Attributes(phase, rs, &replaced);
                        if (SidSde::UpdateSde(phase.serverTable, "I", 0, "", 0, attributes, "", 1) != 0) {
                            ++e;
                            const std::string text = SidSde::LastServerError();
                            // Another user's download whose dates the server held already:
                            // nothing more of it is sent, its photos leave the upload folder.
                            if (const std::string other = ServerRefusal::AltroUtente(text);
                                !other.empty() && !HeldReturns::SameUser(other, CurrentUser)) {
                                owner = other;
                                break;
                            }
                            if (refused.rows++ == 0) refused.text = text;
                            continue;
                        }
                        // Named by the return that stored the row: a later one (the card again) added nothing.
                        const bool storedBefore = SidSde::LastWriteStoredBefore();
                        if (!storedBefore)
                            for (const std::string& column : replaced)
                                replacedValues_.push_back(textOf(rs.field("ID_PART")) + " (" + phase.table + "." + column + ")");
                        if (storedBefore && !settleStoredRow(db, phase, rs)) {
                            ++e;
                            continue;
                        }
                        ids.push_back(static_cast<long long>(rs.field(0).toDouble()));
                        if (PhaseReached) PhaseReached("upload");
                    }
                    progress.flush();
                    rs.close();
                }
                e += markStored(db, stored);
                if (!owner.empty()) {
                    if (refused.rows > 0) refusedRows_.push_back(refused);
                    db.close();
                    if (!holdForOwner(path, download, owner)) ++n;
                    if (!ownCard) storedRows_ = rowsBefore, storedPhotos_ = photosBefore;
                    continue;
                }
                // The database goes only with its receipt: one that failed keeps it, and the next
                // upload (its rows already marked) makes the receipt again. So does one whose info
                // files are not all in the upload folder: only it names them.
                if (!behind.empty()) {
                    ++e;
                    refusedRows_.push_back({refused.database, 0,
                                            "file di informazioni di foto non spostati nella cartella di invio, restano "
                                            "in attesa con il database e li sposta il prossimo 'Chiudi scarichi "
                                            "precedenti':" + CardPhotos::Notice(behind, "").substr(2)});
                } else if (!PrintReceipt(download, province, db)) {
                    ++e;
                    ++receiptsFailed_;
                }
                if (PhaseReached) PhaseReached("receipt");
            }
        } catch (const std::exception&) {
            ++e;  // a database that cannot be read or marked stays for a later upload
            try {
                if (db.isOpen()) db.rollback();
            } catch (const std::exception&) {
            }
        }
        if (db.isOpen()) db.close();
        if (refused.rows > 0 || !refused.text.empty()) refusedRows_.push_back(refused);
        if (!ownCard) storedRows_ = rowsBefore, storedPhotos_ = photosBefore;
        if (e > 0)
            ++n;
        else
            mdbUtil::DeleteFileIfExists(path);
    }
    std::error_code ec;
    fs::remove(HeldReturns::Folder(folder, CurrentUser), ec);  // once nothing waits there for this user
    return n;
}

bool frmRientraDati::settleStoredRow(localdb::Database& db, const ReturnUpload::Phase& phase, const localdb::Recordset& row) {
    if (std::string_view(phase.table) != "FOTO_RILE") {
        ++storedRows_;
        return true;
    }
    // A photo the server holds under this row's own name is this station's, sent before its mark
    // was saved: its files go on to the uploader. Under another name it came with another return
    // (the card returned again, here after the station lost its files, or at another station):
    // its files go to the uploader under that name, so that the server has them whatever that
    // return's files became; a file the server holds already is answered as stored.
    const std::string ours = row.field("FILENAME").isNull() ? "" : row.field("FILENAME").toString();
    std::string held;
    const bool answered = AppContext().GetQueryString(ReturnUpload::StoredPhotoNameSql(row), held) > 0 && !held.empty();
    if (answered && held == ours) return true;
    const std::vector<std::string> waiting = {ours + ".jpg", ours + ".DAT"};
    if (answered && uploadcmd::Sendable(held + ".jpg") && renameWaitingPhoto(ours, held)) {
        uploadcmd::UpdateWithheld(DataFolder, {}, waiting);
        // The database's sources name the files as they now wait, so that a later upload of it
        // (after a cut) moves them under the server's name too, never under this return's.
        try {
            db.execute("UPDATE FOTO_ORIG SET FILENAME = " + SqlLiteral::Quote(held) + " WHERE FILENAME = " +
                       SqlLiteral::Quote(ours));
        } catch (const std::exception&) {
            return false;
        }
        try {
            localdb::Database ledger = ReturnLedger::Open();
            ReturnLedger::Renamed(ledger, ours, held);
        } catch (const std::exception& e) {
            noteLedgerNotUpdated(e.what());
        }
        ++storedPhotos_;
        return true;
    }
    // Its files wait for the name the server holds it under, out of the uploader's reach: under
    // this row's own name they would be a second copy of the photo, and the server's row would
    // name a file it never gets. The row stays unsent; the next upload moves them again.
    std::string left;
    if (!HeldReturns::Withdraw(db, uploadcmd::UploadFolder(DataFolder), left, ours)) {
        // Still in the upload folder under this row's name: the uploader leaves them there.
        std::vector<std::string> stay;
        std::error_code ec;
        for (const std::string& name : waiting)
            if (fs::exists(uploadcmd::UploadFolder(DataFolder) / name, ec)) stay.push_back(name);
        if (!uploadcmd::UpdateWithheld(DataFolder, stay, {}))
            aidNotices_.push_back("Elenco delle foto da non inviare non aggiornato (" +
                                  uploadcmd::WithheldFile(DataFolder).string() + "): " + left + ".");
    }
    return false;
}

bool frmRientraDati::renameWaitingPhoto(const std::string& from, const std::string& to) {
    const fs::path upload = uploadcmd::UploadFolder(DataFolder);
    for (const char* ext : {".jpg", ".DAT"}) {
        const fs::path source = upload / (from + ext), target = upload / (to + ext);
        std::error_code ec;
        if (!fs::exists(source, ec)) continue;  // none (a photo without its file), or renamed already
        if (fs::exists(target, ec)) {
            // The same file waits under that name already: one of them is enough.
            if (!core::SameBytes(source, target)) return false;
            fs::remove(source, ec);
        } else {
            fs::rename(source, target, ec);
        }
        if (ec) return false;
    }
    return true;
}

bool frmRientraDati::StartPhotoUploader() {
    showProgress("Invio foto al server");
    photoUpload_ = PhotoUploader::Run(DataFolder, AppContext().ServerKebo, CurrentUser, CurrentPassword,
                                      [this](std::int32_t waiting) {
                                          showProgress("Invio foto al server (in attesa: " + std::to_string(waiting) + ")");
                                      });
    lblcurrop.setCaption("");
    return photoUpload_->started;
}

void frmRientraDati::showClosingBox(std::int32_t pending, std::int32_t damagedPhotos, std::int32_t repeatedPhotos,
                                    std::int32_t repeatedRows, const std::string& notice) {
    std::string photos;  // what the box adds about the receipts, photos and rows
    if (receiptsFailed_ > 0)
        photos = "\r\rRicevute non generate: " + std::to_string(receiptsFailed_) +
                 ". I loro dati restano in attesa: la ricevuta sar\xC3\xA0 generata da 'Chiudi scarichi precedenti'.";
    if (damagedPhotos > 0)
        photos += "\r\rFile di informazioni foto danneggiati, lasciati nella cartella delle foto: " +
                  std::to_string(damagedPhotos) + ".";
    // A photo is the card's own (its bytes and time): one taken before says the card came back.
    // Rows alike may come from another card of the same package (a second handheld).
    if (repeatedPhotos > 0)
        photos += "\r\rScheda gi\xC3\xA0 rientrata: " + std::to_string(repeatedPhotos) + " foto" +
                  (repeatedRows > 0 ? " e " + std::to_string(repeatedRows) + " righe" : std::string()) +
                  " erano gi\xC3\xA0 state recuperate da un rientro precedente e non sono state aggiunte di nuovo.";
    else if (repeatedRows > 0)
        photos += "\r\r" + std::to_string(repeatedRows) +
                  " righe erano gi\xC3\xA0 sul server, inviate da un rientro precedente dello stesso scarico, e non sono "
                  "state aggiunte di nuovo.";
    photos += notice;
    std::string aids = AidNotices(true);
    if (!replacedValues_.empty()) {
        aids += "\r\rCaratteri non accettati dal server (\"|\" e \"\xC3\x9E\") inviati come \"-\":";
        for (const std::string& v : replacedValues_) aids += "\r" + v;
        replacedValues_.clear();
    }
    photos += aids;
    // What the server refused, in Italian with its own text beside it.
    for (const RefusedRows& r : refusedRows_) {
        if (r.rows == 0) {
            photos += "\r\r" + r.database + ": " + r.text;
            continue;
        }
        const std::string meaning = ServerRefusal::Spiegazione(r.text);
        photos += "\r\rRighe non accettate dal server (" + r.database + "): " + std::to_string(r.rows) +
                  ", restano da inviare.\r" +
                  (meaning.empty() ? ServerRefusal::kRispostaServer + r.text : ServerRefusal::ConSpiegazione(r.text));
    }
    for (const HeldForOther& h : heldForOthers_)
        photos += "\r\rI dati dello scarico " + std::to_string(h.download) + " sono dell'utente " + h.owner +
                  ": il server li accetta solo da " + h.owner +
                  ". Restano su questa postazione per " + h.owner + ", con le loro foto, e non sono stati inviati: " +
                  h.owner + " li invier\xC3\xA0 accedendo con il proprio utente e usando 'Chiudi scarichi precedenti'.";
    // What earlier returns keep here for other users, beyond those just held.
    const fs::path toload = uploadcmd::PendingFolder(DataFolder);
    for (const auto& [owner, n] : HeldReturns::WaitingForOthers(toload, CurrentUser)) {
        if (std::any_of(heldForOthers_.begin(), heldForOthers_.end(),
                        [o = owner](const HeldForOther& h) { return HeldReturns::SameUser(h.owner, o); }))
            continue;
        photos += "\r\rSu questa postazione restano dati di rientro dell'utente " + owner + " (" + std::to_string(n) +
                  " database): il server li accetta solo da " + owner + ", che li invier\xC3\xA0 accedendo con il proprio "
                  "utente e usando 'Chiudi scarichi precedenti'.";
    }
    const bool othersHeld = !heldForOthers_.empty();
    refusedRows_.clear();
    heldForOthers_.clear();
    // What the person should see to: the box then says so, under the warning icon.
    const bool warned = receiptsFailed_ > 0 || damagedPhotos > 0 || !notice.empty() || !aids.empty() ||
                        (photoUpload_ && !photoUpload_->foreign.empty());
    const bool refused = !refusedPhotos_.empty() || othersHeld;
    photos += RefusedPhotosNotice();
    const bool photosWait = photoUpload_ && PhotoUploader::Failed(*photoUpload_);
    if (photoUpload_) photos += PhotoUploader::Notice(*photoUpload_);
    photoUpload_.reset();
    if (pending != 0 || photosWait)
        prompt::MsgBox("Recupero dati terminato con errori.\r\rUtilizzare il comando --> 'Chiudi scarichi precedenti'\r"
                       "finch\xC3\xA8 i dati non saranno tutti trasferiti sul server centrale." +
                           photos,
                       prompt::Exclamation);
    else if (refused)
        prompt::MsgBox("Recupero dati terminato con errori." + photos, prompt::Exclamation);
    else if (warned)
        prompt::MsgBox("Recupero dati terminato con avvertimenti." + photos, prompt::Exclamation);
    else
        prompt::MsgBox("Recupero dati terminato, senza avveritmenti." + photos, prompt::Information);
}

void frmRientraDati::Command2_Click() {
    if (busy_) return;
    setBusy(true);
    Label2.setVisible(true);
    forms::Screen::setMousePointer(forms::vbHourglass);
    const std::int32_t n = UploadPendingDatabases();
    lblcurrop.setCaption("");
    if (!StartPhotoUploader()) prompt::MsgBox("Impossibile avviare il programma di invio delle foto.", prompt::Exclamation);
    Label2.setVisible(false);
    forms::Screen::setMousePointer(forms::vbDefault);
    setBusy(false);
    showClosingBox(n, 0);
}
