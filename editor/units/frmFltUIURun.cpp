// "Esegui" of the transformation menu: the pending transformation carried out on the work package
// and the unit list. The split and the merge build their units themselves, kinds 2 to 4 open the
// unit editor prefilled, and the change of parcel gives the unit away (the daughter parcel goes on
// the stack) or fetches it from the server. Each run is one local transaction.
#include <algorithm>
#include <set>

#include "editor/common/FieldText.h"
#include "editor/stack/frmStackUiu.h"
#include "editor/units/TransformationLayout.h"
#include "editor/units/TransformationRun.h"
#include "editor/units/WorkJournal.h"
#include "editor/units/frmFltUIU.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/RuntimeError.h"
#include "platform/prompt/Prompter.h"
#include "platform/remotedb/TableSink.h"

namespace run = TransformationRun;

namespace {

// A staging read that failed: the server layer has shown its box, so the run is taken back
// without a message of ours.
struct ServerReadFailed {};

// A new unit of the current parcel, written through a bound record set.
void NuovaUnita(localdb::Recordset& rs, std::int32_t pk, std::int32_t unimm) {
    const EstremiCatastali& p = ParticellaCorrente;
    rs.addNew();
    rs.setField("PKID_UIU", core::Variant(pk));
    rs.setField("COD_NAZIONALE", core::Variant(p.COD_NAZIONALE));
    rs.setField("FOGLIO", core::Variant(p.FOGLIO));
    rs.setField("PARTICELLA", core::Variant(p.PARTICELLA));
    rs.setField("SUB", core::Variant(UtilityVarie::SubOrBlank(p.SUB)));
    rs.setField("UNIMM", core::Variant(unimm));
    rs.setField("OPERAZIONE", core::Variant(2));
}

}  // namespace

std::int32_t frmFltUIU::unitaParticella(std::int32_t unimm) {
    const EstremiCatastali& p = ParticellaCorrente;
    localdb::Recordset rs = DbUiu.openRecordset(
        "SELECT PKID_UIU FROM UIU WHERE COD_NAZIONALE=? AND FOGLIO=? AND PARTICELLA=? AND SUB=? AND UNIMM=? "
        "ORDER BY rowid",
        {core::Variant(p.COD_NAZIONALE), core::Variant(p.FOGLIO), core::Variant(p.PARTICELLA),
         core::Variant(UtilityVarie::SubOrBlank(p.SUB)), core::Variant(unimm)});
    return rs.eof() ? 0 : UtilityVarie::NzLong(rs.field(0));
}

bool frmFltUIU::inTransazione(const std::function<void()>& work) {
    DbUiu.beginTrans();
    try {
        work();
        DbUiu.commitTrans();
        return true;
    } catch (const ServerReadFailed&) {
        DbUiu.rollback();
        return false;
    } catch (const core::RuntimeError&) {
        try {
            DbUiu.rollback();
        } catch (const core::RuntimeError&) {
        }
    } catch (...) {
        DbUiu.rollback();  // no transaction is left open behind an error we do not handle here
        throw;
    }
    // The list may show rows the rollback took back.
    ListaUIU.clear();
    RiempiListaUiu();
    ControlliRiassuntivi();
    prompt::MsgBox(kEsecuzioneFallita, prompt::Exclamation);
    return false;
}

void frmFltUIU::EseguiLavorazione() {
    if (IdTrasfCorrente == 0) {
        prompt::MsgBox(kNessunaLavorazione, prompt::Exclamation);
        return;
    }
    const std::optional<int> kind = TransformationLayout::KindOf(run::PrimaRiga(DbUiu, IdTrasfCorrente).flagTipo);
    if (!kind) return;
    switch (*kind) {
    case 0: EseguiFrazionamento(); break;
    case 1: EseguiAccorpamento(); break;
    case 2:
    case 3:
    case 4: eseguiConEditor(*kind); break;
    case 6: eseguiCambioParticella(); break;
    default: break;  // 5, demolition, has nothing to run
    }
    ConservaPacchetto();
}

void frmFltUIU::EseguiFrazionamento() {
    const std::int32_t id = IdTrasfCorrente;
    const std::int32_t um = run::PrimaRiga(DbUiu, id).unimmMadre;
    std::vector<std::int32_t> daughters;
    run::UnitaDiRiga(DbUiu, id, "UNIMM_FIGLIA", daughters);
    // A daughter named twice is made once and takes one share.
    for (auto d = daughters.begin(); d != daughters.end();)
        d = std::find(daughters.begin(), d, *d) != d ? daughters.erase(d) : d + 1;
    const std::int32_t n = static_cast<std::int32_t>(daughters.size());
    if (n == 0) return;
    // A daughter whose number another live unit holds could not be made, and the mother's
    // thousandths would be lost with it: the split waits until the number is free. On a repeat
    // the daughters found are the ones the first run made.
    const std::int32_t mother =
        mdbUtil::GetFirstLong(DbUiu, "SELECT PKID_UIU FROM UIU WHERE UNIMM=" + std::to_string(um) + " ORDER BY rowid");
    const std::vector<std::int32_t> held = run::NumeriOccupati(DbUiu, daughters, {mother});
    if (const std::vector<std::int32_t> stop = run::NumeriBloccati(DbUiu, daughters, {mother}); !stop.empty()) {
        prompt::MsgBox(run::TestoNumeriOccupati(0, stop), prompt::Exclamation);
        return;
    }
    inTransazione([&] {
        std::int32_t k = mdbUtil::GetFirstLong(DbUiu, "SELECT MAX(PKID_UIU) FROM UIU");
        std::int32_t mpk = 0;
        core::Variant values[8];  // CATEGORIA CLASSE CONSISTENZA ZONA MICROZONA RENDITA NOTE, then SUP_CAT
        static const char* const kCopied[] = {"CATEGORIA", "CLASSE", "CONSISTENZA", "ZONA",
                                              "MICROZONA", "RENDITA", "NOTE"};
        core::Variant millesimi(0);
        std::vector<run::Indirizzo> addresses;
        {
            localdb::Recordset m = DbUiu.openRecordset("SELECT * FROM UIU WHERE UNIMM=? ORDER BY rowid",
                                                       {core::Variant(um)});
            if (!m.eof()) {
                mpk = UtilityVarie::NzLong(m.field("PKID_UIU"));
                for (int i = 0; i < 7; ++i) values[i] = m.field(kCopied[i]);
                const core::Variant sup = m.field("SUP_CAT");
                values[7] = sup.isNull() ? sup : core::Variant(UtilityVarie::NzDouble(sup) / n);
                millesimi = core::Variant(run::QuotaMillesimi(m.field("MILLESIMI_TERRENO"), n));
            } else {
                for (core::Variant& v : values) v = core::Variant::null();
                values[0] = core::Variant("X");
            }
        }
        if (mpk != 0) addresses = run::LeggiIndirizzi(DbUiu, mpk);
        localdb::Recordset rs = DbUiu.openRecordset("SELECT * FROM UIU WHERE 0=1");
        for (const std::int32_t d : daughters) {
            if (std::find(held.begin(), held.end(), d) != held.end()) continue;
            ++k;
            NuovaUnita(rs, k, d);
            for (int i = 0; i < 7; ++i) rs.setField(kCopied[i], values[i]);
            rs.setField("SUP_CAT", values[7]);
            rs.setField("MILLESIMI_TERRENO", millesimi);
            rs.update();
            run::ScriviIndirizzi(DbUiu, addresses, k);
            AggiornaRigaUiu(k);
        }
        rs.close();
        if (mpk != 0) {
            std::uint8_t skip = 1;
            RimuoviUiu(mpk, skip);
        }
        // The daughters' rounded shares can take the parcel past 1000: the box must show it.
        ControlliRiassuntivi();
    });
}

void frmFltUIU::EseguiAccorpamento() {
    const std::int32_t id = IdTrasfCorrente;
    const std::int32_t uf = run::PrimaRiga(DbUiu, id).unimmFiglia;
    std::vector<std::int32_t> mothers;
    run::UnitaDiRiga(DbUiu, id, "UNIMM_MADRE", mothers);
    // The daughter may take a mother's number. Another live unit of its number stops the merge,
    // said as NumeriBloccati tells; silent on a repeat (the daughter the first run made).
    std::vector<std::int32_t> motherKeys;
    for (const std::int32_t m : mothers)
        if (const std::int32_t pk = mdbUtil::GetFirstLong(
                DbUiu, "SELECT PKID_UIU FROM UIU WHERE UNIMM=" + std::to_string(m) + " ORDER BY rowid"))
            motherKeys.push_back(pk);
    if (const std::vector<std::int32_t> held = run::NumeriOccupati(DbUiu, {uf}, motherKeys); !held.empty()) {
        if (const std::vector<std::int32_t> stop = run::NumeriBloccati(DbUiu, held, motherKeys); !stop.empty())
            prompt::MsgBox(run::TestoNumeriOccupati(1, stop), prompt::Exclamation);
        ControlliRiassuntivi();
        return;
    }
    inTransazione([&] {
        std::int32_t millesimi = 0;
        double superficie = 0;
        core::Variant categoria, classe, zona, microzona;
        double consistenza = 0, rendita = 0;
        std::vector<run::Indirizzo> addresses;
        std::set<std::int32_t> seen;  // a mother named twice counts once
        for (const std::int32_t m : mothers) {
            if (!seen.insert(m).second) continue;
            std::int32_t pk = 0;
            {
                localdb::Recordset rs = DbUiu.openRecordset("SELECT * FROM UIU WHERE UNIMM=? ORDER BY rowid",
                                                            {core::Variant(m)});
                if (rs.eof()) continue;
                pk = UtilityVarie::NzLong(rs.field("PKID_UIU"));
                if (TextOrNull(categoria).isNull()) {
                    categoria = rs.field("CATEGORIA");
                    classe = rs.field("CLASSE");
                    consistenza = UtilityVarie::NzDouble(rs.field("CONSISTENZA"));
                    zona = rs.field("ZONA");
                    microzona = rs.field("MICROZONA");
                    rendita = UtilityVarie::NzDouble(rs.field("RENDITA"));
                }
                millesimi += UtilityVarie::NzLong(rs.field("MILLESIMI_TERRENO"));
                superficie += UtilityVarie::NzDouble(rs.field("SUP_CAT"));
            }
            for (run::Indirizzo& a : run::LeggiIndirizzi(DbUiu, pk)) addresses.push_back(std::move(a));
            std::uint8_t skip = 1;
            RimuoviUiu(pk, skip);
        }
        const std::int32_t k = mdbUtil::GetFirstLong(DbUiu, "SELECT MAX(PKID_UIU) FROM UIU") + 1;
        if (TextOrNull(categoria).isNull()) categoria = core::Variant("X");
        localdb::Recordset rs = DbUiu.openRecordset("SELECT * FROM UIU WHERE 0=1");
        NuovaUnita(rs, k, uf);
        rs.setField("CATEGORIA", categoria);
        rs.setField("CLASSE", TextOrNull(classe));
        rs.setField("MILLESIMI_TERRENO", core::Variant(millesimi));
        rs.setField("CONSISTENZA", core::Variant(consistenza));
        rs.setField("RENDITA", core::Variant(rendita));
        rs.setField("ZONA", TextOrNull(zona));
        rs.setField("MICROZONA", TextOrNull(microzona));
        rs.setField("SUP_CAT", core::Variant(superficie));
        rs.update();
        rs.close();
        run::ScriviIndirizzi(DbUiu, addresses, k);
        AggiornaRigaUiu(k);
        ControlliRiassuntivi();
    });
}

void frmFltUIU::eseguiConEditor(int kind) {
    const run::Riga row = run::PrimaRiga(DbUiu, IdTrasfCorrente);
    const std::int32_t pk = kind == 3 ? 0 : unitaParticella(row.unimmMadre);
    const std::int32_t proposed = kind == 2 ? row.unimmFiglia : row.unimmMadre;
    if (!EditorUiu) return;
    const EsitoEditor done = EditorUiu(DbUiu, pk, proposed, false);
    if (done.Salvato == 1) {
        AggiornaRigaUiu(done.PkidUiu);
        ControlliRiassuntivi();
    }
}

void frmFltUIU::eseguiCambioParticella() {
    const run::Riga row = run::PrimaRiga(DbUiu, IdTrasfCorrente);
    if (!row.trovata) return;
    EstremiCatastali& p = ParticellaCorrente;
    if (UtilityVarie::FormatParcelSub(row.partFiglia, row.subFiglia) != UtilityVarie::FormatParcelSub(p.PARTICELLA, p.SUB)) {
        // Giving side: the daughter parcel waits on the stack, the unit leaves this one.
        const std::int32_t pk = unitaParticella(row.unimmMadre);
        std::string code = p.COD_NAZIONALE, part = row.partFiglia, sub = row.subFiglia;
        std::int32_t sheet = p.FOGLIO;
        std::uint8_t select = 0;
        // A daughter the stack refuses (after its message) could never receive the unit: it stays.
        const std::int32_t daughter = ParcelStack().AggiungiParticella(code, sheet, part, sub, select);
        if (daughter > 0 && pk > 0)
            inTransazione([&] {
                std::uint8_t skip = 1;
                RimuoviUiu(pk, skip);
                ControlliRiassuntivi();
            });
        return;
    }
    // Receiving side: the row the giving side gave away comes in under the daughter's number, by
    // its key when the clerk's batches recorded it (a later unit of the mother's number is another
    // unit), else the unit's latest server version.
    std::int32_t pk = 0;
    if (const std::vector<std::int32_t> cedute = workjournal::Cedute(CartellaUtente(), IdTrasfCorrente); !cedute.empty()) {
        AppContext().ClearTransito();
        if (SidSde::SelectToTextFile(CurrentUser,
                                     run::LetturaCeduta(p.COD_NAZIONALE, p.FOGLIO, row.partMadre, row.subMadre,
                                                        row.unimmMadre, cedute, ChiaviProprie()),
                                     1, AppContext().FileTempTransito, 0) != 0)
            return;
        pk = run::UltimaCeduta(cedute, ChiaviDelTransito());
    }
    if (pk == 0) {
        AppContext().ClearTransito();
        if (SidSde::SelectToTextFile(CurrentUser,
                                     run::LetturaUltimaVersione(p.COD_NAZIONALE, p.FOGLIO, row.partMadre, row.subMadre,
                                                                row.unimmMadre),
                                     1, AppContext().FileTempTransito, 0) != 0)
            return;
        ModFileSystem::CountLinesAndMax(AppContext().FileTempTransito, pk);
    }
    if (pk <= 0) {
        // No unit to receive: said, and the step is not done.
        prompt::MsgBox(run::TestoUnitaNonTrovata(row.partMadre, row.subMadre, row.unimmMadre), prompt::Exclamation);
        return;
    }
    run::Importazione in;
    const bool done = inTransazione([&] {
        remotedb::ReadsThrough through(DbUiu);
        for (const char* table : {"TUIU", "TIMMUIU", "TCIVIUIU"}) DbUiu.execute(std::string("DELETE FROM ") + table);
        for (const run::Lettura& r : run::LettureUnita(pk))
            if (SidSde::SelectToMdbTable(CurrentUser, r.sql, r.columns, DbUiu.name(), r.table, "", 0) != 0)
                throw ServerReadFailed{};
        in = run::ImportaUnita(DbUiu, row.unimmFiglia);
    });
    if (!done) return;
    for (const std::int32_t old : in.sostituite)
        if (ListaUIU.find("U" + std::to_string(old))) ListaUIU.remove("U" + std::to_string(old));
    for (const std::int32_t old : in.annullate) AggiornaRigaUiu(old);
    AggiornaRigaUiu(in.pkidUiu);
    ControlliRiassuntivi();
}
