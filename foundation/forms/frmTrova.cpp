/*
 * Looks up municipalities in TABCOM while the user types and, on confirmation, either leaves the
 * codes in the boxes or opens the matching tree nodes. Typed descriptions go through TrovaIstat,
 * numeric codes through trovaCf and the national code through trovaCodfisc; a municipality row
 * found by one of them is spread over the boxes by foundMunicipality. GetOnlyEstremi selects the
 * confirming method, and the tree mode also needs TreeRef. Confirmed searches are stored in the
 * PREFS section with a one-letter prefix, which lastSeek uses to tell what to restore.
 */
#include "foundation/forms/frmTrova.h"

#include <QCursor>
#include <QString>
#include <QTreeWidget>

#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/shell/ShellHooks.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/Screen.h"
#include "platform/prompt/Prompter.h"

namespace {

// A field as text; Null gives "".
std::string textOf(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// Pads to three digits after rounding half to even: 7 becomes "007", -5 becomes "-005", and 1234
// stays as it is. The "P" node keys of the tree are built from this form.
std::string format000(const core::Variant& v) {
    double n = v.isText() ? core::leadingNumber(v.text()) : v.toDouble();
    std::int64_t whole = static_cast<std::int64_t>(core::roundHalfEven(n));
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    while (digits.size() < 3) digits.insert(0, "0");
    return whole < 0 ? "-" + digits : digits;
}

// The numeric value of a typed code, as a number literal.
std::string numberOf(const std::string& text) {
    // The result goes into SQL without quotes, so it has to be a plain number. The fraction is cut
    // off, and a value outside the 32-bit range becomes 0.
    double v = core::leadingNumber(text);
    if (v > 2147483647.0 || v < -2147483648.0) v = 0;
    return core::formatNumber(static_cast<std::int64_t>(v));
}

std::string upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

std::string noApostrophes(const std::string& s) {
    std::string out = s;
    // In LIKE patterns of the kind used here, with * as the wildcard, ? stands for one character,
    // so "D?ESTE" still finds "D'ESTE".
    for (char& c : out)
        if (c == '\'') c = '?';
    return out;
}

localdb::Recordset query(const std::string& sql) {
    // Forward-only is enough because the callers look at the first row and never move back.
    return AppContext().DbTabelle.openRecordset(sql, localdb::RecordsetType::ForwardOnly);
}

void writeSeek(const char* key, const std::string& value) {
    IniFiles::WriteIniString("PREFS", key, value, IniFiles::DefaultFile());
}

forms::Node* rootOf(forms::TreeView& tree) {
    QTreeWidgetItem* top = tree.tree().topLevelItem(0);
    return top ? tree.nodeOf(top) : nullptr;
}

}  // namespace

frmTrova::frmTrova() : Form("frmTrova", {.caption = "Trova", .at = {0, 0, 5800, 3900}}) {
    Prov.Change = [this] { TrovaIstat(); };
    Comu.Change = [this] { TrovaIstat(); };
    ISTP.LostFocus = [this] { trovaCf(); };
    ISTC.LostFocus = [this] { trovaCf(); };
    CF.Change = [this] {
        // The length is counted in characters through QString, not in UTF-8 bytes. The flag keeps
        // a code written by a search from starting another one.
        if (!searching_ && QString::fromStdString(CF.text()).size() == 4) trovaCodfisc();
    };
    Lastseek.Click = [this] { lastSeek(); };
    Command1.Click = [this] { GetOnlyEstremi ? confirmCodesOnly() : confirmTree(); };
    Command2.Click = [this] {
        // Cancelling in codes-only mode hides the form instead of unloading it, so aborted can
        // still be read afterwards.
        if (GetOnlyEstremi) {
            aborted = true;
            hide();
        } else {
            unload();
        }
    };
}

void frmTrova::resetMembers() {
    GetOnlyEstremi = false;
    aborted = false;
    TreeRef = nullptr;
    searching_ = false;
}

void frmTrova::onLoad() {
    // The load resets the mode, so a caller has to set GetOnlyEstremi after the form is loaded.
    GetOnlyEstremi = false;
    aborted = false;
    // Top-left corner at the mouse pointer, kept inside the screen.
    QPoint p = QCursor::pos();
    forms::Geometry g = geometry();
    // Pixels become twips at 15 per pixel. With the pointer at x = 1000, left is 15000; on a
    // screen 19200 wide the 5800 wide form would end at 20800, so left becomes 13400.
    int left = p.x() * 15, top = p.y() * 15;
    const int sw = forms::Screen::widthTwips(), sh = forms::Screen::heightTwips();
    if (left + g.width > sw) left = sw - g.width;
    if (top + g.height > sh) top = sh - g.height;
    move(left, top);
    if (IniFiles::ReadDefaultIni("PREFS", "LASTSEEK", "").empty()) Lastseek.setVisible(false);
}

void frmTrova::setCfQuiet(const std::string& text) {
    searching_ = true;
    CF.setText(text);
    searching_ = false;
}

// Needs a current row that carries all five columns. The ISTAT boxes are filled first because the
// captions reuse their padded text.
void frmTrova::foundMunicipality(localdb::Recordset& rs) {
    ISTP.setText(format000(rs.field("ISTATP")));
    ISTC.setText(format000(rs.field("ISTATC")));
    setCfQuiet(textOf(rs.field("COD_NAZIONALE")));
    lblComu.setCaption(ISTC.text() + "-" + textOf(rs.field("NOME")));
    lblProv.setCaption(ISTP.text() + "-" + textOf(rs.field("DENO_PROV")));
}

void frmTrova::TrovaIstat() {
    const std::string prov = noApostrophes(Prov.text());
    if (prov != Prov.text()) {
        Prov.setText(prov);  // the change runs the search
        // Setting the text has already run this method again with the cleaned value; going on
        // would repeat the search.
        return;
    }
    // Emptied first, so that a code from an earlier province cannot narrow the municipality search
    // below.
    ISTP.setText("");
    if (!prov.empty()) {
        auto rs = query("SELECT DISTINCT ISTATP, DENO_PROV FROM TABCOM WHERE DENO_PROV LIKE " +
                        SqlLiteral::Quote(prov + "*"));
        if (!rs.eof() && !rs.field("ISTATP").isNull()) {
            ISTP.setText(format000(rs.field("ISTATP")));
            lblProv.setCaption(ISTP.text() + "-" + textOf(rs.field("DENO_PROV")));
        }
        rs.close();
    }
    const std::string comu = noApostrophes(Comu.text());
    if (comu != Comu.text()) {
        Comu.setText(comu);
        return;
    }
    if (comu.empty()) {
        ISTC.setText("");
        lblComu.setCaption("");
        return;
    }
    std::string sql = "SELECT DISTINCT COD_NAZIONALE, ISTATP, ISTATC, NOME, DENO_PROV FROM TABCOM WHERE NOME LIKE " +
                      SqlLiteral::Quote(comu + "*");
    // Without a province code the name is searched in the whole table.
    if (!ISTP.text().empty()) sql += " AND ISTATP=" + numberOf(ISTP.text());
    auto rs = query(sql);
    if (!rs.eof() && !rs.field("COD_NAZIONALE").isNull()) foundMunicipality(rs);
    rs.close();
}

void frmTrova::trovaCf() {
    // A known code is rewritten in padded form, "7" as "007". An unknown one stays as typed and
    // still restricts the municipality query below.
    if (!ISTP.text().empty()) {
        auto rs = query("SELECT DISTINCT ISTATP, DENO_PROV FROM TABCOM WHERE ISTATP=" + numberOf(ISTP.text()));
        if (!rs.eof() && !rs.field("ISTATP").isNull()) {
            ISTP.setText(format000(rs.field("ISTATP")));
            lblProv.setCaption(ISTP.text() + "-" + textOf(rs.field("DENO_PROV")));
        }
        rs.close();
    }
    if (ISTC.text().empty()) return;
    std::string sql = "SELECT DISTINCT COD_NAZIONALE, ISTATP, ISTATC, NOME, DENO_PROV FROM TABCOM WHERE ISTATC=" +
                      numberOf(ISTC.text());
    if (!ISTP.text().empty()) sql += " AND ISTATP=" + numberOf(ISTP.text());
    auto rs = query(sql);
    if (!rs.eof() && !rs.field("COD_NAZIONALE").isNull()) foundMunicipality(rs);
    rs.close();
}

void frmTrova::trovaCodfisc() {
    if (CF.text().empty()) return;
    // An exact match, unlike the prefix search on descriptions. When no row is found the boxes
    // keep their contents.
    auto rs = query("SELECT DISTINCT COD_NAZIONALE, ISTATP, ISTATC, NOME, DENO_PROV FROM TABCOM WHERE COD_NAZIONALE=" +
                    SqlLiteral::Quote(CF.text()));
    if (!rs.eof() && !rs.field("COD_NAZIONALE").isNull()) foundMunicipality(rs);
    rs.close();
}

void frmTrova::lastSeek() {
    const std::string seek = IniFiles::ReadDefaultIni("PREFS", "LASTSEEK", "");
    // The prefix tells the kind of search: "CH501" restores the national code H501, "P058" the
    // province 058.
    if (seek.rfind("C", 0) == 0) {
        setCfQuiet(seek.substr(1));
        trovaCodfisc();
    } else if (seek.rfind("P", 0) == 0) {
        ISTP.setText(seek.substr(1));
        // TrovaIstat empties ISTP and finds it again from the description, so the stored code
        // serves here to look up the province name.
        Prov.setText(GestTabelle::LeggiDenoProvincia(ISTP.text()));
        TrovaIstat();
    }
    const std::string sheet = IniFiles::ReadDefaultIni("PREFS", "LASTSEEKF", "");
    // "F12" restores sheet 12. "F0" records a search without a sheet and leaves the box alone,
    // while a missing entry empties it.
    if (sheet != "F0") txtFoglio.setText(sheet.empty() ? std::string() : sheet.substr(1));
}

void frmTrova::confirmCodesOnly() {
    // Hidden, not unloaded, so the codes remain readable in the boxes.
    hide();
    if (!CF.text().empty()) {
        writeSeek("LASTSEEK", "C" + upper(CF.text()));
        if (!txtFoglio.text().empty()) {
            txtFoglio.setText(numberOf(txtFoglio.text()));
            writeSeek("LASTSEEKF", "F" + txtFoglio.text());
        }
    } else if (!ISTP.text().empty()) {
        writeSeek("LASTSEEK", "P" + ISTP.text());
    }
}

void frmTrova::confirmTree() {
    if (!TreeRef) {
        unload();
        return;
    }
    forms::TreeView& tree = *TreeRef;
    // Each level is expanded before the next is looked up: root, province, municipality, then
    // sheet.
    if (forms::Node* root = rootOf(tree)) root->setExpanded(true);
    // Written in advance as "no sheet"; it is replaced below once the sheet's node has been found.
    writeSeek("LASTSEEKF", "F0");
    // A failed search leaves the form open for another try and does not touch LASTSEEK.
    auto notFound = [this] {
        prompt::Beep();
        NonTrovato.setVisible(true);
    };
    if (!CF.text().empty()) {
        std::string code = upper(CF.text());
        auto rs = query("SELECT DISTINCT ISTATP, ISTATC FROM TABCOM WHERE COD_NAZIONALE=" + SqlLiteral::Quote(code));
        if (rs.eof() || rs.field("ISTATP").isNull()) return notFound();
        const std::string p = format000(rs.field("ISTATP"));
        rs.close();
        forms::Node* prov = tree.find("P" + p);
        if (!prov) return notFound();
        prov->setSelected(true);
        prov->setExpanded(true);
        forms::Node* comu = tree.find("C" + code);
        if (!comu) return notFound();
        tree.tree().scrollToItem(&comu->item());
        comu->setSelected(true);
        if (!txtFoglio.text().empty()) {
            txtFoglio.setText(numberOf(txtFoglio.text()));
            comu->setExpanded(true);
            std::int32_t foglio = static_cast<std::int32_t>(core::leadingNumber(txtFoglio.text()));
            std::string key = Shell().NotImplemented(code, foglio, "", "");
            if (!key.empty()) {
                // A missing sheet is not a failure: the municipality stays selected, LASTSEEKF
                // stays "F0" and the form closes as usual.
                if (forms::Node* sheet = tree.find(key)) {
                    sheet->setSelected(true);
                    sheet->setExpanded(true);
                    writeSeek("LASTSEEKF", "F" + txtFoglio.text());
                }
            }
        }
        writeSeek("LASTSEEK", "C" + code);
        unload();
        return;
    }
    // Reached when the national code is empty. The search then stops at the province, and ISTC is
    // not consulted.
    if (!ISTP.text().empty()) {
        auto rs = query("SELECT DISTINCT ISTATP, ISTATC FROM TABCOM WHERE ISTATP=" + numberOf(ISTP.text()));
        if (rs.eof() || rs.field("ISTATP").isNull()) return notFound();
        const std::string p = format000(rs.field("ISTATP"));
        rs.close();
        forms::Node* prov = tree.find("P" + p);
        if (!prov) return notFound();
        prov->setSelected(true);
        prov->setExpanded(true);
        tree.tree().scrollToItem(&prov->item());
        prov->setSelected(true);
        writeSeek("LASTSEEK", "P" + p);
        unload();
        return;
    }
    // With both codes empty the form closes and LASTSEEK keeps its earlier value.
    unload();
}
