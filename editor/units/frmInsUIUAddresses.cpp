// The address pages of the unit editor: the street and house-number picks, the proposal of
// staircase, floor and flat, and the list's add, copy and remove. The street's prefix and name
// travel apart from its shown text, so a prefix holding a blank is kept whole.
#include "editor/units/frmInsUIU.h"
#include "foundation/tables/mdbUtil.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"

namespace {

// A staircase goes into its box only whole: one longer than the box holds is left to the clerk.
void setScala(forms::TextBox& box, const std::string& scala) {
    // Length counts characters, not bytes, to match maxLength. With txtScala limited to one, "B"
    // goes in, while "AB" leaves the box empty and cmdInsInd_Click then refuses the address until
    // a staircase is given.
    box.setText(core::utf8::length(scala) <= static_cast<std::size_t>(box.maxLength()) ? scala : std::string());
}

// Cuts at the first blank, so "VIA DEL CORSO" gives "VIA" and "DEL CORSO"; a text without a blank
// is all name. It is the fallback for when the two parts are not held apart.
void splitStreet(const std::string& text, std::string& prefisso, std::string& nome) {
    const auto blank = text.find(' ');
    prefisso = blank == std::string::npos ? std::string() : text.substr(0, blank);
    nome = blank == std::string::npos ? text : text.substr(blank + 1);
}

}  // namespace

// The sub-item keys are a contract: IndirizzoGiaPresente, cmdAddCivi_Click and scrivi read the row
// back by them. The list is not marked as changed here; the caller does that when the row is the
// clerk's.
void frmInsUIU::aggiungiRiga(const std::string& prefisso, const std::string& nome, const std::string& civico,
                             const std::string& scala, const std::string& piano, const std::string& interno,
                             const std::string& pkCivi, const std::string& pkStra) {
    // Removing a row does not lower the counter, so a key is not reused: with X1 removed from X1
    // and X2, the next row is X3, where a count of rows would give X2 again.
    ++ContaIndirizzi;
    forms::ListItem& row = lstCivici.add("X" + std::to_string(ContaIndirizzi), "");
    row.addSubItem("PP", prefisso);
    row.addSubItem("NN", nome);
    row.addSubItem("CC", civico);
    row.addSubItem("SC", scala);
    row.addSubItem("PI", piano);
    row.addSubItem("IN", interno);
    row.addSubItem("PKCIV", pkCivi);
    row.addSubItem("PKIDSTRA", pkStra);
}

// Parts, shown text and key must change together, because cmdInsInd_Click stores prefisso_ and
// nome_ beside the key in the tag. The joining blank is there even with an empty prefix, which is
// why readers trim the text.
void frmInsUIU::impostaStrada(const std::string& pkStra, const std::string& prefisso, const std::string& nome) {
    prefisso_ = prefisso;
    nome_ = nome;
    txtstrada.setText(prefisso + " " + nome);
    txtstrada.setTag(pkStra);
}

void frmInsUIU::cmdSelStra_Click() {
    streets_.SelezionaStrada = 1;
    streets_.show(forms::ShowMode::Modal);
    // Without a pick the input page keeps its street and number.
    if (streets_.Selezionata <= 0) return;
    const std::string pk = std::to_string(streets_.Selezionata);
    // A house number belongs to one street, so another street clears it; picking the same street
    // again keeps it.
    if (pk != txtstrada.tag()) {
        txtcivico.setText("");
        txtcivico.setTag("");
    }
    std::string prefisso = streets_.Prefisso, nome = streets_.Nome;
    if (prefisso.empty() && nome.empty()) splitStreet(streets_.Descrizione, prefisso, nome);
    impostaStrada(pk, prefisso, nome);
}

void frmInsUIU::cmdGetCIVI_Click() {
    numbers_.SelezionaCivico = 1;
    // The number form searches again only when the street differs from the one it holds. With no
    // street chosen yet it opens as it stands, and the street comes back with the picked number.
    if (!txtstrada.tag().empty() && txtstrada.tag() != numbers_.txtStrada.tag()) {
        numbers_.txtStrada.setTag(txtstrada.tag());
        numbers_.txtStrada.setText(txtstrada.text());
        numbers_.cmdFind_Click();
    }
    numbers_.show(forms::ShowMode::Modal);
    if (numbers_.Selezionata <= 0) return;
    txtcivico.setText(numbers_.DescrizioneCivico);
    txtcivico.setTag(std::to_string(numbers_.Selezionata));
    // The street is taken from the picked number, not from the page, so that the two keys saved
    // with an address belong together even if the clerk changed street in the number form.
    const std::string pkStra = std::to_string(numbers_.PkidStrada);
    // The parts of the number's street: those held for it, else those of its street pick.
    std::string prefisso, nome;
    // Key and text must both agree before the held parts are reused. They keep a prefix such as
    // "VIA DEL" whole, which splitting "VIA DEL CORSO" would shorten to "VIA".
    if (pkStra == txtstrada.tag() && txtstrada.text() == numbers_.DescrizioneStrada) {
        prefisso = prefisso_;
        nome = nome_;
    } else if (numbers_.PkidStrada == streets_.Selezionata &&
               streets_.Prefisso + " " + streets_.Nome == numbers_.DescrizioneStrada) {
        prefisso = streets_.Prefisso;
        nome = streets_.Nome;
    } else {
        splitStreet(numbers_.DescrizioneStrada, prefisso, nome);
    }
    impostaStrada(pkStra, prefisso, nome);
    ProponiScalaPianoInterno();
}

// Fills blank boxes only, so typed or copied values stay. It needs the house number's key in the
// tag of txtcivico, so callers set that first.
void frmInsUIU::ProponiScalaPianoInterno() {
    if (txtcivico.tag().empty()) return;
    const std::string where =
        " FROM CIVIUIU WHERE PKID_CIVI=" + std::to_string(static_cast<std::int64_t>(core::leadingNumber(txtcivico.tag())));
    localdb::Database& db = *theDb;
    // Only what the package's addresses at the house number hold: a value none of them gives
    // stays for the clerk to give.
    auto known = [&](const char* column) {
        // MAX gives Null when the house number has no rows or no value in that column. Testing the
        // text first keeps such a Null from being read as a number and proposed.
        return !mdbUtil::GetFirstValue(db, std::string("SELECT MAX(") + column + ")" + where).empty();
    };
    if (txtScala.text().empty()) setScala(txtScala, mdbUtil::GetFirstValue(db, "SELECT MAX(SCALA)" + where));
    if (txtPiano.text().empty() && known("PIANO"))
        txtPiano.setText(std::to_string(mdbUtil::GetFirstLong(db, "SELECT MAX(PIANO)" + where)));
    // The floor is proposed as it is, but the flat is one past the highest at the house number,
    // whatever its staircase: flats 1 to 4 on A and 1 to 2 on B propose 5.
    if (txtInterno.text().empty() && known("INTERNO"))
        txtInterno.setText(std::to_string(mdbUtil::GetFirstLong(db, "SELECT MAX(INTERNO)" + where) + 1));
}

void frmInsUIU::cmdInsInd_Click() {
    auto refuse = [](const char* text, forms::TextBox* focus) {
        prompt::MsgBox(text, prompt::Exclamation);
        // The message has already been shown, so a failure to move the focus is ignored.
        try {
            if (focus && focus->enabled() && focus->visible()) focus->setFocus();
        } catch (const core::RuntimeError&) {
        }
    };
    // Trimmed because impostaStrada leaves a single blank when both parts are empty.
    if (core::utf8::trim(txtstrada.text()).empty()) return refuse("Selezionare una strada!", nullptr);
    // The tag is required as well as the text: it is the key scrivi stores as PKID_CIVI.
    if (core::utf8::trim(txtcivico.text()).empty() || txtcivico.tag().empty()) return refuse("Selezionare un civico!", nullptr);
    if (core::utf8::trim(txtScala.text()).empty() || core::utf8::trim(txtInterno.text()).empty() || core::utf8::trim(txtPiano.text()).empty())
        return refuse("SCALA, PIANO, INTERNO sono obbligatori!", nullptr);
    core::Variant number;
    // Only the verdict counts here; the row keeps the trimmed text, and scrivi parses it again
    // with the same rule.
    if (!NumeroIntero(txtPiano.text(), number)) return refuse(kNumerico, &txtPiano);
    if (!NumeroIntero(txtInterno.text(), number)) return refuse(kNumerico, &txtInterno);
    const std::string gia = IndirizzoGiaPresente();
    if (!gia.empty()) {
        prompt::MsgBox(gia + kIndirizzoPresente, prompt::Exclamation);
        return;
    }
    aggiungiRiga(prefisso_, nome_, txtcivico.text(), txtScala.text(), core::utf8::trim(txtPiano.text()),
                 core::utf8::trim(txtInterno.text()), txtcivico.tag(), txtstrada.tag());
    // A non-empty tag tells scrivi to rewrite the addresses; without it the new row would be shown
    // but not saved.
    lstCivici.setTag("X");
    SSTab1.setTab(1);
}

std::string frmInsUIU::IndirizzoGiaPresente() const {
    auto same = [](const std::string& a, const std::string& b) {
        return core::asciiUpper(core::utf8::trim(a)) == core::asciiUpper(core::utf8::trim(b));
    };
    // Compares by value, so "03" equals "3" and two blanks are equal.
    auto sameNumber = [](const std::string& a, const std::string& b) {
        core::Variant x, y;
        NumeroIntero(a, x);
        NumeroIntero(b, y);
        return x.isNull() == y.isNull() && (x.isNull() || x.toLong() == y.toLong());
    };
    const std::string civico = core::utf8::trim(txtcivico.text());
    const std::string strada = core::utf8::trim(txtstrada.text());
    for (int i = 1; i <= lstCivici.count(); ++i) {
        const forms::ListItem& row = lstCivici.item(i);
        if (row.subItem("PKCIV") != txtcivico.tag()) {
            // The same number of the same street under another key of the register.
            if (row.subItem("PKIDSTRA") == txtstrada.tag() && same(row.subItem("CC"), civico))
                return "Il civico " + civico + " di " + strada;
            continue;
        }
        // All three parts must agree, so flats 5 and 6 on the same staircase and floor can both be
        // listed.
        if (same(row.subItem("SC"), txtScala.text()) && sameNumber(row.subItem("PI"), txtPiano.text()) &&
            sameNumber(row.subItem("IN"), txtInterno.text()))
            return "L'indirizzo " + strada + " " + civico + ", scala " + core::utf8::trim(txtScala.text()) +
                   ", piano " + core::utf8::trim(txtPiano.text()) + ", interno " + core::utf8::trim(txtInterno.text());
    }
    return "";
}

// The selected row serves as a template for a new address and is itself left unchanged. With no
// selection the input page opens with what it already held.
void frmInsUIU::cmdAddCivi_Click() {
    if (forms::ListItem* row = lstCivici.selectedItem()) {
        impostaStrada(row->subItem("PKIDSTRA"), row->subItem("PP"), row->subItem("NN"));
        txtcivico.setTag(row->subItem("PKCIV"));
        txtcivico.setText(row->subItem("CC"));
        txtPiano.setText(row->subItem("PI"));
        setScala(txtScala, row->subItem("SC"));
        txtInterno.setText(row->subItem("IN"));
        // Runs after the copy, so it only fills what the row left blank or setScala emptied. A
        // copied flat stays, and must be changed before cmdInsInd_Click accepts the address.
        ProponiScalaPianoInterno();
    }
    SSTab1.setTab(2);
}

void frmInsUIU::cmdRemCivi_Click() {
    forms::ListItem* row = lstCivici.selectedItem();
    if (!row) {
        prompt::Beep();
        return;
    }
    lstCivici.remove(row->key());
    // The mark also matters for a list left empty: scrivi then deletes the stored addresses and
    // inserts none.
    lstCivici.setTag("X");
}
