/*
 * Runs a window with three lazily loaded trees on three tabs, each with its own toolbar, and hands
 * the parcels chosen in them to the parcel stack. Expanding a node calls that tree's loader, while
 * InitElenco clears the tree's SheetState and starts it again with an empty key. Mouse and key
 * handlers both end in SetTreeButtons, which enables the buttons by the first letter of the node's
 * key. AggiungiAlloStack climbs from the selected node to its sheet and comune to get the numbers
 * the stack needs. The region filter lives in defaults.ini, where the navigation loader reads the
 * region.
 */
#include "editor/territory/frmItalia.h"

#include "editor/territory/TreeLoading.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>

#include "editor/dialogs/frmSelTem.h"
#include "editor/shell/frmMain.h"
#include "editor/shell/modMain.h"
#include "editor/stack/frmStackUiu.h"
#include "foundation/TransitSelect.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/LazyTree.h"
#include "foundation/forms/ListPicker.h"
#include "foundation/forms/frmTrova.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "foundation/text/clsFastString.h"
#include "platform/core/NumberText.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Application.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace {

// Must stay equal to the note text written by TreeLoading::SheetLoaded: isNote compares it, and a
// difference would let the note through as a parcel to add.
constexpr const char* kNoParcel = "Nessuna particella";

QIcon icon(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }

// Root, province, comune, sheet, parcel in both tables, parcel only in the sheet table, unit or error.
forms::ImageList treeImages() {
    // The loaders use these positions counted from 1: AddLevel with 2 makes a province, with 4 a
    // sheet, with 7 a unit.
    return {icon(QStyle::SP_ComputerIcon), icon(QStyle::SP_DriveNetIcon),     icon(QStyle::SP_DirHomeIcon),
            icon(QStyle::SP_DirIcon),      icon(QStyle::SP_FileIcon),         icon(QStyle::SP_FileLinkIcon),
            icon(QStyle::SP_FileDialogInfoView)};
}

forms::ToolbarButtonDesign add(int image) { return {"add", "Aggiungi alla lista", image}; }
forms::ToolbarButtonDesign fog(int image) { return {"fog", "Vedi foglio", image}; }

std::string defaultsIni() { return (std::filesystem::path(DataFolder) / "defaults.ini").string(); }

// A parcel node that is no parcel: the note of a sheet without parcels.
bool isNote(const forms::Node& n) { return n.text() == kNoParcel; }

}  // namespace

frmItalia::frmItalia()
    : Form("frmItalia", {.caption = "Territorio", .at = {3300, 480, 6960, 7680}}),
      Toolbar1(*this, "Toolbar1",
               {.at = {0, 0, 3600, 420},
                .images = {icon(QStyle::SP_FileDialogContentsView), icon(QStyle::SP_ArrowRight),
                           icon(QStyle::SP_FileDialogDetailedView), icon(QStyle::SP_BrowserReload),
                           icon(QStyle::SP_DriveNetIcon), icon(QStyle::SP_FileDialogStart)},
                .buttons = {{"seek", "Trova provincia/comune", 1}, add(2), fog(3), {"ric", "ricarica lista", 4},
                            {"reg", "Filtra per regione", 5, true}, {"prt", "Cerca particella nel comune", 6}}}),
      Toolbar2(*this, "Toolbar2",
               {.at = {0, 0, 3000, 420},
                .images = {icon(QStyle::SP_DialogApplyButton), icon(QStyle::SP_MessageBoxWarning),
                           icon(QStyle::SP_ArrowRight), icon(QStyle::SP_FileDialogDetailedView),
                           icon(QStyle::SP_BrowserReload)},
                .buttons = {{"flt", "Solo part da lavorare", 1, true}, {"onlyvali", "Solo part da validare", 2, true},
                            add(3), fog(4), {"ric", "Ricarica", 5}}}),
      Toolbar3(*this, "Toolbar3",
               {.at = {0, 0, 1680, 420},
                .images = {icon(QStyle::SP_ArrowRight), icon(QStyle::SP_FileDialogDetailedView),
                           icon(QStyle::SP_BrowserReload)},
                .buttons = {add(1), fog(2), {"ric", "Ricarica", 3}}}),
      TreeViewNav(*this, "TreeViewNav", {.at = {60, 540, 6360, 6000}, .images = treeImages(), .tag = "TAVOLA"}),
      TreeViewElenco(*this, "TreeViewElenco", {.at = {60, 540, 6360, 6000}, .images = treeImages(), .tag = "FOGLIO"}),
      TreeViewFraz(*this, "TreeViewFraz", {.at = {60, 540, 6360, 6000}, .images = treeImages(), .tag = "FOGLIO"}) {
    Frame1.hold(Toolbar1);
    Frame2.hold(Toolbar2);
    Frame3.hold(Toolbar3);
    Frame3.hold(optGenerate);
    Frame3.hold(OptGeneratrici);
    SSTab1.hold(0, Frame1);
    SSTab1.hold(0, TreeViewNav);
    SSTab1.hold(1, Frame2);
    SSTab1.hold(1, TreeViewElenco);
    SSTab1.hold(2, Frame3);
    SSTab1.hold(2, TreeViewFraz);
    Toolbar1.ButtonClick = [this](forms::ToolbarButton& b) { Toolbar1_ButtonClick(b); };
    Toolbar2.ButtonClick = [this](forms::ToolbarButton& b) { Toolbar2_ButtonClick(b); };
    Toolbar3.ButtonClick = [this](forms::ToolbarButton& b) { Toolbar3_ButtonClick(b); };
    optGenerate.Click = [this] { InitElenco(2); };
    OptGeneratrici.Click = [this] { InitElenco(2); };
    TreeViewNav.Expand = [this](forms::Node& n) { CaricaAlberoNav(n.key()); };
    TreeViewElenco.Expand = [this](forms::Node& n) { CaricaAlberoElenco(n.key()); };
    TreeViewFraz.Expand = [this](forms::Node& n) { CaricaAlberoFraz(n.key()); };
    TreeViewNav.MouseDown = [this](int, int, int x, int y) { Tree_MouseDown(TreeViewNav, x, y); };
    TreeViewElenco.MouseDown = [this](int, int, int x, int y) { Tree_MouseDown(TreeViewElenco, x, y); };
    TreeViewFraz.MouseDown = [this](int, int, int x, int y) { Tree_MouseDown(TreeViewFraz, x, y); };
    for (forms::TreeView* tree : {&TreeViewNav, &TreeViewElenco, &TreeViewFraz}) TreeKeys(*tree);
}

// A node reached with the keys sets the buttons as a click on it does, and Enter or Space on it
// presses "add" when that is on.
void frmItalia::TreeKeys(forms::TreeView& tree) {
    class Keys : public QObject {
    public:
        Keys(frmItalia& form, forms::TreeView& tree) : QObject(&tree.tree()), form_(form), tree_(tree) {}
        // False passes the event on to the tree, true ends it here. Keys with Shift, Ctrl or Alt
        // held are left to the tree; the keypad flag alone does not count, so keypad Enter and
        // arrows work.
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() != QEvent::KeyPress) return false;
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->modifiers() & ~Qt::KeypadModifier) return false;
            const bool press = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space;
            if (press) {
                forms::ToolbarButton& add = form_.toolbarOf(tree_).button("add");
                // With no node selected or "add" off, the key keeps its normal effect in the tree.
                if (!tree_.selectedItem() || !add.enabled()) return false;
                forms::dispatch([&] { add.click(); });
                return true;
            }
            const int key = k->key();
            const bool move = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
                              key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp ||
                              key == Qt::Key_PageDown;
            if (!move) return false;
            // The tree moves first; a move to another node sets the buttons for it.
            QTreeWidgetItem* before = tree_.tree().currentItem();
            // Calling event() directly skips the event filters, so this does not call itself again
            // and the current item is already the new one on the next line. The true below then
            // keeps Qt from handling the key a second time.
            watched->event(e);
            QTreeWidgetItem* now = tree_.tree().currentItem();
            if (now && now != before) forms::dispatch([&] { form_.SetTreeButtons(tree_, tree_.nodeOf(now)); });
            return true;
        }

    private:
        frmItalia& form_;
        forms::TreeView& tree_;
    };
    // The filter is a QObject child of the tree widget, which deletes it; nothing else needs to
    // hold the pointer.
    tree.tree().installEventFilter(new Keys(*this, tree));
}

// ---- life

void frmItalia::onLoad() {
    FormRegistry().AddForm(*this);
    SSTab1.setTab(0);
    InitElenco(0);
    InitElenco(1);
    InitElenco(2);
}

void frmItalia::onActivate() {
    if (!FormRegistry().IsFormVisible(name())) FormRegistry().SetFormVisible(name(), 1);
    // The button follows defaults.ini on each activation; a missing entry or anything but "1"
    // leaves it up.
    Toolbar1.button("reg").setValue(IniFiles::ReadIniString("REG", "VALUE", "0", defaultsIni()) == "1" ? 1 : 0);
    window().raise();
    // The library gets this window as parent while it is active; onDeactivate hands that role back
    // to the main form.
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(this));
}

void frmItalia::onDeactivate() {
    FormRegistry().SetFormVisible(name(), 0);
    if (visible()) hide();
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(&MainForm()));
}

void frmItalia::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    // Only the close box is turned into a hide, so the loaded trees survive it; other causes let
    // the unload go ahead.
    if (cause != forms::UnloadMode::FormControlMenu) return;
    cancel = true;
    hide();
}

void frmItalia::onUnload(bool&) { FormRegistry().RemForm(*this); }

void frmItalia::resetMembers() {
    for (SheetState& s : sheets_) s = {};
}

void frmItalia::onResize() {
    if (windowState() == forms::WindowState::Minimized) return;
    // The window reports pixels, the controls are placed in twips. With a left margin of 60 and a
    // width of 6960 the tab becomes 6840 wide and the trees 6600.
    const int inner = forms::pixelsToTwips(window().width()), innerHeight = forms::pixelsToTwips(window().height());
    const forms::Geometry tab = SSTab1.geometry();
    const int width = inner - 2 * tab.left, height = innerHeight - tab.left;
    // A window smaller than its margins keeps the last sizes rather than passing negative ones on.
    if (width < 0 || height < 0) return;
    SSTab1.move(tab.left, tab.top, width, height);
    // The frame of the first tab stands for all three: its height and top decide the room left for
    // each tree.
    const forms::Geometry frame = Frame1.geometry();
    const int treeWidth = width - 240;
    const int treeHeight = height - frame.height - 120 - frame.top - SSTab1.pageTop();
    if (treeWidth < 0 || treeHeight < 0) return;
    for (forms::TreeView* t : {&TreeViewNav, &TreeViewElenco, &TreeViewFraz})
        t->move(t->geometry().left, t->geometry().top, treeWidth, treeHeight);
}

// ---- rebuilding

void frmItalia::InitElenco(std::int32_t what) {
    if (what < 0 || what > 2) return;
    // The state must go with the nodes. A LastSheetKey kept from the old tree would make the
    // loader skip that sheet when it is expanded again.
    sheets_[what] = {};
    if (what == 0) CaricaAlberoNav("");
    if (what == 1) CaricaAlberoElenco("");
    if (what == 2) CaricaAlberoFraz("");
}

// Empties the one sheet that holds parcels and makes it expandable again. Nodes A1 up to the
// parcel count are removed, the placeholder child comes back so there is something to unfold, and
// the cleared tag lets the loader read the sheet again. With an empty state nothing happens.
void frmItalia::dropSheet(forms::TreeView& tree, SheetState& state) {
    for (std::int32_t i = 1; i <= state.ParcelCount; ++i) LazyTree::RemoveIfThere(tree, "A" + std::to_string(i));
    if (!state.LastSheetKey.empty()) {
        if (forms::Node* old = tree.find(state.LastSheetKey)) {
            const std::string placeholder = LazyTree::PlaceholderKey(state.LastSheetKey);
            if (!tree.find(placeholder)) tree.add(state.LastSheetKey, forms::Relationship::Child, placeholder, "", 4);
            old->setTag("");
            old->setExpanded(false);
        }
    }
    // Forgotten at once: a failed read of the next sheet leaves nothing stale behind.
    state = {};
}

// ---- toolbars

forms::Toolbar& frmItalia::toolbarOf(const forms::TreeView& tree) {
    if (&tree == &TreeViewNav) return Toolbar1;
    if (&tree == &TreeViewElenco) return Toolbar2;
    return Toolbar3;
}

void frmItalia::Toolbar1_ButtonClick(forms::ToolbarButton& button) {
    const std::string& k = button.key();
    if (k == "add") {
        AggiungiAlloStack(TreeViewNav);
    } else if (k == "seek") {
        frmTrova finder;
        finder.load();
        finder.TreeRef = &TreeViewNav;
        finder.show(forms::ShowMode::Modal);
        finder.unload();
    } else if (k == "ric") {
        InitElenco(0);
    } else if (k == "reg") {
        if (button.value() == 1) ScegliRegione();
        // ScegliRegione lets the button up when no region was picked, so the value is read again
        // here: a cancelled choice stores "0" and the rebuilt tree shows all provinces.
        IniFiles::WriteIniString("REG", "VALUE", button.value() == 1 ? "1" : "0", defaultsIni());
        InitElenco(0);
    } else if (k == "prt") {
        CercaParticella();
    }
}

void frmItalia::Toolbar2_ButtonClick(forms::ToolbarButton& button) {
    const std::string& k = button.key();
    if (k == "add") AggiungiAlloStack(TreeViewElenco);
    if (k == "flt" || k == "onlyvali" || k == "ric") InitElenco(1);
}

void frmItalia::Toolbar3_ButtonClick(forms::ToolbarButton& button) {
    if (button.key() == "add") AggiungiAlloStack(TreeViewFraz);
    if (button.key() == "ric") InitElenco(2);
}

void frmItalia::Tree_MouseDown(forms::TreeView& tree, int x, int y) { SetTreeButtons(tree, tree.hitTest(x, y)); }

void frmItalia::SetTreeButtons(forms::TreeView& tree, forms::Node* n) {
    forms::Toolbar& bar = toolbarOf(tree);
    const bool nav = &tree == &TreeViewNav;
    // A click on empty space has no node: "add" goes off and the other buttons keep their state.
    if (!n) {
        bar.button("add").setEnabled(false);
        return;
    }
    const std::string& key = n->key();
    const char kind = key.empty() ? '\0' : key[0];
    bool addOn = false, fogOn = false, prtOn = false;
    if (kind == 'A' && !isNote(*n)) {
        addOn = true, prtOn = true;
    } else if (kind == 'A') {
        prtOn = nav;
    } else if (kind == 'G') {
        // A sheet can be added once its parcels are loaded, as AggiungiAlloStack walks the child
        // nodes and would find none before.
        addOn = n->tag() == "1", fogOn = true, prtOn = true;
    } else if (kind == 'C') {
        prtOn = true;
    }
    bar.button("add").setEnabled(addOn);
    bar.button("fog").setEnabled(fogOn);
    // Of the three bars just Toolbar1 has a "prt" button, so the others must not be asked for it.
    if (nav) bar.button("prt").setEnabled(prtOn);
}

// ---- adding to the parcel stack

void frmItalia::AggiungiAlloStack(forms::TreeView& tree) {
    forms::Node* n = tree.selectedItem();
    if (!n || n->key().empty() || (n->key()[0] != 'A' && n->key()[0] != 'G')) return;
    const bool parcel = n->key()[0] == 'A';
    if (parcel && isNote(*n)) return;
    // The stack needs the comune code and the sheet, which a parcel node does not hold: the way up
    // is parcel to sheet to comune, or one step from a sheet.
    forms::Node* sheetNode = parcel ? n->parent() : n;
    forms::Node* comuneNode = sheetNode ? sheetNode->parent() : nullptr;
    if (!sheetNode || !comuneNode) return;
    std::int32_t number = 0;
    std::string allegato, sviluppo;
    UtilityVarie::SplitSheetCode(sheetNode->text(), number, allegato, sviluppo);
    std::string code = comuneNode->key().substr(1);
    // Only the navigation tree is tagged "TAVOLA". For a comune with a non-zero flag its numbers
    // are turned into sheet numbers through the cache; in other cases, or without a cache, the
    // shown number is used.
    auto sheetOf = [&]() -> std::int32_t {
        if (GestTabelle::LeggiFlagCata(code) != 0 && tree.tag() == "TAVOLA" && AppContext().TabelleListaFogli())
            return AppContext().TabelleListaFogli()->GetFoglioFromTavola(code, number);
        return number;
    };
    auto put = [&](const forms::Node& p, std::int32_t sheet) {
        std::string part, sub;
        UtilityVarie::SplitParcelSub(p.text(), part, sub);
        // Fresh copies for each call, so a change made to the arguments cannot reach the next
        // parcel of the sheet.
        std::string cf = code;
        std::int32_t fo = sheet;
        std::uint8_t select = 1;
        ParcelStack().AggiungiParticella(cf, fo, part, sub, select);
    };
    modMain::Busy busy;
    if (parcel) {
        std::string part, sub;
        UtilityVarie::SplitParcelSub(n->text(), part, sub);
        busy.show("Particella: " + part + " in lista");
        put(*n, sheetOf());
    } else {
        busy.show("Foglio: " + std::to_string(number) + " in lista");
        const std::int32_t sheet = sheetOf();
        // The whole sheet is one action on the stack: one commit of part.mdb.
        ParcelStack().InUnaAzione([&] {
            for (forms::Node* c = n->child(); c; c = c->next())
                if (!c->key().empty() && c->key()[0] == 'A' && !isNote(*c)) put(*c, sheet);
        });
    }
}

// ---- region filter


void frmItalia::ScegliRegione() {
    // -1 stands for no region throughout: a missing or unreadable entry, and also a No to the
    // question, lead to the list below.
    std::int32_t region = TreeLoading::RegionNumber(IniFiles::ReadIniString("REG", "ISTAT", "-1", defaultsIni()));
    if (region >= 0 &&
        prompt::MsgBox("Vuoi visualizzare l'ultima regione selezionata?\n" + GestTabelle::LeggiDenoRegione(region),
                       prompt::YesNo | prompt::Question) == prompt::No)
        region = -1;
    if (region == -1) {
        std::vector<std::int32_t> regions;
        clsFastString rows;
        localdb::Recordset rs = AppContext().DbTabelle.openRecordset(
            "SELECT ISTATR,DENO_REGI FROM REGIONI ORDER BY DENO_REGI", localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) {
            // Filled in step with the rows, so the index returned by showlist picks the right
            // region.
            regions.push_back(static_cast<std::int32_t>(core::leadingInteger(rs.field("ISTATR").toString())));
            rows.Add(rs.field("ISTATR").toString() + "|" + rs.field("DENO_REGI").toString() + "\xC3\x9E");
        }
        rs.close();
        // The split literals matter: a hex escape takes in the hex digits that follow it, so
        // "\x9E" joined to "100" or to the D of DESCRIZIONE would be read as one longer number.
        initlist("Selezionare regione", "ISTAT\xC3\x9E" "100\xC3\x9E" "DESCRIZIONE\xC3\x9E" "500\xC3\x9E",
                 rows.GetStr(), "|", "\xC3\x9E");
        std::int32_t index = -1;
        // On a cancel the button goes up, which Toolbar1_ButtonClick then stores, and the region
        // saved earlier stays in defaults.ini.
        if (showlist(index, 0) != 0 || index < 0 || index >= static_cast<std::int32_t>(regions.size())) {
            if (Toolbar1.button("reg").value() == 1) Toolbar1.button("reg").setValue(0);
            return;
        }
        region = regions[static_cast<std::size_t>(index)];
    }
    IniFiles::WriteIniString("REG", "ISTAT", std::to_string(region), defaultsIni());
}

// ---- parcel search

void frmItalia::CercaParticella() {
    forms::Node* n = TreeViewNav.selectedItem();
    const char kind = n && !n->key().empty() ? n->key()[0] : '\0';
    if (kind != 'C' && kind != 'G' && kind != 'A') {
        prompt::MsgBox("Selezionare almeno un comune!", prompt::Information);
        return;
    }
    // A comune is its own node, a sheet is one step below it and a parcel two.
    forms::Node* comune = kind == 'C' ? n : kind == 'G' ? n->parent() : n->parent() ? n->parent()->parent() : nullptr;
    if (!comune) return;
    // Key and code are copied now and the node is looked up again after the dialogs, so no pointer
    // is used across them.
    const std::string comuneKey = comune->key();
    const std::string code = comuneKey.substr(1);
    frmInput& input = MainForm().Input;
    input.SetParameters("Immettere: Particella/Sub (subalterno opzionale) esempio: 25/a", 1, 0, 0);
    input.show(forms::ShowMode::Modal);
    if (input.aborted != 0) return;
    std::string part, sub;
    UtilityVarie::SplitParcelSub(input.txtInserito.text(), part, sub);
    // Clearing the transit data first keeps lines of an earlier select out of this result.
    AppContext().ClearTransito();
    const std::string table = TreeLoading::TableName(2);
    const std::string request = table + "|*FOGLIO|FOGLIO,ALLEGATO,SVILUPPO|COD_NAZIONALE=" + SqlLiteral::Quote(code) +
                                " AND PARTICELLA=" + SqlLiteral::Quote(part) + " AND SUB=" + SqlLiteral::Quote(sub);
    if (SidSde::AppendSde(0, request, 0, 0, 0, 0, 0, 0, 0, 0, AppContext().FileTempTransito, "", "", 0) != 0) return;
    std::vector<std::string> lines;
    ReadTransitLines(AppContext().FileTempTransito, lines);
    if (lines.empty()) {
        prompt::MsgBox("Particella non trovata!", prompt::Information);
        return;
    }
    // A parcel's history may hold one sheet more than once: each is listed once.
    std::vector<std::string> sheets;
    for (const std::string& line : lines) {
        std::vector<std::string> f = ModFileSystem::SplitFields(line, ",");
        // Padding to three fields lets a short row through with empty fields instead of reading
        // past the end.
        f.resize(std::max<std::size_t>(f.size(), 3));
        const std::string text = UtilityVarie::FormatSheetCode(core::leadingInteger(f[0]), f[1], f[2]);
        if (std::find(sheets.begin(), sheets.end(), text) == sheets.end()) sheets.push_back(text);
    }
    std::string chosen;
    {
        frmSelTem list;
        list.load();
        list.SetCaption("Lista fogli");
        if (list.LoadDataFromVect(sheets, static_cast<std::int32_t>(sheets.size()), 0, 0) == 0)
            list.show(forms::ShowMode::Modal);
        chosen = list.RetVal;
        list.unload();
    }
    if (chosen.empty()) return;
    if (chosen.back() == '|') chosen.pop_back();
    // The comune has to be open first: its sheet nodes are created when it loads, and find(key)
    // below needs them.
    if (forms::Node* c = TreeViewNav.find(comuneKey)) c->setExpanded(true);
    std::int32_t foglio = 0;
    std::string allegato, sviluppo;
    UtilityVarie::SplitSheetCode(chosen, foglio, allegato, sviluppo);
    clsListaFogli* cache = AppContext().TabelleListaFogli();
    // The cache turns the sheet's numbers into the key the loader gave its node; without a cache
    // or a key the search stops here.
    const std::string key = cache ? cache->GetKey(code, foglio, allegato, sviluppo) : std::string();
    if (key.empty()) return;
    if (forms::Node* s = TreeViewNav.find(key)) {
        s->setSelected(true);
        s->setExpanded(true);
    }
}

// Both counts above zero give the joint text, one alone gives its own, and zero or less gives an
// empty string: (0,2) yields "(Da lavorare)".
std::string frmItalia::SuffissoStato(std::int32_t& stack, std::int32_t& toWork) {
    if (stack > 0 && toWork > 0) return "(Da lavorare, Stack catasto)";
    if (stack > 0) return "(Stack catasto)";
    if (toWork > 0) return "(Da lavorare)";
    return "";
}

frmItalia& TerritoryWindow() {
    // Built on the first call, not at program start, because the constructor asks QApplication for
    // its style icons.
    static frmItalia* f = new frmItalia();  // lives to the end of the run, like the program's windows
    return *f;
}
