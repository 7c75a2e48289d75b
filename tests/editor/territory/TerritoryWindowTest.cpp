// The territory window against the stand-in: "add" from each tree onto the real parcel stack (a
// whole sheet in one commit), the buttons a press on a node enables, the region filter with its
// list picker, the parcel search, and the close box that only hides the window.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTreeWidget>
#include <fstream>
#include <QTableWidget>

#include "editor/dialogs/frmInput.h"
#include "editor/dialogs/frmSelTem.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/ListPicker.h"
#include "platform/forms/Application.h"
#include "tests/editor/territory/TerritoryFixture.h"

namespace {

using Lines = std::vector<std::string>;

class TerritoryWindowTest : public TerritoryTest {
protected:
    void SetUp() override {
        TerritoryTest::SetUp();
        if (strip().ElenchiGiaCaricati == 0) strip().cmdFillElenchi_Click();
        italia().setWindowState(forms::WindowState::Normal);
        strip().Toolbar1.button("ital").click();
    }
    void TearDown() override {
        ListPickerRunner() = [](ListPickerDialog& d) { return d.exec(); };
        serverSql("DELETE FROM KEBOFGLC WHERE COD_NAZIONALE='B300'; DELETE FROM KEBOPART WHERE COD_NAZIONALE='B300'; "
                  "UPDATE KEBOFGLC SET TAVOLA=FOGLIO WHERE COD_NAZIONALE='L682'");
        TerritoryTest::TearDown();
    }
    static std::string ini() { return (std::filesystem::path(DataFolder) / "defaults.ini").string(); }
    // The key of the node under `parent` whose text is `text`.
    static std::string keyOf(const forms::TreeView& t, const std::string& parent, const std::string& text) {
        for (forms::Node* c = t.node(parent).child(); c; c = c->next())
            if (c->text() == text) return c->key();
        ADD_FAILURE() << "no " << text << " under " << parent;
        return "";
    }
    static void addFrom(forms::TreeView& t, forms::Toolbar& bar, const std::string& key) {
        t.node(key).setSelected(true);
        bar.button("add").click();
    }
    // "add, fog, prt" enabled states after a press on the node (0/1 each).
    static std::string pressed(forms::TreeView& t, forms::Toolbar& bar, const std::string& key) {
        EXPECT_TRUE(t.mouseDownOn(t.node(key)));
        std::string out;
        for (const char* b : {"add", "fog", "prt"})
            out += bar.buttonCount() >= 6 || std::string(b) != "prt" ? (bar.button(b).enabled() ? "1" : "0") : "";
        return out;
    }
};

TEST_F(TerritoryWindowTest, AddPutsTheTreesParcelsOnTheStack) {
    serverSql("INSERT INTO KEBOFGLC (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO, TIPO, TAVOLA, ISTATP) VALUES "
              "('B300', 5, '0', 'A', 'V', 3, 12); INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB) VALUES "
              "('B300', 5, '00001', 'B')");
    // Navigation, VARESE kept by tables (FLAG_CATA 1 in the local tables, its sheets 12 and 13 as
    // tables 1 and 2 on the server): table 1 is sheet 12 in the cache; BUSTO ARSIZIO (0) keeps the number.
    serverSql("UPDATE KEBOFGLC SET TAVOLA=FOGLIO-11 WHERE COD_NAZIONALE='L682'");
    forms::TreeView& nav = italia().TreeViewNav;
    for (const char* k : {"ITALIA", "P012", "CL682", "CB300"}) expand(nav, k);
    const std::string t1 = keyOf(nav, "CL682", "1"), t2 = keyOf(nav, "CL682", "2"), t3 = keyOf(nav, "CB300", "3");
    expand(nav, t2);
    addFrom(nav, italia().Toolbar1, t2);
    expand(nav, t1);
    addFrom(nav, italia().Toolbar1, "A2");
    expand(nav, t3);
    addFrom(nav, italia().Toolbar1, "A1");
    // Work list: a whole sheet in tree order; a sheet whose parcels are not loaded adds nothing.
    forms::TreeView& list = italia().TreeViewElenco;
    chooseList("Accatastamenti Como, lotto 2");
    for (const char* k : {"ITALIA", "P013", "CC933", "GC9330001"}) expand(list, k);
    addFrom(list, italia().Toolbar2, "GC9330001");
    // Transformations: one parcel; the note of an empty sheet adds nothing.
    forms::TreeView& fraz = italia().TreeViewFraz;
    for (const char* k : {"ITALIA", "P012", "CL682", "GL6820013"}) expand(fraz, k);
    addFrom(fraz, italia().Toolbar3, "A2");
    EXPECT_EQ((Lines{"1 L682 13 7 [ ]", "2 L682 13 201 [ ]", "3 L682 13 202 [ ]", "4 L682 12 102 [ ]", "5 B300 3 1 [B]",
                     "6 C933 1 50 [ ]", "7 C933 1 51 [ ]", "8 C933 1 52 [ ]", "9 C933 1 53 [ ]", "10 C933 1 54 [ ]",
                     "11 C933 1 55 [B]", "12 L682 13 13 [ ]"}),
              rows());
    EXPECT_FALSE(ParcelStack()
                     .db()
                     .openRecordset("SELECT * FROM PARTICELLE WHERE PARTICELLA='00201' AND SUB=' '",
                                    localdb::RecordsetType::ForwardOnly)
                     .eof());
    EXPECT_EQ("P12", selectedKey());
    EXPECT_EQ(0, modMain::BusyCount());

    // A comune, or a sheet whose parcels are not loaded: nothing added.
    const std::size_t before = rows().size();
    list.node("CC933").setSelected(true);
    italia().AggiungiAlloStack(list);
    fraz.node("GL6820012").setSelected(true);
    italia().AggiungiAlloStack(fraz);
    EXPECT_EQ(before, rows().size());
}

TEST_F(TerritoryWindowTest, AnOrdinaryComunesSheetGoesOnTheStackWholeInOneCommit) {
    // The demo's VARESE as the server's tables have it: an ordinary comune whose tables are its sheets.
    localdb::Database::open(home / "tabelle.mdb").execute("UPDATE COMUNI SET FLAG_CATA=0 WHERE COD_NAZIONALE='L682'");
    forms::TreeView& nav = italia().TreeViewNav;
    for (const char* k : {"ITALIA", "P012", "CL682"}) expand(nav, k);
    EXPECT_EQ((Lines{"12", "13"}), [&] {
        Lines texts;
        for (forms::Node* c = nav.node("CL682").child(); c; c = c->next()) texts.push_back(c->text());
        return texts;
    }());
    const std::string sheet = keyOf(nav, "CL682", "12");
    expand(nav, sheet);
    const std::uint32_t before = stackCommits();
    addFrom(nav, italia().Toolbar1, sheet);
    EXPECT_EQ(before + 1, stackCommits());
    EXPECT_EQ((Lines{"1 L682 12 101 [ ]", "2 L682 12 102 [ ]", "3 L682 12 120 [ ]", "4 L682 12 121 [ ]",
                     "5 L682 12 122 [ ]"}),
              rows());
}

TEST_F(TerritoryWindowTest, APressOnANodeSetsTheButtons) {
    forms::TreeView& nav = italia().TreeViewNav;
    forms::Toolbar& bar = italia().Toolbar1;
    for (const char* k : {"ITALIA", "P012", "CL682"}) expand(nav, k);
    const std::string t1 = keyOf(nav, "CL682", "12"), t2 = keyOf(nav, "CL682", "13");
    expand(nav, t1);
    EXPECT_EQ("101", pressed(nav, bar, "A1"));
    EXPECT_EQ("111", pressed(nav, bar, t1));
    EXPECT_EQ("001", pressed(nav, bar, "CL682"));
    EXPECT_EQ("000", pressed(nav, bar, "P012"));
    expand(nav, t2);
    EXPECT_EQ("011", pressed(nav, bar, t1));  // its parcels went with the second sheet
    // An empty area: "add" off, the others as they were.
    EXPECT_TRUE(nav.mouseDownOn(nav.node(t2)));
    nav.MouseDown(1, 0, 10, 100000);
    EXPECT_FALSE(bar.button("add").enabled());
    EXPECT_TRUE(bar.button("fog").enabled());
    EXPECT_TRUE(bar.button("prt").enabled());

    // The note of a sheet without parcels is no parcel: nothing enabled, nothing added.
    italia().SSTab1.setTab(2);
    forms::TreeView& fraz = italia().TreeViewFraz;
    forms::Toolbar& bar3 = italia().Toolbar3;
    for (const char* k : {"ITALIA", "P012", "CL682"}) expand(fraz, k);
    serverSql("UPDATE KEBOFRAZUI SET FLAG_LAVO='9' WHERE COD_NAZIONALE='L682' AND FOGLIO=13");
    expand(fraz, "GL6820013");
    serverSql("UPDATE KEBOFRAZUI SET FLAG_LAVO='0' WHERE COD_NAZIONALE='L682' AND FOGLIO=13");
    EXPECT_EQ((Lines{"A1=Nessuna particella"}), children(fraz, "GL6820013"));
    EXPECT_EQ("00", pressed(fraz, bar3, "A1"));
    EXPECT_EQ("11", pressed(fraz, bar3, "GL6820013"));
    italia().AggiungiAlloStack(fraz);
    EXPECT_TRUE(rows().empty());
    // Another sheet takes the note away and gives the sheet its placeholder back.
    expand(fraz, "GL6820012");
    EXPECT_EQ((Lines{"NOKL6820013="}), children(fraz, "GL6820013"));
    EXPECT_EQ((Lines{"A1=104", "A2=101", "A3=105", "A4=120", "A5=122"}), children(fraz, "GL6820012"));
}

TEST_F(TerritoryWindowTest, TheKeysMoveTheButtonsWithTheNodeAndEnterAdds) {
    forms::TreeView& nav = italia().TreeViewNav;
    forms::Toolbar& bar = italia().Toolbar1;
    for (const char* k : {"ITALIA", "P012", "CL682"}) expand(nav, k);
    const std::string sheet = keyOf(nav, "CL682", "12");
    expand(nav, sheet);
    auto key = [&](int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, code == Qt::Key_Return ? "\r" : "");
        QApplication::sendEvent(&nav.tree(), &press);
    };
    nav.tree().setCurrentItem(&nav.node("CL682").item());
    key(Qt::Key_Return);  // a comune: "add" is off, Enter adds nothing
    EXPECT_TRUE(rows().empty());
    key(Qt::Key_Down);  // the sheet
    EXPECT_EQ(&nav.node(sheet).item(), nav.tree().currentItem());
    EXPECT_TRUE(bar.button("add").enabled());
    key(Qt::Key_Down);  // its first parcel
    EXPECT_TRUE(bar.button("add").enabled());
    EXPECT_FALSE(bar.button("fog").enabled());
    key(Qt::Key_Return);
    EXPECT_EQ((Lines{"1 L682 12 101 [ ]"}), rows());
    key(Qt::Key_Up);
    key(Qt::Key_Up);  // back on the comune: "add" off again
    EXPECT_FALSE(bar.button("add").enabled());
}

TEST_F(TerritoryWindowTest, RegionFilter) {
    forms::ToolbarButton& reg = italia().Toolbar1.button("reg");
    forms::TreeView& nav = italia().TreeViewNav;
    // No region yet: the list picker, sorted by name; LAZIO chosen.
    ListPickerRunner() = [](ListPickerDialog& d) {
        for (int r = 0; r < d.table().rowCount(); ++r)
            if (d.table().item(r, 1)->text() == "LAZIO") d.selectViewRow(r);
        return int(QDialog::Accepted);
    };
    reg.click();
    EXPECT_EQ("Selezionare regione", PreparedList().title);
    ASSERT_EQ(2u, PreparedList().rows.size());
    EXPECT_EQ((Lines{"12", "LAZIO"}), PreparedList().rows[0]);
    EXPECT_EQ("12", IniFiles::ReadIniString("REG", "ISTAT", "", ini()));
    EXPECT_EQ("1", IniFiles::ReadIniString("REG", "VALUE", "", ini()));
    expand(nav, "ITALIA");
    EXPECT_EQ((Lines{"P058=ROMA"}), children(nav, "ITALIA"));

    // Off, then on again: the stored region is offered; Yes keeps it.
    reg.click();
    EXPECT_EQ("0", IniFiles::ReadIniString("REG", "VALUE", "", ini()));
    boxes.expectMessage("Vuoi visualizzare l'ultima regione selezionata?\nLAZIO", prompt::Yes);
    reg.click();
    EXPECT_EQ("12", IniFiles::ReadIniString("REG", "ISTAT", "", ini()));
    // No, then the picker closed: released, the region kept, the whole country.
    ListPickerRunner() = [](ListPickerDialog&) { return int(QDialog::Rejected); };
    reg.click();
    boxes.expectMessage("re:^Vuoi visualizzare", prompt::No);
    reg.click();
    EXPECT_EQ(0, reg.value());
    EXPECT_EQ("0", IniFiles::ReadIniString("REG", "VALUE", "", ini()));
    EXPECT_EQ("12", IniFiles::ReadIniString("REG", "ISTAT", "", ini()));
    expand(nav, "ITALIA");
    EXPECT_EQ(3u, children(nav, "ITALIA").size());

    // Pressed at activation with no region stored: region 3; a region that is no number lists nothing.
    std::ofstream(ini()) << "[REG]\r\nVALUE=1\r\n";
    forms::app().activation().userSwitch(strip());
    italia().show();
    EXPECT_EQ(1, reg.value());
    italia().InitElenco(0);
    expand(nav, "ITALIA");
    EXPECT_EQ((Lines{"P013=COMO", "P012=VARESE"}), children(nav, "ITALIA"));
    IniFiles::WriteIniString("REG", "ISTAT", "tre", ini());
    italia().InitElenco(0);
    expand(nav, "ITALIA");
    EXPECT_TRUE(children(nav, "ITALIA").empty());
    // An empty REGIONI: the picker has no row to give.
    localdb::Database::open(home / "tabelle.mdb").execute("DELETE FROM REGIONI");
    ListPickerRunner() = [](ListPickerDialog&) { return int(QDialog::Accepted); };
    reg.setValue(0);
    reg.click();
    EXPECT_EQ(0, reg.value());
}

TEST_F(TerritoryWindowTest, ParcelSearchOpensTheSheetThatHoldsIt) {
    forms::TreeView& nav = italia().TreeViewNav;
    boxes.expectMessage("Selezionare almeno un comune!");
    italia().Toolbar1.button("prt").click();
    for (const char* k : {"ITALIA", "P012"}) expand(nav, k);
    nav.node("CL682").setSelected(true);
    auto type = [&](const std::string& text) {
        modal.expect<frmInput>([text](frmInput& f) {
            f.txtInserito.setText(text);
            f.aborted = 0;
            f.hide();
        });
    };
    // A parcel moved between two sheets: both offered; the second chosen.
    type("201");
    modal.expect<frmSelTem>([](frmSelTem& f) {
        EXPECT_EQ("Lista fogli", f.caption());
        f.RetVal = "13/0/A|";
        f.hide();
    });
    italia().CercaParticella();
    const auto reads = requestsWith("V_PARTICELLE_FOGLI|*FOGLIO|");
    ASSERT_FALSE(reads.empty());
    EXPECT_NE(std::string::npos, reads.back().find("|FOGLIO,ALLEGATO,SVILUPPO|COD_NAZIONALE='L682' AND "
                                                   "PARTICELLA='00201' AND SUB=' '"))
        << reads.back();
    forms::Node* open = nav.selectedItem();
    ASSERT_NE(nullptr, open);
    EXPECT_EQ("13", open->text());  // an ordinary comune's table is its sheet
    EXPECT_TRUE(open->expanded());
    EXPECT_EQ((Lines{"A1=7", "A2=201", "A3=202"}), children(nav, open->key()));

    // Two rows of history on one sheet: listed once, so no dialog; from a parcel node.
    nav.node("A1").setSelected(true);
    type("202");
    italia().CercaParticella();
    EXPECT_EQ("13", nav.selectedItem()->text());

    // Not found; aborted.
    boxes.expectMessage("Particella non trovata!");
    type("9999/z");
    italia().CercaParticella();
    modal.expect<frmInput>([](frmInput& f) { f.hide(); });
    italia().CercaParticella();
}

TEST_F(TerritoryWindowTest, TheCloseBoxOnlyHides) {
    forms::TreeView& nav = italia().TreeViewNav;
    expand(nav, "ITALIA");
    EXPECT_TRUE(italia().visible());
    EXPECT_FALSE(italia().userClose());
    EXPECT_TRUE(italia().loaded());
    EXPECT_FALSE(italia().visible());
    strip().Toolbar1.button("ital").click();
    EXPECT_TRUE(italia().visible());
    EXPECT_EQ("1", nav.node("ITALIA").tag());
    // Another child's activation hides it too.
    forms::app().activation().userSwitch(ParcelStack());
    EXPECT_FALSE(italia().visible());
}

}  // namespace
