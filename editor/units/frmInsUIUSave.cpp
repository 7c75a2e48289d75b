// "Conferma" of the unit editor: the mandatory fields and the whole-number boxes, then the UIU
// row with its change mark, the addresses when the list changed and the added and removed
// documents, all in one local transaction. Salvato becomes 1 only once it has committed.
#include <cctype>

#include "editor/units/frmInsUIU.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"
#include "platform/localdb/LocalDb.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"

namespace {

// The box's whole number (Null for a blank text); false when it holds anything else.
bool wholeNumber(const std::string& text, core::Variant& value) {
    const std::string t = core::utf8::trim(text);
    if (t.empty()) {
        value = core::Variant::null();
        return true;
    }
    // k is the index of the first digit, past an optional sign; a sign alone is refused.
    std::size_t k = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // Nine digits at most keep std::stoi within 32 bits: 999999999 passes, while 2147483648 has
    // ten digits and is refused instead of raising an exception.
    if (k == t.size() || t.size() - k > 9) return false;
    for (std::size_t i = k; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    value = core::Variant(std::stoi(t));
    return true;
}

// An empty box is stored as Null rather than as an empty text; a text of blanks is kept as typed.
core::Variant textOrNull(const std::string& text) {
    return text.empty() ? core::Variant::null() : core::Variant(text);
}

// Keeps "not given" apart from zero: an empty text becomes Null.
core::Variant numberOrNull(const std::string& text) {
    return text.empty() ? core::Variant::null() : core::Variant(core::leadingNumber(text));
}

}  // namespace

// Gives the address page the same parser that saving uses, so a floor or flat accepted there also
// converts in scrivi.
bool frmInsUIU::NumeroIntero(const std::string& text, core::Variant& value) { return wholeNumber(text, value); }

// The checks run before scrivi opens its transaction, so a refusal leaves the package, Salvato and
// the open form as they were. Missing fields are gathered into one message; the later checks stop
// at the first problem.
void frmInsUIU::cmdSave_Click() {
    std::string missing;
    if (txtSub.text().empty()) missing += "\rInserire il subalterno";
    if (txtClasse.text().empty()) missing += "\rInserire la classe";
    if (txtMillesimi.text().empty()) missing += "\rInserire i millesimi di terreno";
    if (cmbCategoria.listIndex() < 0) missing += "\rInserire la categoria";
    if (!missing.empty()) {
        prompt::MsgBox(missing + "\r", prompt::Exclamation);
        return;
    }
    core::Variant unimm, millesimi;
    // Besides checking, the loop fills unimm, which SubalternoOccupato needs next.
    for (auto [box, value] : {std::pair{&txtSub, &unimm}, std::pair{&txtMillesimi, &millesimi}}) {
        if (wholeNumber(box->text(), *value)) continue;
        prompt::MsgBox(kNumerico, prompt::Exclamation);
        // txtMillesimi lies on the first tab, which has to be in front before the box can take the
        // focus; txtSub sits above the tabs.
        if (box == &txtMillesimi) SSTab1.setTab(0);
        try {
            if (box->enabled() && visible()) box->setFocus();
        } catch (const core::RuntimeError&) {
        }
        return;
    }
    if (SubalternoOccupato(unimm)) {
        prompt::MsgBox("Il subalterno " + core::utf8::trim(txtSub.text()) + kSubalternoOccupato, prompt::Exclamation);
        return;
    }
    for (forms::TextBox* box : {&txtClasse, &txtZona, &txtMicrozona, &txtNote}) {
        if (SqlLiteral::CanTravel(box->text())) continue;
        prompt::MsgBox(SqlLiteral::kMarkRefused, prompt::Exclamation);
        return;
    }
    // On failure the form stays open with its entries, so the clerk can try again.
    if (!scrivi()) {
        prompt::MsgBox(kSalvataggioFallito, prompt::Exclamation);
        return;
    }
    Salvato = 1;
    // Hiding ends the modal show but keeps the form loaded, so the caller can still read Salvato
    // and PkidUiu.
    hide();
}

bool frmInsUIU::SubalternoOccupato(const core::Variant& unimm) const {
    // A Null number claims nothing, and toLong below needs a value.
    if (unimm.isNull()) return false;
    localdb::Database& db = *theDb;
    const std::string pk = std::to_string(PkidUiu), n = std::to_string(unimm.toLong());
    // A live stored unit keeping its own number is no new claim on it; a cancelled one confirmed
    // again claims the number like any other.
    if (rigaTrovata_ && mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM UIU WHERE PKID_UIU=" + pk + " AND UNIMM=" + n +
                                                      " AND (OPERAZIONE IS NULL OR (OPERAZIONE & 4) = 0)") > 0)
        return false;
    // Bit 4 of OPERAZIONE marks a cancelled unit. The IS NULL test is needed because Null & 4 is
    // Null, not 0, and would drop unmarked units from the count.
    return mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM UIU WHERE UNIMM=" + n + " AND PKID_UIU<>" + pk +
                                         " AND (OPERAZIONE IS NULL OR (OPERAZIONE & 4) = 0)") > 0;
}

// Writes the UIU row first, then brings stored addresses and documents into line with it, replaces
// the address list if it was marked, and finally inserts and deletes documents. A RuntimeError at
// any step undoes them all.
bool frmInsUIU::scrivi() {
    localdb::Database& db = *theDb;
    core::Variant unimm, millesimi;
    // The results are not tested because cmdSave_Click has already refused texts that do not
    // parse.
    wholeNumber(txtSub.text(), unimm);
    wholeNumber(txtMillesimi.text(), millesimi);
    const std::string pk = std::to_string(PkidUiu);
    try {
        db.beginTrans();
        localdb::Recordset rs = db.openRecordset("SELECT * FROM UIU WHERE PKID_UIU=" + pk);
        bool ripresa = false;
        if (rs.eof()) {
            rs.addNew();
            rs.setField("PKID_UIU", core::Variant(PkidUiu));
            rs.setField("OPERAZIONE", core::Variant(2));
        } else {
            rs.edit();
            const std::int32_t op = UtilityVarie::NzLong(rs.field("OPERAZIONE"));
            // Bit 2 marks a unit added in the package and must survive later edits: 2 stays 2. A
            // stored unit with 0 or 4 becomes 1, which for 4 also lifts the cancellation.
            if ((op & 2) == 0) rs.setField("OPERAZIONE", core::Variant(1));
            // Uses the mark read before the edit, since the field may already have been
            // overwritten.
            ripresa = (op & 4) != 0;
        }
        // Only the first three characters of the chosen line are stored, so the lines of
        // cmbCategoria must begin with the code and fit it in there.
        std::string categoria = core::utf8::trim(cmbCategoria.text().substr(0, 3));
        rs.setField("UNIMM", unimm);
        rs.setField("CATEGORIA", textOrNull(categoria));
        rs.setField("CLASSE", textOrNull(txtClasse.text()));
        rs.setField("CONSISTENZA", numberOrNull(txtConsistenza.text()));
        rs.setField("RENDITA", numberOrNull(txtRendita.text()));
        rs.setField("ZONA", textOrNull(txtZona.text()));
        rs.setField("MICROZONA", textOrNull(txtMicrozona.text()));
        rs.setField("SUP_CAT", numberOrNull(txtSupCat.text()));
        rs.setField("MILLESIMI_TERRENO", millesimi);
        rs.setField("NOTE", textOrNull(txtNote.text()));
        rs.update();
        rs.close();
        // A cancelled unit confirmed again takes its addresses back with it, so the summary and
        // the flat check see them again, and its documents as they were read.
        if (ripresa) {
            // Only rows marked 4 are touched. If the list was changed too, the rewrite below
            // replaces these addresses anyway.
            db.execute("UPDATE CIVIUIU SET OPERAZIONE=1 WHERE PKID_UIU=" + pk + " AND OPERAZIONE=4");
            db.execute("UPDATE IMMUIU SET STATO=NULL WHERE PKID_UIU=" + pk + " AND STATO=4");
        }
        // The unit's documents go out under the number it takes, whatever unit had it before.
        db.execute("UPDATE IMMUIU SET UNIMM=" + (unimm.isNull() ? std::string("NULL") : std::to_string(unimm.toLong())) +
                   " WHERE PKID_UIU=" + pk);
        // An empty tag leaves the stored rows alone. Otherwise they are all deleted and the whole
        // list is inserted again, so removed rows need no record of their own.
        if (!lstCivici.tag().empty()) {
            db.execute("DELETE FROM CIVIUIU WHERE PKID_UIU=" + pk);
            // The condition is never true: the recordset starts empty and serves only to append.
            localdb::Recordset ci = db.openRecordset("SELECT * FROM CIVIUIU WHERE 0=1");
            for (int i = 1; i <= lstCivici.count(); ++i) {
                const forms::ListItem& row = lstCivici.item(i);
                core::Variant piano, interno;
                wholeNumber(row.subItem("PI"), piano);
                wholeNumber(row.subItem("IN"), interno);
                ci.addNew();
                ci.setField("PKID_UIU", core::Variant(PkidUiu));
                ci.setField("PKID_CIVI", numberOrNull(row.subItem("PKCIV")));
                ci.setField("PKID_STRA", numberOrNull(row.subItem("PKIDSTRA")));
                ci.setField("CIVICO", textOrNull(row.subItem("CC")));
                ci.setField("NOME", textOrNull(row.subItem("NN")));
                ci.setField("OPERAZIONE", core::Variant(1));
                ci.setField("SCALA", textOrNull(row.subItem("SC")));
                ci.setField("PIANO", piano);
                ci.setField("INTERNO", interno);
                ci.setField("PREFISSO", textOrNull(row.subItem("PP")));
                ci.update();
            }
            ci.close();
        }
        localdb::Recordset im = db.openRecordset("SELECT * FROM IMMUIU WHERE 0=1");
        for (int i = 0; i < lstDocumenti.listCount(); ++i) {
            // Item data 0 marks a picture added by cmdAddFoto_Click in this session; other lines
            // are skipped so they are not inserted twice.
            if (lstDocumenti.itemData(i) != 0) continue;
            const std::string line = lstDocumenti.list(i);
            const auto tab = line.find('\t');
            const std::string descrizione = tab == std::string::npos ? line : line.substr(0, tab);
            const std::string file = tab == std::string::npos ? std::string() : line.substr(tab + 1);
            const auto us = file.find('_');
            // The number lies between the underscore and the next dot: in "57_3.JPG" they are at 2
            // and 4, so one character from position 3 gives "3". Taking it from the name keeps
            // PROG_IMM in step with the file.
            const std::string prog = us == std::string::npos ? std::string() : file.substr(us + 1, file.find('.', us) - us - 1);
            im.addNew();
            im.setField("UNIMM", unimm);
            im.setField("PROG_IMM", core::Variant(static_cast<int>(core::leadingNumber(prog))));
            im.setField("NOMEFILE", textOrNull(file));
            im.setField("DESCRIZIONE", textOrNull(descrizione));
            im.setField("STATO", core::Variant(1));
            im.setField("PKID_UIU", core::Variant(PkidUiu));
            im.update();
        }
        im.close();
        // A picture added and removed in the same session was never inserted, so its delete
        // matches no row. Removal does not lower ultimoProgImm_, so a picture added later gets
        // another name and is not deleted here.
        for (const std::string& name : fileRimossi_)
            db.execute("DELETE FROM IMMUIU WHERE PKID_UIU=" + pk + " AND NOMEFILE=" + SqlLiteral::Quote(name),
                       localdb::Execute::NoOptions);
        db.commitTrans();
        return true;
    } catch (const core::RuntimeError&) {
        // The rollback may itself fail, for instance if beginTrans was what raised; that error is
        // swallowed so the caller still gets false.
        try {
            db.rollback();
        } catch (const core::RuntimeError&) {
        }
        return false;
    }
}
