// The copy of a card database with its journal (CardDatabase.h).
#include "exchange/returns/CardDatabase.h"

#include <filesystem>
#include <vector>

#include "exchange/tools/CopyCommandLine.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/variants/TrovaFiles.h"
#include "handheld/package/CardJournal.h"
#include "handheld/package/HandheldSql.h"

namespace fs = std::filesystem;

namespace CardDatabase {
namespace {

// The mask of the files beside a database: its journal ("-journal"), its log ("-wal") and the
// log's index ("-shm"), and whatever else of that name the card holds.
std::string besideMask(const fs::path& file) { return file.filename().string() + "-*"; }

// Removes the station's files beside `file` (case-blind, as the copy program matches them), but
// its journal and its log when `keepJournals`: the index and the rest are not the card's saves.
void removeBesides(const fs::path& file, bool keepJournals) {
    const std::string name = file.filename().string();
    std::vector<fs::path> gone;
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (!TrovaFiles::MatchesMask(n, besideMask(file))) continue;
        if (!keepJournals || (n != name + "-journal" && n != name + "-wal")) gone.push_back(it->path());
    }
    for (const fs::path& p : gone) fs::remove(p, ec);
}

constexpr const char* kWhatToDo =
    "avviare il programma sul palmare e chiuderlo (annulla il salvataggio interrotto), poi ripetere il recupero";

}  // namespace

bool Settle(const std::string& file, std::string& why) {
    std::string error;
    // Read-write: a hot journal is rolled back at the first read, a log replayed; journal mode
    // DELETE folds the log into the file, so that later read-only opens need nothing beside it.
    sqlite3* db = HandheldSql::Open(file, HandheldSql::OpenMode::ReadWrite, &error);
    if (db) {
        const auto mode = HandheldSql::FirstRow(db, "PRAGMA journal_mode=DELETE");
        error = mode.error;
        HandheldSql::Close(db);
    }
    if (!error.empty()) {
        why = "Database del palmare non leggibile: " + file + " (salvataggio interrotto non annullato: " + error + "); " +
              kWhatToDo;
        return false;
    }
    removeBesides(file, false);
    return true;
}

std::string ForeignBeside(const std::string& onCard, const std::string& file) {
    const std::string card = onCard.substr(onCard.find_last_of('\\') + 1);
    const std::string remove = "Eliminare dal palmare quel file, senza avviare il programma del palmare, ";
    // The handheld never keeps a log: one with frames came with another database.
    if (CardJournal::LogHasFrames(file + "-wal"))
        return "accanto al database del palmare " + onCard + " c'\xC3\xA8 un registro delle modifiche (" + card +
               "-wal) che il programma del palmare non scrive, di un altro database: nessuno dei suoi dati pu\xC3\xB2 "
               "essere letto senza applicarlo. " + remove + "e ripetere il recupero";
    // The send leaves no journal beside a database the station marked: one there is the handheld's.
    // Beside an unmarked one it may be either, and each needs the other remedy: the handheld rolls
    // its own back, while one of an earlier package would be rolled into this database.
    if (CardJournal::JournalIsHot(file + "-journal") && !CardJournal::Marked(file))
        return "accanto al database del palmare " + onCard + " c'\xC3\xA8 un salvataggio interrotto (" + card +
               "-journal) che pu\xC3\xB2 essere di un pacchetto precedente: il database non \xC3\xA8 stato inviato al "
               "palmare da questa versione della postazione, che non pu\xC3\xB2 dire di quale sia. Se l'ultimo "
               "salvataggio sul palmare di questo pacchetto si \xC3\xA8 interrotto, " + kWhatToDo + ". " + remove +
               "solo se \xC3\xA8 di un pacchetto precedente, e ripetere il recupero";
    return {};
}

bool Copy(const std::string& onCard, const std::string& local, std::string& why) {
    const fs::path file = fs::path(local) / onCard.substr(onCard.find_last_of('\\') + 1);
    // A journal of an earlier card must not be rolled into this card's database.
    removeBesides(file, false);
    if (!CardTransfer::Copy(onCard, local, why)) return false;
    std::vector<std::string> lines;
    const int status = CardTransfer::RunCopy(onCard.substr(0, onCard.find_last_of('\\') + 1) + besideMask(file), local, lines);
    const bool none = status == copycmd::kFailed && !lines.empty() && copycmd::HasReason(lines.back(), copycmd::kNoMatch);
    if (status != copycmd::kCopied && !none) {
        // A journal that could not be read (a link, a FIFO, a failed copy): the database may be
        // half-written.
        why = "giornale del database non copiato: " + CardTransfer::FailureReason(status, lines) + "; " + kWhatToDo;
        return false;
    }
    removeBesides(file, true);
    const std::string name = file.string();
    if (std::string foreign = ForeignBeside(onCard, name); !foreign.empty()) {
        removeBesides(file, false);
        why = std::move(foreign);
        return false;
    }
    // The send leaves an empty journal and log beside each database: only a journal SQLite would
    // roll back needs the database settled.
    if (!CardJournal::JournalIsHot(name + "-journal")) {
        removeBesides(file, false);
        return true;
    }
    return Settle(name, why);
}

}  // namespace CardDatabase
