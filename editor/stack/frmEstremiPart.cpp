/*
 * Lets the person choose a cadastral reference, from province down to parcel and sub, and leaves
 * the result in EstremiScelti. Its Livello tells how deep the choice goes: 0 nothing, 1 province,
 * 2 municipality, 3 sheet, 4 parcel. BeccaDefaults, onActivate and the finder fill that structure
 * and MostraEstremi redraws the boxes from it; inserisci_Click goes the other way, from boxes to
 * structure. The tags of the province and municipality boxes hold the codes behind the displayed
 * names, and the confirm step relies on them.
 */
#include "editor/stack/frmEstremiPart.h"

#include <QLineEdit>
#include <cstdio>

#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/TransitSelect.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/frmTrova.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"

namespace {

// The whole number a box's text starts with (0 when none), as the sheet fields are read.
std::int32_t LeadingSheet(const std::string& text) {
    // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. The range is tested while
    // the value is still a double, because converting one that doesn't fit is undefined; such a
    // value counts as 0.
    const double v = core::roundHalfEven(core::leadingNumber(text));
    return v > 2147483647.0 || v < -2147483648.0 ? 0 : static_cast<std::int32_t>(v);
}

}  // namespace

frmEstremiPart::frmEstremiPart() : Form("frmEstremiPart", {.caption = "Estremi catastali", .at = {0, 0, 5880, 2955}}) {
    forms::fixedDialog(*this);
    cmdBrowseProv.Click = [this] { cmdBrowseProv_Click(); };
    // Both browse buttons open the same finder, which can return province, municipality and sheet
    // together.
    cmdBrowseComu.Click = [this] { cmdBrowseProv_Click(); };
    inserisci.Click = [this] { inserisci_Click(); };
    annulla.Click = [this] { annulla_Click(); };
    txtFoglio.KeyPress = [this](int& key) { sheetKey(key); };
    txtparticella.Change = [this] { UtilityVarie::UpperCaseTextBox(txtparticella.edit()); };
    txtsub.Change = [this] { UtilityVarie::UpperCaseTextBox(txtsub.edit()); };
    txtsub.GotFocus = [this] {
        txtsub.setSelStart(0);
        txtsub.setSelLength(static_cast<int>(txtsub.edit().text().size()));
    };
}

void frmEstremiPart::onLoad() { FormRegistry().AddForm(*this); }
void frmEstremiPart::onUnload(bool&) { FormRegistry().RemForm(*this); }

// The close box acts as Annulla: the unload is cancelled and the form only hidden, with Livello
// set to 0. Other causes let the unload go ahead.
void frmEstremiPart::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    if (cause != forms::UnloadMode::FormControlMenu) return;
    cancel = true;
    annulla_Click();
}

void frmEstremiPart::BeccaDefaults() {
    // A current parcel without a level leaves the earlier choice in place.
    if (ParticellaCorrente.Livello != 0) EstremiScelti = ParticellaCorrente;
    MostraEstremi();
}

// Redraws every box from EstremiScelti, so edits not yet confirmed are lost. Each box is cleared
// first and filled only if Livello reaches it.
void frmEstremiPart::MostraEstremi() {
    EstremiCatastali& e = EstremiScelti;
    txtProv.setText("");
    txtProv.setTag("");
    if (e.Livello != 0) {
        // From municipality level on, the province is derived from the municipality code, so the
        // two can't disagree.
        if (e.Livello > 1) e.ISTATP = LeadingSheet(GestTabelle::LeggiIstatProvincia(e.COD_NAZIONALE));
        char code[16];
        // The name lookup takes three digits while the tag keeps the plain number: province 7 is
        // looked up as "007" and tagged "7".
        std::snprintf(code, sizeof code, "%03d", static_cast<int>(e.ISTATP));
        txtProv.setText(GestTabelle::LeggiDenoProvincia(code));
        txtProv.setTag(std::to_string(e.ISTATP));
    }
    txtComu.setText("");
    txtComu.setTag("");
    std::int32_t flag = 0;
    if (e.Livello > 1) {
        txtComu.setText(GestTabelle::LeggiNomeComune(e.COD_NAZIONALE));
        txtComu.setTag(e.COD_NAZIONALE);
        flag = GestTabelle::LeggiFlagCata(e.COD_NAZIONALE);
    }
    // The note and the sheet follow the municipality; a sheet of another one does not stay.
    lblcatau.setCaption(flag == 2 ? "Catasto austro-ungarico" : flag == 1 ? "Catasto tavlare" : "");
    lblcatau.setVisible(flag == 1 || flag == 2);
    // With flag 2 the sheet is fixed at 9999 and the box locked; inserisci_Click reads the
    // disabled state to skip its sheet check.
    txtFoglio.setEnabled(flag != 2);
    if (flag == 2)
        txtFoglio.setText("9999");
    else
        txtFoglio.setText(e.Livello > 2 ? std::to_string(e.FOGLIO) : "");
    txtparticella.setText(e.PARTICELLA);
    txtsub.setText(e.SUB);
}

void frmEstremiPart::onActivate() {
    if (FormRegistry().IsFormVisible(name()) == 0) FormRegistry().SetFormVisible(name(), 1);
    // A municipality already shown is kept; the remembered search only fills an empty form, so
    // reactivating doesn't overwrite a choice.
    if (!txtComu.text().empty()) return;
    const std::string defaults = DataFolder + "/defaults.ini";
    const std::string seek = IniFiles::ReadIniString("PREFS", "LASTSEEK", "", defaults);
    // Only an entry starting with C is used, and the rest of it is the municipality code. The
    // sheet entry also loses its first character before it is read.
    if (seek.empty() || seek[0] != 'C') return;
    EstremiScelti.Livello = 2;
    EstremiScelti.COD_NAZIONALE = seek.substr(1);
    const std::string sheet = IniFiles::ReadIniString("PREFS", "LASTSEEKF", "", defaults);
    const std::int32_t foglio = sheet.empty() ? 0 : LeadingSheet(sheet.substr(1));
    if (foglio > 0) {
        EstremiScelti.Livello = 3;
        EstremiScelti.FOGLIO = foglio;
    }
    MostraEstremi();
}

void frmEstremiPart::onDeactivate() {
    // Losing the focus to another window leaves the form visible and registered as such; only a
    // hidden form is marked so.
    if (!visible()) FormRegistry().SetFormVisible(name(), 0);
}

void frmEstremiPart::cmdBrowseProv_Click() {
    frmTrova finder;
    finder.load();
    finder.GetOnlyEstremi = true;
    finder.show(forms::ShowMode::Modal);
    // The finder's boxes are read after its modal show returns and before it is unloaded. The
    // blocks run from province to sheet, so the deepest filled box sets Livello. After an abort
    // the old choice is simply redrawn.
    if (!finder.aborted) {
        if (!finder.ISTP.text().empty()) {
            EstremiScelti.ISTATP = LeadingSheet(finder.ISTP.text());
            EstremiScelti.Livello = 1;
        }
        if (!finder.CF.text().empty()) {
            EstremiScelti.Livello = 2;
            EstremiScelti.COD_NAZIONALE = finder.CF.text();
        }
        if (!finder.txtFoglio.text().empty()) {
            EstremiScelti.Livello = 3;
            EstremiScelti.FOGLIO = LeadingSheet(finder.txtFoglio.text());
        }
    }
    finder.unload();
    MostraEstremi();
}

// Whether the server holds sheet `foglio` of municipality `code`, from the sheet-list cache;
// true when that cannot be told (no cache, or its read failed and was reported).
bool frmEstremiPart::FoglioSulServer(const std::string& code, std::int32_t foglio) {
    clsListaFogli* sheets = AppContext().TabelleListaFogli();
    if (!sheets) return true;
    // -1 from FogliComuneOk leads to an attempt to load the municipality's sheets; only if that
    // gives -1 too is the question left open.
    if (sheets->FogliComuneOk(code) == -1 && sheets->InitFogliComune(code) == -1) return true;
    return !sheets->GetKey(code, foglio, "", "").empty();
}

// Looks the parcel up in both KEBOPART and KEBOUIU; a row in either is enough. Without a current
// user, or when the query fails, it answers true, so the person isn't asked about something that
// couldn't be checked.
bool frmEstremiPart::ParticellaSulServer(const std::string& code, std::int32_t foglio, const std::string& particella,
                                         const std::string& sub) {
    if (CurrentUser.empty()) return true;
    // The text values go through Quote; the sheet is already an integer and needs none.
    const std::string key = "COD_NAZIONALE=" + SqlLiteral::Quote(code) + " AND FOGLIO=" + std::to_string(foglio) +
                            " AND PARTICELLA=" + SqlLiteral::Quote(particella) + " AND SUB=" + SqlLiteral::Quote(sub);
    std::vector<std::string> rows;
    if (!TransitSelect("SELECT 1 FROM KEBOPART WHERE " + key + " UNION SELECT 1 FROM KEBOUIU WHERE " + key, 1, rows))
        return true;
    return !rows.empty();
}

void frmEstremiPart::inserisci_Click() {
    EstremiCatastali& e = EstremiScelti;
    const std::int32_t foglio = LeadingSheet(txtFoglio.text());
    // A sheet or a parcel the server does not hold would load an empty parcel: the person is
    // asked first, and No goes back to its box.
    const std::string code = txtComu.tag();
    auto confermato = [](const std::string& what, forms::TextBox& box) {
        const std::string question = what + " non \xC3\xA8 presente sul server. Continuare?";
        // No is the default button, so a hasty Enter doesn't accept a missing sheet or parcel.
        if (prompt::MsgBox(question, prompt::YesNo | prompt::Question | prompt::DefaultButton2) == prompt::Yes)
            return true;
        box.setFocus();
        return false;
    };
    const bool comune = !txtProv.tag().empty() && !code.empty();
    // A missing sheet that the person accepts isn't followed by a second question about its
    // parcel. With the sheet box locked at 9999 this test is skipped and the parcel branch below
    // still runs.
    if (comune && foglio > 0 && txtFoglio.enabled() && !FoglioSulServer(code, foglio)) {
        if (!confermato("Il foglio " + std::to_string(foglio) + " del comune " + txtComu.text(), txtFoglio)) return;
    } else if (comune && foglio > 0 && !txtparticella.text().empty()) {
        // The lookup uses the same padded parcel and normalised sub that are stored below, so what
        // is checked is what is chosen.
        const std::string particella = UtilityVarie::PadParcelNumber(txtparticella.text());
        const std::string sub = UtilityVarie::SubOrBlank(txtsub.text());
        if (!ParticellaSulServer(code, foglio, particella, sub) &&
            !confermato("La particella " + UtilityVarie::FormatParcelSub(particella, sub) + " del foglio " +
                            std::to_string(foglio) + " del comune " + txtComu.text(),
                        txtparticella))
            return;
    }
    // Each deeper level overrides the one before: province and municipality give 2, a sheet above
    // 0 gives 3, a filled parcel box gives 4.
    if (!txtProv.tag().empty()) {
        e.Livello = 1;
        if (!txtComu.tag().empty()) {
            e.Livello = 2;
            if (foglio > 0) e.Livello = 3;
            if (!txtparticella.text().empty()) e.Livello = 4;
        }
    }
    e.FOGLIO = foglio;
    e.PARTICELLA = UtilityVarie::PadParcelNumber(txtparticella.text());
    e.SUB = UtilityVarie::SubOrBlank(txtsub.text());
    // Hiding keeps the form loaded, and EstremiScelti with it.
    hide();
}

void frmEstremiPart::annulla_Click() {
    // Only the level is reset; the other fields keep their values, and Livello 0 is what marks the
    // choice as void.
    EstremiScelti.Livello = 0;
    hide();
}

void frmEstremiPart::sheetKey(int& keyAscii) {
    // A comma is taken as a decimal point before the test, so it passes as an allowed key.
    // Backspace (8) must pass too, or typing errors couldn't be corrected.
    if (keyAscii == ',') keyAscii = '.';
    if (keyAscii == '.' || keyAscii == 8 || (keyAscii >= '0' && keyAscii <= '9')) return;
    keyAscii = 0;
    prompt::Notice("Inserire un valore numerico.", prompt::Information);  // Enter and Esc close it alone
}
