#pragma once
// The journal of a clerk's unsaved work on one parcel package: the files outside the temp folder
// that let the work outlive a kill, a lost answer or a disk that refuses a write, and the rules
// of their states. The unit workspace's forms (frmFltUIUKeep, frmFltUIUInvio, frmFltUIULoad,
// frmFltUIUSave) go through these functions for every path, read, write and removal of those
// files, and never touch them themselves.
//
//     <DataFolder>/pacchetto/utenti/<USER>/uiu.mdb        the kept package, CONSERVATO its state
//     <DataFolder>/pacchetto/utenti/<USER>/invio/         the batch in flight (frmFltUIUInvio.cpp)
//     <DataFolder>/pacchetto/utenti/<USER>/accantonati/   copies set aside, never deleted here
//     <DataFolder>/pacchetto/utenti/<USER>/attesa/        saved documents the server has not taken
//     <DataFolder>/pacchetto/utenti/<USER>/concluse       ids of the batches whose tail has run, each
//                                                         with the server keys its batch closed or wrote
//     <DataFolder>/pacchetto/utenti/<USER>/ultimo_invio   the save times of the latest batches recorded
//     <DataFolder>/pacchetto/utenti/<USER>/cedute         server keys of units the clerk's batches gave
//                                                         away by a change of parcel, each with its
//                                                         transformation
//     <DataFolder>/pacchetto/utenti/<USER>/non_attribuiti/  documents of an earlier version's copy
//                                                         whose unit it does not tell
//
// States, told by ids and never by the clock: no work; edits kept (a kept package whose INVIO is
// empty: never offered to the server, so the next start offers it without asking); batch recorded
// (the kept package names the batch's request id, the record is written: whether it left is not
// known); batch sent, outcome unknown (the same files: only the server settles them, by the id or
// its rows: those of its save time, none of the rows it closes still open, a row of that time
// under each number it writes); settled (the id is in `concluse`: its tail ran, what is
// left is only removed); set aside (accantonati/). Each write is made whole beside its place,
// synced, renamed and the folder synced; a failure comes back as the text that names the file and
// why, for the caller's box, and nothing after it goes on as if it had happened.
//
//     const std::string why = workjournal::SegnaConcluso(id);
//     if (!why.empty()) { box(why); stop editing; }
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/workspace/ParticellaCorrente.h"
#include "platform/localdb/LocalDb.h"

namespace workjournal {

enum class Stato { NessunLavoro, ModificheConservate, InvioRegistrato, InvioSenzaEsito, Saldato, Accantonato };

// The user's folder under `dataFolder` (empty when there is none): the name in capitals, letters,
// digits, "_" and "-" as they are, any other byte as %XX.
std::filesystem::path CartellaUtente(const std::string& dataFolder, const std::string& user);

// A new id for a kept state or a batch (32 hex digits).
std::string NuovoId();

// ---- The batch in flight: <user>/invio/invio.mdb, INVIO (request id, text, aggiorna_terreni
// block, units sent, parcel, save time, user, transformation, rows it closes, numbers of the
// rows it writes) and NUOVI (each new
// document: its name in current/, its new name), beside each new document under the name it is
// sent under.
struct Lotto {
    std::string id, batch, blocco, istatp, stamp, utente;
    EstremiCatastali parcel;
    std::int32_t contate = 0;
    std::int32_t idTrasf = 0;  // the pending transformation at the save
    std::vector<std::pair<std::string, std::string>> nuovi;  // the name in current/, the new name
    std::vector<std::int32_t> chiuse;  // server keys of the unit rows it closes
    std::vector<std::int32_t> numeri;  // unit numbers of the rows it writes
};
std::filesystem::path CartellaInvio(const std::filesystem::path& userFolder);
// The record written whole beside its place, synced, renamed into place, and the folder synced;
// an exception says why it could not be.
void ScriviRegistrazione(const std::filesystem::path& userFolder, const Lotto& lotto);
// The batch's folder made anew, each new document copied into it from `from` (its name in
// `from`, the name it is sent under there; their bytes are not synced one by one, a hundred syncs
// a save: the settle takes a copy a cut left short from the kept package), then the record
// (ScriviRegistrazione): the record never names a file that is not there. An exception says why
// it could not be.
void Registra(const std::filesystem::path& userFolder, const Lotto& lotto, const std::filesystem::path& from);
// The record an earlier run left: nothing when it is not there whole (no id, user or time); an
// exception when it cannot be read.
std::optional<Lotto> LeggiRegistrazione(const std::filesystem::path& userFolder);
// The documents, then the record, then the folder: "" when all is gone, else what stays and why.
std::string RimuoviRegistrazione(const std::filesystem::path& userFolder);
// What invio/ holds: nothing; a folder without a record and nothing else in it (a record never
// finished: the batch never went); documents without their record (lost after all: set aside);
// a record, readable or not.
enum class CartellaInvioStato { Assente, Incompiuta, SenzaRegistrazione, Registrata };
CartellaInvioStato StatoCartellaInvio(const std::filesystem::path& userFolder);
// Whether the server is known to hold the record's batch and its tail has run: its text was
// emptied once the server took it, or its id is among the settled ones.
bool Saldato(const std::filesystem::path& userFolder, const Lotto& lotto);
// The parcel of a record's LIVELLO, ISTATP, COD_NAZIONALE, FOGLIO, PARTICELLA and SUB.
EstremiCatastali ParticellaDi(const localdb::Recordset& rs);

// `path` (a file or a whole folder) gone from the disk and its folder synced; "" when it is
// gone, else "<path> (<why>)".
std::string Rimuovi(const std::filesystem::path& path);

// Whether the tail of the batch `id` has run (its record, if one is left, only waits to go).
bool Concluso(const std::filesystem::path& userFolder, const std::string& id);
// `id` added to the settled ids, durably, with the server keys of the unit rows its batch closed
// or wrote; "" or "<file> (<why>)". Only the last 64 batches are kept.
std::string SegnaConcluso(const std::filesystem::path& userFolder, const std::string& id,
                          const std::vector<std::int32_t>& chiavi = {});
// The server keys the clerk's settled batches closed or wrote: rows of his own work, whoever the
// server names on them (the since-load check's own keys).
std::vector<std::int32_t> ChiaviProprie(const std::filesystem::path& userFolder);

// The server keys of the units a batch gives away by the change of parcel `idTrasf`, added to those
// recorded, durably, before the batch is recorded; "" or "<file> (<why>)". Only the last 64 are
// kept. The receiving side takes the row given away by its key, never a later unit of its number.
std::string SegnaCedute(const std::filesystem::path& userFolder, std::int32_t idTrasf,
                        const std::vector<std::int32_t>& chiavi);
// Those recorded for `idTrasf`, the latest last.
std::vector<std::int32_t> Cedute(const std::filesystem::path& userFolder, std::int32_t idTrasf);

// A new, unused folder name under the user's accantonati/ (its time, then "-2", "-3"...).
std::filesystem::path NuovaCartellaAccantonata(const std::filesystem::path& userFolder);
// <user>/accantonati/ and whether it holds anything.
std::filesystem::path CartellaAccantonati(const std::filesystem::path& userFolder);
bool AccantonatiPresenti(const std::filesystem::path& userFolder);
// The documents of every set-aside folder (a name of more than the province's three digits, no
// record of a batch), each with the name it is sent under.
std::vector<std::pair<std::filesystem::path, std::string>> DocumentiAccantonati(const std::filesystem::path& userFolder);
// `items` (a path and the name it takes) moved, in order, into a new folder of accantonati/, every
// folder synced: the folder, or empty with `why` when the first cannot go (then nothing moved). A
// later item that cannot go is copied there; one that cannot be copied either is not there, and
// `why` names it ("<path> (<why>)").
std::filesystem::path Accantona(const std::filesystem::path& userFolder,
                                const std::vector<std::pair<std::filesystem::path, std::string>>& items,
                                std::string& why);
// `folder` moved whole to a new folder of accantonati/: that folder, or empty with `why`.
std::filesystem::path AccantonaCartella(const std::filesystem::path& userFolder, const std::filesystem::path& folder,
                                        std::string& why);

// The save time of a new batch: `now`, or one second after the last batch this folder recorded
// when the clock stands at or up to two hours before it (two saves in one second, the autumn
// hour); a clock put back further is taken as put right, and its time used. Either way never the
// time of a batch the folder recorded (the latest 256), so that the rows of one of the clerk's
// batches from this station never carry another's time.
std::string TimbroInvio(const std::filesystem::path& userFolder, const std::string& now);
// That time added to those recorded, before the batch is recorded; "" or "<file> (<why>)".
std::string RegistraTimbro(const std::filesystem::path& userFolder, const std::string& stamp);

// What the kept package's CONSERVATO says of a batch made from it: its request id (empty: none,
// the kept edits never went), save time, pending transformation, units sent, province of its new
// documents.
struct SegnoInvio {
    std::string id, stamp, istatp;
    std::int32_t idTrasf = 0, contate = 0;
};
// The columns CONSERVATO has since batches are named in it.
inline constexpr const char* kColonneSegno =
    "ID TEXT(32), INVIO TEXT(64), DATA_INVIO TEXT(14), ID_TRASF_INVIO LONG, CONTATE LONG, PROVINCIA_DOC TEXT(3)";
// The kept package `kept` marked as the source of the batch `s` (or unmarked with an empty id);
// "" or "<file> (<why>)".
std::string SegnaInvio(const std::filesystem::path& kept, const SegnoInvio& s);

// ---- The kept package: <user>/uiu.mdb, the package's tables and CONSERVATO, and <user>/current/,
// its new documents.
std::filesystem::path PacchettoConservato(const std::filesystem::path& userFolder);
std::filesystem::path DocumentiConservati(const std::filesystem::path& userFolder);
bool ConservatoPresente(const std::filesystem::path& userFolder);
// What CONSERVATO says of the kept package.
struct Conservato {
    EstremiCatastali parcel;
    std::int32_t idLav = 0;
    std::string area;
    std::string stamp;  // when it was kept, for the question only
    std::string id;     // this kept state
    SegnoInvio invio;   // the batch made from it, if any
    bool precedente = false;  // kept by an earlier version, naming no batch
};
// Nothing when there is no kept package or it names no parcel; a core::RuntimeError when it
// cannot be read.
std::optional<Conservato> LeggiConservato(const std::filesystem::path& userFolder);
// `read` given the kept package opened read-only; a core::RuntimeError when it cannot be.
void LeggiDalConservato(const std::filesystem::path& userFolder, const std::function<void(localdb::Database&)>& read);
// The kept package copied to `to` (which must not be there); an exception says why not.
void CopiaConservato(const std::filesystem::path& userFolder, const std::filesystem::path& to);
// The kept package's documents copied into `to` over any there: "" or "<file> (<why>)" for each
// that could not be, one a line.
std::string RipristinaDocumenti(const std::filesystem::path& userFolder, const std::filesystem::path& to);
// The kept package and its documents moved to a new set-aside folder: that folder, or empty with
// `why` when the package stays in place (Accantona).
std::filesystem::path AccantonaConservato(const std::filesystem::path& userFolder, std::string& why);
// <user>/non_attribuiti/: documents of a copy an earlier version kept whose unit it does not tell,
// for the person to add again. `name` copied there from the kept package's documents: "" or
// "<file> (<why>)".
std::filesystem::path CartellaNonAttribuiti(const std::filesystem::path& userFolder);
std::string NonAttribuito(const std::filesystem::path& userFolder, const std::string& name);
struct Conservazione {
    EstremiCatastali parcel;
    std::int32_t idLav = 0;
    std::string area, stamp;
};
// `db` written whole as the kept package under a new id, no batch named in it: first its new
// documents `names` copied from `from` into current/ (and any other dropped there), then the
// package beside its place, synced, renamed into place and the folder synced. "" or
// "<kept package> (<why>)".
std::string Conserva(const std::filesystem::path& userFolder, localdb::Database& db, const Conservazione& c,
                     const std::filesystem::path& from, const std::vector<std::string>& names);

// The kept package and its documents gone: "" or "<file> (<why>)".
std::string RimuoviConservato(const std::filesystem::path& userFolder);

// What an earlier version kept in the shared folder <dataFolder>/pacchetto goes to its user's
// folder: the batch in flight and the kept package to the batch's user, or else all of it to
// `user`. What the user's folder holds already is never replaced: a waiting document joins the
// others, anything else stays for a later open.
void PrendiCartellaComune(const std::string& dataFolder, const std::string& user);

// ---- The waiting documents: <user>/attesa/, each under the name it is sent under, until the
// server has its file.
std::filesystem::path CartellaAttesa(const std::filesystem::path& userFolder);
// `file` moved into attesa/ as `name`: false when it stays where it was.
bool SpostaInAttesa(const std::filesystem::path& userFolder, const std::filesystem::path& file, const std::string& name);
// `file` copied into attesa/ as `name`, over one there: false when it could not be.
bool CopiaInAttesa(const std::filesystem::path& userFolder, const std::filesystem::path& file, const std::string& name);
// Whether attesa/ holds anything.
bool AttesaPresente(const std::filesystem::path& userFolder);
// Whether `name` waits in attesa/; or there or in the record's folder (InAttesaOInvio).
bool InAttesa(const std::filesystem::path& userFolder, const std::string& name);
bool InAttesaOInvio(const std::filesystem::path& userFolder, const std::string& name);
// attesa/'s documents copied into `to` where it has none of their name; false when there is no
// attesa/.
bool CopiaAttesa(const std::filesystem::path& userFolder, const std::filesystem::path& to);
// A settled batch's new documents into attesa/: each moved from the record's folder, or from the
// kept package while it is the batch's (`lotto.batch` not empty) when the record's copy is
// missing or short; those already there are left. Returned: those that could not be moved (the
// file to copy, the name), for the caller to copy.
std::vector<std::pair<std::filesystem::path, std::string>> MettiInAttesa(const std::filesystem::path& userFolder,
                                                                          const Lotto& lotto);
// `name` gone from attesa/ (the server has its file).
void TogliDallAttesa(const std::filesystem::path& userFolder, const std::string& name);
// attesa/'s entries on the disk, before anything is sent from there.
void SincronizzaAttesa(const std::filesystem::path& userFolder);

// For tests: a removal of a path for which `refuse` returns true fails as a disk that refuses it
// would (a read-only mount, changed rights). Empty: none.
void RifiutaRimozioni(std::function<bool(const std::filesystem::path&)> refuse);

// The journal's state as its files say it.
Stato StatoDi(const std::filesystem::path& userFolder);

}  // namespace workjournal
