/*
 * Lets the user choose which comuni and sheets go into a download. The work lists allowed to the
 * user fill a combo backed by workLists_; the chosen list and the filter controls shape the
 * queries that load the tree one level at a time. Pressing or reaching a node sets the two toolbar
 * buttons and stores the node's key in their tags, and a click turns that tag into a line of
 * listasel. Changing the list or the filter empties listasel, and cmdSelDone_Click hands its lines
 * to the owner form before hiding this one.
 */
#include "exchange/transfer/frmItalia.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QWidget>
#include <cstdio>
#include <optional>

#include "exchange/transfer/DownloadList.h"
#include "exchange/transfer/DownloadSql.h"
#include "exchange/transfer/frmTrasfPalm.h"
#include "foundation/TransitSelect.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/LazyTree.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace {

constexpr const char* kNoList = "Nessun elenco";

QIcon standard(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }

// Pads with zeros to at least `width`: digits(58, 3) gives "058". A longer number is not cut, so
// digits(12345, 4) gives five characters; ExpandTreeNode therefore checks the range of a sheet
// before using its key.
std::string digits(long long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

long long numberOf(const std::string& text) { return static_cast<long long>(core::leadingNumber(text)); }

// The download number typed for "Filtra": the whole part of the number the box begins with;
// nothing when it lies beyond the 32 bits of a download number (or of a double).
std::optional<long long> typedDownloadNumber(const std::string& text) {
    const auto n = core::leadingNumberInRange(text);
    if (!n) return std::nullopt;
    const double v = *n;
    // The bounds lie one beyond each end of the 32-bit range because the cast drops the fraction:
    // 2147483647.5 passes and becomes 2147483647. Written as a negated "inside" test, it also
    // refuses a NaN, for which each comparison is false.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::nullopt;
    return static_cast<long long>(v);
}

// Gives an empty name while the table list is too short, rather than reading past its end;
// parcelTable does the same.
std::string workListTable() {
    return TabelleFieldKebo::TableNames.size() > 15 ? TabelleFieldKebo::TableNames[15] : std::string();
}
std::string parcelTable() {
    return TabelleFieldKebo::TableNames.size() > 5 ? TabelleFieldKebo::TableNames[5] : std::string();
}

// The selector's keys on its tree: Enter and Space add the current node; a key that moves the
// current node (arrows, Home, End, pages, a typed name) sets the buttons for the node reached.
class TreeKeys : public QObject {
public:
    // The tree widget is the QObject parent, so Qt deletes this filter together with the tree and
    // no one else has to own it.
    TreeKeys(frmItalia& form, forms::TreeView& tree) : QObject(&tree.tree()), form_(form), tree_(tree) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        // Ctrl, Alt and the like leave the key to the tree. The keypad flag is let through because
        // Enter on the number pad carries it, and Shift because a capital letter does.
        if (k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
        const int key = k->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            if (k->modifiers() & Qt::ShiftModifier) return false;
            bool pressed = false;
            forms::dispatch([&] { pressed = form_.TreeViewElenco_AddKey(); });
            // False when no button could be clicked, for instance on a province; the tree then
            // handles the key in its usual way.
            return pressed;
        }
        const bool move = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
                          key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp ||
                          key == Qt::Key_PageDown;
        const bool typed = !k->text().isEmpty() && k->text().at(0).isLetterOrNumber();
        if (!move && !typed) return false;
        // The tree moves first; a move to another node sets the buttons for it.
        QTreeWidgetItem* before = tree_.tree().currentItem();
        // Calling event() directly does not pass through the event filters, so this filter is not
        // entered again. Returning true below then keeps Qt from delivering the same key a second
        // time.
        watched->event(e);
        QTreeWidgetItem* now = tree_.tree().currentItem();
        if (now != before) forms::dispatch([&] { form_.TreeViewElenco_NodeReached(now ? tree_.nodeOf(now) : nullptr); });
        return true;
    }

private:
    frmItalia& form_;
    forms::TreeView& tree_;
};

void bold(forms::Control& c) {
    QFont f = c.widget().font();
    f.setBold(true);
    c.widget().setFont(f);
}

}  // namespace

// Image numbers count from 1 in the order given here: the tree's levels use 2 for a province, 3
// for a comune and 4 for a sheet. Reordering the icons means changing the numbers in
// ExpandTreeNode too.
frmItalia::frmItalia()
    : Form("frmItalia", {.caption = "Territorio", .at = {0, 0, 6420, 7700}}),
      Toolbar2(*this, "Toolbar2",
               {.at = {3300, 2100, 1500, 420},
                .images = {standard(QStyle::SP_DirIcon), standard(QStyle::SP_FileIcon)},
                .buttons = {{"CO", "Aggiungi comune", 1}, {"FO", "Aggiungi foglio", 2}}}),
      TreeViewElenco(*this, "TreeViewElenco",
                     {.at = {120, 2600, 6060, 2700},
                      .images = {standard(QStyle::SP_ComputerIcon), standard(QStyle::SP_DirHomeIcon),
                                 standard(QStyle::SP_DirIcon), standard(QStyle::SP_FileIcon)}}) {
    forms::fixedDialog(*this);
    Frame1.hold(lblCodice);
    Frame1.hold(Text1);
    Frame1.hold(Command1);
    bold(Label4);
    bold(Label5);
    cmdFillElenchi.widget().setToolTip("Carica lista elenchi");
    cmdFillElenchi.Click = [this] { cmdFillElenchi_Click(); };
    cmbElenchi.Click = [this] { cmbElenchi_Click(); };
    cmbFiltroScarico.Click = [this] { cmbFiltroScarico_Click(); };
    chkOnlyLav.Click = [this] { chkOnlyLav_Click(); };
    Command1.Click = [this] { Command1_Click(); };
    Command2.Click = [this] { Command2_Click(); };
    cmdSelDone.Click = [this] { cmdSelDone_Click(); };
    Toolbar2.ButtonClick = [this](forms::ToolbarButton& b) { Toolbar2_ButtonClick(b); };
    TreeViewElenco.Expand = [this](forms::Node& n) { ExpandTreeNode(n.key()); };
    TreeViewElenco.MouseDown = [this](int b, int s, int x, int y) { TreeViewElenco_MouseDown(b, s, x, y); };
    TreeViewElenco.tree().installEventFilter(new TreeKeys(*this, TreeViewElenco));
}

// ---- life

void frmItalia::onLoad() {
    FormRegistry().AddForm(*this);
    // Items added by code go at unload: every load fills the list again.
    cmbFiltroScarico.addItem("Solo le particelle da scaricare");
    // The escapes are the two UTF-8 bytes of an accented a. The space after them ends the second
    // escape; a hex digit there would be read as part of it.
    cmbFiltroScarico.addItem("Solo le particelle gi\xC3\xA0 scaricate");
    cmbFiltroScarico.addItem("Numero Scarico");
    // The tree's rebuild leaves nothing to add until a node is pressed or reached.
    cmbFiltroScarico.setListIndex(0);
    InitElenco(1);
    // Zero makes the next onActivate fetch the work lists.
    ElenchiGiaCaricati = 0;
    cmbElenchi.clear();
    cmbElenchi.addItem(kNoList);
    cmbElenchi.setItemData(cmbElenchi.newIndex(), 0);
    cmbElenchi.setListIndex(0);
    // One blank record stands behind the "Nessun elenco" entry, so its item data 0 still leads to
    // a record in selectedRecord.
    workLists_.assign(1, WorkListRecord{});
    if (owner) {
        const forms::Geometry o = owner->geometry(), g = geometry();
        move(o.left + (o.width - g.width) / 2, o.top + (o.height - g.height) / 2);
    }
}

// While this form is active the remote library has it as parent window; onDeactivate gives that
// role back to frmMain. The work lists are fetched here and not in onLoad, and once
// ElenchiGiaCaricati is 1 later activations keep what is loaded.
void frmItalia::onActivate() {
    if (!FormRegistry().IsFormVisible(name())) FormRegistry().SetFormVisible(name(), 1);
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(this));
    if (ElenchiGiaCaricati == 0) cmdFillElenchi_Click();
}

void frmItalia::onDeactivate() {
    FormRegistry().SetFormVisible(name(), 0);
    for (forms::Form* f : forms::app().loadedForms())
        if (f->name() == "frmMain") remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(f));
}

void frmItalia::onQueryUnload(forms::UnloadMode cause, bool& cancel) { Form_QueryUnload(cancel, cause); }

void frmItalia::onUnload(bool& cancel) { Form_Unload(cancel); }

// Closing from the window's own menu only hides the form, so the tree and the chosen lines are
// there when it is shown again. Other causes let the unload go on to Form_Unload, which undoes the
// registration made in onLoad.
void frmItalia::Form_QueryUnload(bool& cancel, forms::UnloadMode unloadMode) {
    if (unloadMode == forms::UnloadMode::FormControlMenu) {
        cancel = true;
        hide();
    }
}

void frmItalia::Form_Unload(bool&) { FormRegistry().RemForm(*this); }

void frmItalia::resetMembers() {
    ElenchiGiaCaricati = 0;
    workLists_.assign(1, WorkListRecord{});
}

// The lines in listasel were picked under one work list and one filter. Once either changes they
// may name sheets the new query would not offer, so they go together with the old tree.
void frmItalia::rebuildAndEmpty() {
    InitElenco(1);
    listasel.clear();
}

void frmItalia::cmbElenchi_Click() { rebuildAndEmpty(); }

void frmItalia::chkOnlyLav_Click() { rebuildAndEmpty(); }

// The labels are more than captions: Toolbar2_ButtonClick and cmdSelDone_Click read their
// visibility to learn the filter. Label4 stands for filter 1, Label5 for filter 2, and with filter
// 0 both are hidden. Both are hidden first so that at most one remains.
void frmItalia::cmbFiltroScarico_Click() {
    Label4.setVisible(false);
    Label5.setVisible(false);
    const int f = cmbFiltroScarico.listIndex();
    if (f == 1) Label4.setVisible(true);
    if (f == 2) Label5.setVisible(true);
    Frame1.setVisible(f == 2);
    rebuildAndEmpty();
}

// ---- work lists

void frmItalia::cmdFillElenchi_Click() {
    // The answer comes back through the transit file that other queries use too, so it is emptied
    // before the request.
    AppContext().ClearTransito();
    cmbElenchi.clear();
    const std::vector<std::string> codes = WorkList::Provinces(UserProvinces, UserRowCount);
    if (codes.empty()) {
        workLists_.assign(1, WorkListRecord{});
        cmbElenchi.addItem(kNoList);
        cmbElenchi.setItemData(cmbElenchi.newIndex(), 0);
        cmbElenchi.setListIndex(0);
        prompt::MsgBox("Utente non abilitato su alcun elenco!", prompt::Information);
        return;
    }
    // Two codes A and B give (PROV_RIF = 'A' OR PROV_RIF = 'B') followed by the AND conditions.
    // The brackets are needed because AND binds tighter than OR: without them sector and type
    // would restrict only the last province.
    std::string where = "(";
    for (std::size_t i = 0; i < codes.size(); ++i) where += (i ? " OR PROV_RIF = " : "PROV_RIF = ") + SqlLiteral::Quote(codes[i]);
    where += ") AND COD_SETTORE = " + std::to_string(UserSector) + " AND tipolavorazione < 5";
    // Table, key, columns and condition are separated by bars. The lines that come back go to
    // WorkList::ParseLine, so the column list and that parser have to change together.
    const std::string request =
        workListTable() + "|*id_lav|id_lav,prov_rif,campagna,data_immi_elen,descrizione,tipolavorazione|" + where;
    if (SidSde::AppendSde(0, request, 0, 0, 0, 0, 0, 0, 0, 0, AppContext().FileTempTransito, "", "", 0) != 0) return;
    // Set only after the request succeeded; an early return above leaves it as it was.
    ElenchiGiaCaricati = 1;
    refresh();
    std::vector<std::string> lines;
    ReadTransitLines(AppContext().FileTempTransito, lines);
    workLists_.clear();
    for (const std::string& line : lines) {
        WorkListRecord r;
        // Lines that do not parse are dropped, so an index into workLists_ is not a line number of
        // the file.
        if (WorkList::ParseLine(line, r)) workLists_.push_back(r);
    }
    int remembered = -1;
    for (std::size_t i = 0; i < workLists_.size(); ++i) {
        const WorkListRecord& r = workLists_[i];
        cmbElenchi.addItem(r.DESCRIZIONE + (r.TIPOLAVORAZIONE == 1 ? " (campo)" : ""));
        // The item data carries the index into workLists_, and readers go through it instead of
        // taking the combo position for the index. newIndex tells where addItem put the entry.
        cmbElenchi.setItemData(cmbElenchi.newIndex(), static_cast<std::int32_t>(i));
        // A later match overwrites an earlier one, so with several lists for the user's province
        // the last is preselected.
        if (r.PROV_RIF == UserProvince) remembered = static_cast<int>(i);
    }
    if (workLists_.empty()) {
        workLists_.assign(1, WorkListRecord{});
        cmbElenchi.addItem(kNoList);
        cmbElenchi.setItemData(cmbElenchi.newIndex(), 0);
        cmbElenchi.setListIndex(0);
        return;
    }
    // Turns the remembered index back into a combo position. With no match `remembered` is -1, the
    // loop does not run and the first entry is chosen.
    int entry = 0;
    for (int i = 0; remembered >= 0 && i < cmbElenchi.listCount(); ++i)
        if (cmbElenchi.itemData(i) == remembered) entry = i;
    cmbElenchi.setListIndex(entry);
}

// Never fails: with no selection, or item data outside workLists_, it returns a blank static
// record. A negative item data becomes a huge unsigned value and is caught by the same bound test.
// The reference into workLists_ holds only until the lists are filled again.
const WorkListRecord& frmItalia::selectedRecord() const {
    static const WorkListRecord none{};
    const int i = cmbElenchi.listIndex();
    if (i < 0) return none;
    const auto at = static_cast<std::size_t>(cmbElenchi.itemData(i));
    return at < workLists_.size() ? workLists_[at] : none;
}

// ---- the tree

std::string frmItalia::FilterCondition(int filter, const std::string& text1, int onlyLav) {
    // Builds the tail of each tree query. Filter 2 with "123" and onlyLav 1 gives NUME_SCAR_PALM =
    // 123 AND DATA_LAV IS NULL; an empty box counts as 0. Any other filter value, also -1 for no
    // selection, falls to the parcels not yet downloaded.
    std::string c;
    if (filter == 1)
        c = "NUME_SCAR_PALM IS NOT NULL";
    else if (filter == 2)
        c = "NUME_SCAR_PALM = " + UtilityVarie::SqlNumber(core::Variant(text1.empty() ? std::string("0") : text1));
    else
        c = "NUME_SCAR_PALM IS NULL";
    if (onlyLav == 1) c += " AND DATA_LAV IS NULL";
    return c;
}

// The argument is not used; the empty key asks ExpandTreeNode for a rebuild from the root.
void frmItalia::InitElenco(int) { ExpandTreeNode(""); }

void frmItalia::ExpandTreeNode(const std::string& key) {
    const std::string filter = FilterCondition(cmbFiltroScarico.listIndex(), Text1.text(), chkOnlyLav.value());
    // The tree is held back while a level loads; the keys go back to it afterwards rather than to
    // the button the focus would pass to.
    const bool hadFocus = TreeViewElenco.hasFocus();
    TreeViewElenco.setEnabled(false);
    forms::TreeView& tv = TreeViewElenco;
    const std::string lav = "ID_LAV = " + std::to_string(selectedRecord().ID_LAV);
    // `where` is either empty or ends in " AND ", since the filter follows it directly. For key
    // P058 and list 12 the condition reads ID_LAV = 12 AND ISTATP = 58 AND NUME_SCAR_PALM IS NULL.
    // GROUP BY brings each value back once.
    auto select = [&](const std::string& column, const std::string& where, const std::string& group) {
        return "SELECT " + column + " FROM " + parcelTable() + " WHERE " + lav + " AND " + where + filter +
               " GROUP BY " + group;
    };
    std::vector<std::string> lines;
    const char kind = key.empty() ? '\0' : key[0];
    forms::Node* node = key.empty() ? nullptr : tv.find(key);
    if (key.empty()) {
        LazyTree::Rebuild(tv);
        setButtonsFor(nullptr, true);  // the node they were set for is gone
    } else if (node && node->tag() != "1") {
        // A node tagged "1" does not get here, so it is not queried again. LazyTree::Loaded is
        // called only after a select that succeeded.
        if (kind == 'I') {
            if (selectedRecord().ID_LAV == 0) {
                prompt::MsgBox("Selezionare un elenco di lavorazione!", prompt::Exclamation);
                node->setExpanded(false);
            } else if (TransitSelect(select("ISTATP", "", "ISTATP"), 1, lines, [this] { refresh(); })) {
                for (const std::string& line : lines) {
                    // The number is padded for the key and the name lookup, 58 becoming "058"; the
                    // level below turns it back into 58 for its query.
                    const std::string p = digits(numberOf(line), 3);
                    LazyTree::AddLevel(tv, key, "P" + p, GestTabelle::LeggiDenoProvincia(p), 2);
                }
                if (lines.empty()) tv.add(key, forms::Relationship::Child, "PPPPP", "Nessuna provincia da scaricare", 1);
                LazyTree::Loaded(tv, key);
            }
        } else if (kind == 'P') {
            const std::string istatp = std::to_string(numberOf(key.substr(1)));
            if (TransitSelect(select("COD_NAZIONALE", "ISTATP = " + istatp + " AND ", "ISTATP, COD_NAZIONALE"), 1, lines, [this] { refresh(); })) {
                bool any = false;
                for (const std::string& code : lines) {
                    // Toolbar2_ButtonClick cuts the code out of the key by position, so a value
                    // that is not a comune code must not become a node.
                    if (!DownloadSql::IsComuneCode(code)) continue;
                    if (LazyTree::AddLevel(tv, key, "C" + code, GestTabelle::LeggiNomeComune(code), 3)) any = true;
                }
                // Tests `any` rather than the number of lines: rows may have come back and all
                // been skipped, and the level would otherwise stay blank. The key CCCCC starts
                // like a comune, which is why setButtonsFor excludes it by name.
                if (!any) tv.add(key, forms::Relationship::Child, "CCCCC", "Nessun comune", 3);
                LazyTree::Loaded(tv, key);
            }
        } else if (kind == 'C') {
            const std::string code = key.substr(1);
            if (TransitSelect(select("FOGLIO", "COD_NAZIONALE = " + SqlLiteral::Quote(code) + " AND ", "FOGLIO"), 1, lines, [this] { refresh(); })) {
                for (const std::string& line : lines) {
                    const long long sheet = numberOf(line);
                    // Sheet 12 of comune A123 gets the key GA1230012, nine characters in all.
                    // Sheets outside 0 to 9999 would break that width, and two lines that read as
                    // the same number would give the same key, so both are skipped.
                    const std::string k = "G" + code + digits(sheet, 4);
                    if (sheet < 0 || sheet > 9999 || tv.find(k)) continue;
                    tv.add(key, forms::Relationship::Child, k, std::to_string(sheet), 4);
                }
                if (lines.empty()) tv.add(key, forms::Relationship::Child, "GGGGG", "Nessun foglio", 4);
                LazyTree::Loaded(tv, key);
            }
        }
    }
    TreeViewElenco.setEnabled(true);
    // onLoad also comes through here, when the form may not be on screen yet, so the focus is
    // given back only to a loaded, visible form.
    if (hadFocus && loaded() && visible()) TreeViewElenco.setFocus();
}

// Enables the button that fits the node and leaves the node's key in its tag, which is what a
// later click adds. For a province, the root, a placeholder or no node, `othersDisable` decides
// whether both buttons go off or stay as they are.
void frmItalia::setButtonsFor(const forms::Node* node, bool othersDisable) {
    forms::ToolbarButton& co = Toolbar2.button("CO");
    forms::ToolbarButton& fo = Toolbar2.button("FO");
    const std::string k = node ? node->key() : std::string();
    if (!k.empty() && k[0] == 'C' && k != "CCCCC") {
        co.setEnabled(true);
        fo.setEnabled(false);
        co.setTag(k);
    } else if (!k.empty() && k[0] == 'G' && k != "GGGGG") {
        co.setEnabled(false);
        fo.setEnabled(true);
        fo.setTag(k);
    } else if (othersDisable) {
        co.setEnabled(false);
        fo.setEnabled(false);
    }
}

// A press on empty space finds no node, and both buttons go off.
void frmItalia::TreeViewElenco_MouseDown(int, int, int x, int y) { setButtonsFor(TreeViewElenco.hitTest(x, y), true); }

void frmItalia::TreeViewElenco_NodeReached(const forms::Node* node) { setButtonsFor(node, true); }

// Sets the buttons afresh from the current node, which leaves at most one of them enabled, and
// clicks that one. Keyboard and mouse thus go through the same handler.
bool frmItalia::TreeViewElenco_AddKey() {
    const forms::Node* node = TreeViewElenco.nodeOf(TreeViewElenco.tree().currentItem());
    setButtonsFor(node, true);
    for (const char* key : {"CO", "FO"}) {
        forms::ToolbarButton& b = Toolbar2.button(key);
        if (!b.enabled()) continue;
        b.click();
        return true;
    }
    return false;
}

// The line opens with eight fixed characters, code then sheet: A123 and 0012 give "A1230012 Comune
// - ..." ending in "Foglio: 12". Sheet "0000" stands for the whole comune and gets no sheet text.
std::string frmItalia::selectionLine(const std::string& code, const std::string& sheet) const {
    std::string c = code;
    std::string line = code + sheet + " Comune - " + GestTabelle::LeggiNomeComune(code) + " (" +
                       GestTabelle::LeggiSiglaProvincia(c) + ")";
    if (sheet != "0000") line += " Foglio: " + std::to_string(numberOf(sheet));
    return line;
}

void frmItalia::Toolbar2_ButtonClick(forms::ToolbarButton& button) {
    const bool comune = button.key() == "CO";
    // Either label visible means filter 1 or 2, and single comuni or sheets can be added only
    // under filter 0.
    if (Label5.visible() || Label4.visible()) {
        prompt::MsgBox(std::string("Per filtrare i ") + (comune ? "comuni" : "fogli") +
                           " da scaricare, selezionare l'opzione 'Solo le particelle da scaricare'",
                       prompt::Information);
        return;
    }
    const std::string& tag = button.tag();
    if (comune) {
        // A comune key is C plus four characters, a sheet key G plus eight. A shorter tag, such as
        // that of a button not yet set for a node, is ignored before the cuts below.
        if (tag.size() < 5) return;
        listasel.addItem(selectionLine(tag.substr(1, 4), "0000"));
        return;
    }
    if (tag.size() < 9) return;
    listasel.addItem(selectionLine(tag.substr(1, 4), tag.substr(5, 4)));
    forms::Node* at = TreeViewElenco.selectedItem();
    // After a sheet the selection moves to its next sibling, so repeated clicks add consecutive
    // sheets; at the last one it stays. The tag must be used before this point, because
    // setButtonsFor gives the button a new one.
    forms::Node* next = at ? at->next() : nullptr;
    if (!next) return;
    next->setSelected(true);
    setButtonsFor(next, false);
}

// ---- "Filtra", the user's downloads, the hand-over

void frmItalia::Command1_Click() {
    const std::optional<long long> typed = typedDownloadNumber(Text1.text());
    if (!typed) {
        prompt::MsgBox("Codice scarico non valido: inserire il numero di uno scarico.", prompt::Exclamation);
        return;
    }
    const long long n = *typed;
    // The number as understood goes back into the box, "123abc" becoming "123", because
    // FilterCondition and cmdSelDone_Click read the box again.
    Text1.setText(std::to_string(n));
    AppContext().ClearTransito();
    // One parcel of the download is enough to learn its work list, hence ROWNUM = 1.
    if (SidSde::SelectToTextFile(CurrentUser,
                                 "SELECT ID_LAV FROM KEBOPLAV WHERE NUME_SCAR_PALM = " + std::to_string(n) +
                                     " AND ROWNUM = 1",
                                 1, AppContext().FileTempTransito, 0) != 0)
        return;
    std::int32_t idLav = -10;
    ModFileSystem::CountLinesAndMax(AppContext().FileTempTransito, idLav);
    int found = -1;
    for (int i = 0; i < cmbElenchi.listCount() && found < 0; ++i) {
        const auto at = static_cast<std::size_t>(cmbElenchi.itemData(i));
        if (at < workLists_.size() && workLists_[at].ID_LAV == idLav) found = i;
    }
    // The list has to be selected before the tree is rebuilt, since the queries take ID_LAV from
    // the selected record. When no entry matches, the tree is rebuilt under the current list and
    // the message follows.
    if (found >= 0) cmbElenchi.setListIndex(found);
    InitElenco(1);
    if (found < 0)
        prompt::MsgBox("Scarico effettuato da un elenco di lavorazione non disponibile per l'utente corrente!",
                       prompt::Information);
}

// Only shows the user's downloads: the index and lines handed to Show are not used afterwards.
void frmItalia::Command2_Click() {
    std::vector<std::string> lines;
    std::int32_t index = 0;
    DownloadList::Show(1, index, lines);
}

// Filter 1 is refused, since parcels already downloaded can only be repeated as a whole download
// through filter 2. Otherwise the owner's list is replaced, not added to, and its label carries
// the list's text as caption and ID_LAV as tag.
void frmItalia::cmdSelDone_Click() {
    if (Label4.visible()) {
        prompt::MsgBox("E' possibile scaricare solo particelle mai scaricate o replicare uno scarico esistente!",
                       prompt::Information);
        return;
    }
    const WorkListRecord& r = selectedRecord();
    if (owner) {
        owner->lstFatti.clear();
        for (int i = 0; i < listasel.listCount(); ++i) owner->lstFatti.addItem(listasel.list(i));
        owner->lblelenco.setCaption(cmbElenchi.text());
        owner->lblelenco.setTag(std::to_string(r.ID_LAV));
        if (cmbFiltroScarico.listIndex() == 2) owner->replicascarico = Text1.text();
    }
    // Remembered so that the next cmdFillElenchi_Click preselects a list of this province.
    UserProvince = r.PROV_RIF;
    hide();
}
