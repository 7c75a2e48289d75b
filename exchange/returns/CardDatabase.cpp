// The copy of a card database with its journal (CardDatabase.h).
#include "exchange/returns/CardDatabase.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "exchange/tools/CopyCommandLine.h"
#include "exchange/transfer/CardPhotos.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/variants/TrovaFiles.h"
#include "handheld/package/CardJournal.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/FileReplacement.h"
#include "platform/core/Sha256.h"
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
    const std::string card = onCard.substr(onCard.find_last_of('\\') + 1);
    std::vector<fs::path> to;
    if (!CardJournal::SetAside(file, suffixes, to, why)) {
        why = "file accanto al database del palmare non messo da parte: " + why;
        return false;
    }
    std::string text;
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
        const std::string& suffix = suffixes[i];
        if (moved) moved->push_back(onCard + suffix);
        text += std::string("Accanto al database del palmare ") + onCard + " c'era " +
                (suffix == "-wal" ? "un registro delle modifiche" : "un salvataggio interrotto") + " (" + card + suffix +
                ") di un altro database: non \xC3\xA8 stato applicato e una sua copia \xC3\xA8 in " + to[i].string() + ".\r";
    }
    prompt::MsgBox(text + "Sono stati recuperati i dati salvati nel database. Il programma del palmare, al suo avvio, mette " +
                       (suffixes.size() == 1 ? "quel file" : "quei file") + " da parte nella cartella " +
                       CardJournal::kSetAsideFolder + " accanto al database, senza applicarl" +
                       (suffixes.size() == 1 ? "o." : "i."),
                   prompt::Exclamation);
    return true;
}

// The station's word that it told of the interrupted save whose journal beside `file` it rolled
// back: the journal's and the database's digests, beside the copy under a name no copy takes.
// A card returned again before the handheld ran keeps that journal, and it is not told twice.
// Copy writes the word under the waiting name; Told makes it the word once the return went through.
constexpr const char* kTold = ".annullato";
constexpr const char* kToldWaiting = ".annullato-in-attesa";
fs::path toldFile(const fs::path& file, const char* suffix = kTold) { return file.string() + suffix; }

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string journalPrint(const fs::path& file) {
    const std::string journal = core::FileSha256Hex(file.string() + "-journal"), db = core::FileSha256Hex(file);
    return journal.empty() || db.empty() ? std::string() : journal + " " + db;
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
    // A journal of an earlier card must not be rolled into this card's database, nor the word of
    // a return that stopped taken for this one's.
    removeBesides(file, false);
    std::error_code ec;
    fs::remove(toldFile(file, kToldWaiting), ec);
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
    bool unjudged = false;
    const std::vector<std::string> foreign = CardJournal::Foreign(file, unjudged);
    if (unjudged) {
        why = "giornale del database non verificato: copia di prova di " + name +
              " non riuscita; liberare spazio sulla postazione e ripetere il recupero";
        return false;
    }
    if (!foreign.empty() && !setAside(onCard, file, foreign, why, setAsideFiles)) return false;
    // What is left beside it is its own.
    const bool ownJournal = CardJournal::JournalIsHot(name + "-journal");
    const bool ownLog = CardJournal::LogHasFrames(name + "-wal");
    if (!ownJournal && !ownLog) {
        removeBesides(file, false);
        return true;
    }
    const std::string print = ownJournal ? journalPrint(file) : std::string();
    if (!Settle(name, why)) return false;
    // A log with committed rows is the database's own: its rows came, nothing was lost.
    if (!ownJournal) return true;
    const bool told = !print.empty() && readText(toldFile(file)) == print;
    if (told) return true;
    if (!print.empty()) core::replaceFile(toldFile(file, kToldWaiting), print);
    if (rolledBack) rolledBack->push_back(onCard);
    return true;
}

void Told(const std::string& local) {
    const std::string waiting = kToldWaiting;
    std::vector<fs::path> words;
    std::error_code ec;
    for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > waiting.size() && name.compare(name.size() - waiting.size(), waiting.size(), waiting) == 0)
            words.push_back(it->path());
    }
    for (const fs::path& w : words) {
        const std::string name = w.string();
        fs::rename(w, name.substr(0, name.size() - waiting.size()) + kTold, ec);
    }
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
