// The handheld return behind "Recupera dati dal palmare": frmRientraDati::cmdTrasf_Click with its
// steps, and the busy state that holds the window's commands back while a job runs.
#include <filesystem>
#include <map>

#include "exchange/handheld/HandheldDb.h"
#include "exchange/handheld/modMainSchema.h"
#include "exchange/returns/CardDatabase.h"
#include "exchange/transfer/CardPhotos.h"
#include "exchange/returns/InspectionStamps.h"
#include "exchange/returns/PackagePhotoRule.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/returns/frmRientraDati.h"
#include "exchange/tools/UploadCommandLine.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/transfer/DownloadSql.h"
#include "exchange/transfer/HandheldUpdate.h"
#include "exchange/variants/mdbUtilStation.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/tables/mdbUtil.h"
#include "handheld/package/ClosingRules.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/PlainName.h"
#include "platform/forms/Screen.h"
#include "platform/localdb/LocalDb.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

std::string palmare() { return (fs::path(DataFolder) / "tmp" / "palmare").string(); }

// The select of a returned table. A survey table holds the earlier results of the whole download
// in every comune database: only the rows of the comune's own parcels are taken, so each comes
// once. The earlier results a parcel's closing counted (ClosingRules) are taken as this
// inspection's findings, beside the inspector's own rows. The others (of a parcel nobody closed,
// of one marked inaccessible, of a table its kind's closing does not look at) are the server's
// own rows of an earlier inspection and are not taken. A database without the copies of the
// earlier results cannot tell them apart: all its rows are taken as new, so that no row of the
// inspector's is lost.
std::string selectOf(std::string_view table, bool kept) {
    const std::string t(table);
    if (table != "UTIL_RILE" && table != "FAG_RILE" && table != "NORME_RILE") return "SELECT * FROM " + t;
    return "SELECT A.* FROM " + t + " A WHERE A.ID_PART IN (SELECT ID_PART FROM PART_DICH) AND (NOT " +
           EarlierResults::Condition(table, kept) + " OR A.ID_PART IN (SELECT P.ID_PART FROM PART_DICH P WHERE " +
           ClosingRules::CountedEarlier(table) + "))";
}

// Whether a returned database keeps its earlier results apart (false when it cannot be read).
bool earlierKept(const std::string& file) {
    sqlite3* db = HandheldSql::Open(file, HandheldSql::OpenMode::ReadOnly);
    if (!db) return false;
    const bool kept = EarlierResults::Kept(db);
    HandheldSql::Close(db);
    return kept;
}

// Fills the transit tables from one returned SQLite file; false with the reason when the file is
// no readable database or lacks one of the tables.
bool fillFrom(const std::string& file, const std::string& transit,
              std::initializer_list<std::pair<const char*, const char*>> tables,
              const std::function<void(const std::string&)>& progress, std::string& why) {
    const std::int32_t h = sqll_createdb(file);
    if (h == 0) {
        why = "Database del palmare non leggibile: " + file + " (" + sqll_lastError(0) + ")";
        return false;
    }
    const bool kept = earlierKept(file);
    for (const auto& [table, text] : tables) {
        if (text) progress(text);
        if (sqll_fill_mdbtable(h, selectOf(table, kept), table, transit) >= 0) continue;
        why = "Database del palmare non leggibile: " + file + " (" + table + ": " + sqll_lastError(h) + ")";
        sqll_closeDb(h);
        return false;
    }
    sqll_closeDb(h);
    return true;
}

// Adds to `waiting` (station photo folder -> a file in it) the photo files a pending database
// names that are still in the station's photo folder: their move to the upload folder failed.
void waitingPhotos(localdb::Database& pending, std::map<std::string, std::string>& waiting) {
    if (!pending.tableDefs().exists("FOTO_ORIG")) return;
    for (localdb::RowStream rs = pending.openStream("SELECT CARTELLA, FOTO, INFO FROM FOTO_ORIG"); !rs.eof(); rs.moveNext()) {
        if (rs.field(0).isNull()) continue;
        const fs::path folder = fs::path(rs.field(0).toString()).lexically_normal();
        for (int i : {1, 2}) {
            const std::string name = rs.field(i).isNull() ? "" : rs.field(i).toString();
            std::error_code ec;
            if (!name.empty() && core::IsPlainName(name) && fs::exists(folder / name, ec))
                waiting.emplace(folder.string(), (folder / name).string());
        }
    }
}

// Empties the station's photo folder `photos` before a card's photos are copied into it; false,
// with the reason, when it cannot, or when a pending database still waits for a photo of it.
bool emptyPhotoFolder(const std::string& photos, const std::map<std::string, std::string>& waiting, std::string& why) {
    if (const auto it = waiting.find(fs::path(photos).lexically_normal().string()); it != waiting.end()) {
        why = "la foto " + it->second +
              " di un rientro precedente non \xC3\xA8 ancora nella cartella di invio delle foto (tmp/fotoc/upload): "
              "liberare spazio o renderla scrivibile, poi ripetere il recupero";
        return false;
    }
    std::error_code ec;
    std::vector<fs::path> left;
    for (fs::directory_iterator it(photos, ec), end; !ec && it != end; it.increment(ec)) left.push_back(it->path());
    if (ec) {
        why = "cartella delle foto della postazione non leggibile: " + photos + " (" + ec.message() + ")";
        return false;
    }
    for (const fs::path& p : left) {
        if (fs::remove_all(p, ec), !ec) continue;
        why = "cartella delle foto della postazione non svuotata: " + p.string() + " (" + ec.message() + ")";
        return false;
    }
    return true;
}

}  // namespace

void frmRientraDati::showProgress(const std::string& text) {
    lblcurrop.setCaption(text);
    refresh();
}

void frmRientraDati::setBusy(bool on) {
    busy_ = on;
    for (forms::CommandButton* b : {&cmdTrasf, &Command1, &Command2, &Command3}) b->setEnabled(!on);
}

void frmRientraDati::onQueryUnload(forms::UnloadMode, bool& cancel) {
    if (busy_) cancel = true;
}

void frmRientraDati::cmdTrasf_Click() {
    if (busy_) return;
    numrientro = 0;
    if (cmbmemoria.listIndex() < 0) {
        prompt::MsgBox("Selezionare la scheda di memoria da utilizzare.", prompt::Exclamation);
        if (visible()) cmbmemoria.setFocus();
        return;
    }
    // -10 stands for an empty reply: two such returns would share one pending database.
    numrientro = AppContext().GetSequence("KEBOPALMC_SEQ");
    if (numrientro <= 0) {
        numrientro = 0;
        prompt::MsgBox("Errore in fase di inizializzazione rientro, riprovare in un secondo momento.",
                       prompt::Exclamation);
        return;
    }
    setBusy(true);
    forms::Screen::setMousePointer(forms::vbHourglass);
    Label2.setVisible(true);
    std::string step, why;
    std::int32_t damaged = 0, pending = 0;
    const bool done = runReturn(step, why, damaged);
    if (done) {
        showProgress("Carico dati in remoto");
        pending = UploadPendingDatabases();
        lblcurrop.setCaption("");
        if (!StartPhotoUploader())
            prompt::MsgBox("Impossibile avviare il programma di invio delle foto.", prompt::Exclamation);
    } else {
        lblcurrop.setCaption("");
    }
    Label2.setVisible(false);
    forms::Screen::setMousePointer(forms::vbDefault);
    setBusy(false);
    if (!done) {
        prompt::MsgBox("Recupero dati interrotto al passo \"" + step + "\": " + why +
                           "\rNessun dato \xC3\xA8 stato caricato; i dati sul palmare non sono stati modificati." +
                           RefusedPhotosNotice() + AidNotices(false),
                       prompt::Exclamation);
        return;
    }
    // The box tells of the saves rolled back: from now on they are told.
    for (const std::string& folder : copiedFolders_) CardDatabase::Told(folder);
    showClosingBox(pending, damaged, repeatedPhotos_ + twinPhotos_ + storedPhotos_, storedRows_, cardNotice_);
}

bool frmRientraDati::runReturn(std::string& step, std::string& why, std::int32_t& damagedPhotos) {
    const auto progress = [this](const std::string& t) { showProgress(t); };
    cardNotice_.clear();
    std::vector<CardPhotos::Skipped> leftOnCard;
    std::vector<std::string> setAside;  // what lay beside a card database and was not applied
    std::vector<std::string> rolledBack;  // the card databases whose interrupted save was rolled back
    repeatedPhotos_ = twinPhotos_ = earlierPhotos_ = onServerPhotos_ = storedPhotos_ = storedRows_ = 0;
    unreadPhotoLists_.clear();
    photosWithoutInfo_.clear();
    copiedFolders_.clear();
    const std::string transit = (fs::path(TempFolder) / "palmdb.mdb").string();
    localdb::Database db;
    step = "Creo database di transito";
    try {
        mdbUtil::DeleteFileIfExists(transit);
        showProgress(step);
        db = localdb::Database::create(transit, localdb::kLangGeneral);
        modMain::CreateMainDbTables(0, &db);
        modMain::CreateComuneDbTables(0, &db);
        db.close();
        db = localdb::Database::open(transit);
    } catch (const std::exception& e) {
        why = std::string("database di transito non creato: ") + e.what();
        return false;
    }
    // A return cut short after its pending database was made is finished first, so that this
    // one knows what that one took from the card.
    step = "Preparo db per caricamento";
    std::map<std::string, std::string> waiting;
    try {
        waiting = settlePendingDatabases();
    } catch (const std::exception& e) {
        why = std::string("rientro precedente non completato: ") + e.what();
        return false;
    }
    const std::string card = CardRoot();
    if (chkAggSW.value() == 1) {
        const HandheldUpdate::Result u = HandheldUpdate::Install(card, progress);
        if (u.status == HandheldUpdate::Status::CopyFailed) {
            step = HandheldUpdate::kStep;
            why = u.reason;
            return false;
        }
        if (u.status == HandheldUpdate::Status::NotInstalled) prompt::MsgBox(u.message, prompt::Exclamation);
    }
    std::error_code ec;
    fs::create_directories(palmare(), ec);
    step = "Scarico db principale";
    showProgress(step);
    if (!CardDatabase::Copy(card + "tarvo\\Pelagrino_ppc.db", palmare() + "/", why, &setAside, &rolledBack)) return false;
    copiedFolders_.push_back(palmare() + "/");
    if (!fillFrom(palmare() + "/Pelagrino_ppc.db", transit, {{"COMUNI", nullptr}}, progress, why)) return false;
    std::vector<std::string> codes;
    codes.resize(static_cast<std::size_t>(mdbUtil::LoadTextColumn(db, "SELECT COD_NAZIONALE from comuni", codes)));
    for (const std::string& c : codes)
        if (!DownloadSql::IsComuneCode(c)) {
            why = "codice comune non valido nel database del palmare: \"" + c + "\"";
            return false;
        }
    // Every copy first, then every fill, then the photos: a card that fails to copy or a database
    // that cannot be read stops the return before any photo has moved to the upload folder.
    const auto localOf = [](const std::string& c) { return palmare() + "/" + c + "/"; };
    for (const std::string& c : codes) {
        const std::string local = localOf(c), photos = local + "photo/";
        const std::string onCard = card + "tarvo\\" + c + "\\";
        mdbUtil::CreateFolderPath(local);
        mdbUtil::CreateFolderPath(photos);
        const std::string tag = " [" + c + "]";
        step = "Scarico db comunale" + tag;
        showProgress(step);
        if (!CardDatabase::Copy(onCard + "db_comu.db", local, why, &setAside, &rolledBack)) return false;
        copiedFolders_.push_back(local);
        // The folder takes this card's photos only: what an earlier return left there (a repeat's
        // photos, a return cut short) would be taken as this card's.
        step = "Scarico foto di campo (1)" + tag;
        if (!emptyPhotoFolder(photos, waiting, why)) return false;
        if (!CardPhotos::Copy(onCard, photos, tag, progress, step, leftOnCard, why)) return false;
    }
    for (const std::string& c : codes) {
        const std::string tag = " [" + c + "]";
        step = "Elaboro particelle dichiarate" + tag;
        const std::string texts[] = {step, "Elaboro utilizzi rilevati" + tag, "Elaboro fag rilevate" + tag,
                                     "Elaboro norme rilevate" + tag};
        // A failure names the table's own step.
        const auto fillStep = [&](const std::string& t) {
            step = t;
            showProgress(t);
        };
        if (!fillFrom(localOf(c) + "db_comu.db", transit,
                      {{"PART_DICH", texts[0].c_str()},
                       {"UTIL_RILE", texts[1].c_str()},
                       {"FAG_RILE", texts[2].c_str()},
                       {"NORME_RILE", texts[3].c_str()}},
                      fillStep, why))
            return false;
    }
    for (const std::string& c : codes) {
        const std::string tag = " [" + c + "]";
        try {
            step = "Elaboro foto di campo" + tag;
            showProgress(step);
            damagedPhotos += ImportFieldPhotos(db, localOf(c) + "photo/", localOf(c) + "db_comu.db");
            step = "Incrocio FOTO-RILEVAZIONI" + tag;
            showProgress(step);
            StampSurveyDates(db);
        } catch (const std::exception& e) {
            why = e.what();
            return false;
        }
    }
    step = "Incrocio FOTO-RILEVAZIONI";
    try {
        // Each inspection keeps the date any earlier return of it gave: the server answers what
        // it holds as stored, and the upload counts it.
        localdb::Database ledger = ReturnLedger::Open();
        if (!InspectionStamps::Apply(db, ledger, why)) return false;
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    db.close();
    if (PhaseReached) PhaseReached("import");
    // The pending database: written beside its place under a name the upload does not list, then
    // renamed, so toload/ never holds half a file.
    step = "Preparo db per caricamento";
    showProgress(step);
    const fs::path toload = uploadcmd::PendingFolder(DataFolder);
    const fs::path target = toload / OwnPendingName();
    const fs::path part = toload / ("." + target.filename().string() + ".part");
    fs::create_directories(toload, ec);
    fs::remove(part, ec);
    fs::copy_file(transit, part, ec);
    if (!ec) fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        why = "database di caricamento non scritto: " + target.string();
        return false;
    }
    // A file set aside beside a card database was named in its own box; the closing box warns again.
    std::vector<CardPhotos::Skipped> besides;
    for (const std::string& f : setAside) besides.push_back({f, "non applicato; eliminarlo dal palmare"});
    cardNotice_ = PackagePhotoRule::EarlierNotice(earlierPhotos_) + PackagePhotoRule::UnreadListNotice(unreadPhotoLists_) +
                  PackagePhotoRule::OnServerNotice(onServerPhotos_) + CardPhotos::Notice(leftOnCard) +
                  CardPhotos::Notice(photosWithoutInfo_, "Foto senza file di informazioni, non caricate:") +
                  CardPhotos::Notice(besides, "File messi da parte accanto ai database del palmare:") +
                  CardDatabase::RolledBackNotice(rolledBack);
    if (PhaseReached) PhaseReached("pending");
    return true;
}

std::map<std::string, std::string> frmRientraDati::settlePendingDatabases() {
    std::map<std::string, std::string> waiting;
    const fs::path toload = uploadcmd::PendingFolder(DataFolder);
    std::error_code ec;
    if (!fs::is_directory(toload, ec)) return waiting;
    for (const auto& e : fs::directory_iterator(toload, ec)) {
        const std::string name = e.path().filename().string();
        // A pending database a return was writing when it was cut short never became one.
        if (name.front() == '.' && name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
            fs::remove(e.path(), ec);
            continue;
        }
        if (e.path().extension() != ".mdb" || !e.is_regular_file(ec)) continue;
        localdb::Database db;
        try {
            db = localdb::Database::open(e.path(), localdb::OpenMode::ReadWrite, localdb::OpenCheck::Quick);
        } catch (const std::exception&) {
            continue;  // the upload counts it
        }
        MoveImportedPhotos(db, &refusedPhotos_);
        waitingPhotos(db, waiting);
        recordInLedger(db);
        db.close();
    }
    return waiting;
}
