// The unit workspace's summary box, the uniqueness check of flat numbers, the check that no unit
// of the package changed on the server since the load, the mothers and daughters a
// transformation check names, and the drawing of the pending transformation.
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "editor/units/frmFltUIU.h"
#include "editor/units/PackageSave.h"
#include "editor/units/SinceLoadCheck.h"
#include "editor/units/TransformationLayout.h"
#include "editor/common/FieldText.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "foundation/text/clsFastString.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"

namespace {

// Compares the package in the local database with what the server holds and shows the outcome in
// the window. Server rows arrive either in the local work table CTRLCU, where SQL compares them
// with the package, or in one transit text file whose lines are split on colons. That file is
// shared, so each reader clears it, fills it and parses it before the next one starts. Results
// reach the user as keyed rows of lstCtrl, as bold units in ListaUIU, or as text handed back to
// the caller, where an empty text means there is nothing to report.
constexpr const char* kLiveAddresses = "OPERAZIONE <> 4 OR OPERAZIONE IS NULL";
constexpr const char* kNotChecked = "Controllo univocit\xC3\xA0 interni non eseguito";

// The values of the first column of a local read that are not Null, as text, joined by commas.
std::string joinedColumn(localdb::Database& db, const std::string& sql) {
    // The values are joined without quotes, so this suits numeric columns that go into an IN list.
    // With no rows, or only Nulls, the text is empty, and the caller must test for that because an
    // empty IN list cannot be sent to the server.
    clsFastString list;
    bool first = true;
    localdb::Recordset rs = db.openRecordset(sql, localdb::RecordsetType::ForwardOnly);
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.field(0).isNull()) continue;
        if (!first) list.Add(",");
        list.Add(UtilityVarie::ToText(rs.field(0)));
        first = false;
    }
    return list.GetStr();
}

}  // namespace

// Creates the row on first use and afterwards only replaces its text, so repeated checks never add
// a second row under the same key. An image of 0 leaves the icon as it is.
void frmFltUIU::setCtrlRow(const std::string& key, int image, const std::string& text) {
    forms::ListItem* row = lstCtrl.find(key);
    if (!row) {
        row = &lstCtrl.add(key, "");
        row->addSubItem("SS", text);
    } else {
        row->setSubItem("SS", text);
    }
    if (image > 0) row->setSmallIcon(image, Immagine(image));
    row->item().setToolTip(2, QString::fromStdString(text));  // the whole text where the box is narrow
}

// The list counts from 1. Nothing is repainted here.
void frmFltUIU::clearBold() {
    for (int i = 1; i <= ListaUIU.count(); ++i) ListaUIU.item(i).setSubItemBold("UU", false);
}

// Rebuilds the whole summary from the local package, without asking the server. AnomalieBloccanti
// restarts at 0 on each run, and only the thousandths check raises it: unlocated units change the
// icon of their row but do not count as blocking.
void frmFltUIU::ControlliRiassuntivi() {
    AnomalieBloccanti = 0;
    // The LEFT JOIN keeps units that have no address row, and those come out with a Null
    // PKID_CIVI. The extra Is Null test on OPERAZIONE is needed because in SQL Null <> 4 is not
    // true, so units with no operation would drop out of the count.
    const std::int32_t unlocated = mdbUtil::GetFirstLong(
        DbUiu,
        "SELECT Count(*) FROM UIU LEFT JOIN CIVIUIU ON UIU.PKID_UIU = CIVIUIU.PKID_UIU WHERE (((CIVIUIU.PKID_CIVI) Is "
        "Null) AND ((UIU.OPERAZIONE)<>4 Or (UIU.OPERAZIONE) Is Null))");
    if (unlocated < 1)
        setCtrlRow("X1", 1, "Tutte le unit\xC3\xA0 sono localizzate");
    else
        setCtrlRow("X1", 2, "Non tutte le unit\xC3\xA0 sono localizzate");
    const std::int32_t thousandths = mdbUtil::GetFirstLong(
        DbUiu, "SELECT SUM(MILLESIMI_TERRENO) FROM UIU WHERE OPERAZIONE <> 4 or OPERAZIONE IS NULL");
    // The limit itself is allowed: a sum of 1000 passes, 1001 blocks.
    if (thousandths > 1000) {
        setCtrlRow("X2", 2, "La somma dei millesimi \xC3\xA8 > 1000");
        ++AnomalieBloccanti;
    } else {
        setCtrlRow("X2", 1, "La somma dei millesimi \xC3\xA8 <= 1000");
    }
    lstStradeCivici.clear();
    // The grouping lists an address once however many units share it. kLiveAddresses has a bare OR
    // at its top level, so it works as a complete WHERE clause; joined to another condition with
    // AND it would need brackets.
    localdb::Recordset rs = DbUiu.openRecordset(
        std::string("SELECT PREFISSO,NOME,CIVICO FROM CIVIUIU WHERE ") + kLiveAddresses +
            " GROUP BY PREFISSO,NOME,CIVICO ORDER BY NOME,PREFISSO,CIVICO",
        localdb::RecordsetType::ForwardOnly);
    for (int n = 1; !rs.eof(); rs.moveNext(), ++n) {
        forms::ListItem& row = lstStradeCivici.add("X" + std::to_string(n), "");
        row.addSubItem("PP", FieldText(rs.field("PREFISSO")));
        row.addSubItem("NN", FieldText(rs.field("NOME")));
        row.addSubItem("CC", FieldText(rs.field("CIVICO")));
    }
    rs.close();
    disegna_lavorazione();
    // The callback is optional and is called only when one has been set.
    if (CaricaDocumentazione) CaricaDocumentazione(0);
}

// Puts the flat check's row back to "not run", creating it if needed, so that an earlier result is
// not read as still valid.
forms::ListItem& frmFltUIU::RigaControlloInterni() {
    // A row already there keeps its image.
    setCtrlRow("X3", lstCtrl.find("X3") ? 0 : 1, kNotChecked);
    return lstCtrl.item("X3");
}

// Returns 0 when no listed unit conflicts, 1 when the server could not be read, and 2 when at
// least one unit was marked in the list. CTRLCU is emptied before and after, so no rows carry over
// from one run to the next.
std::int32_t frmFltUIU::VerificaInterni() {
    const std::string houses =
        joinedColumn(DbUiu, std::string("SELECT PKID_CIVI FROM CIVIUIU WHERE ") + kLiveAddresses + " GROUP BY PKID_CIVI");
    if (houses.empty()) {
        // Nothing to compare: no unit stays marked from an earlier check.
        clearBold();
        return 0;
    }
    std::int32_t result = 0;
    DbUiu.execute("DELETE FROM CTRLCU");
    // Only the houses used in the package are read, since a flat can clash only within its own
    // house. The five columns leave ORIGINE Null, which is how server rows are told from the
    // package's own, inserted below with 1.
    const std::string read =
        "SELECT PKID_UIU,PKID_CIVI,SCALA,PIANO,INTERNO FROM KEBOCIVI_UIU WHERE PKID_CIVI IN (" + houses +
        ") AND DATA_FINE_VAL=" + UtilityVarie::SqlDate(core::Variant(kOfficialVersion));
    if (SidSde::SelectToMdbTable(CurrentUser, read, 5, DbUiu.name(), "CTRLCU", "", 0) != 0) {
        result = 1;
    } else {
        // The package's addresses stand for the server's of every unit that exists there, found
        // by its server key.
        DbUiu.execute(std::string("DELETE FROM CTRLCU WHERE ORIGINE IS NULL AND PKID_UIU IN (SELECT ") + SinceLoadCheck::kChiaveServer +
                      " FROM UIU)");
        DbUiu.execute(std::string("INSERT INTO CTRLCU(PKID_UIU,PKID_CIVI,SCALA,PIANO,INTERNO,ORIGINE) SELECT "
                                  "PKID_UIU,PKID_CIVI,SCALA,PIANO,INTERNO,1 FROM CIVIUIU WHERE ") +
                      kLiveAddresses);
        clearBold();
        // One flat (house number, staircase, floor, flat; a missing value equals a missing value)
        // on two rows: held by two units, or listed twice for one unit.
        localdb::Recordset rs = DbUiu.openRecordset(
            "SELECT DISTINCT A.PKID_UIU FROM CTRLCU A WHERE A.ORIGINE = 1 AND EXISTS (SELECT 1 FROM CTRLCU B WHERE "
            "B.PKID_CIVI IS A.PKID_CIVI AND B.SCALA IS A.SCALA AND B.PIANO IS A.PIANO AND B.INTERNO IS A.INTERNO "
            "AND B.rowid <> A.rowid) ORDER BY A.PKID_UIU",
            localdb::RecordsetType::ForwardOnly);
        std::int32_t marked = 0;
        for (; !rs.eof(); rs.moveNext()) {
            // ListaUIU keys its rows as "U" plus the unit's key, so unit 12 is looked up as "U12".
            // Only units found in the list count towards result 2.
            if (forms::ListItem* row = ListaUIU.find("U" + std::to_string(UtilityVarie::NzLong(rs.field(0))))) {
                row->setSubItemBold("UU", true);
                ++marked;
            }
        }
        rs.close();
        ListaUIU.widget().update();
        result = marked > 0 ? 2 : 0;
    }
    DbUiu.execute("DELETE FROM CTRLCU");
    return result;
}

// Has three outcomes: no value when the check could not be carried out, an empty text when nothing
// changed, and otherwise the text naming the changes. Callers must keep the first two apart,
// because only the empty text allows a save.
std::optional<std::string> frmFltUIU::CambiateDopoIlCaricamento() {
    SinceLoadCheck::Richiesta r = SinceLoadCheck::DalPacchetto(DbUiu, ParticellaCorrente, CurrentUser);
    r.chiaviProprie = ChiaviProprie();
    const std::optional<std::vector<SinceLoadCheck::Cambio>> changed = SinceLoadCheck::Verifica(r);
    if (!changed) return std::nullopt;
    return SinceLoadCheck::Testo(*changed);
}

// True only when the check ran and found no change. A failed check also gives false, so an
// unreachable server is never taken for an unchanged one.
bool frmFltUIU::PacchettoAggiornato() {
    const std::optional<std::string> changed = CambiateDopoIlCaricamento();
    if (!changed) {
        prompt::MsgBox(kSalvataggioFallito, prompt::Exclamation);
        return false;
    }
    if (changed->empty()) return true;
    // The flat check read another save's versions beside the package's: it tells nothing.
    clearBold();
    RigaControlloInterni();
    // No is the default: Enter keeps the package and its changes.
    if (prompt::MsgBox(std::string(kCambiataSulServer) + *changed + ".\r" + kCaricareDiNuovo,
                       prompt::YesNo | prompt::Exclamation | prompt::DefaultButton2) == prompt::Yes)
        ImpostaEstremiCorrent(false);
    return false;
}

// lato becomes part of the column names, so it must be MADRE or FIGLIA. The list comes back empty
// when neither source has rows or the server read fails. The server path overwrites the transit
// file, so callers have to finish this call before they start their own read.
frmFltUIU::UnitaTrasformazione frmFltUIU::unitaTrasformazione(std::int32_t idTrasf, const std::string& lato) {
    // As the package holds them; a batch settled before any load (at a start) finds none in the
    // package: they are read from the server's transformation rows, and the sheet is always the
    // transformation's own.
    UnitaTrasformazione out;
    auto add = [&](const std::string& cod, std::int32_t sheet, const std::string& part, const std::string& sub,
                   std::int32_t unimm) {
        // The municipality code and sheet are kept once for the whole list, each row overwriting
        // them, since the units of a transformation share them.
        out.codNazionale = cod;
        out.foglio = sheet;
        out.unita.push_back({part, UtilityVarie::SubOrBlank(sub), unimm});
    };
    const std::string part = "PART_" + lato, sub = "SUB_" + lato, unimm = "UNIMM_" + lato;
    {
        // A unit is repeated on every row that pairs it with one of the other side, hence
        // DISTINCT: a mother divided into three daughters would otherwise be listed three times.
        localdb::Recordset rs = DbUiu.openRecordset(
            "SELECT DISTINCT " + part + ", " + sub + ", " + unimm + ", COD_NAZIONALE, FOGLIO FROM FRAZ WHERE ID_TRASF=" +
                std::to_string(idTrasf) + " AND " + part + " IS NOT NULL AND " + unimm + " IS NOT NULL " +
                "ORDER BY " + part + ", " + sub + ", " + unimm,
            localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext())
            add(FieldText(rs.field(3)), UtilityVarie::NzLong(rs.field(4)), rs.field(0).toString(),
                FieldText(rs.field(1)), UtilityVarie::NzLong(rs.field(2)));
    }
    if (!out.unita.empty()) return out;
    clsKebocli& context = AppContext();
    context.ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser,
                                 "SELECT DISTINCT COD_NAZIONALE || ':' || FOGLIO || ':' || " + part + " || ':' || " +
                                     sub + " || ':' || TO_NUMBER(" + unimm + ") FROM KEBOFRAZUI WHERE ID_TRASF=" +
                                     std::to_string(idTrasf) + " AND " + part + " IS NOT NULL AND " + unimm +
                                     " IS NOT NULL",
                                 1, context.FileTempTransito, 1) != 0)
        return out;
    std::vector<std::string> lines;
    // ReadAllLines returns the number of lines; a negative result counts as none, and the vector
    // is cut to that length.
    lines.resize(static_cast<std::size_t>(std::max(0, ModFileSystem::ReadAllLines(context.FileTempTransito, lines))));
    // The server query sets no order, so sorting makes the list come out the same each time. It is
    // a text sort: 10 comes before 9.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) {
        const std::vector<std::string> f = ModFileSystem::SplitFields(core::utf8::trim(line), ":");
        std::int32_t sheet = 0, n = 0;
        // A usable line has five fields: "A123:12:345:3:7" gives code A123, sheet 12, parcel 345,
        // sub 3 and unit 7. A line with another number of fields, or whose sheet or unit does not
        // parse or overflows, is skipped.
        if (f.size() != 5 || std::from_chars(f[1].data(), f[1].data() + f[1].size(), sheet).ec != std::errc() ||
            std::from_chars(f[4].data(), f[4].data() + f[4].size(), n).ec != std::errc())
            continue;
        add(f[0], sheet, f[2], f[3], n);
    }
    return out;
}

// Gives one bracketed group per unit, joined by OR, so the caller must put brackets around the
// whole before adding AND. With no units the text is empty and would leave "AND ()" in the query,
// which is why callers return early on an empty list.
std::string frmFltUIU::UnitaTrasformazione::condizione() const {
    std::string c;
    for (const Unita& u : unita)
        c += std::string(c.empty() ? "" : " OR ") + "(PARTICELLA=" + SqlLiteral::Quote(u.part) +
             " AND SUB=" + SqlLiteral::Quote(u.sub) + " AND UNIMM=" + std::to_string(u.unimm) + ")";
    return c;
}

// Names the daughters with no open unit on the server. The result is also empty when the
// transformation has no daughters or the server read fails, so an empty text alone does not prove
// that all of them exist.
std::string frmFltUIU::figlieMancanti(std::int32_t idTrasf) {
    // A daughter exists when the server holds an open unit under its number, as the check counts it.
    const UnitaTrasformazione lista = unitaTrasformazione(idTrasf, "FIGLIA");
    if (lista.unita.empty()) return "";
    const std::string aperta = UtilityVarie::SqlDate(core::Variant(kOfficialVersion));
    clsKebocli& context = AppContext();
    context.ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser,
                                 "SELECT PARTICELLA || ':' || SUB || ':' || UNIMM FROM KEBOUIU WHERE COD_NAZIONALE=" +
                                     SqlLiteral::Quote(lista.codNazionale) + " AND FOGLIO=" +
                                     std::to_string(lista.foglio) + " AND (" + lista.condizione() +
                                     ") AND DATA_FINE_VAL=" + aperta,
                                 1, context.FileTempTransito, 1) != 0)
        return "";
    std::vector<std::string> lines;
    lines.resize(static_cast<std::size_t>(std::max(0, ModFileSystem::ReadAllLines(context.FileTempTransito, lines))));
    std::string missing;
    for (const UnitaTrasformazione::Unita& u : lista.unita) {
        // SUB is trimmed on both sides because a blank sub may come back with different padding,
        // and trimming the line can remove blanks too. UNIMM is compared as decimal text.
        const bool held = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            const std::vector<std::string> f = ModFileSystem::SplitFields(core::utf8::trim(line), ":");
            return f.size() == 3 && f[0] == u.part && core::utf8::trim(f[1]) == core::utf8::trim(u.sub) &&
                   f[2] == std::to_string(u.unimm);
        });
        if (!held)
            missing += (missing.empty() ? "" : ", ") + TransformationLayout::BoxText(u.part, u.sub, std::to_string(u.unimm));
    }
    return missing.empty() ? "" : std::string(kFiglieMancanti) + missing;
}

// Chooses the explanation for a check's result code: 1 looks for mothers that still exist, 2 for
// daughters that are missing, and any other code has nothing to name.
std::string frmFltUIU::unitaDelControllo(std::int32_t idTrasf, std::int32_t largest) {
    if (largest == 1) return madriEsistenti(idTrasf);
    if (largest == 2) return figlieMancanti(idTrasf);
    return "";
}

// Sorts the mothers into those still valid and those whose number is held by an open unit that is
// not the mother. A valid mother takes precedence in the message, and a mother in neither group is
// not mentioned. An empty text can also mean that the server read failed.
std::string frmFltUIU::madriEsistenti(std::int32_t idTrasf) {
    // A mother is the unit the package read under its number (by its server key), whatever unit
    // holds the number now.
    struct Madre {
        std::string part, sub;
        std::int32_t unimm;
        std::vector<packagesave::RigaMadre> righe;
    };
    const UnitaTrasformazione lista = unitaTrasformazione(idTrasf, "MADRE");
    std::vector<Madre> madri;
    for (const UnitaTrasformazione::Unita& u : lista.unita) madri.push_back({u.part, u.sub, u.unimm, {}});
    const std::string& codNazionale = lista.codNazionale;
    const std::int32_t foglio = lista.foglio;
    const std::string mothers = lista.condizione();
    if (madri.empty()) return "";
    // Holds what the package read, by server key: the unit number and whether the operation has
    // bit 4. chiavi collects the same keys for the query below.
    std::map<std::int32_t, packagesave::Letta> lette;
    std::string chiavi;
    {
        localdb::Recordset rs = DbUiu.openRecordset("SELECT PKID_UIU, UNIMM, OPERAZIONE FROM UIU",
                                                    localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) {
            const std::int32_t op = UtilityVarie::NzLong(rs.field(2));
            // OPERAZIONE is tested bit by bit here: 4 is kept and flagged, while 2 and 6 are both
            // skipped because each contains bit 2.
            if (op & 2) continue;  // made in the package: no server key
            const std::int32_t pk = UtilityVarie::NzLong(rs.field(0));
            lette[pk] = {UtilityVarie::NzLong(rs.field(1)), (op & 4) != 0};
            chiavi += (chiavi.empty() ? "" : ",") + std::to_string(pk);
        }
    }
    const std::string aperta = UtilityVarie::SqlDate(core::Variant(kOfficialVersion));
    clsKebocli& context = AppContext();
    context.ClearTransito();
    // Asks for the open rows under the mothers' numbers, and also the closed ones whose key the
    // package read, so that a mother closed since then is still recognised. The last field is 1
    // for an open row and 0 for a closed one. The IN part is left out when there are no keys,
    // because an empty list is not valid SQL.
    if (SidSde::SelectToTextFile(CurrentUser,
                                 "SELECT PKID_UIU || ':' || PARTICELLA || ':' || SUB || ':' || UNIMM || ':' || "
                                 "DECODE(DATA_FINE_VAL, " + aperta + ", 1, 0) FROM KEBOUIU WHERE COD_NAZIONALE=" +
                                     SqlLiteral::Quote(codNazionale) + " AND FOGLIO=" + std::to_string(foglio) +
                                     " AND (" + mothers + ") AND (DATA_FINE_VAL=" + aperta +
                                     (chiavi.empty() ? "" : " OR PKID_UIU IN (" + chiavi + ")") + ")",
                                 1, context.FileTempTransito, 1) != 0)
        return "";
    std::vector<std::string> lines;
    lines.resize(static_cast<std::size_t>(std::max(0, ModFileSystem::ReadAllLines(context.FileTempTransito, lines))));
    for (const std::string& line : lines) {
        const std::vector<std::string> f = ModFileSystem::SplitFields(core::utf8::trim(line), ":");
        std::int32_t pk = 0;
        if (f.size() != 5 || std::from_chars(f[0].data(), f[0].data() + f[0].size(), pk).ec != std::errc()) continue;
        // Each server row is attached to the mother with the same parcel, sub and unit number.
        // Several rows can gather under one mother, for example her own closed row and the open
        // row of a unit that took the number later.
        for (Madre& m : madri)
            if (m.part == f[1] && core::utf8::trim(m.sub) == core::utf8::trim(f[2]) &&
                std::to_string(m.unimm) == f[3])
                m.righe.push_back({pk, f[4] == "1"});
    }
    std::string left, held;
    for (const Madre& m : madri) {
        const std::string text = TransformationLayout::BoxText(m.part, m.sub, std::to_string(m.unimm));
        // MadreValida weighs the server rows against the keys the package read. Only when it says
        // no does an open row mean that another unit occupies the number.
        if (packagesave::MadreValida(m.unimm, m.righe, lette))
            left += (left.empty() ? "" : ", ") + text;
        else if (std::any_of(m.righe.begin(), m.righe.end(), [](const packagesave::RigaMadre& r) { return r.aperta; }))
            held += (held.empty() ? "" : ", ") + text;
    }
    // Every mother the package read is gone: what the server counts is another unit under a
    // mother's number.
    if (left.empty()) return held.empty() ? "" : std::string(kNumeroMadreOccupato) + held;
    return std::string(kMadriValide) + left;
}

// Runs the check and writes its result code into the X3 row, then returns the code so the caller
// can act on it. Results 1 and 2 share the warning icon and differ only in text.
std::int32_t frmFltUIU::MostraEsitoInterni() {
    const std::int32_t result = VerificaInterni();
    RigaControlloInterni();
    if (result == 0)
        setCtrlRow("X3", 1, "Gli interni non generano conflitti");
    else if (result == 1)
        setCtrlRow("X3", 2, kInterniNonControllati);
    else
        setCtrlRow("X3", 2, "Gli interni specificati non sono univoci");
    return result;
}

// Starts at 1 because element 0 is the template whose size and position disegna_lavorazione reads;
// unloading it would leave nothing to copy the geometry from.
void frmFltUIU::removeBoxes() {
    for (int i = 1; i <= boxesDrawn_; ++i)
        if (lblPart.exists(i)) lblPart.unload(i);
    boxesDrawn_ = 0;
}

// Redraws from scratch: the old boxes and lines go first, so a package without a transformation
// ends up with an empty picture and only the caption that says so.
void frmFltUIU::disegna_lavorazione() {
    removeBoxes();
    pictOperation.cls();
    // Several transformations of the same earliest date: the smallest identifier is pending.
    const std::int32_t id = mdbUtil::GetFirstLong(DbUiu, "SELECT ID_TRASF FROM FRAZ ORDER BY DATA_LAV, ID_TRASF");
    const std::string key = std::to_string(id);
    const std::optional<int> kind =
        TransformationLayout::KindOf(mdbUtil::GetFirstValue(DbUiu, "SELECT FLAG_TIPO_TRASF FROM FRAZ WHERE ID_TRASF=" + key));
    // Set before any of the early returns, so the current identifier follows the package even when
    // nothing can be drawn.
    IdTrasfCorrente = id;
    if (id <= 0) {
        lblOperazione.setCaption(TransformationLayout::kNoTransformation);
        return;
    }
    // An unknown kind has no caption and ends the drawing here. Past this point kind holds a
    // value, which the Layout call relies on when it dereferences it.
    const std::optional<std::string> caption = kind ? TransformationLayout::Caption(*kind) : std::nullopt;
    if (!caption) return;
    lblOperazione.setCaption(*caption);

    // Collects the box texts of one side, each unit once: three rows pairing one mother with three
    // daughters give one box for MADRE and three for FIGLIA. A Null unit number becomes an empty
    // text, so the box is still drawn.
    auto parcels = [&](const std::string& side) {
        std::vector<std::string> out;
        const std::string cols = "PART_" + side + ",SUB_" + side + ",UNIMM_" + side;
        localdb::Recordset rs = DbUiu.openRecordset(
            "SELECT " + cols + " FROM FRAZ WHERE ID_TRASF=" + key + " GROUP BY " + cols + " ORDER BY " + cols,
            localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) {
            const core::Variant unit = rs.field(2);
            out.push_back(TransformationLayout::BoxText(FieldText(rs.field(0)),
                                                        FieldText(rs.field(1)),
                                                        unit.isNull() ? "" : UtilityVarie::ToText(unit)));
        }
        return out;
    };
    TransformationLayout::Frame frame;
    frame.pictureWidth = pictOperation.geometry().width;
    frame.titleTop = lblOperazione.geometry().top;
    frame.titleHeight = lblOperazione.geometry().height;
    // Element 0 of the label array supplies the size and left edge for all the boxes.
    const forms::Geometry box = lblPart(0).geometry();
    frame.boxLeft = box.left;
    frame.boxWidth = box.width;
    frame.boxHeight = box.height;
    const TransformationLayout::Drawing drawing =
        TransformationLayout::Layout(*kind, frame, parcels("MADRE"), parcels("FIGLIA"));
    for (const TransformationLayout::Box& b : drawing.boxes) {
        // The counter goes up before the load, so the boxes take indexes 1, 2, 3 and so on,
        // exactly the range removeBoxes unloads on the next redraw.
        forms::Label& label = lblPart.load(++boxesDrawn_);
        label.move(b.left, b.top);
        label.setVisible(true);
        label.setCaption(b.text);
    }
    for (const TransformationLayout::Line& l : drawing.lines) pictOperation.line(l.x1, l.y1, l.x2, l.y2);
}
