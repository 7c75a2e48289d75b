/*
 * Drives the form controls both by code and through Qt events, then compares the events they raise
 * and the state they keep. Each test works on a form of its own, which it shows or loads first and
 * unloads at the end; some go on to check what unloading emptied or reset. The event table uses
 * one sample form whose handlers append to a shared log, cleared between preparation and action so
 * that the expected list holds just what the action raised. The tests after it look at layout,
 * selection, sorting, keys and error numbers, partly by reading the Qt widgets under the controls.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

#include "platform/forms/Errors.h"
#include "platform/forms/ListView.h"
#include "platform/forms/TabStrip.h"
#include "platform/forms/Toolbar.h"
#include "platform/forms/TreeView.h"
#include "tests/platform/forms/FormsFixture.h"

using Log = std::vector<std::string>;

namespace {

// One of each control whose events the table checks; every event is logged with the value it sees.
class frmSample : public forms::Form {
public:
    // The controls are members with initializers, so they already exist when this body attaches
    // handlers to them. The handlers capture this and append to log, which ties them to this one
    // form object.
    frmSample() : Form("frmSample") {
        txtName.Change = [this] { log.push_back("txtName Change " + txtName.text()); };
        txtUpper.Change = [this] {
            log.push_back("txtUpper Change " + txtUpper.text());
            std::string up = txtUpper.text();
            // The cast to unsigned char is required: toupper has undefined behaviour for a
            // negative value, which a plain char holding a non-ASCII byte can be.
            for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            txtUpper.setText(up);  // ends because an identical text raises no Change
        };
        txtNum.Change = [this] { log.push_back("txtNum Change " + txtNum.text()); };
        // The key is passed by reference, so the handler can replace it or drop it by setting 0.
        // Typing "1,a25" therefore gives "1", "1.", nothing for the a, "1.2" and "1.25", which
        // just fills the limit of 4.
        txtNum.KeyPress = [](int& key) {
            if (key == ',') key = '.';
            else if (key < '0' || key > '9') key = 0;
        };
        cmbTipo.Click = [this] { log.push_back("cmbTipo Click " + std::to_string(cmbTipo.listIndex())); };
        chkAuto.Click = [this] { log.push_back("chkAuto Click " + std::to_string(chkAuto.value())); };
        tvw.Expand = [this](forms::Node& n) { log.push_back("tvw Expand " + n.key()); };
        tvw.Collapse = [this](forms::Node& n) { log.push_back("tvw Collapse " + n.key()); };
        tlb.ButtonClick = [this](forms::ToolbarButton& b) {
            log.push_back("tlb ButtonClick " + b.key() + " " + std::to_string(b.value()));
        };
    }
    Log log;
    forms::TextBox txtName{*this, "txtName", {.maxLength = 5}};
    forms::TextBox txtUpper{*this, "txtUpper"};
    forms::TextBox txtNum{*this, "txtNum", {.maxLength = 4}};
    forms::ComboBox cmbTipo{*this, "cmbTipo"};
    forms::CheckBox chkAuto{*this, "chkAuto"};
    forms::TreeView tvw{*this, "tvw"};
    // The last value of the second entry makes "reg" a two-state button, which keeps a value of 0
    // or 1 between clicks; "add" stays a plain one and reports 0.
    forms::Toolbar tlb{*this, "tlb", {.alignTop = true, .buttons = {{"add", "Aggiungi"}, {"reg", "Regione", 0, true}}}};
};

}  // namespace

class Controls : public formstest::FormsTest {};

// Table of actions with the exact events each must raise, in order. An empty expected list is a
// real check: it fails if the action raises anything at all.
TEST_F(Controls, EventsRaisedByCode) {
    struct Case {
        const char* name;
        std::function<void(frmSample&)> setUp;  // its events are not checked
        std::function<void(frmSample&)> act;
        Log expected;
    };
    // Leaves three items and no selection, so cases that need a selected item set the index
    // themselves after calling it.
    auto fill = [](frmSample& f) {
        for (const char* t : {"VIA", "PIAZZA", "CORSO"}) f.cmbTipo.addItem(t);
    };
    const std::vector<Case> cases = {
        {"text by code raises Change once", nullptr, [](frmSample& f) { f.txtName.setText("abc"); },
         {"txtName Change abc"}},
        {"the same text again raises none", [](frmSample& f) { f.txtName.setText("abc"); },
         [](frmSample& f) { f.txtName.setText("abc"); }, {}},
        {"MaxLength cuts text assigned by code", nullptr, [](frmSample& f) { f.txtName.setText("abcdefgh"); },
         {"txtName Change abcde"}},
        {"a cut text equal to the current one raises none", [](frmSample& f) { f.txtName.setText("abcde"); },
         [](frmSample& f) { f.txtName.setText("abcdeXYZ"); }, {}},
        {"MaxLength counts characters, not bytes", nullptr, [](frmSample& f) { f.txtName.setText("àèìòùé"); },
         {"txtName Change àèìòù"}},
        {"a Change handler rewriting its own text stops", nullptr, [](frmSample& f) { f.txtUpper.setText("ab"); },
         {"txtUpper Change ab", "txtUpper Change AB"}},
        {"typing goes through KeyPress and the limit", nullptr, [](frmSample& f) { f.txtNum.type("1,a25"); },
         {"txtNum Change 1", "txtNum Change 1.", "txtNum Change 1.2", "txtNum Change 1.25"}},
        {"backspace typed", [](frmSample& f) { f.txtNum.setText("12"); },
         [](frmSample& f) {
             // The form's own filter would turn backspace into 0, because its code is below '0',
             // and the deletion would never reach the text.
             f.txtNum.KeyPress = nullptr;
             f.txtNum.type("\b");
         },
         {"txtNum Change 1"}},
        {"a locked box takes no typing", [](frmSample& f) { f.txtName.setLocked(true); },
         [](frmSample& f) { f.txtName.type("x"); }, {}},
        {"a filled combo stays at -1 and raises no Click", nullptr, fill, {}},
        {"ListIndex by code raises Click", fill, [](frmSample& f) { f.cmbTipo.setListIndex(1); },
         {"cmbTipo Click 1"}},
        {"the same ListIndex again raises none", [&](frmSample& f) { fill(f), f.cmbTipo.setListIndex(1); },
         [](frmSample& f) { f.cmbTipo.setListIndex(1); }, {}},
        {"the person picking the selected item raises Click", [&](frmSample& f) { fill(f), f.cmbTipo.setListIndex(1); },
         [](frmSample& f) { f.cmbTipo.choose(1); }, {"cmbTipo Click 1"}},
        {"adding and clearing keep quiet", [&](frmSample& f) { fill(f), f.cmbTipo.setListIndex(1); },
         [](frmSample& f) {
             // PIAZZA is selected at index 1. Inserting LARGO in front moves it to 2, removing
             // index 3 takes CORSO away, and clear drops the selected item itself; none of the
             // three may raise Click.
             f.cmbTipo.addItem("LARGO", 0);
             f.cmbTipo.removeItem(3);
             f.cmbTipo.clear();
         },
         {}},
        {"check box Value by code raises Click", nullptr, [](frmSample& f) { f.chkAuto.setValue(1); },
         {"chkAuto Click 1"}},
        {"the same Value again raises none", [](frmSample& f) { f.chkAuto.setValue(1); },
         [](frmSample& f) { f.chkAuto.setValue(1); }, {}},
        {"the person's click toggles and raises Click", [](frmSample& f) { f.chkAuto.setValue(1); },
         [](frmSample& f) { f.chkAuto.click(); }, {"chkAuto Click 0"}},
        {"a click through Qt raises Click", nullptr,
         [](frmSample& f) { static_cast<QAbstractButton&>(f.chkAuto.widget()).click(); }, {"chkAuto Click 1"}},
        {"a disabled check box cannot be clicked", [](frmSample& f) { f.chkAuto.setEnabled(false); },
         [](frmSample& f) { EXPECT_FALSE(f.chkAuto.click()); }, {}},
        {"Expanded by code raises Expand once",
         [](frmSample& f) {
             f.tvw.add("K1", "Foglio 1");
             f.tvw.add("K1", forms::Relationship::Child, "NOK1", "");
         },
         [](frmSample& f) {
             f.tvw.node("K1").setExpanded(true);
             // The node is already open, so this call must add nothing to the log.
             f.tvw.node("K1").setExpanded(true);
             f.tvw.node("K1").setExpanded(false);
         },
         {"tvw Expand K1", "tvw Collapse K1"}},
        {"the person expanding raises Expand", [](frmSample& f) { f.tvw.add("K2", "Foglio 2"); },
         [](frmSample& f) { f.tvw.tree().expandItem(&f.tvw.node("K2").item()); }, {"tvw Expand K2"}},
        {"a tool button clicked raises ButtonClick", nullptr, [](frmSample& f) { f.tlb.button("add").click(); },
         {"tlb ButtonClick add 0"}},
        {"a two-state button toggles before ButtonClick", nullptr,
         [](frmSample& f) {
             f.tlb.button("reg").click();
             // Position 2, counted from 1, is the same "reg" button: the first click took its
             // value to 1 and this one brings it back to 0.
             f.tlb.button(2).click();
         },
         {"tlb ButtonClick reg 1", "tlb ButtonClick reg 0"}},
        {"Value and Enabled by code raise nothing", nullptr,
         [](frmSample& f) {
             f.tlb.button("reg").setValue(1);
             EXPECT_EQ(f.tlb.button("reg").value(), 1);
             f.tlb.button("add").setEnabled(false);
             // The button has just been disabled, so this click must be ignored, which the empty
             // expected list confirms.
             f.tlb.button("add").click();
         },
         {}},
        {"a disabled bar takes no clicks", [](frmSample& f) { f.tlb.setEnabled(false); },
         [](frmSample& f) { f.tlb.button("reg").click(); }, {}},
    };
    // A new form for each case keeps text, selection and button values from leaking into the next
    // one. It is shown before the preparation runs, and the log is cleared after it, so events
    // from loading or setting up are not counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmSample f;
        f.show();
        // A case without preparation holds nullptr, which makes an empty std::function; calling
        // that would throw.
        if (c.setUp) c.setUp(f);
        f.log.clear();
        c.act(f);
        EXPECT_EQ(f.log, c.expected);
        f.unload();
    }
}

// Tab and Shift+Tab carry the text of a tab character, yet they must neither reach KeyPress nor
// enter the text. The 5 sent last shows that ordinary keys still get through the same path.
TEST_F(Controls, TabLeavesABoxWithoutKeyPress) {
    frmSample f;
    f.show();
    std::vector<int> typed;
    f.txtNum.KeyPress = [&](int& key) { typed.push_back(key); };
    for (auto [key, text] : {std::pair{Qt::Key_Tab, "\t"}, {Qt::Key_Backtab, "\t"}, {Qt::Key_5, "5"}}) {
        QKeyEvent e(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier, text);
        // The events go to the inner edit widget rather than through type(), so the handling of
        // real Qt keys is what gets tested.
        QCoreApplication::sendEvent(&f.txtNum.edit(), &e);
    }
    EXPECT_EQ(typed, std::vector<int>{'5'});
    EXPECT_EQ(f.txtNum.text(), "5");
    f.unload();
}

// Captions break at a blank when the strip becomes too narrow and return to one line when it is
// wide again. With 15 twips to a pixel, the strip goes from about 733 pixels to 400 and back.
TEST_F(Controls, TabCaptionsThatDoNotFitSideBySideGoOnTwoLines) {
    struct frmTabs : forms::Form {
        frmTabs() : Form("frmTabs", {.at = {0, 0, 12000, 6000}}) {}
        forms::TabStrip tabs{*this, "tabs", {.at = {0, 0, 11000, 3000},
                                             .tabs = {"Dati di classamento", "Dati localizzazione e note",
                                                      "Aggiungi indirizzo", "Documenti allegati", "Planimetrie"}}};
    } f;
    f.show();
    // Collects the captions as drawn, line breaks included; tabCaption, checked further down, must
    // keep returning the unbroken text.
    auto shown = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < f.tabs.tabs(); ++i) out.push_back(f.tabs.shownCaption(i));
        return out;
    };
    const std::vector<std::string> whole = {"Dati di classamento", "Dati localizzazione e note", "Aggiungi indirizzo",
                                            "Documenti allegati", "Planimetrie"};
    EXPECT_EQ(shown(), whole);
    f.tabs.widget().resize(forms::twipsToPixels(6000), f.tabs.widget().height());
    const std::vector<std::string> narrow = shown();
    EXPECT_EQ(narrow[1], "Dati localizzazione\ne note");
    EXPECT_EQ(narrow[4], "Planimetrie");  // no blank to break at
    EXPECT_EQ(f.tabs.tabCaption(1), "Dati localizzazione e note");
    // Going back to the first width shows that the break is worked out again from the whole
    // caption, not left behind in it.
    f.tabs.widget().resize(forms::twipsToPixels(11000), f.tabs.widget().height());
    EXPECT_EQ(shown(), whole);
    f.unload();
}

TEST_F(Controls, ComboStateAfterFillingAndRemoving) {
    frmSample f;
    f.show();
    for (const char* t : {"VIA", "PIAZZA", "CORSO"}) f.cmbTipo.addItem(t);
    EXPECT_EQ(f.cmbTipo.listIndex(), -1);
    EXPECT_EQ(f.cmbTipo.text(), "");
    EXPECT_EQ(f.cmbTipo.newIndex(), 2);
    // The number 40 is attached to CORSO at index 2. After LARGO goes in at 0, both the selection
    // and the number must be found at 3.
    f.cmbTipo.setItemData(2, 40);
    f.cmbTipo.setListIndex(2);
    f.cmbTipo.addItem("LARGO", 0);
    EXPECT_EQ(f.cmbTipo.listIndex(), 3);  // the selection follows its item
    EXPECT_EQ(f.cmbTipo.text(), "CORSO");
    EXPECT_EQ(f.cmbTipo.itemData(3), 40);
    f.cmbTipo.removeItem(3);
    // Removing the selected item leaves nothing selected; the selection does not pass to a
    // neighbour.
    EXPECT_EQ(f.cmbTipo.listIndex(), -1);
    // Reading text past the end gives an empty string, but selecting or reading item data out of
    // range throws. Three items are left, so 3 is the first invalid index.
    EXPECT_EQ(f.cmbTipo.list(9), "");
    EXPECT_THROW(f.cmbTipo.setListIndex(3), core::RuntimeError);
    EXPECT_THROW(f.cmbTipo.itemData(-1), core::RuntimeError);
    f.unload();
    EXPECT_EQ(f.cmbTipo.listCount(), 0);
}

TEST_F(Controls, AComboListDropsBelowTheBoxAtTheHeightOfItsItems) {
    frmSample f;
    f.show();
    f.cmbTipo.widget().setGeometry(10, 10, 200, 24);
    for (const char* t : {"VIA", "PIAZZA"}) f.cmbTipo.addItem(t);
    f.cmbTipo.combo().showPopup();
    const QRect list = f.cmbTipo.combo().view()->window()->geometry();
    const QPoint below = f.cmbTipo.widget().mapToGlobal(QPoint(0, f.cmbTipo.widget().height()));
    // The two pixels of tolerance allow for a list that slightly overlaps the edge of the box.
    EXPECT_GE(list.top(), below.y() - 2);
    // A loose upper bound of twenty text lines: two items need far less, while a list stretched
    // over the screen would exceed it.
    EXPECT_LT(list.height(), 20 * f.cmbTipo.combo().fontMetrics().height());
    f.cmbTipo.combo().hidePopup();
    f.unload();
}

TEST_F(Controls, SortedComboPlacesItemsWithoutRegardToCase) {
    struct frmSorted : forms::Form {
        frmSorted() : Form("frmSorted") {}
        forms::ComboBox cmb{*this, "cmb", {.sorted = true}};
    } f;
    // Loading without showing is enough here, because no widget geometry is read.
    f.load();
    // Each pair holds a text and the index it must land on at that moment. Blanks sort before
    // digits, so "   2" goes ahead of "  10". Items differing just in case keep their order of
    // arrival: "Alfa" takes 3 from "beta", then "alfa" goes to 4.
    const std::vector<std::pair<std::string, int>> adds = {
        {"  10", 0}, {"   2", 0}, {"   1", 0}, {"beta", 3}, {"Alfa", 3}, {"alfa", 4}, {"Gamma", 6}};
    int data = 1;
    for (const auto& [text, expectedIndex] : adds) {
        f.cmb.addItem(text);
        EXPECT_EQ(f.cmb.newIndex(), expectedIndex) << text;
        f.cmb.setItemData(f.cmb.newIndex(), data++);
    }
    std::vector<std::string> order;
    for (int i = 0; i < f.cmb.listCount(); ++i) order.push_back(f.cmb.list(i));
    EXPECT_EQ(order, (std::vector<std::string>{"   1", "   2", "  10", "Alfa", "alfa", "beta", "Gamma"}));
    // "  10" was added first and given the number 1; two later items went in front of it, so it
    // ends at index 2 with the number still attached.
    EXPECT_EQ(f.cmb.itemData(2), 1);  // item data follows its item
    f.unload();
}

TEST_F(Controls, ListKeysDuplicatesAndMissingAreDistinctErrors) {
    struct frmList : forms::Form {
        frmList() : Form("frmList") {}
        forms::ListView lvw{*this, "lvw"};
        forms::TreeView tvw{*this, "tvw"};
    } f;
    f.show();
    // Turns the outcome into a number so the table can compare it: the number of the RuntimeError,
    // or 0 when the operation succeeds. Other exception types are not caught here.
    auto error = [](const std::function<void()>& op) -> int {
        try {
            op();
        } catch (const core::RuntimeError& e) {
            return e.number();
        }
        return 0;
    };
    auto& lvw = f.lvw;
    EXPECT_EQ(lvw.addColumn("DESC", "Descrizione", 2400), 1);
    EXPECT_EQ(lvw.addColumn("ID", "Id", 0), 2);
    EXPECT_EQ(lvw.tree().columnWidth(0), 160);  // 2400 twips
    EXPECT_EQ(lvw.tree().columnWidth(1), 0);    // hidden, still holding its values
    forms::ListItem& u1 = lvw.add("U1", "Via Roma");
    // Sub-item 1 belongs to the second column, since the row's own text fills the first. The
    // sub-item "PR" is reached by its key, with no column of that name added.
    u1.setSubItem(1, "17");
    u1.addSubItem("PR", "A");
    lvw.add("U2", "Via Po");
    // Rows with an empty key are exempt from the uniqueness rule, so two of them can stand side by
    // side.
    lvw.add("", "senza chiave");
    lvw.add("", "senza chiave");

    auto& tvw = f.tvw;
    tvw.add("T1", "Tavola 1");
    tvw.add("T1", forms::Relationship::Child, "F1", "Foglio 1");

    struct Case {
        const char* name;
        std::function<void()> op;
        int error;
    };
    // The order of the cases matters. The list holds four rows, so index 5 is out of bounds until
    // the last case adds "U3"; moved before that check, the addition would make the index valid.
    const std::vector<Case> cases = {
        {"list: duplicate row key", [&] { lvw.add("U1", "x"); }, forms::KeyNotUnique},
        {"list: duplicate column key", [&] { lvw.addColumn("ID", "x"); }, forms::KeyNotUnique},
        {"list: duplicate sub-item key", [&] { u1.addSubItem("PR", "B"); }, forms::KeyNotUnique},
        {"list: missing row", [&] { lvw.item("U9"); }, forms::ElementNotFound},
        {"list: removing a missing row", [&] { lvw.remove("U9"); }, forms::ElementNotFound},
        {"list: missing sub-item key", [&] { u1.subItem("XX"); }, forms::ElementNotFound},
        {"list: missing column", [&] { lvw.columnIndex("NN"); }, forms::ElementNotFound},
        {"list: a key that is a number", [&] { lvw.add("112", "x"); }, forms::InvalidKey},
        {"list: index past the end", [&] { lvw.item(5); }, forms::IndexOutOfBounds},
        {"tree: duplicate key", [&] { tvw.add("T1", forms::Relationship::Child, "F1", "x"); }, forms::KeyNotUnique},
        {"tree: missing relative", [&] { tvw.add("T9", forms::Relationship::Child, "F9", "x"); }, forms::ElementNotFound},
        {"tree: missing node", [&] { tvw.node("NOK1"); }, forms::ElementNotFound},
        {"tree: removing a missing node", [&] { tvw.remove("NOK1"); }, forms::ElementNotFound},
        {"list: a new key is fine", [&] { lvw.add("U3", "Via Dante"); }, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(error(c.op), c.error) << c.name;

    EXPECT_EQ(lvw.find("U9"), nullptr);
    EXPECT_EQ(tvw.find("T9"), nullptr);
    EXPECT_EQ(lvw.item("U1").subItem("PR"), "A");
    EXPECT_EQ(lvw.item("U1").subItem(1), "17");
    // Four rows from the filling plus "U3": the failed additions must have left nothing behind.
    EXPECT_EQ(lvw.count(), 5);
    EXPECT_EQ(lvw.selectedItem(), nullptr);  // filling selects nothing
    lvw.remove("U1");
    // Row indexes start at 1 and close up after a removal, so "U2" moves from 2 to 1.
    EXPECT_EQ(lvw.item("U2").index(), 1);
    lvw.item("U2").setSelected(true);
    EXPECT_EQ(lvw.selectedItem(), lvw.find("U2"));
    lvw.remove("U2");
    EXPECT_EQ(lvw.selectedItem(), nullptr);
    lvw.add("U1", "again");  // the key is free once its row is gone

    tvw.add("F1", forms::Relationship::Child, "P1", "Particella 1");
    EXPECT_EQ(tvw.node("P1").parent(), tvw.find("F1"));
    tvw.add("T1", forms::Relationship::Next, "T2", "Tavola 2");
    EXPECT_EQ(tvw.node("T1").next(), tvw.find("T2"));
    tvw.remove("T1");  // with everything under it
    EXPECT_EQ(tvw.find("P1"), nullptr);
    // F1 and P1 hang under T1 and go with it, which leaves T2 alone.
    EXPECT_EQ(tvw.count(), 1);
    // Removing the parent must also free the keys of its descendants, or this addition would fail
    // as a duplicate.
    tvw.add("", forms::Relationship::Last, "F1", "Foglio 1 di nuovo");
    f.unload();
    // Unloading empties the controls, columns included, while the form object and the references
    // to its members stay valid.
    EXPECT_EQ(lvw.count(), 0);
    EXPECT_EQ(lvw.columnCount(), 0);
    EXPECT_EQ(tvw.count(), 0);
}

TEST_F(Controls, DoubleClickOnAnEmptyPartRaisesDblClickWithNoSelection) {
    struct frmList : forms::Form {
        // The handler reads the selection while the event runs, so a double click on a row must
        // select it before DblClick is raised.
        frmList() : Form("frmList") { lvw.DblClick = [this] { seen.push_back(lvw.selectedItem() ? lvw.selectedItem()->key() : "-"); }; }
        Log seen;
        forms::ListView lvw{*this, "lvw"};
    } f;
    f.show();
    f.lvw.addColumn("", "Via");
    f.lvw.add("S1", "Via Roma");
    f.lvw.doubleClick(nullptr);
    f.lvw.doubleClick(f.lvw.find("S1"));
    EXPECT_EQ(f.seen, (Log{"-", "S1"}));
    f.unload();
}

// Rows reach the widget together (at the next use or turn of the event loop) and in sorted order;
// a row added to a sorted list takes its place, a changed text moves its row, the selection stays.
TEST_F(Controls, SortedListOrdersRowsAddedTogetherAndLater) {
    struct frmList : forms::Form {
        frmList() : Form("frmList") {}
        forms::ListView lvw{*this, "lvw"};
    } f;
    f.show();
    auto& lvw = f.lvw;
    QTreeWidget& widget = lvw.tree();
    lvw.addColumn("", "Id");
    lvw.addColumn("DD", "Via");
    // Sort key 1 means the second column, the one filled through "DD". The rows' own text is
    // empty, so sorting by it could not give the expected order.
    lvw.setSortKey(1);
    lvw.setSorted(true);
    for (const char* name : {"VERDI", "ROMA", "ARNO", "PO"}) lvw.add(std::string("K") + name, "").addSubItem("DD", name);
    // One turn of the event loop lets the waiting rows reach the widget, whose count is then read
    // directly instead of through the control.
    QApplication::processEvents();
    EXPECT_EQ(widget.topLevelItemCount(), 4);
    auto order = [&] {
        std::vector<std::string> keys;
        for (int i = 1; i <= lvw.count(); ++i) keys.push_back(lvw.item(i).key());
        return keys;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"KARNO", "KPO", "KROMA", "KVERDI"}));
    lvw.item("KROMA").setSelected(true);
    lvw.add("KBRENNERO", "").addSubItem("DD", "BRENNERO");
    // ZARA now sorts last, so the row moves from the front to the end although its key still says
    // ARNO.
    lvw.item("KARNO").setSubItem("DD", "ZARA");
    EXPECT_EQ(order(), (std::vector<std::string>{"KBRENNERO", "KPO", "KROMA", "KVERDI", "KARNO"}));
    EXPECT_EQ(lvw.selectedItem(), lvw.find("KROMA"));
    // The index a row reports must agree with its place after sorting, not with the order in which
    // it was added.
    EXPECT_EQ(lvw.item(2).index(), 2);
    f.unload();
}

// A click on a header raises ColumnClick, sorted or not.
TEST_F(Controls, ListHeaderTakesClicks) {
    struct frmList : forms::Form {
        frmList() : Form("frmList") { lvw.ColumnClick = [this](int column) { clicked.push_back(column); }; }
        std::vector<int> clicked;
        forms::ListView lvw{*this, "lvw"};
    } f;
    f.show();
    f.lvw.addColumn("", "Id", 1440);
    f.lvw.addColumn("", "Via", 1440);
    QHeaderView* header = f.lvw.tree().header();
    // Sends a press and a release to the header's viewport, where Qt handles the mouse for a
    // scrolling view. The point lies five pixels inside the section, and the release reports no
    // button still held.
    auto click = [&](int section) {
        const QPointF at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &e);
        }
    };
    click(1);
    f.lvw.setSorted(true);
    click(0);
    f.lvw.setSorted(false);
    click(1);
    // Qt counts sections from 0 and ColumnClick counts columns from 1, so clicks on sections 1, 0
    // and 1 arrive as 2, 1 and 2.
    EXPECT_EQ(f.clicked, (std::vector<int>{2, 1, 2}));
    f.unload();
}

TEST_F(Controls, ToolbarButtonsByKeyFollowTheFormAndResetAtUnload) {
    frmSample f;
    f.show();
    EXPECT_EQ(f.tlb.buttonCount(), 2);
    EXPECT_EQ(f.tlb.button("add").toolTip(), "Aggiungi");
    EXPECT_TRUE(f.tlb.button("reg").twoState());
    // The failure recorded inside the block catches the case where no exception comes; the catch
    // then checks which error it was, because a missing key and a bad index must stay distinct.
    try {
        f.tlb.button("nope");
        ADD_FAILURE() << "missing key accepted";
    } catch (const core::RuntimeError& e) {
        EXPECT_TRUE(forms::is(e, forms::ElementNotFound));
    }
    try {
        f.tlb.button(3);
        ADD_FAILURE() << "index past the end accepted";
    } catch (const core::RuntimeError& e) {
        EXPECT_TRUE(forms::is(e, forms::IndexOutOfBounds));
    }
    f.window().resize(400, 300);
    qtCatchUp();
    // The toolbar is aligned to the top, so it must take the new width of the window and stay at
    // its upper edge.
    EXPECT_EQ(f.tlb.widget().width(), 400);
    EXPECT_EQ(f.tlb.widget().y(), 0);
    // Value, tag and enabled state are all moved away from their initial settings, so the checks
    // after the second show can tell a reset from a value that never changed.
    f.tlb.button("reg").setValue(1);
    f.tlb.button("add").setTag("CO123");
    f.tlb.button("add").setEnabled(false);
    f.unload();
    f.show();
    EXPECT_EQ(f.tlb.button("reg").value(), 0);
    EXPECT_EQ(f.tlb.button("add").tag(), "");
    EXPECT_TRUE(f.tlb.button("add").enabled());
    f.unload();
}
