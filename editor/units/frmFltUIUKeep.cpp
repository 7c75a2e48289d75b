// The kept package of the unit workspace: a copy of uiu.mdb with unsaved changes, outside the
// temp folder, so that a run that ends without the person's word (killed, the machine off, the
// session lost) leaves the work for the next run to take back. Each user of the machine has
// a folder of their own, whose files only the journal reads and writes (WorkJournal.h: uiu.mdb
// and current/, attesa/, non_attribuiti/).
//
// ConservaPacchetto follows every command that changes the package (never over a copy of an
// earlier run not yet offered back); CONSERVATO carries the copy's own id and, once a batch is
// made from it, the batch's request id (WorkJournal.h). The load offers the copy back
// (riprendiConservato) without asking the server when no batch was made from it; otherwise the
// server says by the batch's id whether it holds it. It is removed once the package it replaces
// holds nothing unsaved.
// The waiting documents are the save's: they stay until the server has them, whatever becomes
// of the package.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <vector>

#include <QtGlobal>

#include "editor/units/Documents.h"
#include "editor/units/PackageSave.h"
#include "editor/units/WorkJournal.h"
#include "editor/units/frmFltUIU.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/FileReplacement.h"
#include "platform/core/PlainName.h"
#include "platform/core/RuntimeError.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() { return frmFltUIU::CartellaUtente(); }

std::string text(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// The end of a box that names where a kept copy was set aside: what of it is not there.
std::string AccantonatoSenza(const std::string& why) {
    return why.empty() ? "." : ", senza i loro documenti nuovi (" + why + ").";
}

// The new documents the package names that current/ holds.
std::vector<std::string> NewDocuments(localdb::Database& db) {
    std::vector<std::string> names;
    localdb::Recordset rs =
        db.openRecordset("SELECT NOMEFILE FROM IMMUIU WHERE STATO=1", localdb::RecordsetType::ForwardOnly);
    for (; !rs.eof(); rs.moveNext()) {
        const std::string name = text(rs.field(0));
        std::error_code ec;
        if (core::IsPlainName(name) && fs::is_regular_file(documents::Current() / name, ec)) names.push_back(name);
    }
    rs.close();
    return names;
}

void RemoveFile(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) localdb::removeDatabaseFile(file);
}

}  // namespace

fs::path frmFltUIU::CartellaUtente() { return workjournal::CartellaUtente(DataFolder, CurrentUser); }

fs::path frmFltUIU::PacchettoConservato() { return workjournal::PacchettoConservato(Folder()); }

fs::path frmFltUIU::DocumentiConservati() { return workjournal::DocumentiConservati(Folder()); }

void frmFltUIU::ConservaPacchetto() {
    if (Folder().empty() || DbUiuAperto == 0 || !DbUiu.isOpen()) return;
    // A kept package not yet offered back is another run's work: never written over.
    if (daRiprendere_) return;
    std::string why;
    try {
        if (!ModificheNonSalvate()) {
            EliminaConservato();
            return;
        }
        why = workjournal::Conserva(Folder(), DbUiu,
                                    {particellaPacchetto_, IdLavPacchetto, txtSupPart.text(), UtilityVarie::GetNowStamp()},
                                    documents::Current(), NewDocuments(DbUiu));
    } catch (const std::exception& e) {
        why = PacchettoConservato().string() + " (" + e.what() + ")";
    }
    if (why.empty()) {
        conservaFallita_.clear();
        return;
    }
    // The package itself holds the change, but a kill would lose it: no further change until a
    // copy can be made again (the save stays open).
    conservaFallita_ = why;
    prompt::MsgBox(std::string(kConservazioneFallita) + conservaFallita_ + kConservazioneFallitaSeguito, prompt::Exclamation);
}

void frmFltUIU::EliminaConservato() {
    if (Folder().empty()) return;
    // A copy that could not be read nor set aside stays where its box says: nothing tells what it
    // holds, so neither a settled batch nor changes let go are a reason to remove it.
    if (!daRiprendere_ && !conservatoFermo_.empty()) return;
    daRiprendere_.reset();
    conservatoFermo_.clear();
    // Left on the disk, it would be offered again as unsaved, or written over by the next change.
    const std::string why = workjournal::RimuoviConservato(Folder());
    if (!why.empty() && bloccato_.empty()) blocca(std::string(kConservatoNonRimosso) + why + kModificheSospese);
}

fs::path frmFltUIU::DocumentiInAttesa() { return workjournal::CartellaAttesa(Folder()); }

fs::path frmFltUIU::DocumentiNonAttribuiti() { return workjournal::CartellaNonAttribuiti(Folder()); }

void frmFltUIU::mettiDaParte(const std::vector<DocumentoSenzaUnita>& senza) {
    if (senza.empty()) return;
    std::string testo = kNonAttribuiti;
    bool nuovi = false;
    std::string persi;
    for (const DocumentoSenzaUnita& d : senza) {
        testo += "\r" + d.nome + " (unit\xC3\xA0 " + std::to_string(d.unimm) + ")";
        if (!d.nuovo) continue;
        // The kept copy's file: the next copy of the package, or the next load, would drop it.
        const std::string why = workjournal::NonAttribuito(Folder(), d.nome);
        if (!why.empty()) persi += "\r" + why;
        nuovi = nuovi || why.empty();
    }
    if (nuovi) testo += "\r" + std::string(kConservatiIn) + DocumentiNonAttribuiti().string();
    if (!persi.empty()) testo += "\r" + std::string(kNonConservati) + persi;
    prompt::MsgBox(testo, prompt::Exclamation);
}

void frmFltUIU::AggiornaAttesa(const std::vector<documents::InCoda>& provati,
                               const std::vector<documents::InCoda>& rimasti, bool quiet) {
    if (DocumentiInAttesa().empty()) return;
    auto rimasto = [&](const std::string& nome) {
        return std::any_of(rimasti.begin(), rimasti.end(), [&](const documents::InCoda& r) { return r.nome == nome; });
    };
    for (const documents::InCoda& d : provati)
        if (!rimasto(d.nome)) workjournal::TogliDallAttesa(Folder(), d.nome);
    if (rimasti.empty()) return;
    std::string nonConservati;
    for (const documents::InCoda& d : rimasti)
        if (core::IsPlainName(d.nome) && !workjournal::CopiaInAttesa(Folder(), d.file, d.nome))
            nonConservati += "\r" + d.nome;
    // Without its copy a document waits only in the temp folder, which the end of the run empties.
    if (!nonConservati.empty() && !quiet)
        prompt::MsgBox(std::string(kAttesaNonConservata) + nonConservati + "\r" + DocumentiInAttesa().string(),
                       prompt::Exclamation);
}

std::vector<std::string> frmFltUIU::RiprendiAttesa() {
    attesaDaInviare_ = false;
    if (!workjournal::CopiaAttesa(Folder(), documents::Upload())) return {};
    const std::vector<documents::InCoda> tutti = documents::Coda();
    if (tutti.empty()) return {};
    const std::vector<documents::InCoda> rimasti = documents::InviaCoda(tutti);
    AggiornaAttesa(tutti, rimasti);
    std::vector<std::string> presi;
    for (const documents::InCoda& d : tutti)
        if (std::none_of(rimasti.begin(), rimasti.end(), [&](const documents::InCoda& r) { return r.nome == d.nome; }))
            presi.push_back(d.nome);
    return presi;
}

EstremiCatastali frmFltUIU::particellaDi(const localdb::Recordset& rs) { return workjournal::ParticellaDi(rs); }

void frmFltUIU::leggiConservato() {
    daRiprendere_.reset();
    conservatoFermo_.clear();
    workjournal::PrendiCartellaComune(DataFolder, CurrentUser);
    attesaDaInviare_ = workjournal::AttesaPresente(Folder());
    if (!workjournal::ConservatoPresente(Folder())) return;
    try {
        daRiprendere_ = workjournal::LeggiConservato(Folder());
    } catch (const core::RuntimeError& e) {
        // A copy that cannot be read cannot be offered, and is never deleted: it is set aside and
        // said; one that cannot be set aside stays, and the loads are read-only while it does.
        qWarning("%s%s", "Pacchetto conservato illeggibile: ", e.what());
        std::string why;
        const fs::path aside = accantonaConservato(why);
        if (aside.empty()) {
            conservatoFermo_ = std::string(kConservatoIlleggibileFermo) + PacchettoConservato().string() + " (" + why + ").";
            prompt::MsgBox(conservatoFermo_, prompt::Exclamation);
        } else {
            prompt::MsgBox(std::string(kConservatoIlleggibile) + aside.string() + AccantonatoSenza(why), prompt::Exclamation);
        }
    }
}

std::optional<bool> frmFltUIU::conservatoSulServer(const Conservato& c) {
    // An earlier version's copy names no batch: a save of the user on the parcel since it tells.
    if (c.precedente) return salvatoSulServer(c.parcel, CurrentUser, c.stamp, false);
    // Edits never made into a batch never left the station; a batch whose record the load has
    // just found absent is sent again, under its id, from the package this offer gives back.
    if (c.invio.id.empty() || (invio_ && invio_->id == c.invio.id)) return false;
    const std::int32_t asked = SidSde::RequestApplied(CurrentUser, c.invio.id, 1);
    if (asked == 0) return true;
    if (asked != SidSde::kUnknownRequestId) return std::nullopt;
    // Never applied, or forgotten: the rows the batch writes and those of the copy it closes tell.
    std::vector<std::int32_t> chiuse, numeri;
    try {
        workjournal::LeggiDalConservato(Folder(), [&](localdb::Database& kept) {
            chiuse = ChiaviChiuse(kept);
            numeri = NumeriScritti(kept);
        });
    } catch (const core::RuntimeError&) {
        return std::nullopt;  // what it closes not known: it stays to be asked again
    }
    return lottoSulServer(c.parcel, CurrentUser, c.invio.stamp, chiuse, numeri);
}

void frmFltUIU::concludiConservato(const Conservato& c) {
    const fs::path user = CartellaUtente();
    if (c.invio.id.empty() || workjournal::Concluso(user, c.invio.id)) return;
    // The batch's record is gone (set aside, or lost): its tail runs from what the kept copy says.
    packagesave::Valori v;
    InvioSospeso i;
    i.id = c.invio.id;
    i.stamp = c.invio.stamp;
    i.istatp = c.invio.istatp;
    i.utente = CurrentUser;
    i.parcel = c.parcel;
    i.contate = c.invio.contate;
    i.idTrasf = c.invio.idTrasf;
    i.blocco = packagesave::AggiornaTerreni(packagesave::Chiave::Di(c.parcel, v), packagesave::DataSql(i.stamp),
                                            v.letterale(CurrentUser));
    try {
        workjournal::LeggiDalConservato(Folder(), [&](localdb::Database& kept) { i.chiuse = ChiaviChiuse(kept); });
    } catch (const core::RuntimeError& e) {
        qWarning("%s%s", "Pacchetto conservato illeggibile: ", e.what());
    }
    const std::string why = workjournal::SegnaConcluso(user, i.id, chiaviDelLotto(i));
    if (!why.empty()) {
        // Unmarked, a later start would run it again: nothing may change until then.
        blocca(std::string(kNonRegistrato) + why + kModificheSospese);
        return;
    }
    concludiSalvataggio(i, true, false);
}

bool frmFltUIU::riprendiConservato() {
    if (!daRiprendere_) return false;
    const std::string date = VersionDate ? VersionDate() : std::string(kOfficialVersion);
    if (date != kOfficialVersion) return false;  // offered at a load where it can be saved
    const Conservato c = *daRiprendere_;
    conservatoFermo_.clear();  // said anew below while the copy still cannot be settled
    const EstremiCatastali& p = c.parcel;
    const std::string which = "Le modifiche della particella " + GestTabelle::LeggiNomeComune(p.COD_NAZIONALE) +
                              " foglio " + std::to_string(p.FOGLIO) + " particella " +
                              UtilityVarie::FormatParcelSub(p.PARTICELLA, p.SUB) + " del " +
                              UtilityVarie::FormatDateTimeDMY(c.stamp);
    // A copy a batch was made from outlives its save when the batch's record is gone: the server,
    // by the batch's id or its rows, says whether it holds it. Unanswered, the copy waits, the
    // load is read-only, and the next load asks again.
    const std::optional<bool> salvato = conservatoSulServer(c);
    if (!salvato) {
        conservatoFermo_ = which + kConservatoNonVerificato + PacchettoConservato().string() + ".";
        prompt::MsgBox(conservatoFermo_, prompt::Exclamation);
        return false;
    }
    if (*salvato) {
        concludiConservato(c);
        std::string why;
        const fs::path aside = accantonaConservato(why);
        if (aside.empty()) {
            // Left in place, and so never deleted by this load: the next load asks again.
            conservatoFermo_ = which + kConservatoNonAccantonato + PacchettoConservato().string() + " (" + why + ").";
            prompt::MsgBox(conservatoFermo_, prompt::Exclamation);
            return false;
        }
        daRiprendere_.reset();
        prompt::MsgBox(which + (c.precedente ? kConservatoAccantonatoPrecedente : kConservatoAccantonato) + aside.string() +
                           AccantonatoSenza(why),
                       prompt::Exclamation);
        return false;
    }
    const std::string question = which + " non sono state salvate.\r" + kRiprendi;
    // The kept work goes only when the discard is confirmed: a No or an Esc to that takes it back.
    if (prompt::MsgBox(question, prompt::YesNo | prompt::Question) != prompt::Yes &&
        prompt::MsgBox(kModificheNonSalvate, prompt::YesNo | prompt::Question | prompt::DefaultButton2) == prompt::Yes) {
        // Let go: a batch of them the server does not hold yet goes with them.
        if (invio_ && invio_->id == c.invio.id) eliminaInvio();
        EliminaConservato();
        return false;
    }
    daRiprendere_.reset();
    const fs::path path = DbUiu.name();
    // Taken back beside the package: a copy that cannot be leaves the open package as it was, so
    // the load goes on without asking the server to make a new one.
    const fs::path taken = path.parent_path() / "uiu-ripreso.mdb";
    localdb::Database held = DbUiu;
    DbUiu = localdb::Database();
    std::vector<DocumentoSenzaUnita> senza;
    try {
        RemoveFile(taken);
        workjournal::CopiaConservato(Folder(), taken);
        DbUiu = localdb::Database::open(taken);
        DbUiu.execute("PRAGMA synchronous=OFF");
        DbUiu.execute("PRAGMA journal_mode=MEMORY");
        DbUiu.execute("DROP TABLE CONSERVATO");
        senza = completaPacchetto();
        DbUiu.close();
        held.close();
        fs::rename(taken, path);
        DbUiu = localdb::Database::open(path);
        DbUiu.execute("PRAGMA synchronous=OFF");
        DbUiu.execute("PRAGMA journal_mode=MEMORY");
    } catch (const std::exception& e) {
        qWarning("%s%s", "Pacchetto conservato non ripreso: ", e.what());
        if (DbUiu.isOpen()) DbUiu.close();
        RemoveFile(taken);
        prompt::MsgBox(kNonRipreso, prompt::Exclamation);
        if (held.isOpen()) {
            DbUiu = held;
            // Read again: one that still reads waits for the next load, one that does not is set aside.
            leggiConservato();
        } else {
            // A new package for the load that follows; the kept copy stays for the next run.
            DbUiuAperto = 0;
            RemoveFile(path);
        }
        return false;
    }
    mettiDaParte(senza);
    ParticellaCorrente = p;
    IdLavPacchetto = c.idLav;
    txtSupPart.setText(c.area);
    return true;
}

fs::path frmFltUIU::accantonaConservato(std::string& why) {
    return workjournal::AccantonaConservato(Folder(), why);
}

void frmFltUIU::ripristinaDocumenti() {
    // One missing from the package in hand would be dropped from the kept copy by its next copy.
    const std::string why = workjournal::RipristinaDocumenti(Folder(), documents::Current());
    if (!why.empty()) blocca(std::string(kDocumentiNonRipresi) + why + kModificheSospese);
}
