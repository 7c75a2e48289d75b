/*
 * Asks for one value in a modal window and leaves it in the text box for the caller to read.
 * SetParameters stores the type and limits, and the next activation turns them into the start text
 * and the hint line. Typing runs through the key handlers and the history seek, and accept
 * corrects or refuses the value before it hides the window. Where code writes the box and wants no
 * proposal, it lowers events_ first and raises it afterwards. The history table stays open from
 * load to unload.
 */
#include "editor/dialogs/frmInput.h"

#include <QApplication>
#include <QString>
#include <QRect>
#include <QStyle>
#include <QWidget>
#include <filesystem>

#include "editor/common/FieldText.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"

namespace {


// Characters, not bytes.
int chars(const std::string& s) { return static_cast<int>(QString::fromStdString(s).toUcs4().size()); }
std::string leftChars(const std::string& s, int n) {
    const auto u = QString::fromStdString(s).toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(u.constData()), std::min<qsizetype>(n, u.size())).toStdString();
}
// Counts n from zero in code points and gives "" when n is at or past the end, so
// fromChar("Foglio: 12", 8) is "12".
std::string fromChar(const std::string& s, int n) {
    const auto u = QString::fromStdString(s).toUcs4();
    if (n >= u.size()) return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(u.constData()) + n, u.size() - n).toStdString();
}

constexpr int kHistoryWidth = 255;  // VALORE TEXT(255): longer values stay out of the history

std::string historyPath() { return (std::filesystem::path(TempFolder) / "defval.mdb").string(); }

}  // namespace

// VediPrec is built here because its icons come from the application style, so a QApplication must
// exist before the form is constructed.
frmInput::frmInput()
    // Wide enough for the whole caption in the title bar beside its buttons.
    : Form("frmInput", {.caption = " Immettere il valore e premere invio", .at = {0, 0, 7200, 2550}}),
      VediPrec(*this, "VediPrec", {.at = {6600, 810, 375, 225}},
               {QApplication::style()->standardIcon(QStyle::SP_ArrowDown),
                QApplication::style()->standardIcon(QStyle::SP_ArrowUp)}) {
    forms::fixedDialog(*this);
    KeyPress = [this](int& key) { keyPressed(key); };
    txtInserito.KeyDown = [this](int& code) { keyDown(code); };
    txtInserito.Change = [this] {
        if (events_) proposeFromHistory();
    };
    cmdOk.Click = [this] { accept(); };
    ListaValues.Click = [this] { reuseFromList(); };
    VediPrec.Click = [this] { togglePrevious(); };
}

std::string frmInput::ls(std::int64_t n) const { return UtilityVarie::ToText(core::Variant(static_cast<std::int32_t>(n))); }

// Only the caption changes at once. The type and the limits take effect in setUpMode at the next
// activation, so call this before show().
void frmInput::SetParameters(const std::string& txt, std::uint8_t t, std::int32_t lmin, std::int32_t lmax) {
    TipoInput = t;
    LimiteMinimo = lmin;
    LimiteMassimo = lmax;
    lblShow.setCaption(txt);
}

void frmInput::onLoad() {
    FormRegistry().AddForm(*this);
    // margin_ is what the window height differs from kLine3, and both window sizes are derived
    // from it. With a height of 2550 it is -30, which gives 1050 with the list hidden and 2550
    // with it shown.
    margin_ = geometry().height - kLine3;
    const auto g = geometry();
    move(g.left, g.top, g.width, kLine2 + margin_);
    VediPrec.setPicture(1);
    VediPrec.setTag("");
    const std::string path = historyPath();
    try {
        // The history starts empty at each load, unless the old file cannot be deleted; then its
        // rows are kept and the creation below is skipped.
        mdbUtil::DeleteFileIfExists(path);
    } catch (const std::exception&) {
        // still open elsewhere: used as it is
    }
    if (!std::filesystem::exists(path)) {
        localdb::Database created = localdb::Database::create(path, localdb::kLangGeneral);
        created.execute("CREATE TABLE STRVALUES(VALORE TEXT(255),INDICE LONG,TIPO BYTE)");
        // TIPO comes first so that a seek on type and prefix lands on the first value of that type
        // not below the prefix.
        created.execute("CREATE INDEX RICERCA ON STRVALUES(TIPO,VALORE)");
        created.close();
    }
    db_ = localdb::Database::open(path);
    // The seek in proposeFromHistory works on an index, hence the table-type recordset and the
    // setIndex before any typing.
    values_ = db_.openRecordset("STRVALUES", localdb::RecordsetType::Table);
    values_.setIndex("RICERCA");
}

// Prepares the box afresh for each use. aborted starts at 1, so every way out except accept counts
// as a cancel.
void frmInput::onActivate() {
    if (FormRegistry().IsFormVisible(name()) == 0) FormRegistry().SetFormVisible(name(), 1);
    forms::placeAtCursor(*this);
    events_ = false;
    // Trims the oldest rows once there are more than 1000. With INDICE running from 1 to 1001, the
    // rows 1 to 500 go and 501 onwards stay.
    if (mdbUtil::GetFirstLong(db_, "SELECT COUNT(*) FROM STRVALUES") > 1000) {
        const std::int32_t m = mdbUtil::GetFirstLong(db_, "SELECT MIN(INDICE) FROM STRVALUES");
        db_.execute("DELETE FROM STRVALUES WHERE INDICE < " + ls(static_cast<std::int64_t>(m) + 500));
    }
    nextIndex_ = mdbUtil::GetFirstLong(db_, "SELECT MAX(INDICE) FROM STRVALUES") + 1;
    aborted = 1;
    setUpMode();
    txtInserito.setSelStart(0);
    txtInserito.setSelLength(chars(txtInserito.text()));
    txtInserito.setFocus();
    events_ = true;
}

// Losing the focus while still on screen must not mark the form as hidden, so the flag drops only
// when the window is really gone.
void frmInput::onDeactivate() {
    if (!visible()) FormRegistry().SetFormVisible(name(), 0);
}

// The close box hides instead of unloading, so the caller can still read aborted and the form can
// be shown again. Other causes go on to a real unload.
void frmInput::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    if (cause != forms::UnloadMode::FormControlMenu) return;
    cancel = true;  // the close box is Esc
    aborted = 1;
    hide();
}

// The recordset is closed before its database, and the isOpen tests allow for a load that stopped
// halfway.
void frmInput::onUnload(bool&) {
    if (values_.isOpen()) values_.close();
    if (db_.isOpen()) db_.close();
    FormRegistry().RemForm(*this);
}

// Types 0 and 2 are numbers and any other type is text. For text the limits count characters, for
// numbers they bound the value, and 0 means no limit is announced. Type 1 with limits 0 and 70
// shows "Richiesto: Testo    Max. 70 caratteri ".
void frmInput::setUpMode() {
    std::string label;
    if (TipoInput != 0 && TipoInput != 2) {
        numeric_ = false;
        txtInserito.setText("");
        txtInserito.setMaxLength(LimiteMassimo > 0 ? LimiteMassimo : 0);
        label = "Richiesto: Testo    ";
        if (LimiteMinimo != 0 && LimiteMassimo != 0)
            label += "Da " + ls(LimiteMinimo) + " a " + ls(LimiteMassimo) + " ";
        else if (LimiteMinimo != 0)
            label += "Min. " + ls(LimiteMinimo) + " ";
        else if (LimiteMassimo != 0)
            label += "Max. " + ls(LimiteMassimo) + " ";
        // Added in 64 bits, because two large limits would overflow 32.
        if (static_cast<std::int64_t>(LimiteMinimo) + LimiteMassimo != 0) label += "caratteri ";
    } else {
        numeric_ = true;
        txtInserito.setMaxLength(0);
        txtInserito.setText(ls(LimiteMinimo));
        label = std::string("Richiesto: Numero    ") + (TipoInput == 0 ? "intero " : "reale ");
        if (LimiteMinimo != 0) label += "Min. " + ls(LimiteMinimo) + " ";
        if (LimiteMassimo != 0) label += "Max. " + ls(LimiteMassimo);
    }
    lblConsentiti.setCaption(label);
}

// Setting key to 0 swallows the keystroke. In a real number a comma becomes a point, so typing 3,5
// gives 3.5; an integer refuses both signs with a beep.
void frmInput::keyPressed(int& key) {
    if (key == 27) {
        key = 0;
        aborted = 1;
        hide();
    } else if (key == 13) {
        key = 0;
        accept();
    } else if (key == ',' && numeric_) {
        if (TipoInput == 0) {
            prompt::Beep();
            key = 0;
        } else {
            key = '.';
        }
    } else if (key == '.' && TipoInput == 0) {
        prompt::Beep();
        key = 0;
    }
}

// Numbers are corrected silently, while a text that is too short keeps the window open. With a
// maximum of 70, an entry of 85 is rewritten as 70 before the caller sees it.
void frmInput::accept() {
    if (numeric_) {
        // Written back without the locale; the clamping rewrites the text with no proposal.
        events_ = false;
        txtInserito.setText(UtilityVarie::ToText(core::Variant(core::leadingNumber(txtInserito.text()))));
        if (LimiteMassimo > 0 && core::leadingNumber(txtInserito.text()) > LimiteMassimo)
            txtInserito.setText(ls(LimiteMassimo));
        if (LimiteMinimo > 0 && core::leadingNumber(txtInserito.text()) < LimiteMinimo)
            txtInserito.setText(ls(LimiteMinimo));
        events_ = true;
    } else if (LimiteMinimo > 0 && chars(txtInserito.text()) < LimiteMinimo) {
        // A notice: Enter or Esc closes it alone, and the typing goes on in the box.
        prompt::Notice("Minimo " + ls(LimiteMinimo) + " caratteri", prompt::OKOnly | prompt::Information);
        return;
    }
    // Set before hide(), because hiding ends the modal wait and the caller then tests aborted.
    aborted = 0;
    hide();
    const std::string value = txtInserito.text();
    events_ = false;
    const std::string prompt = lblShow.caption();
    ListaValues.addItem(prompt + ": " + value);
    // The item data stores where the value begins, so a ": " inside the prompt does no harm.
    // "Particella: 120" gets 10 + 2 = 12, and reuseFromList cuts from there.
    ListaValues.setItemData(ListaValues.newIndex(), chars(prompt) + 2);
    ListaValues.setListIndex(ListaValues.newIndex());
    events_ = true;
    if (chars(value) > kHistoryWidth) return;
    values_.addNew();
    values_.setField("VALORE", core::Variant(value));
    values_.setField("INDICE", core::Variant(nextIndex_));
    values_.setField("TIPO", core::Variant(static_cast<std::int32_t>(TipoInput)));
    values_.update();
}

// Completes the typed prefix and selects the added tail, so the next key replaces it. After "Rom"
// with "Roma" in the history, the box shows "Roma" with the last letter selected.
void frmInput::proposeFromHistory() {
    const std::string typed = txtInserito.text();
    const int n = chars(typed);
    // An emptied box is offered the first value of its type, as any prefix is.
    values_.seek(">=", {core::Variant(static_cast<std::int32_t>(TipoInput)), core::Variant(typed)});
    if (values_.noMatch()) return;
    if (UtilityVarie::NzLong(values_.field("TIPO")) != TipoInput) return;  // only values of this input type
    const std::string found = FieldText(values_.field("VALORE"));
    // The seek gives the next value in index order, which need not begin with the typed text; such
    // a hit is dropped.
    if (leftChars(found, n) != typed) return;
    events_ = false;
    // Read before setText, since rewriting the text can move the caret.
    const int p = txtInserito.selStart();
    txtInserito.setText(found);
    txtInserito.setSelStart(p);
    txtInserito.setSelLength(chars(found) - p);
    events_ = true;
}

void frmInput::keyDown(int& code) {
    events_ = false;
    // Backspace alone would delete just the proposed tail, and the same proposal would return.
    // Widening the selection one character to the left also removes a typed one: "Rom" plus a
    // selected "a" becomes "Ro".
    if (code == 8) {
        const int start = txtInserito.selStart(), length = txtInserito.selLength();
        if (start > 0) {
            txtInserito.setSelStart(start - 1);
            txtInserito.setSelLength(length + 1);
        }
    } else if (code == 46) {
        const int start = txtInserito.selStart();
        txtInserito.setText(leftChars(txtInserito.text(), start));
        txtInserito.setSelStart(start);
    }
    events_ = true;
}

void frmInput::reuseFromList() {
    // Drops the selection that accept makes itself when it adds a line.
    if (!events_) return;
    const int i = ListaValues.listIndex();
    if (i < 0) return;
    txtInserito.setText(fromChar(ListaValues.list(i), ListaValues.itemData(i)));
}

// The tag holds the state: "" while the list is hidden, "X" while it shows. Only the height
// changes, between kLine2 and kLine3 plus margin_.
void frmInput::togglePrevious() {
    // where the window is now, which is not where it was placed when the person has dragged it or
    // the window manager has pushed it on screen
    const QRect now = window().geometry();
    const auto g = forms::Geometry{forms::pixelsToTwips(now.x()), forms::pixelsToTwips(now.y()), geometry().width, 0};
    if (VediPrec.tag().empty()) {
        VediPrec.setTag("X");
        VediPrec.setPicture(2);
        move(g.left, g.top, g.width, kLine3 + margin_);
    } else {
        VediPrec.setTag("");
        VediPrec.setPicture(1);
        move(g.left, g.top, g.width, kLine2 + margin_);
    }
}
