// The unit editor: its controls, life, the load of a unit or the defaults of a new one, read-only
// mode, the input rules of the boxes, the surface button, Annulla and the close box.
#include "editor/units/frmInsUIU.h"
#include "editor/units/frmFltUIU.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QWidget>

#include "editor/common/FieldText.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"

namespace {

// A Null field becomes an empty box rather than a zero, so a value that was never entered stays
// distinct from a stored 0.
std::string number(const core::Variant& v) { return v.isNull() ? "" : UtilityVarie::ToText(v); }

}  // namespace

// Builds only the layout and the handlers. No data is read here: theDb, PkidUiu and UnimmToInsert
// are needed only when CaricaDati runs.
frmInsUIU::frmInsUIU(frmFltStrada& streets, frmFltCivi& numbers, frmInput& input)
    : Form("frmInsUIU", {.caption = "Inserisci UIU", .at = {0, 0, 9120, 6000}}),
      streets_(streets),
      numbers_(numbers),
      input_(input) {
    forms::fixedDialog(*this);
    // The first argument of hold is the page index, from 0 to 3. A control added to the form needs
    // a place in one of these lists and, if it takes the focus, in tabOrder as well.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &lblClasse, &txtClasse, &lblCategoria, &cmbCategoria, &lblConsistenza, &txtConsistenza, &lblRendita,
             &txtRendita, &lblMillesimi, &txtMillesimi, &lblZona, &txtZona, &lblMicrozona, &txtMicrozona, &lblSupCat,
             &txtSupCat, &cmdSupCat})
        SSTab1.hold(0, *c);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblNote, &txtNote, &lblIndirizzo, &lstCivici,
                                                                    &cmdRemCivi, &cmdAddCivi})
        SSTab1.hold(1, *c);
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &lblStrada, &txtstrada, &cmdSelStra, &lblCivico, &txtcivico, &cmdGetCIVI, &lblScala, &txtScala, &lblPiano,
             &txtPiano, &lblInterno, &txtInterno, &cmdInsInd})
        SSTab1.hold(2, *c);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lstDocumenti, &cmdLoadFoto, &cmdRemFoto, &cmdAddFoto})
        SSTab1.hold(3, *c);
    // Tab follows the boxes: the subalterno, each page's boxes and buttons from the top, the two
    // buttons at the bottom, then the tabs. Boxes of the pages not shown are passed over.
    const std::initializer_list<forms::Control*> tabOrder{
        &txtSub,     &txtSubOld,  &txtClasse,  &cmbCategoria, &txtConsistenza, &txtRendita,   &txtMillesimi,
        &txtZona,    &txtMicrozona, &txtSupCat, &cmdSupCat,   &txtNote,        &lstCivici,    &cmdRemCivi,
        &cmdAddCivi, &txtstrada,  &cmdSelStra, &txtcivico,    &cmdGetCIVI,     &txtScala,     &txtPiano,
        &txtInterno, &cmdInsInd,  &lstDocumenti, &cmdLoadFoto, &cmdRemFoto,    &cmdAddFoto,   &cmdSave,
        &cmdAnnulla, &SSTab1};
    // Qt builds the chain from pairs, so each call must start from the control that ended the one
    // before: txtSub to txtSubOld, then txtSubOld to txtClasse. The loop stops one short of the
    // end because the last control has no successor.
    for (auto c = tabOrder.begin(); c + 1 != tabOrder.end(); ++c) QWidget::setTabOrder(&(*c)->widget(), &c[1]->widget());
    // The labels of the boxes that take numbers only are underlined.
    for (forms::Label* l : {&lblMillesimi, &lblSupCat, &lblClasse, &lblConsistenza, &lblRendita, &lblPiano, &lblInterno}) {
        // The font is copied, changed and set back, which keeps its family and size and adds only
        // the underline.
        QFont f = l->widget().font();
        f.setUnderline(true);
        l->widget().setFont(f);
    }
    // What the person types is upper-cased; what the load shows stays as stored ("Primo piano").
    for (forms::TextBox* b : {&txtNote, &txtZona, &txtMicrozona, &txtScala, &txtPiano})
        b->Change = [this, b] {
            if (!caricando_) UtilityVarie::UpperCaseTextBox(b->edit());
        };
    // Unlike the upper-casing above, this handler does not look at caricando_, so it makes no
    // difference between typed and loaded text.
    for (forms::TextBox* b : {&txtConsistenza, &txtRendita, &txtSupCat})
        b->Change = [b] { UtilityVarie::CommaToDotTextBox(b->edit()); };
    cmdSupCat.Click = [this] { cmdSupCat_Click(); };
    cmdSupCat.widget().setToolTip("Prendi superficie particella GIS");
    cmdAnnulla.Click = [this] { cmdAnnulla_Click(); };
    cmdSave.Click = [this] { cmdSave_Click(); };
    cmdSelStra.Click = [this] { cmdSelStra_Click(); };
    cmdGetCIVI.Click = [this] { cmdGetCIVI_Click(); };
    cmdInsInd.Click = [this] { cmdInsInd_Click(); };
    cmdAddCivi.Click = [this] { cmdAddCivi_Click(); };
    cmdRemCivi.Click = [this] { cmdRemCivi_Click(); };
    cmdAddFoto.Click = [this] { cmdAddFoto_Click(); };
    cmdRemFoto.Click = [this] { cmdRemFoto_Click(); };
    cmdLoadFoto.Click = [this] { cmdLoadFoto_Click(); };
}

// The registration is undone in onUnload. The columns of width 0 carry the keys of each address
// row without showing them.
void frmInsUIU::onLoad() {
    FormRegistry().AddForm(*this);
    lstCivici.addColumn("ID", "ID", 0);
    lstCivici.addColumn("PP", "Pref.", 700);
    lstCivici.addColumn("NN", "Nome", 2400);
    lstCivici.addColumn("CC", "Civ.", 600);
    lstCivici.addColumn("SC", "Scala", 600);
    lstCivici.addColumn("PI", "Piano", 600);
    lstCivici.addColumn("IN", "Interno", 700);
    lstCivici.addColumn("PKCIV", "PKCIVI", 0);
    lstCivici.addColumn("PKIDSTRA", "PKIDSTRA", 0);
    lstCivici.setTag("");
}

// Leaves theDb null and both unit numbers at 0, so the caller has to set theDb again, and the
// numbers when they apply, before CaricaDati.
void frmInsUIU::resetMembers() {
    theDb = nullptr;
    PkidUiu = 0;
    Salvato = 0;
    UnimmToInsert = 0;
    ContaIndirizzi = 0;
    ultimoProgImm_ = 0;
    fileRimossi_.clear();
    solaLettura_ = false;
    rigaTrovata_ = false;
    statoCaricato_.clear();
    prefisso_.clear();
    nome_.clear();
}

// The close box is turned into Annulla: the unload is cancelled and the form is at most hidden,
// after the same question about unsaved changes. Any other cause goes through without a question.
void frmInsUIU::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    if (cause != forms::UnloadMode::FormControlMenu) return;
    cancel = true;
    cmdAnnulla_Click();
}

void frmInsUIU::onUnload(bool&) { FormRegistry().RemForm(*this); }

// Flattens the editable content into one string for comparison. The separator keeps neighbouring
// boxes apart: "1" and "23" would otherwise read the same as "12" and "3". Addresses count through
// the tag of lstCivici, not its rows, and text still waiting in the street and number boxes does
// not count.
std::string frmInsUIU::statoModulo() const {
    std::string out;
    for (const forms::TextBox* b : {&txtSub, &txtClasse, &txtConsistenza, &txtRendita, &txtMillesimi, &txtZona,
                                    &txtMicrozona, &txtSupCat, &txtNote})
        out += b->text() + '\x1f';
    out += std::to_string(cmbCategoria.listIndex()) + '\x1f' + lstCivici.tag() + '\x1f';
    for (int i = 0; i < lstDocumenti.listCount(); ++i)
        out += lstDocumenti.list(i) + '\t' + std::to_string(lstDocumenti.itemData(i)) + '\x1f';
    return out;
}

// Compares content instead of keeping a flag, so a value typed and then put back is no change. In
// read-only mode the answer is no, and Annulla closes without asking.
bool frmInsUIU::ModificheNonSalvate() const { return !solaLettura_ && statoModulo() != statoCaricato_; }

void frmInsUIU::cmdAnnulla_Click() {
    // No is the default button, so pressing Enter by reflex keeps the form open; only an explicit
    // Yes drops the changes.
    if (ModificheNonSalvate() &&
        prompt::MsgBox(frmFltUIU::kModificheNonSalvate, prompt::YesNo | prompt::Question | prompt::DefaultButton2) != prompt::Yes)
        return;
    hide();
}

// Also called by CaricaDati to prefill a new unit. Without a SuperficieParticella function, or
// with frmFltUIU not active, the box keeps what it has.
void frmInsUIU::cmdSupCat_Click() {
    if (!SuperficieParticella || FormRegistry().IsFormActive("frmFltUIU") == 0) return;
    txtSupCat.setText(UtilityVarie::ToText(core::Variant(core::leadingNumber(SuperficieParticella()))));
}

// Fills the form from the row of PkidUiu, or with defaults when there is none. theDb must be set,
// as it is dereferenced at once.
void frmInsUIU::CaricaDati(bool leggisolo) {
    localdb::Database& db = *theDb;
    caricando_ = true;
    // The destructor clears caricando_ on every way out, exceptions included; a flag left on would
    // stop the upper-casing of typed text.
    struct LoadEnd {
        bool& flag;
        ~LoadEnd() { flag = false; }
    } loadEnd{caricando_};
    solaLettura_ = leggisolo;
    std::vector<std::string> categorie;
    // Each entry starts with its code, which is what SelectComboByPrefix matches against the
    // stored CATEGORIA below.
    mdbUtil::LoadTextColumn(db, "SELECT CODE || ' ' || DESCRIPTION FROM CATEGORIE ORDER BY CODE", categorie);
    cmbCategoria.clear();
    for (const std::string& c : categorie) cmbCategoria.addItem(c);
    lstCivici.clear();
    lstCivici.setTag("");
    lstDocumenti.clear();
    ultimoProgImm_ = 0;
    fileRimossi_.clear();
    rigaTrovata_ = false;
    if (PkidUiu > 0) {
        const std::string pk = std::to_string(PkidUiu);
        localdb::Recordset rs =
            db.openRecordset("SELECT * FROM UIU WHERE PKID_UIU=" + pk, localdb::RecordsetType::ForwardOnly);
        if (!rs.eof()) {
            rigaTrovata_ = true;
            const std::string unimm = number(rs.field("UNIMM"));
            // A renumbering: with UnimmToInsert 12 and a stored 7, txtSub shows 12 and txtSubOld
            // shows 7. With 0, or the same number, only the stored one is shown.
            if (UnimmToInsert > 0 && std::to_string(UnimmToInsert) != unimm) {
                txtSub.setText(std::to_string(UnimmToInsert));
                txtSubOld.setText(unimm);
                txtSubOld.setVisible(true);
                lblSubOld.setVisible(true);
            } else {
                txtSub.setText(unimm);
            }
            UtilityVarie::SelectComboByPrefix(cmbCategoria.combo(), FieldText(rs.field("CATEGORIA")));
            txtClasse.setText(FieldText(rs.field("CLASSE")));
            txtZona.setText(FieldText(rs.field("ZONA")));
            txtMicrozona.setText(FieldText(rs.field("MICROZONA")));
            txtNote.setText(FieldText(rs.field("NOTE")));
            txtConsistenza.setText(number(rs.field("CONSISTENZA")));
            txtRendita.setText(number(rs.field("RENDITA")));
            txtSupCat.setText(number(rs.field("SUP_CAT")));
            txtMillesimi.setText(number(rs.field("MILLESIMI_TERRENO")));
            txtSub.setEnabled(false);
        }
        rs.close();
        ContaIndirizzi = 0;
        localdb::Recordset ci = db.openRecordset(
            "SELECT PKID_CIVI, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO, PKID_STRA FROM CIVIUIU WHERE PKID_UIU=" +
                pk + " ORDER BY rowid",
            localdb::RecordsetType::ForwardOnly);
        for (; !ci.eof(); ci.moveNext())
            aggiungiRiga(FieldText(ci.field("PREFISSO")), FieldText(ci.field("NOME")), FieldText(ci.field("CIVICO")),
                         FieldText(ci.field("SCALA")), number(ci.field("PIANO")), number(ci.field("INTERNO")),
                         std::to_string(UtilityVarie::NzLong(ci.field("PKID_CIVI"))),
                         std::to_string(UtilityVarie::NzLong(ci.field("PKID_STRA"))));
        ci.close();
        // The unit's own documents, also while a renumbering proposes another number.
        if (rigaTrovata_) {
            localdb::Recordset im = db.openRecordset(
                "SELECT PROG_IMM, NOMEFILE, DESCRIZIONE FROM IMMUIU WHERE PKID_UIU=" + pk + " ORDER BY PROG_IMM",
                localdb::RecordsetType::ForwardOnly);
            for (; !im.eof(); im.moveNext()) {
                lstDocumenti.addItem(FieldText(im.field("DESCRIZIONE")) + "\t" + FieldText(im.field("NOMEFILE")));
                // Rows come in ascending PROG_IMM, so the last one read is the highest: 1, 2, 5
                // leaves 5, not the count 3. The item data ties each list row to its number.
                ultimoProgImm_ = UtilityVarie::NzLong(im.field("PROG_IMM"));
                lstDocumenti.setItemData(lstDocumenti.newIndex(), ultimoProgImm_);
            }
            im.close();
        }
    }
    // A stored unit is changed even when its subalterno is Null; only a missing row is a new unit.
    if (rigaTrovata_) {
        setCaption("Modifica UIU");
    } else {
        setCaption("Inserimento UIU");
        // Without a given number the highest UNIMM plus one is proposed and can be overtyped; a
        // given number is locked.
        if (UnimmToInsert < 1) {
            txtSub.setText(std::to_string(mdbUtil::GetFirstLong(db, "SELECT MAX(UNIMM) FROM UIU") + 1));
        } else {
            txtSub.setText(std::to_string(UnimmToInsert));
            txtSub.setLocked(true);
        }
        // From here PkidUiu is positive for a new unit too, so rigaTrovata_, not the key, tells
        // new from stored.
        PkidUiu = mdbUtil::GetFirstLong(db, "SELECT MAX(PKID_UIU) FROM UIU") + 1;
        // Proposes what is left of 1000: with 850 already assigned, 150. Rows with OPERAZIONE 4
        // are left out. The IS NULL test is needed because in SQL a Null compared with 4 is not
        // true, and those rows would drop out of the sum.
        txtMillesimi.setText(std::to_string(
            1000 - mdbUtil::GetFirstLong(
                       db, "SELECT SUM(MILLESIMI_TERRENO) FROM UIU WHERE OPERAZIONE <> 4 or OPERAZIONE IS NULL")));
        cmdSupCat_Click();
    }
    // Set in both directions, so a normal load after a read-only one enables the buttons again.
    // cmdLoadFoto is not in the list and is left as it is.
    for (forms::CommandButton* b : {&cmdRemCivi, &cmdAddCivi, &cmdInsInd, &cmdRemFoto, &cmdAddFoto, &cmdSave})
        b->setEnabled(!solaLettura_);
    // Must stay last: the proposed number, millesimi and surface are then part of the starting
    // state, and a new form closed untouched raises no question.
    statoCaricato_ = statoModulo();
}
