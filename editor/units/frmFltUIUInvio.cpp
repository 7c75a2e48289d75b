// The save's batch in flight. A batch whose answer did not come back whole, or whose run ended
// while it was on its way, may or may not be on the server, and only the server can say. So
// before its first send the batch is written down in the journal (WorkJournal.h: the record in
// <user's folder>/invio/, its new documents beside it under the names they are sent under), after
// the kept package is marked with the batch's request id.
//
// The next save, load or start asks the server whether it applied the batch's id (nothing is
// applied by asking): yes settles it; an id the server does not know (never applied, or
// forgotten) is settled by the server's own rows of the batch's save time. A batch they show
// absent may still land (a send the server was slow to commit), so it keeps its record and id
// while its changes are here (the package, or the kept copy that names it): it is sent again,
// under that id, only by the save's button and after the check of the units changed since the
// load, and its record goes only when the clerk lets its changes go. Once the
// server holds it the journal marks it settled (with the rows it closed or wrote), so that no
// later start settles it again or runs its tail twice; the documents wait in attesa/ until the
// server has their files, and the record goes. A document that cannot wait there yet stays in the
// folder, and the record, written anew, says that the server holds the batch (its text emptied).
// A record that cannot be written or removed stops changes for the rest of the run, said in a
// box that names it.
//
// A record that is gone while its documents are there, cannot be read, or names another user is
// set aside whole (accantonati/ of the user's folder) and said: its documents go to attesa/ once
// the server's rows name them, and stay there otherwise; the kept package, which names the
// batch's id, is settled by the server (frmFltUIUKeep.cpp).
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <QtGlobal>

#include "editor/units/Documents.h"
#include "editor/units/PackageSave.h"
#include "editor/units/WorkJournal.h"
#include "editor/units/frmFltUIU.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/FileReplacement.h"
#include "platform/core/PlainName.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() { return workjournal::CartellaInvio(frmFltUIU::CartellaUtente()); }

// Whether the server holds the unit document's file: Unknown when it gave no answer (no
// connection, a reply cut short, an error status other than "not found", a file not written).
enum class OnServer { Yes, No, Unknown };
OnServer OnTheServer(const std::string& istatp, const std::string& nome) {
    std::string upper = core::asciiUpper(nome);
    if (!core::IsPlainName(upper) || TempFolder.empty()) return OnServer::No;
    const fs::path probe = fs::path(TempFolder) / "verifica_documento.tmp";
    const bool there = documents::Scarica(documents::UrlDocumentoUnita(upper, istatp), probe);
    std::error_code ec;
    fs::remove(probe, ec);
    if (there) return OnServer::Yes;
    // An empty reply or "not found" is the server's word; anything else is none.
    const bool answered = remote::LastDownloadFault() == remote::DownloadFault::None || remote::LastHttpStatus() == 404;
    return answered ? OnServer::No : OnServer::Unknown;
}

}  // namespace

fs::path frmFltUIU::CartellaInvio() { return Folder(); }

fs::path frmFltUIU::CartelleAccantonate() { return workjournal::CartellaAccantonati(CartellaUtente()); }

std::string frmFltUIU::conservaInvio(InvioSospeso invio) {
    if (Folder().empty()) {
        invio_ = std::move(invio);
        return "";
    }
    // What an earlier batch left (documents not yet waiting) is never thrown away for a new one.
    using workjournal::CartellaInvioStato;
    if (workjournal::StatoCartellaInvio(CartellaUtente()) != CartellaInvioStato::Assente) {
        leggiInvio();
        invio_.reset();
        if (workjournal::StatoCartellaInvio(CartellaUtente()) != CartellaInvioStato::Assente)
            return Folder().string() + " (" + kInvioPrecedente + ")";
    }
    invio_ = std::move(invio);
    const InvioSospeso& i = *invio_;
    try {
        // The batch's time, then the kept package's mark of the batch, before the record: a kept
        // package that may have gone to the server always names the batch that may hold it.
        if (const std::string why = workjournal::RegistraTimbro(CartellaUtente(), i.stamp); !why.empty())
            throw std::runtime_error(why);
        if (!daRiprendere_ && workjournal::ConservatoPresente(CartellaUtente()))  // this run's copy only
            if (const std::string why = workjournal::SegnaInvio(
                    PacchettoConservato(), {i.id, i.stamp, i.istatp, i.idTrasf, i.contate});
                !why.empty())
                throw std::runtime_error(why);
        workjournal::Registra(CartellaUtente(), i, documents::Current());
        return "";
    } catch (const std::exception& e) {
        invio_.reset();
        workjournal::RimuoviRegistrazione(CartellaUtente());  // what it left, if it can go
        return Folder().string() + " (" + e.what() + ")";
    }
}

void frmFltUIU::eliminaInvio() {
    // Not on the server: the kept package's changes are as unsaved as they look again.
    if (invio_) {
        if (workjournal::ConservatoPresente(CartellaUtente())) {
            const std::string why = workjournal::SegnaInvio(PacchettoConservato(), {});
            if (!why.empty()) qWarning("%s%s", "Segno dell'invio non tolto: ", why.c_str());  // asked again later
        }
        if (daRiprendere_ && daRiprendere_->invio.id == invio_->id) daRiprendere_->invio = {};
    }
    invio_.reset();
    if (const std::string why = workjournal::RimuoviRegistrazione(CartellaUtente()); !why.empty())
        blocca(std::string(kInvioPrecedenteNonRimosso) + why + kModificheSospese);
}

void frmFltUIU::leggiInvio() {
    invio_.reset();
    if (Folder().empty()) return;
    accantonatiDaVedere_ = workjournal::AccantonatiPresenti(CartellaUtente());
    // Written before the send and synced: without it the batch never went, unless the record was
    // lost after all (a disk's fault, an earlier version); documents left say so.
    switch (workjournal::StatoCartellaInvio(CartellaUtente())) {
    case workjournal::CartellaInvioStato::Assente: return;
    case workjournal::CartellaInvioStato::SenzaRegistrazione: accantona(); return;
    case workjournal::CartellaInvioStato::Incompiuta:
        workjournal::RimuoviRegistrazione(CartellaUtente());  // a record never finished: the batch never went
        return;
    case workjournal::CartellaInvioStato::Registrata: break;
    }
    std::optional<InvioSospeso> letto;
    try {
        letto = workjournal::LeggiRegistrazione(CartellaUtente());
    } catch (const std::exception& e) {
        qWarning("%s%s", "Invio in sospeso illeggibile: ", e.what());
    }
    // Never taken for a batch the server lacks, nor sent by another user than its own.
    if (!letto || core::asciiUpper(letto->utente) != core::asciiUpper(CurrentUser)) {
        accantona();
        return;
    }
    if (workjournal::Saldato(CartellaUtente(), *letto)) {
        // The server holds the batch and its tail has run: only documents that could not wait
        // yet may be left, then the record and the kept package of the batch go.
        const bool copiati = mettiInAttesa(*letto);
        if (daRiprendere_ && daRiprendere_->invio.id == letto->id) EliminaConservato();
        if (copiati)
            if (const std::string why = workjournal::RimuoviRegistrazione(CartellaUtente()); !why.empty())
                blocca(std::string(kNonRimosso) + why + kModificheSospese);
        attesaDaInviare_ = true;
        return;
    }
    invio_ = std::move(letto);
}

void frmFltUIU::accantona() {
    std::string why;
    const fs::path aside = workjournal::AccantonaCartella(CartellaUtente(), Folder(), why);
    if (aside.empty()) {
        // Left where it is, and said so: no new batch may be written over it (conservaInvio).
        blocca(std::string(kInvioNonAccantonato) + Folder().string() + " (" + why + ")" + kModificheSospese);
        return;
    }
    accantonatiDaVedere_ = true;
    prompt::MsgBox(std::string(kInvioAccantonato) + aside.string() + kInvioAccantonatoSeguito, prompt::Exclamation);
}

void frmFltUIU::riprendiAccantonati() {
    if (!accantonatiDaVedere_) return;
    accantonatiDaVedere_ = false;
    // Each document under the name it is sent under (the province's three digits first), by the
    // name the server's rows give it.
    const std::vector<std::pair<fs::path, std::string>> documenti = workjournal::DocumentiAccantonati(CartellaUtente());
    if (documenti.empty()) return;
    std::string nomi;
    for (const auto& d : documenti)
        nomi += (nomi.empty() ? "" : ",") + SqlLiteral::Quote(core::asciiUpper(d.second.substr(3)));
    clsKebocli& context = AppContext();
    context.ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser, "SELECT UPPER(NOMEFILE) FROM KEBOUIU_IMM WHERE UPPER(NOMEFILE) IN (" +
                                                  nomi + ")",
                                 1, context.FileTempTransito, 0) != 0)
        return;
    std::vector<std::string> lines;
    lines.resize(static_cast<std::size_t>(std::max(0, ModFileSystem::ReadAllLines(context.FileTempTransito, lines))));
    std::vector<documents::InCoda> copie;
    for (const auto& [file, nome] : documenti) {
        const std::string upper = core::asciiUpper(nome.substr(3));
        if (std::find(lines.begin(), lines.end(), upper) == lines.end()) continue;  // kept where it is
        if (workjournal::InAttesa(CartellaUtente(), nome)) continue;
        if (!workjournal::SpostaInAttesa(frmFltUIU::CartellaUtente(), file, nome)) copie.push_back({file, nome});
        attesaDaInviare_ = true;
    }
    if (!copie.empty()) AggiornaAttesa({}, copie, true);
}

std::optional<bool> frmFltUIU::salvatoSulServer(const EstremiCatastali& parcel, const std::string& user,
                                                const std::string& stamp, bool esatto) {
    packagesave::Valori v;
    const packagesave::Chiave k = packagesave::Chiave::Di(parcel, v);
    clsKebocli& context = AppContext();
    context.ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser,
                                 packagesave::SalvataggioSulServer(k, v.letterale(user), packagesave::DataSql(stamp),
                                                                   esatto),
                                 1, context.FileTempTransito, 0) != 0)
        return std::nullopt;
    std::int32_t count = -10;
    ModFileSystem::CountLinesAndMax(context.FileTempTransito, count);
    if (count < 0) return std::nullopt;
    return count > 0;
}

namespace {
std::string ListaNumeri(const std::vector<std::int32_t>& numeri) {
    std::string lista;
    for (const std::int32_t n : numeri) lista += (lista.empty() ? "" : ",") + std::to_string(n);
    return lista;
}
// The lines of the rows `sql` reads; below 0 when the read failed.
std::int32_t RigheLette(const std::string& sql) {
    clsKebocli& context = AppContext();
    context.ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser, sql, 1, context.FileTempTransito, 0) != 0) return -1;
    std::int32_t largest = -10;
    return ModFileSystem::CountLinesAndMax(context.FileTempTransito, largest);
}
}  // namespace

std::optional<bool> frmFltUIU::lottoSulServer(const EstremiCatastali& parcel, const std::string& user,
                                              const std::string& stamp, const std::vector<std::int32_t>& chiuse,
                                              const std::vector<std::int32_t>& numeri) {
    const std::optional<bool> righe = salvatoSulServer(parcel, user, stamp, true);
    if (!righe || !*righe) return righe;
    // A batch applied closed every row it names; one still open says it never was, whoever else
    // wrote rows of the same second.
    if (!chiuse.empty()) {
        const std::int32_t aperte = RigheLette("SELECT PKID_UIU FROM KEBOUIU WHERE DATA_FINE_VAL='99991231000000' AND "
                                               "PKID_UIU IN (" + ListaNumeri(chiuse) + ")");
        if (aperte < 0) return std::nullopt;
        if (aperte > 0) return false;
    }
    // And it wrote a row of its time under each of its numbers.
    if (!numeri.empty()) {
        packagesave::Valori v;
        const packagesave::Chiave k = packagesave::Chiave::Di(parcel, v);
        std::vector<std::int32_t> distinti = numeri;
        std::sort(distinti.begin(), distinti.end());
        distinti.erase(std::unique(distinti.begin(), distinti.end()), distinti.end());
        const std::int32_t scritti = RigheLette(
            "SELECT DISTINCT UNIMM FROM KEBOUIU WHERE " + k.condizione() + " AND DATA_LAV=" +
            packagesave::DataSql(stamp) + " AND UTENTE=" + v.letterale(user) + " AND UNIMM IN (" + ListaNumeri(distinti) +
            ")");
        if (scritti < 0) return std::nullopt;
        if (scritti != static_cast<std::int32_t>(distinti.size())) return false;
    }
    return true;
}

frmFltUIU::Saldo frmFltUIU::saldaInvio(bool reinvia) {
    const std::int32_t asked = SidSde::RequestApplied(CurrentUser, invio_->id, 1);
    if (asked == 0) return Saldo::Preso;
    if (asked != SidSde::kUnknownRequestId) return Saldo::Ignoto;
    // Never applied, or applied and forgotten: the rows the batch writes and closes tell.
    const std::optional<bool> salvato = lottoSulServer(invio_->parcel, invio_->utente, invio_->stamp, invio_->chiuse,
                                                       invio_->numeri);
    if (!salvato) return Saldo::Ignoto;
    if (*salvato) return Saldo::Preso;
    // Not on the server. Sent again only from the package it was made of, after the same check
    // as any save; a load, a start or the run's end leave its changes kept for the clerk to save.
    if (!reinvia) return Saldo::Rifiutato;
    const std::string id = invio_->id;
    if (!PacchettoAggiornato()) return Saldo::Fermato;  // its box said why (a Yes may have reloaded)
    const std::int32_t rc = SidSde::ExecuteSql(CurrentUser, invio_->batch, 1, id);
    if (rc == 0) return Saldo::Preso;
    return NonApplicato(rc) ? Saldo::Rifiutato : Saldo::Ignoto;
}

bool frmFltUIU::NonApplicato(std::int32_t rc) {
    // Only the server's own failure code, or a request that never left, says that the batch is
    // not on the server; any other outcome leaves it unknown.
    if (SidSde::LastWriteUnknown()) return false;
    return rc > 0 || rc == -5 || rc == -6 || rc == -10000 || (rc == -1 && remote::LastRequestNeverSent());
}

bool frmFltUIU::mettiInAttesa(const InvioSospeso& invio) {
    std::vector<documents::InCoda> attesa;
    if (!Folder().empty()) {
        for (auto& [file, nome] : workjournal::MettiInAttesa(CartellaUtente(), invio)) attesa.push_back({file, nome});
    } else {
        for (const auto& [vecchio, nuovo] : invio.nuovi)
            attesa.push_back({documents::Current() / vecchio, invio.istatp + nuovo});
    }
    // What could not be moved is copied.
    if (!attesa.empty()) AggiornaAttesa({}, attesa, true);
    bool copiati = true;
    for (const documents::InCoda& d : attesa) copiati = copiati && workjournal::InAttesa(CartellaUtente(), d.nome);
    // Sent from there only once they are on the disk there.
    workjournal::SincronizzaAttesa(CartellaUtente());
    return copiati;
}

bool frmFltUIU::invioPreso() {
    // A run that ends from here on must never offer the batch's changes again, nor run its tail
    // twice: the journal says it is settled before anything of it goes.
    const bool copiati = mettiInAttesa(*invio_);
    const std::string segno = workjournal::SegnaConcluso(CartellaUtente(), invio_->id, chiaviDelLotto(*invio_));
    if (Folder().empty()) {
        EliminaConservato();
        return true;
    }
    if (copiati) {
        // The kept package before the record: a cut between them leaves a record that the next
        // start finds settled, never changes offered as unsaved.
        EliminaConservato();
        const std::string why = workjournal::RimuoviRegistrazione(CartellaUtente());
        if (!why.empty())
            blocca(std::string(segno.empty() ? kNonRimosso : kNonRegistrato) + (segno.empty() ? why : segno) +
                   kModificheSospese);
        else if (!segno.empty())
            nonRegistrato(segno);
        return why.empty() || segno.empty();
    }
    // A document is missing from attesa: it stays here, and the record, written before the kept
    // package goes, says the server holds the batch, so that no later run clears a package by it.
    InvioSospeso tenuto = *invio_;
    tenuto.batch.clear();
    try {
        workjournal::ScriviRegistrazione(CartellaUtente(), tenuto);
    } catch (const std::exception& e) {
        // The record still says the batch is unsettled: unless the journal says it is settled,
        // the next start asks the server again and empties the package, so nothing may change.
        blocca(std::string(kInvioNonSegnato) + Folder().string() + " (" + e.what() + ")" + kModificheSospese);
        EliminaConservato();
        return segno.empty();
    }
    if (!segno.empty()) nonRegistrato(segno);
    EliminaConservato();
    return true;
}

void frmFltUIU::nonRegistrato(const std::string& segno) {
    // Nothing can settle the batch again (its record says the server holds it, or is gone), but
    // its rows are not known as the clerk's own to a later check: said, and nothing stops.
    prompt::MsgBox(std::string(kNonRegistrato) + segno + ".", prompt::Exclamation);
}

std::vector<std::int32_t> frmFltUIU::chiaviDelLotto(const InvioSospeso& i) {
    // The rows it closed were the package's; those it wrote carry its own save time and user
    // (TimbroInvio keeps the time apart from every earlier batch of the clerk's).
    packagesave::Valori v;
    const packagesave::Chiave k = packagesave::Chiave::Di(i.parcel, v);
    const std::string data = packagesave::DataSql(i.stamp);
    const std::string utente = v.letterale(i.utente);
    clsKebocli& context = AppContext();
    context.ClearTransito();
    std::vector<std::int32_t> chiavi = i.chiuse;
    if (SidSde::SelectToTextFile(CurrentUser,
                                 "SELECT PKID_UIU FROM KEBOUIU WHERE " + k.condizione() + " AND DATA_LAV=" + data +
                                     " AND UTENTE=" + utente,
                                 1, context.FileTempTransito, 1) != 0)
        return chiavi;  // the rows written not known: the check may then take them for another clerk's
    for (const std::int32_t pk : ChiaviDelTransito()) chiavi.push_back(pk);
    return chiavi;
}

std::vector<std::int32_t> frmFltUIU::ChiaviDelTransito() {
    std::vector<std::int32_t> chiavi;
    std::vector<std::string> lines;
    lines.resize(static_cast<std::size_t>(std::max(0, ModFileSystem::ReadAllLines(AppContext().FileTempTransito, lines))));
    for (const std::string& line : lines) {
        std::int32_t pk = 0;
        const std::string t = core::utf8::trim(line);
        if (std::from_chars(t.data(), t.data() + t.size(), pk).ec == std::errc() && pk > 0) chiavi.push_back(pk);
    }
    return chiavi;
}

namespace {
// The numbers in the first column of `sql`'s rows of the package, Nulls left out.
std::vector<std::int32_t> NumeriDelPacchetto(localdb::Database& db, const char* sql) {
    std::vector<std::int32_t> numeri;
    localdb::Recordset rs = db.openRecordset(sql, localdb::RecordsetType::ForwardOnly);
    for (; !rs.eof(); rs.moveNext())
        if (!rs.field(0).isNull()) numeri.push_back(UtilityVarie::NzLong(rs.field(0)));
    rs.close();
    return numeri;
}
}  // namespace

std::vector<std::int32_t> frmFltUIU::ChiaviChiuse(localdb::Database& db) {
    return NumeriDelPacchetto(
        db, "SELECT IFNULL(PKID_SERVER, CASE WHEN (OPERAZIONE & 2) = 0 THEN PKID_UIU END) FROM UIU WHERE OPERAZIONE > 0");
}

std::vector<std::int32_t> frmFltUIU::NumeriScritti(localdb::Database& db) {
    return NumeriDelPacchetto(
        db, "SELECT DISTINCT UNIMM FROM UIU WHERE OPERAZIONE > 0 AND (OPERAZIONE & 4) = 0 AND (OPERAZIONE & 3) <> 0");
}

std::vector<std::int32_t> frmFltUIU::ChiaviProprie() { return workjournal::ChiaviProprie(CartellaUtente()); }

frmFltUIU::ContoDocumenti frmFltUIU::contaDocumenti(const InvioSospeso& i, const std::vector<std::string>& presi) {
    ContoDocumenti c;
    for (const auto& nuovo : i.nuovi) {
        const std::string nome = i.istatp + nuovo.second;
        if (std::find(presi.begin(), presi.end(), nome) != presi.end())
            ++c.inviati;
        else if (workjournal::InAttesaOInvio(CartellaUtente(), nome))
            ++c.inAttesa;
        else
            switch (OnTheServer(i.istatp, nuovo.second)) {
            case OnServer::Yes: ++c.inviati; break;  // sent by an earlier run
            case OnServer::No: ++c.mancanti; break;
            case OnServer::Unknown: ++c.nonVerificati; break;
            }
    }
    // Documents of earlier saves that went with them count among those sent.
    for (const std::string& nome : presi)
        c.inviati += std::none_of(i.nuovi.begin(), i.nuovi.end(), [&](const auto& n) { return i.istatp + n.second == nome; });
    return c;
}

frmFltUIU::Saldato frmFltUIU::saldaInvioPendente(const char* seIgnoto, bool ricarica, bool reinvia) {
    if (!invio_) return Saldato::Libero;
    switch (saldaInvio(reinvia)) {
    case Saldo::Rifiutato:
        // Not on the server yet, but bytes that left may still land: while the changes it was made
        // of are here to be sent again (the package in hand, or the kept copy that names it), the
        // batch keeps its record and id, and goes again only under that id. Otherwise nothing can
        // be sent twice, and the record goes.
        if (!reinvia && modificheDelLottoPresenti()) return Saldato::Libero;
        eliminaInvio();
        return Saldato::Libero;
    case Saldo::Fermato:
        return Saldato::Fermo;
    case Saldo::Ignoto:
        prompt::MsgBox(std::string(seIgnoto) + "\r" + SidSde::LastServerError(), prompt::Exclamation);
        return Saldato::Fermo;
    case Saldo::Preso:
        break;
    }
    if (!invioPreso()) return Saldato::Fermo;  // its box said why; the next start settles it
    const InvioSospeso i = *std::exchange(invio_, std::nullopt);
    concludiSalvataggio(i, true, ricarica);
    return Saldato::Concluso;
}

bool frmFltUIU::modificheDelLottoPresenti() {
    if (daRiprendere_) return daRiprendere_->invio.id == invio_->id;
    try {
        return DbUiuAperto != 0 && DbUiu.isOpen() && ModificheNonSalvate();
    } catch (const core::RuntimeError&) {
        return false;
    }
}

bool frmFltUIU::saldaPrimaDelCaricamento(const char* seIgnoto) {
    return saldaInvioPendente(seIgnoto, false, false) != Saldato::Fermo;
}
