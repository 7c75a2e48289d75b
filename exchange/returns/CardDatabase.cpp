// The copy of a card database with its journal (CardDatabase.h).
#include "exchange/returns/CardDatabase.h"

#include <filesystem>
#include <vector>

#include "exchange/tools/CopyCommandLine.h"
#include "exchange/transfer/CardPhotos.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/variants/TrovaFiles.h"
#include "handheld/package/CardJournal.h"
#include "handheld/package/HandheldSql.h"
#include "platform/prompt/Prompter.h"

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

// Moves the station's copies of what lies beside `file` under the `suffixes` ("-journal", "-wal")
// into the set-aside folder, over what an earlier return left there, and names them in a box.
bool setAside(const std::string& onCard, const fs::path& file, const std::vector<std::string>& suffixes, std::string& why,
              std::vector<std::string>* moved) {
    const fs::path folder = file.parent_path() / kSetAsideFolder;
    const std::string card = onCard.substr(onCard.find_last_of('\\') + 1);
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string text;
    for (const std::string& suffix : suffixes) {
        const fs::path from = file.string() + suffix, to = folder / from.filename();
        fs::remove(to, ec);
        fs::rename(from, to, ec);
        if (ec) {
            why = "file accanto al database del palmare non messo da parte: " + to.string() + " (" + ec.message() + ")";
            return false;
        }
        if (moved) moved->push_back(onCard + suffix);
        text += std::string("Accanto al database del palmare ") + onCard + " c'era " +
                (suffix == "-wal" ? "un registro delle modifiche" : "un salvataggio interrotto") + " (" + card + suffix +
                ") di un altro database: non \xC3\xA8 stato applicato e una sua copia \xC3\xA8 in " + to.string() + ".\r";
    }
    prompt::MsgBox(text + "Sono stati recuperati i dati salvati nel database. Eliminare dal palmare " +
                       (suffixes.size() == 1 ? "quel file prima di avviare il programma del palmare, che lo"
                                             : "quei file prima di avviare il programma del palmare, che li") +
                       " applicherebbe al database.",
                   prompt::Exclamation);
    return true;
}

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

bool Copy(const std::string& onCard, const std::string& local, std::string& why, std::vector<std::string>* setAsideFiles,
          std::vector<std::string>* rolledBack) {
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
    const CardJournal::Journal journal = CardJournal::JudgeJournal(file);
    if (journal == CardJournal::Journal::Unjudged) {
        why = "giornale del database non verificato: copia di prova di " + name +
              " non riuscita; liberare spazio sulla postazione e ripetere il recupero";
        return false;
    }
    std::vector<std::string> foreign;
    // The handheld never keeps a log: one with frames came with another database.
    if (CardJournal::LogHasFrames(name + "-wal")) foreign.push_back("-wal");
    if (journal == CardJournal::Journal::Foreign) foreign.push_back("-journal");
    if (!foreign.empty() && !setAside(onCard, file, foreign, why, setAsideFiles)) return false;
    if (journal != CardJournal::Journal::Own) {
        removeBesides(file, false);
        return true;
    }
    if (!Settle(name, why)) return false;
    if (rolledBack) rolledBack->push_back(onCard);
    return true;
}

std::string RolledBackNotice(const std::vector<std::string>& rolledBack) {
    std::vector<CardPhotos::Skipped> lines;
    for (const std::string& f : rolledBack) lines.push_back({f, "salvataggio interrotto annullato"});
    return CardPhotos::Notice(
        lines,
        "Salvataggi interrotti sul palmare, annullati sulla copia della postazione come fa il programma del palmare al "
        "suo avvio: sono rientrati i dati salvati prima dell'interruzione, non quelli che il palmare stava salvando "
        "(controllare sul palmare le ultime particelle lavorate):");
}

}  // namespace CardDatabase
