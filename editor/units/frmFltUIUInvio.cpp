// The save's batch in flight. A batch whose answer did not come back whole, or whose run ended
// while it was on its way, may or may not be on the server, and only the server can say. So
// before its first send the batch is written down outside the temp folder:
//
//     <DataFolder>/pacchetto/invio/invio.mdb   INVIO (request id, text, aggiorna_terreni block,
//                                              units sent, parcel, save time) and NUOVI (each new
//                                              document: its name in current/, its new name)
//     <DataFolder>/pacchetto/invio/<name>      each new document under the name it is sent under
//
// The next save, load or start sends the same text under the same id (SidSde::ExecuteSql with the
// id), which the server applies at most once: 0 says the server holds the batch, a failure of the
// server's own that it does not; anything else leaves it in flight. Once the server holds it the
// documents wait in pacchetto/attesa until the server has their files, and the record goes. A
// document that cannot wait there yet stays in the folder, and the record says that the server
// holds the batch (its text emptied): later runs only move the document, and a new batch is not
// written down, nor sent, over it. Only the user who sent a batch asks the server about it (the
// server knows a request id by its user).
#include <filesystem>
#include <stdexcept>

#include <QtGlobal>

#include "editor/units/Documents.h"
#include "editor/units/PackageSave.h"
#include "editor/units/frmFltUIU.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/PlainName.h"
#include "platform/core/RuntimeError.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() { return DataFolder.empty() ? fs::path() : fs::path(DataFolder) / "pacchetto" / "invio"; }
fs::path Record() { return Folder() / "invio.mdb"; }
fs::path Waiting() { return frmFltUIU::DocumentiInAttesa(); }

std::string text(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

}  // namespace

fs::path frmFltUIU::CartellaInvio() { return Folder(); }

std::string frmFltUIU::conservaInvio(InvioSospeso invio) {
    if (Folder().empty()) {
        invio_ = std::move(invio);
        return "";
    }
    // What an earlier batch left (documents not yet waiting, a record that cannot be read) is
    // never thrown away for a new one.
    std::error_code lec;
    if (fs::exists(Folder(), lec)) {
        leggiInvio();
        invio_.reset();
        if (fs::exists(Folder(), lec)) return Folder().string() + " (" + kInvioPrecedente + ")";
    }
    invio_ = std::move(invio);
    const InvioSospeso& i = *invio_;
    const fs::path fresh = Folder() / "invio.new";
    try {
        std::error_code ec;
        fs::remove_all(Folder(), ec);
        fs::create_directories(Folder());
        // The documents first: the record never names a file that is not there.
        for (const auto& [vecchio, nuovo] : i.nuovi)
            fs::copy_file(documents::Current() / vecchio, Folder() / (i.istatp + nuovo),
                          fs::copy_options::overwrite_existing);
        {
            localdb::Database db = localdb::Database::create(fresh);
            db.execute("CREATE TABLE INVIO (ID TEXT(64), TESTO MEMO, BLOCCO MEMO, PROVINCIA_DOC TEXT(3), CONTATE LONG, "
                       "DATA TEXT(14), UTENTE TEXT(64), LIVELLO LONG, ISTATP LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, "
                       "PARTICELLA TEXT(5), SUB TEXT(3))");
            db.execute("CREATE TABLE NUOVI (VECCHIO TEXT(20), NUOVO TEXT(20))");
            // One transaction: one write to the disk, not one per row.
            db.beginTrans();
            localdb::Recordset rs = db.openRecordset("INVIO");
            rs.addNew();
            rs.setField("ID", core::Variant(i.id));
            rs.setField("TESTO", core::Variant(i.batch));
            rs.setField("BLOCCO", core::Variant(i.blocco));
            rs.setField("PROVINCIA_DOC", core::Variant(i.istatp));
            rs.setField("CONTATE", core::Variant(i.contate));
            rs.setField("DATA", core::Variant(i.stamp));
            rs.setField("UTENTE", core::Variant(i.utente));
            rs.setField("LIVELLO", core::Variant(static_cast<std::int32_t>(i.parcel.Livello)));
            rs.setField("ISTATP", core::Variant(i.parcel.ISTATP));
            rs.setField("COD_NAZIONALE", core::Variant(i.parcel.COD_NAZIONALE));
            rs.setField("FOGLIO", core::Variant(i.parcel.FOGLIO));
            rs.setField("PARTICELLA", core::Variant(i.parcel.PARTICELLA));
            rs.setField("SUB", core::Variant(i.parcel.SUB));
            rs.update();
            rs.close();
            localdb::Recordset nu = db.openRecordset("NUOVI");
            for (const auto& [vecchio, nuovo] : i.nuovi) {
                nu.addNew();
                nu.setField("VECCHIO", core::Variant(vecchio));
                nu.setField("NUOVO", core::Variant(nuovo));
                nu.update();
            }
            nu.close();
            db.commitTrans();
            db.close();
        }
        fs::rename(fresh, Record());
        return "";
    } catch (const std::exception& e) {
        invio_.reset();
        std::error_code ec;
        fs::remove_all(Folder(), ec);
        return Folder().string() + " (" + e.what() + ")";
    }
}

void frmFltUIU::eliminaInvio() {
    invio_.reset();
    std::error_code ec;
    if (!Folder().empty()) fs::remove_all(Folder(), ec);
}

void frmFltUIU::leggiInvio() {
    invio_.reset();
    std::error_code ec;
    if (Folder().empty() || !fs::exists(Folder(), ec)) return;
    if (!fs::is_regular_file(Record(), ec)) {
        // The run ended while the record was being written: the batch never went.
        fs::remove_all(Folder(), ec);
        return;
    }
    try {
        localdb::Database db = localdb::Database::open(Record(), localdb::OpenMode::ReadOnly);
        InvioSospeso i;
        {
            localdb::Recordset rs = db.openRecordset("SELECT * FROM INVIO", localdb::RecordsetType::ForwardOnly);
            if (rs.eof()) throw std::runtime_error("no batch");
            i.id = text(rs.field("ID"));
            i.batch = text(rs.field("TESTO"));
            i.blocco = text(rs.field("BLOCCO"));
            i.istatp = text(rs.field("PROVINCIA_DOC"));
            i.contate = UtilityVarie::NzLong(rs.field("CONTATE"));
            i.stamp = text(rs.field("DATA"));
            i.utente = text(rs.field("UTENTE"));
            i.parcel = particellaDi(rs);
        }
        {
            localdb::Recordset rs = db.openRecordset("SELECT VECCHIO, NUOVO FROM NUOVI", localdb::RecordsetType::ForwardOnly);
            for (; !rs.eof(); rs.moveNext()) i.nuovi.emplace_back(text(rs.field(0)), text(rs.field(1)));
        }
        db.close();
        if (i.id.empty()) throw std::runtime_error("no batch");
        if (i.batch.empty()) {
            // The server holds the batch: only documents that could not wait yet are left.
            if (mettiInAttesa(i)) fs::remove_all(Folder(), ec);
            attesaDaInviare_ = true;
            return;
        }
        invio_ = std::move(i);
    } catch (const std::exception& e) {
        // Kept as it is: a record that cannot be read is never taken for a batch the server lacks.
        qWarning("%s%s", "Invio in sospeso illeggibile: ", e.what());
    }
}

frmFltUIU::Saldo frmFltUIU::saldaInvio() {
    if (!invio_->utente.empty() && core::asciiUpper(invio_->utente) != core::asciiUpper(CurrentUser))
        return Saldo::AltroUtente;
    const std::int32_t rc = SidSde::ExecuteSql(CurrentUser, invio_->batch, 1, invio_->id);
    if (rc == 0) return Saldo::Preso;
    // Only the server's own failure says that it looked at the id and does not hold the batch.
    return rc > 0 ? Saldo::Rifiutato : Saldo::Ignoto;
}

bool frmFltUIU::mettiInAttesa(const InvioSospeso& invio) {
    std::vector<documents::InCoda> attesa;
    std::error_code ec;
    if (!Folder().empty()) {
        fs::create_directories(Waiting(), ec);
        for (const auto& [vecchio, nuovo] : invio.nuovi) {
            const std::string nome = invio.istatp + nuovo;
            std::error_code rec;
            if (!fs::exists(Folder() / nome, rec)) continue;  // moved by an earlier run
            fs::rename(Folder() / nome, Waiting() / nome, rec);
            if (rec) attesa.push_back({Folder() / nome, nome});
        }
    } else {
        for (const auto& [vecchio, nuovo] : invio.nuovi)
            attesa.push_back({documents::Current() / vecchio, invio.istatp + nuovo});
    }
    // What could not be moved is copied.
    if (!attesa.empty()) AggiornaAttesa({}, attesa, true);
    bool copiati = true;
    for (const documents::InCoda& d : attesa)
        copiati = copiati && !Waiting().empty() && fs::is_regular_file(Waiting() / d.nome, ec);
    return copiati;
}

std::string frmFltUIU::testoAltroUtente() const {
    return std::string(kInvioAltroUtente) + invio_->utente + kSoloMittente;
}

void frmFltUIU::invioPreso() {
    // A run that ends from here on must never offer the batch's changes again.
    const bool copiati = mettiInAttesa(*invio_);
    EliminaConservato();
    if (Folder().empty()) return;
    std::error_code ec;
    if (copiati) {
        fs::remove_all(Folder(), ec);
        return;
    }
    // A document is missing from attesa: it stays here, and the record says the server holds the
    // batch, so that no later run sends it or clears a package by it again.
    try {
        localdb::Database db = localdb::Database::open(Record(), localdb::OpenMode::ReadWrite);
        db.execute("UPDATE INVIO SET TESTO = ''");
        db.close();
    } catch (const std::exception& e) {
        qWarning("%s%s", "Invio in sospeso non segnato come ricevuto: ", e.what());
    }
}

bool frmFltUIU::saldaPrimaDelCaricamento(const char* seIgnoto) {
    if (!invio_) return true;
    switch (saldaInvio()) {
    case Saldo::Rifiutato:
        // Not on the server: the package's changes are as unsaved as they look.
        eliminaInvio();
        return true;
    case Saldo::Ignoto:
        prompt::MsgBox(std::string(seIgnoto) + "\r" + SidSde::LastServerError(), prompt::Exclamation);
        return false;
    case Saldo::AltroUtente:
        prompt::MsgBox(testoAltroUtente(), prompt::Exclamation);
        return false;
    case Saldo::Preso:
        break;
    }
    invioPreso();
    const InvioSospeso i = *invio_;
    invio_.reset();
    // Its failure shows only the remote layer's box.
    SidSde::ExecuteSql(CurrentUser, i.blocco, 0);
    // The package held the batch's changes, which the server has now: nothing of it is unsaved.
    svuotaPacchetto();
    // Its documents go to the server now, with any others waiting; the box says where they are.
    RiprendiAttesa();
    std::int32_t rimasti = 0;
    for (const auto& nuovo : i.nuovi) {
        std::error_code ec;
        rimasti += !Waiting().empty() && fs::exists(Waiting() / (i.istatp + nuovo.second), ec) ? 1 : 0;
    }
    const EstremiCatastali& p = i.parcel;
    prompt::MsgBox(std::string(kSalvataggioRicevuto) + UtilityVarie::FormatDateTimeDMY(i.stamp) + " (" +
                       GestTabelle::LeggiNomeComune(p.COD_NAZIONALE) + " foglio " + std::to_string(p.FOGLIO) +
                       " particella " + UtilityVarie::FormatParcelSub(p.PARTICELLA, p.SUB) + ").\r" +
                       packagesave::TestoCompletato(i.contate, static_cast<std::int32_t>(i.nuovi.size()) - rimasti,
                                                    rimasti),
                   prompt::Information);
    return true;
}
