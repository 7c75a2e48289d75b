// "SALVA NUOVA SITUAZIONE" of the unit workspace: the three refusals, the statement batch built
// from the package's marks (units closed and inserted, address and document staging rows,
// work-list rows), the sequence value that names new documents, aggiorna_terreni, the
// transformation check, the documents queued in upload/ and the reload.
//
// The package's own changes (document states, removed documents, new names) are made in one
// local transaction that commits only after the server took the batch; the document files move
// from current/ under their old names straight to upload/ under their new ones only then, and
// what upload/ holds is sent through the server's file upload request. The moment the server has
// the batch, the kept package goes and the new documents wait in the waiting folder as well.
//
// The batch goes under a request id of its own, written down with it first (frmFltUIUInvio.cpp):
// an answer lost on the way is settled by that id, never taken for a refusal. The work-list rows
// are numbered after the server's rows of the parcel and list at the save, and a stored unit's open
// row is found by the number the server holds for it.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <vector>

#include "editor/units/Documents.h"
#include "editor/common/FieldText.h"
#include "editor/units/PackageSave.h"
#include "editor/units/TransformationLayout.h"
#include "editor/units/TransformationRun.h"
#include "editor/units/WorkJournal.h"
#include "editor/units/frmFltUIU.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/FileSystemObject.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "foundation/text/clsFastString.h"
#include "platform/core/PlainName.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSequence = "SELECT KEBOUIU_IMM_SEQ.NEXTVAL FROM DUAL";

// A new document: its file in current/ and the name it takes.
using Rinomina = std::pair<std::string, std::string>;

// How far the local part of a save got. Ignoto: the batch went, and no answer says whether the
// server holds it.
// Sospeso: the server took the batch, but its settling could not be recorded (a box said so).
enum class Esito { Inviato, Sospeso, Niente, Rifiutato, Mancante, Provincia, NonConservato, Fallito, Ignoto };

bool tra(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The server has the rows of the new documents: each file goes from current/ under its old name
// to upload/ under the province's code and its new name. One that upload/ cannot take gets its
// new name in current/, so the rows name a file that is there, and waits (the run's loads keep
// it) for the next save to move it again. Then everything upload/ holds and every document still
// waiting is sent to the server; a file the server took is gone from both folders, and one it did
// not take is kept outside the temp folder too (frmFltUIU::AggiornaAttesa) for a later run.
// Returns how many of `nuovi` the server did not take; `presi` gets how many documents it took in
// all, those of earlier saves included.
std::int32_t InviaDocumenti(const std::vector<Rinomina>& nuovi, const std::string& istatp,
                            std::vector<documents::InCoda>& inAttesa, std::vector<std::string>& daConservare,
                            std::int32_t* presi = nullptr) {
    const fs::path current = documents::Current();
    std::error_code ec;
    fs::create_directories(documents::Upload(), ec);
    auto sposta = [](const fs::path& from, const std::string& nome) {
        try {
            mdbUtil::FileSystem().MoveFile(from, documents::Upload() / nome);
            return true;
        } catch (const core::RuntimeError&) {
            return false;
        }
    };
    std::vector<documents::InCoda> fuori;
    // Those of an earlier save, while the loads have kept them.
    for (const documents::InCoda& d : inAttesa)
        if (tra(daConservare, d.file.filename().string()) && fs::is_regular_file(d.file, ec) && !sposta(d.file, d.nome))
            fuori.push_back(d);
    for (const auto& [vecchio, nuovo] : nuovi) {
        const std::string nome = istatp + nuovo;
        if (sposta(current / vecchio, nome)) continue;
        prompt::MsgBox(std::string(frmFltUIU::kDocumentoNonSpostato) + vecchio + " (" + nuovo + ")",
                       prompt::Exclamation);
        std::error_code rec;
        fs::rename(current / vecchio, current / nuovo, rec);
        fuori.push_back({current / (rec ? vecchio : nuovo), nome});
    }
    std::vector<documents::InCoda> tutti = documents::Coda();
    tutti.insert(tutti.end(), fuori.begin(), fuori.end());
    const std::vector<documents::InCoda> rimasti = documents::InviaCoda(tutti);
    if (presi) *presi = static_cast<std::int32_t>(tutti.size() - rimasti.size());
    // What the server has not taken waits outside the temp folder too, for a later run.
    frmFltUIU::AggiornaAttesa(tutti, rimasti);
    inAttesa.clear();
    daConservare.clear();
    std::int32_t nonPresi = 0;
    for (const documents::InCoda& d : rimasti) {
        if (d.file.parent_path() == current) {
            inAttesa.push_back(d);
            daConservare.push_back(d.file.filename().string());
        }
        for (const Rinomina& r : nuovi) nonPresi += d.nome == istatp + r.second ? 1 : 0;
    }
    return nonPresi;
}

// What the work-list rows of a save go by, as the server holds it now: the largest PROG_LAV of the
// parcel's rows in the package's list (another clerk's save since the load included) raises
// `maxprog`, and `numeri` gets the number each stored unit sent has there, whose open row is its
// own. False when a read failed (the remote layer has shown it).
bool NumerazioneServer(localdb::Database& db, const EstremiCatastali& p, std::int32_t idLav, std::int32_t& maxprog,
                       std::map<std::int32_t, std::int32_t>& numeri) {
    clsKebocli& context = AppContext();
    context.ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser, frmFltUIU::UltimoProgLav(p, idLav), 1, context.FileTempTransito, 0) != 0)
        return false;
    std::int32_t last = -10;
    ModFileSystem::CountLinesAndMax(context.FileTempTransito, last);
    maxprog = std::max(maxprog, last);
    std::vector<std::int32_t> stored;
    {
        localdb::Recordset rs = db.openRecordset("SELECT PKID_UIU FROM UIU WHERE OPERAZIONE > 0 AND (OPERAZIONE & 2) = 0",
                                                 localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) stored.push_back(UtilityVarie::NzLong(rs.field(0)));
    }
    if (stored.empty()) return true;
    context.ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser, frmFltUIU::NumeriServer(stored), 2, context.FileTempTransito, 0) != 0)
        return false;
    std::vector<std::string> lines;
    lines.resize(static_cast<std::size_t>(std::max(0, ModFileSystem::ReadAllLines(context.FileTempTransito, lines))));
    for (const std::string& line : lines) {
        const std::vector<std::string> f = ModFileSystem::SplitFields(core::utf8::trim(line), ",");
        std::int32_t pk = 0, unimm = 0;
        if (f.size() == 2 && std::from_chars(f[0].data(), f[0].data() + f[0].size(), pk).ec == std::errc() &&
            std::from_chars(f[1].data(), f[1].data() + f[1].size(), unimm).ec == std::errc())
            numeri[pk] = unimm;
    }
    return true;
}

}  // namespace

std::string frmFltUIU::InserisciInPlav(std::int32_t unimm, std::int32_t& maxprog, const std::string& Adesso,
                                       const std::string& datalav, std::int32_t numeroServer, bool rigaAltrui) {
    packagesave::Valori v;
    const packagesave::Chiave k = packagesave::Chiave::Di(ParticellaCorrente, v);
    const std::string utente = v.letterale(CurrentUser);
    const std::int32_t own = numeroServer > 0 ? numeroServer : unimm;  // the number its row was written for
    const std::int32_t open = rigaAltrui ? 0 : mdbUtil::GetFirstLong(
        DbUiu, "SELECT PROG_LAV FROM PLAV WHERE UNIMM=" + std::to_string(own) + " AND DATA_LAV IS NULL");
    if (open > 0) return packagesave::AggiornaPlav(k, Adesso, datalav, utente, IdLavPacchetto, open, own);
    ++maxprog;
    return packagesave::InserisciPlav(k, Adesso, datalav, utente, IdLavPacchetto, maxprog, unimm);
}

std::string frmFltUIU::UltimoProgLav(const EstremiCatastali& p, std::int32_t idLav) {
    return "SELECT MAX(PROG_LAV) FROM KEBOPLAV WHERE COD_NAZIONALE=" + SqlLiteral::Quote(p.COD_NAZIONALE) +
           " AND FOGLIO=" + std::to_string(p.FOGLIO) + " AND PARTICELLA=" + SqlLiteral::Quote(p.PARTICELLA) +
           " AND SUB=" + SqlLiteral::Quote(UtilityVarie::SubOrBlank(p.SUB)) + " AND ID_LAV=" + std::to_string(idLav);
}

std::string frmFltUIU::NumeriServer(const std::vector<std::int32_t>& pkidUiu) {
    std::string in;
    for (const std::int32_t pk : pkidUiu) in += (in.empty() ? "" : ",") + std::to_string(pk);
    return "SELECT PKID_UIU,UNIMM FROM KEBOUIU WHERE PKID_UIU IN (" + in + ")";
}

void frmFltUIU::CheckIfFinished(std::uint8_t Msg) { controllaTrasformazione(IdTrasfCorrente, Msg); }

void frmFltUIU::controllaTrasformazione(std::int32_t idTrasf, std::uint8_t Msg) {
    if (idTrasf <= 0) return;
    clsKebocli& context = AppContext();
    context.ClearTransito();
    const std::string file = context.FileTempTransito;
    const std::string url = context.ServerKebo + "consistenza?function=testfrazui&id=" + std::to_string(idTrasf);
    if (remote::HttpDownloadFile(url, file, "", "", remote::Fetch::Check) == 0) {
        if (Msg == 1) prompt::MsgBox(packagesave::kCollegamento, prompt::Exclamation);
        return;
    }
    refresh();
    std::int32_t largest = -10;
    const std::int32_t count = ModFileSystem::CountLinesAndMax(file, largest);
    std::string last;
    ModFileSystem::ReadLastLine(file, last);
    std::vector<std::string> lines;
    lines.resize(static_cast<std::size_t>(std::max(0, ModFileSystem::ReadAllLines(file, lines))));
    const packagesave::Esito e = packagesave::EsitoControllo(count, largest, last, lines);
    if (e.completata)
        prompt::MsgBox(e.testo, prompt::Information);
    else if (Msg == 1)
        prompt::MsgBox(e.testo + unitaDelControllo(idTrasf, largest), prompt::Exclamation);
}

void frmFltUIU::cmdSave_Click() {
    // A load that could not settle an earlier run's batch stopped, read-only: this button makes
    // the load again, which settles the batch first and then shows the parcel as the server
    // holds it, or the kept changes the server did not take.
    if (invio_ && Modificabile == 0) {
        ParticellaCorrente = particellaChiesta_;
        ImpostaEstremiCorrent(false);
        return;
    }
    if (!conservatoFermo_.empty()) {
        prompt::MsgBox(conservatoFermo_, prompt::Exclamation);
        return;
    }
    if (Modificabile == 0) {
        prompt::MsgBox(kNotOfficial);
        return;
    }
    if (!bloccato_.empty()) {
        prompt::MsgBox(bloccato_, prompt::Exclamation);
        return;
    }
    // A batch in flight is settled first, by its id: the checks below would read the server with
    // its changes as another unit's, and a new batch would apply them twice. Refused, a new batch
    // goes from the package as it is.
    if (saldaInvioPendente(kEsitoIgnoto, true, true) != Saldato::Libero) return;
    if (AnomalieBloccanti > 0) {
        prompt::MsgBox(kVerificaBox, prompt::Exclamation);
        return;
    }
    const std::int32_t interni = MostraEsitoInterni();
    if (!PacchettoAggiornato()) return;
    if (interni != 0) {
        prompt::MsgBox(interni == 1 ? kInterniNonControllati : kIndirizziNonUnivoci, prompt::Exclamation);
        return;
    }

    packagesave::Valori v;
    const packagesave::Chiave k = packagesave::Chiave::Di(ParticellaCorrente, v);
    const std::string utente = v.letterale(CurrentUser);
    const fs::path current = documents::Current();
    std::string istatp;  // the province code new documents go out under
    std::vector<Rinomina> nuovi;
    std::string mancante;
    std::string nonConservato;  // where the batch could not be written down before it went, and why
    std::string blocco;  // aggiorna_terreni with the save time of the batch
    std::int32_t contate = 0;  // the units sent
    clsFastString batch;
    auto add = [&batch](const std::string& statement) {
        batch.Add(statement);
        batch.Add(";");
    };

    // Steps that change the package run inside its transaction; the batch is sent from inside
    // it too, so that a refusal or a failure anywhere takes everything back.
    auto prepara = [&]() -> Esito {
        std::int32_t maxprog = mdbUtil::GetFirstLong(DbUiu, "SELECT MAX(PROG_LAV) FROM PLAV");
        std::map<std::int32_t, std::int32_t> numeri;  // a stored unit's number on the server
        if (mdbUtil::GetFirstLong(DbUiu, "SELECT COUNT(*) FROM UIU WHERE OPERAZIONE > 0") > 0 &&
            !NumerazioneServer(DbUiu, ParticellaCorrente, IdLavPacchetto, maxprog, numeri))
            return Esito::Fallito;
        DbUiu.execute("UPDATE IMMUIU SET STATO=0 WHERE STATO IS NULL");
        // Never the time of an earlier batch of this clerk: the rows of a batch tell it by its time.
        const std::string stamp = workjournal::TimbroInvio(CartellaUtente(), UtilityVarie::GetNowStamp());
        const std::string data = packagesave::DataSql(stamp);
        batch.ResetString();
        contate = 0;
        localdb::Recordset rs = DbUiu.openRecordset("SELECT * FROM UIU WHERE OPERAZIONE > 0 ORDER BY OPERAZIONE DESC, "
                                                    "PKID_UIU",
                                                    localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) {
            const std::int32_t op = UtilityVarie::NzLong(rs.field("OPERAZIONE"));
            const std::int32_t pk = UtilityVarie::NzLong(rs.field("PKID_UIU"));
            const core::Variant unimm = rs.field("UNIMM");
            if (op & 4) {
                add(packagesave::ChiudiUiu("KEBOUIU", pk, data, utente));
                add(packagesave::ChiudiUiu("KEBOCIVI_UIU", pk, data, utente));
                // The cancelled unit's own documents: a unit that took its number keeps its own.
                DbUiu.execute("DELETE FROM IMMUIU WHERE PKID_UIU=" + std::to_string(pk));
            } else if (op & 3) {
                const packagesave::Unita unita{unimm,
                                               rs.field("CATEGORIA"),
                                               rs.field("CLASSE"),
                                               rs.field("CONSISTENZA"),
                                               rs.field("SUP_CAT"),
                                               rs.field("MILLESIMI_TERRENO"),
                                               rs.field("ZONA"),
                                               rs.field("MICROZONA"),
                                               rs.field("RENDITA"),
                                               rs.field("NOTE")};
                add(packagesave::InserisciUiu(k, unita, data, utente, v));
                localdb::Recordset ci = DbUiu.openRecordset(
                    "SELECT PKID_CIVI,SCALA,INTERNO,PIANO FROM CIVIUIU WHERE PKID_UIU=" + std::to_string(pk),
                    localdb::RecordsetType::ForwardOnly);
                for (; !ci.eof(); ci.moveNext()) {
                    const packagesave::Indirizzo a{ci.field(0), ci.field(1), ci.field(2), ci.field(3)};
                    add(packagesave::InserisciIndirizzoAppo(k, unimm, a, data, utente, v));
                    add(packagesave::CancellaIndirizziAppo(k, unimm, data));
                }
                ci.close();
                DbUiu.execute("UPDATE IMMUIU SET STATO=2 WHERE PKID_UIU=" + std::to_string(pk) + " AND STATO<>1");
            } else {
                continue;
            }
            // A new unit's number may be one a stored unit of this save had: the open row is that unit's.
            const bool altrui = (op & 2) && std::any_of(numeri.begin(), numeri.end(), [&](const auto& n) {
                                    return n.second == UtilityVarie::NzLong(unimm);
                                });
            add(InserisciInPlav(UtilityVarie::NzLong(unimm), maxprog, data, data, (op & 2) ? 0 : numeri[pk], altrui));
            ++contate;
        }
        rs.close();
        if (contate == 0) return Esito::Niente;

        // Every document value that will travel, and the files of the new documents, before
        // the sequence is asked for.
        {
            localdb::Recordset im = DbUiu.openRecordset(
                "SELECT NOMEFILE,DESCRIZIONE,STATO FROM IMMUIU WHERE STATO > 0 ORDER BY UNIMM,PROG_IMM",
                localdb::RecordsetType::ForwardOnly);
            for (; !im.eof(); im.moveNext()) {
                const std::string nome = im.field(0).isNull() ? std::string() : im.field(0).toString();
                v.testo(im.field(1));
                if (UtilityVarie::NzLong(im.field(2)) != 1) {
                    v.testo(im.field(0));
                    continue;
                }
                std::error_code ec;
                if (!core::IsPlainName(nome) || !fs::is_regular_file(current / nome, ec)) {
                    mancante = nome;
                    return Esito::Mancante;
                }
            }
        }
        if (v.rifiutato()) return Esito::Rifiutato;

        if (mdbUtil::GetFirstLong(DbUiu, "SELECT COUNT(*) FROM IMMUIU WHERE STATO=1") > 0) {
            // New documents go out under the province's code: without one they never would.
            const std::optional<std::string> provincia = documents::ProvinciaDocumenti(ParticellaCorrente.COD_NAZIONALE);
            if (!provincia) return Esito::Provincia;
            istatp = *provincia;
            clsKebocli& context = AppContext();
            context.ClearTransito();
            if (SidSde::SelectToTextFile(CurrentUser, kSequence, 1, context.FileTempTransito, 0) != 0)
                return Esito::Fallito;
            std::int32_t sequenza = -10;
            ModFileSystem::CountLinesAndMax(context.FileTempTransito, sequenza);
            // A reply without a number names no document.
            if (sequenza < 1) return Esito::Fallito;
            localdb::Recordset im = DbUiu.openRecordset(
                "SELECT UNIMM,NOMEFILE,PROG_IMM FROM IMMUIU WHERE STATO=1 ORDER BY UNIMM,PROG_IMM",
                localdb::RecordsetType::Dynaset);
            for (; !im.eof(); im.moveNext()) {
                const std::string nuovo = packagesave::NomeDocumento(sequenza, UtilityVarie::NzLong(im.field(0)),
                                                                     UtilityVarie::NzLong(im.field(2)));
                std::error_code ec;
                // A name upload/ already holds would be lost there.
                if (fs::exists(documents::Upload() / (istatp + nuovo), ec)) return Esito::Fallito;
                nuovi.push_back({im.field(1).toString(), nuovo});
                im.edit();
                im.setField("NOMEFILE", core::Variant(nuovo));
                im.update();
            }
            im.close();
        }

        if (mdbUtil::GetFirstLong(DbUiu, "select count(*) from immuiu WHERE STATO > 0") > 0) {
            localdb::Recordset im = DbUiu.openRecordset(
                "SELECT UNIMM,NOMEFILE,PROG_IMM,DESCRIZIONE FROM IMMUIU WHERE STATO > 0 ORDER BY UNIMM,PROG_IMM",
                localdb::RecordsetType::ForwardOnly);
            for (; !im.eof(); im.moveNext()) {
                const packagesave::Documento d{im.field(0), im.field(1), im.field(2), im.field(3)};
                add(packagesave::InserisciDocumentoAppo(k, d, data, v));
                add(packagesave::CancellaDocumentiAppo(k, d.unimm));
            }
            im.close();
        }
        blocco = packagesave::AggiornaTerreni(k, data, utente);
        // The rows a change of parcel gives away, by key, before they may leave: the receiving
        // side takes those, never a later unit of the freed number.
        nonConservato = workjournal::SegnaCedute(CartellaUtente(), IdTrasfCorrente,
                                                 TransformationRun::ChiaviCedute(DbUiu, IdTrasfCorrente,
                                                                                 ParticellaCorrente));
        if (!nonConservato.empty()) return Esito::NonConservato;
        // Written down before it goes, under a request id of its own: an answer that does not
        // come back, or a run that ends before it, leaves the batch to be settled by that id.
        nonConservato = conservaInvio({remote::NewRequestId(), batch.GetStr(), blocco, istatp, stamp, CurrentUser,
                                       ParticellaCorrente, contate, IdTrasfCorrente, nuovi,
                                       ChiaviChiuse(DbUiu), NumeriScritti(DbUiu)});
        if (!nonConservato.empty()) return Esito::NonConservato;
        if (const std::int32_t rc = SidSde::ExecuteSql(CurrentUser, invio_->batch, 0, invio_->id); rc != 0) {
            // Once the bytes may have left, only the server settles the batch: its record stays.
            if (!NonApplicato(rc)) return Esito::Ignoto;
            eliminaInvio();
            return Esito::Fallito;
        }
        return invioPreso() ? Esito::Inviato : Esito::Sospeso;
    };

    if (v.rifiutato()) {
        prompt::MsgBox(SqlLiteral::kMarkRefused, prompt::Exclamation);
        return;
    }
    Esito esito = Esito::Fallito;
    DbUiu.beginTrans();
    try {
        esito = prepara();
    } catch (const core::RuntimeError&) {
        esito = Esito::Fallito;
    }
    try {
        if (esito == Esito::Inviato || esito == Esito::Sospeso)
            DbUiu.commitTrans();
        else
            DbUiu.rollback();
    } catch (const core::RuntimeError&) {
        // The server has the batch: the reload below replaces the package whatever it holds.
        DbUiu.rollback();
    }
    switch (esito) {
        case Esito::Rifiutato:
            prompt::MsgBox(SqlLiteral::kMarkRefused, prompt::Exclamation);
            return;
        case Esito::Mancante:
            prompt::MsgBox(std::string(kDocumentoMancante) + mancante + "\r" + kSalvataggioFallito,
                           prompt::Exclamation);
            return;
        case Esito::Provincia:
            prompt::MsgBox(std::string(documents::kProvinciaIgnota) + ParticellaCorrente.COD_NAZIONALE + "\r" +
                               kSalvataggioFallito,
                           prompt::Exclamation);
            return;
        case Esito::NonConservato:
            prompt::MsgBox(std::string(kInvioNonConservato) + nonConservato + ".\r" + kSalvataggioFallito,
                           prompt::Exclamation);
            return;
        case Esito::Fallito:
            prompt::MsgBox(kSalvataggioFallito, prompt::Exclamation);
            return;
        case Esito::Ignoto:
            prompt::MsgBox(kEsitoIgnoto, prompt::Exclamation);
            return;
        case Esito::Inviato:
            concludiSalvataggio(*std::exchange(invio_, std::nullopt), false, true);
            return;
        case Esito::Sospeso:
            return;
        case Esito::Niente:
            break;
    }
    CheckIfFinished(1);
    InviaDocumenti({}, istatp, inAttesa_, daConservare_);
    ImpostaEstremiCorrent(false);
}

void frmFltUIU::concludiSalvataggio(const InvioSospeso& i, bool ripreso, bool ricarica) {
    // Its failure shows only the remote layer's box.
    SidSde::ExecuteSql(CurrentUser, i.blocco, 0);
    controllaTrasformazione(i.idTrasf, 1);
    ContoDocumenti c;
    if (ripreso) {
        // Its documents wait in attesa/ (or in the record's folder) and go with any others waiting.
        c = contaDocumenti(i, RiprendiAttesa());
    } else {
        c.inAttesa = InviaDocumenti(i.nuovi, i.istatp, inAttesa_, daConservare_, &c.inviati);
    }
    if (ricarica)
        ImpostaEstremiCorrent(false);
    else
        svuotaPacchetto();  // the package held the batch's changes, which the server has now
    // What still waits goes again at the next load (not the reload that follows its send).
    if (c.inAttesa > 0) attesaDaInviare_ = true;
    // A save the server took says so last, after the check's box and the reload.
    std::string testo = packagesave::TestoCompletato(i.contate, c.inviati, c.inAttesa, c.mancanti, c.nonVerificati);
    if (ripreso) {
        const EstremiCatastali& p = i.parcel;
        testo = std::string(kSalvataggioRicevuto) + UtilityVarie::FormatDateTimeDMY(i.stamp) + " (" +
                GestTabelle::LeggiNomeComune(p.COD_NAZIONALE) + " foglio " + std::to_string(p.FOGLIO) +
                " particella " + UtilityVarie::FormatParcelSub(p.PARTICELLA, p.SUB) + ").\r" + testo;
    }
    prompt::MsgBox(testo, prompt::Information);
}
