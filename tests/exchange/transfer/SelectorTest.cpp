// The territory selector and the transfer window against the stand-in, with the request log:
// the work lists, the lazy tree and its filters, adding comuni and sheets, the hand-over, a close
// from the window menu, "Filtra" and the user's downloads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>
#include <algorithm>

#include "foundation/forms/ListPicker.h"
#include "exchange/transfer/frmItalia.h"
#include "exchange/transfer/frmTrasfPalm.h"
#include "platform/forms/ModalRunner.h"
#include "tests/exchange/transfer/TransferFixture.h"

namespace {

// Drives one frmItalia, shown in SetUp over seeded rows, through its handlers, its buttons and key
// presses, and compares the tree, the chosen entries and the requests sent. A test normally fills
// the work lists, picks one and expands ITALIA, province and comune in that order, because each
// level is read only when its parent opens. Message boxes are scripted before the action that
// raises them, and the base TearDown fails if one is left over. Shared user state such as
// UserProvinces is set again by the base SetUp.
class SelectorTest : public testing_support::TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        // List 7 has sheets 12, 13 and 14 of L682 and one sheet of A085; only sheet 14 has a work
        // date. List 8 has a single parcel, in province 13, carrying download 12. List 10 fails
        // the condition on the type (5 is not below 5) and list 11 the one on the sector. Download
        // 13 belongs to another user.
        serverSql(
            "DELETE FROM KEBOLISTALAV; DELETE FROM KEBOPLAV; DELETE FROM PALM_SCARICHI;"
            "INSERT INTO KEBOLISTALAV VALUES (7, '012', 2024, '20240115000000', 'Verifica 2024', 1, 1),"
            " (8, '012', 2024, '20240201000000', 'Alfa', 2, 1), (9, '013', 2024, '20240201000000', 'Beta, con virgola', 2, 1),"
            " (10, '012', 2024, '20240201000000', 'Esclusa', 5, 1), (11, '012', 2024, '20240201000000', 'Altro settore', 2, 2);"
            "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, MOTI_RICH, NUME_SCAR_PALM, DATA_LAV, LAST)"
            " VALUES ('L682', 12, '00101', ' ', 12, 7, 0, NULL, NULL, 1), ('L682', 13, '00102', ' ', 12, 7, 0, NULL, NULL, 1),"
            " ('L682', 14, '00103', ' ', 12, 7, 0, NULL, '20240301000000', 1), ('A085', 1, '00001', ' ', 12, 7, 0, NULL, NULL, 1),"
            " ('C933', 1, '00050', ' ', 13, 8, 0, 12, NULL, 1);"
            "INSERT INTO PALM_SCARICHI VALUES (12, 'demo', 'Primo scarico', '20240305101500'),"
            " (13, 'ROSSI', 'Altrui', '20240306101500')");
        server->resetLog();
        italia.show();
        // Drops whatever opening the form sent, so that a test counts only its own requests.
        server->resetLog();
    }
    void TearDown() override {
        // Fixture members outlive TearDown, so the form is unloaded here, before the base closes
        // the HTTP log. A test that has already unloaded it gets here a second time.
        italia.unload();
        TransferTest::TearDown();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (int i = 0; i < italia.cmbElenchi.listCount(); ++i) out.push_back(italia.cmbElenchi.list(i));
        return out;
    }
    std::vector<std::string> selection(const forms::ListBox& list) const {
        std::vector<std::string> out;
        for (int i = 0; i < list.listCount(); ++i) out.push_back(list.list(i));
        return out;
    }
    // Needs the exact text shown, suffix included. Without a match the old choice silently stays,
    // so a misspelt name shows up only in later expectations.
    void chooseList(const std::string& text) {
        for (int i = 0; i < italia.cmbElenchi.listCount(); ++i)
            if (italia.cmbElenchi.list(i) == text) italia.cmbElenchi.setListIndex(i);
    }
    // The node must already be in the tree, so its ancestors have to be expanded first. The form
    // may refuse and collapse it again; callers check expanded() on the node returned.
    forms::Node& expand(const std::string& key) {
        forms::Node& n = italia.TreeViewElenco.node(key);
        n.setExpanded(true);
        return n;
    }
    // Follows the sibling chain from the first child, one level deep, and gives "key=text" in tree
    // order.
    std::vector<std::string> children(const std::string& key) const {
        std::vector<std::string> out;
        for (forms::Node* c = italia.TreeViewElenco.node(key).child(); c; c = c->next())
            out.push_back(c->key() + "=" + c->text());
        return out;
    }
    forms::ToolbarButton& co() { return italia.Toolbar2.button("CO"); }
    forms::ToolbarButton& fo() { return italia.Toolbar2.button("FO"); }

    frmItalia italia;
};

TEST_F(SelectorTest, WorkListsOfTheUsersProvinces) {
    // The empty code adds no condition, the second 012 repeats the one before it, and the last 012
    // stays because 013 came between: three conditions from five entries.
    UserProvinces = {"", "012", "012", "013", "012"};
    UserRowCount = 5;
    italia.cmdFillElenchi_Click();
    const auto reads = requestsWith("KEBOLISTALAV|*id_lav");
    // An ASSERT, because reads[0] is used next.
    ASSERT_EQ(1u, reads.size());
    // Only a repeat of the code just collected is dropped.
    EXPECT_NE(std::string::npos,
              reads[0].find("|(PROV_RIF = '012' OR PROV_RIF = '013' OR PROV_RIF = '012') AND COD_SETTORE = 1 AND "
                            "tipolavorazione < 5"))
        << reads[0];
    EXPECT_EQ(1, italia.ElenchiGiaCaricati);
    // Sorted; the comma of a description kept; the last list of the user's province chosen.
    EXPECT_EQ((std::vector<std::string>{"Alfa", "Beta, con virgola", "Verifica 2024 (campo)"}), entries());
    // UserProvince is 012, which rules out Beta of 013; of lists 7 and 8 the later one, Alfa, is
    // taken, although sorting puts it first in the combo.
    EXPECT_EQ("Alfa", italia.cmbElenchi.text());
    EXPECT_EQ("013", italia.WorkLists()[2].PROV_RIF);
    // The type follows the description on the line, so a 2 here shows that the comma inside "Beta,
    // con virgola" did not shift the fields.
    EXPECT_EQ(2, italia.WorkLists()[2].TIPOLAVORAZIONE);

    // Without provinces: no request.
    server->resetLog();
    // The five codes stay in UserProvinces; the count alone takes the provinces away, as the one
    // entry it covers is empty.
    UserRowCount = 1;
    boxes.expectMessage("Utente non abilitato su alcun elenco!");
    italia.cmdFillElenchi_Click();
    EXPECT_EQ((std::vector<std::string>{"Nessun elenco"}), entries());
    EXPECT_TRUE(requestsWith("KEBOLISTALAV").empty());
    // The root then asks for a work list and collapses.
    boxes.expectMessage("Selezionare un elenco di lavorazione!");
    // expand() does ask for the expansion; the form undoes it while handling the event, so the
    // node returned reads as collapsed.
    EXPECT_FALSE(expand("ITALIA").expanded());
}

TEST_F(SelectorTest, WorkListLines) {
    // The description is all that lies between the fourth comma and the last one, and the type
    // comes after the last. "9,013,2024,x,senza tipo" has only four commas, so no type is left and
    // the line is refused.
    struct {
        const char* line;
        bool ok;
        const char* description;
        int kind;
    } cases[] = {{"7,012,2024,20240115000000,Verifica,1", true, "Verifica", 1},
                 {"9,013,2024,x,Beta, con, virgole,2", true, "Beta, con, virgole", 2},
                 {"9,013,2024,x,senza tipo", false, "", 0},
                 {"", false, "", 0}};
    for (const auto& c : cases) {
        WorkListRecord r;
        EXPECT_EQ(c.ok, WorkList::ParseLine(c.line, r)) << c.line;
        // For a refused line only the return value counts; the record is not looked at.
        if (c.ok) {
            EXPECT_EQ(c.description, r.DESCRIZIONE);
            EXPECT_EQ(c.kind, r.TIPOLAVORAZIONE);
        }
    }
    EXPECT_EQ("NUME_SCAR_PALM IS NULL", frmItalia::FilterCondition(0, "", 0));
    // The first argument is the index of the download filter; a 1 in the third adds the condition
    // on the work date.
    EXPECT_EQ("NUME_SCAR_PALM IS NOT NULL AND DATA_LAV IS NULL", frmItalia::FilterCondition(1, "", 1));
    EXPECT_EQ("NUME_SCAR_PALM = 0", frmItalia::FilterCondition(2, "", 0));
    // Only the leading digits of the typed text reach the SQL: reading stops at the quote and
    // leaves 12, while an empty text above gives 0.
    EXPECT_EQ("NUME_SCAR_PALM = 12", frmItalia::FilterCondition(2, "12'; DROP", 0));
}

TEST_F(SelectorTest, TreeLevelsAndAdding) {
    italia.cmdFillElenchi_Click();
    // Filling leaves Alfa chosen, whose only parcel is in province 13; the levels below need the
    // parcels of list 7.
    chooseList("Verifica 2024 (campo)");
    expand("ITALIA");
    EXPECT_EQ((std::vector<std::string>{"P012=VARESE"}), children("ITALIA"));
    expand("P012");
    EXPECT_EQ((std::vector<std::string>{"CA085=AGRA", "CL682=VARESE"}), children("P012"));
    expand("CL682");
    // A sheet key is G, the comune code and the sheet padded to four digits: L682 and 12 give
    // GL6820012.
    EXPECT_EQ((std::vector<std::string>{"GL6820012=12", "GL6820013=13", "GL6820014=14"}), children("CL682"));
    EXPECT_EQ("1", italia.TreeViewElenco.node("CL682").tag());
    EXPECT_EQ(nullptr, italia.TreeViewElenco.find("NOKL682"));

    // A comune: "CO" adds it (twice is allowed).
    ASSERT_TRUE(italia.TreeViewElenco.mouseDownOn(italia.TreeViewElenco.node("CL682")));
    EXPECT_TRUE(co().enabled());
    EXPECT_FALSE(fo().enabled());
    co().click();
    co().click();
    // A sheet: "FO" adds it and moves on to the next sheet; at the last one it adds that again.
    italia.TreeViewElenco.mouseDownOn(italia.TreeViewElenco.node("GL6820012"));
    EXPECT_FALSE(co().enabled());
    // Four clicks from sheet 12 add 12, 13, 14 and 14 again, since there is no sheet after 14 to
    // move to.
    for (int i = 0; i < 4; ++i) fo().click();
    // An entry starts with the comune code and four digits of sheet, 0000 standing for the whole
    // comune.
    EXPECT_EQ((std::vector<std::string>{"L6820000 Comune - VARESE (VA)", "L6820000 Comune - VARESE (VA)",
                                        "L6820012 Comune - VARESE (VA) Foglio: 12", "L6820013 Comune - VARESE (VA) Foglio: 13",
                                        "L6820014 Comune - VARESE (VA) Foglio: 14", "L6820014 Comune - VARESE (VA) Foglio: 14"}),
              selection(italia.listasel));
    // The tag holds the key of the node the button would add next.
    EXPECT_EQ("GL6820014", fo().tag());
    // Any other node disables both.
    italia.TreeViewElenco.mouseDownOn(italia.TreeViewElenco.node("P012"));
    EXPECT_FALSE(co().enabled());
    EXPECT_FALSE(fo().enabled());

    // Only parcels without a work date: the sheet with one goes; the list and the tree start again.
    server->resetLog();
    italia.chkOnlyLav.click();
    EXPECT_EQ(0, italia.listasel.listCount());
    // The rebuilt tree has lost its lower levels, so the path has to be opened again from the
    // root.
    EXPECT_EQ(nullptr, italia.TreeViewElenco.find("P012"));
    expand("ITALIA");
    expand("P012");
    expand("CL682");
    EXPECT_EQ((std::vector<std::string>{"GL6820012=12", "GL6820013=13"}), children("CL682"));
    const auto sent = selects();
    // One select for each level opened; the names beside the codes cost no request. The third,
    // sent[2], is the one for the sheets of the comune.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("SELECT FOGLIO FROM KEBOPLAV WHERE ID_LAV = 7 AND COD_NAZIONALE = 'L682' AND NUME_SCAR_PALM IS NULL AND "
              "DATA_LAV IS NULL GROUP BY FOGLIO",
              sent[2]);

    // Already downloaded: consultation only; nothing to add or confirm.
    italia.cmbFiltroScarico.setListIndex(1);
    EXPECT_TRUE(italia.Label4.visible());
    expand("ITALIA");
    // No parcel of list 7 has a download number, so a placeholder node takes the place of the
    // provinces. Its key also starts with P, and like a province it enables nothing.
    EXPECT_EQ((std::vector<std::string>{"PPPPP=Nessuna provincia da scaricare"}), children("ITALIA"));
    italia.TreeViewElenco.mouseDownOn(italia.TreeViewElenco.node("PPPPP"));
    EXPECT_FALSE(co().enabled());
    boxes.expectMessage("Per filtrare i comuni da scaricare, selezionare l'opzione 'Solo le particelle da scaricare'");
    // Calls the handler directly because the button is disabled; the handler checks the filter
    // itself.
    italia.Toolbar2_ButtonClick(co());
    boxes.expectMessage("E' possibile scaricare solo particelle mai scaricate o replicare uno scarico esistente!");
    italia.cmdSelDone_Click();
    // The refusal leaves the selector open, so the user can change the filter.
    EXPECT_TRUE(italia.loaded());
}

// With the keys only: the node reached sets the buttons as a click does, Enter or Space adds it.
TEST_F(SelectorTest, TheKeysMoveTheButtonsWithTheNodeAndEnterOrSpaceAdds) {
    italia.cmdFillElenchi_Click();
    chooseList("Verifica 2024 (campo)");
    QTreeWidget& tree = italia.TreeViewElenco.tree();
    // sendEvent returns once the tree has handled the press, so the next line can already check
    // the outcome.
    auto key = [&](int code, const char* text = "") {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString::fromUtf8(text));
        QApplication::sendEvent(&tree, &press);
    };
    // With no current item the result is an empty string.
    auto current = [&] {
        const forms::Node* n = italia.TreeViewElenco.nodeOf(tree.currentItem());
        return n ? n->key() : std::string();
    };
    // Two characters for each button: "CO--" means only the comune can be added, "----" neither.
    auto buttons = [&] { return std::string(co().enabled() ? "CO" : "--") + (fo().enabled() ? "FO" : "--"); };
    tree.setFocus();
    key(Qt::Key_Home);
    key(Qt::Key_Right);  // opens Italia
    key(Qt::Key_Down);
    key(Qt::Key_Right);  // opens the province
    EXPECT_EQ("P012", current());
    EXPECT_EQ("----", buttons());
    // Nothing is checked at this point; the full list compared further down would show a stray
    // entry.
    key(Qt::Key_Return, "\r");  // a province adds nothing
    key(Qt::Key_Down);
    EXPECT_EQ("CA085", current());
    EXPECT_EQ("CO--", buttons());
    key(Qt::Key_Down);
    EXPECT_EQ("CL682", current());
    EXPECT_EQ("CL682", co().tag()) << "the comune reached, not the one reached before";
    key(Qt::Key_Return, "\r");
    key(Qt::Key_Right);  // opens the comune
    key(Qt::Key_Down);
    EXPECT_EQ("GL6820012", current());
    EXPECT_EQ("--FO", buttons());
    key(Qt::Key_Space, " ");  // adds sheet 12 and moves on to 13
    EXPECT_EQ("GL6820013", current());
    // Leaves sheet 13 without adding it, which is why 13 is missing from the list below.
    key(Qt::Key_Down);
    key(Qt::Key_Enter, "\r");  // the keypad's Enter: sheet 14
    // Sheet 14 is the last, so Enter did not move on; three steps up lead over 13 and 12 to the
    // comune.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Up);  // back on the comune
    EXPECT_EQ("CO--", buttons());
    key(Qt::Key_Home);
    EXPECT_EQ("----", buttons());
    key(Qt::Key_Space, " ");
    EXPECT_EQ((std::vector<std::string>{"L6820000 Comune - VARESE (VA)", "L6820012 Comune - VARESE (VA) Foglio: 12",
                                        "L6820014 Comune - VARESE (VA) Foglio: 14"}),
              selection(italia.listasel));
    // Enter on the current node even after a press beside the nodes put the buttons out.
    key(Qt::Key_Down);
    EXPECT_EQ("P012", current());
    // A height of 99999 lies below every node, so the press hits none.
    italia.TreeViewElenco_MouseDown(1, 0, 0, 99999);
    key(Qt::Key_Down);
    italia.TreeViewElenco_MouseDown(1, 0, 0, 99999);
    EXPECT_EQ("----", buttons());
    // The key acts on the current node, CA085, and not on the state of the buttons, which the
    // press has just disabled.
    key(Qt::Key_Return, "\r");
    EXPECT_EQ("A0850000 Comune - AGRA (VA)", italia.listasel.list(italia.listasel.listCount() - 1));
    // A rebuilt tree leaves nothing to add.
    italia.chkOnlyLav.click();
    EXPECT_EQ("----", buttons());
}

TEST_F(SelectorTest, HandOverAndCloseFromTheWindowMenu) {
    // The transfer window owns a selector of its own, so the fixture's is put away first.
    italia.unload();
    frmTrasfPalm window;
    window.show();
    ASSERT_GT(std::stoll(window.lblCodScarico.caption()), 0);
    EXPECT_TRUE(window.cmdSel.enabled());
    forms::ScriptedModalRunner modal;
    // Runs in place of the user once cmdSel opens the selector modally, so it must be registered
    // before that click.
    modal.expect<frmItalia>([&](frmItalia& f) {
        EXPECT_EQ(1, f.ElenchiGiaCaricati);  // read at activation
        for (int i = 0; i < f.cmbElenchi.listCount(); ++i)
            if (f.cmbElenchi.list(i).starts_with("Verifica")) f.cmbElenchi.setListIndex(i);
        f.TreeViewElenco.node("ITALIA").setExpanded(true);
        f.TreeViewElenco.node("P012").setExpanded(true);
        f.TreeViewElenco.mouseDownOn(f.TreeViewElenco.node("CA085"));
        f.Toolbar2.button("CO").click();
        f.cmdSelDone.click();
    });
    // Set to something other than the province of list 7, so that the 012 found afterwards must
    // come from the selection.
    UserProvince = "013";
    window.cmdSel.click();
    EXPECT_EQ((std::vector<std::string>{"A0850000 Comune - AGRA (VA)"}), selection(window.lstFatti));
    EXPECT_EQ("Verifica 2024 (campo)", window.lblelenco.caption());
    // The caption carries the description and the tag the ID of the list.
    EXPECT_EQ("7", window.lblelenco.tag());
    EXPECT_EQ("012", UserProvince);
    EXPECT_EQ("", window.replicascarico);
    EXPECT_FALSE(window.italia.loaded());

    // A close from the window menu hands nothing over.
    modal.expect<frmItalia>([&](frmItalia& f) {
        // Puts an entry straight into the list, so there is something that a wrong hand-over would
        // bring across.
        f.listasel.addItem("L6820000 Comune - VARESE (VA)");
        f.userClose();
        EXPECT_FALSE(f.visible());
    });
    window.cmdSel.click();
    EXPECT_EQ((std::vector<std::string>{"A0850000 Comune - AGRA (VA)"}), selection(window.lstFatti));
    // Both scripted selectors were really opened.
    EXPECT_EQ(0u, modal.pending());
    window.unload();
}

TEST_F(SelectorTest, FiltraFindsTheWorkListOfADownload) {
    italia.cmdFillElenchi_Click();
    // Index 2 filters by the download number typed in Text1.
    italia.cmbFiltroScarico.setListIndex(2);
    EXPECT_TRUE(italia.Frame1.visible());
    EXPECT_TRUE(italia.Label5.visible());
    italia.Text1.setText("12a");
    italia.Command1.click();
    EXPECT_EQ("12", italia.Text1.text());
    EXPECT_EQ("Alfa", italia.cmbElenchi.text());  // list 8 carries download 12
    expand("ITALIA");
    // The tree now shows only parcels carrying download 12. The one of list 8 lies in province 13,
    // although the list itself belongs to 012.
    EXPECT_EQ((std::vector<std::string>{"P013=COMO"}), children("ITALIA"));
    boxes.expectMessage("Scarico effettuato da un elenco di lavorazione non disponibile per l'utente corrente!");
    italia.Text1.setText("99");
    // No parcel carries 99, so the box appears and the choice stays as it was.
    italia.Command1.click();
    EXPECT_EQ("Alfa", italia.cmbElenchi.text());

    // A number no download can carry is refused as typed: no request, no work list changed.
    for (const char* typed : {"1e999", "1e300", "-1e10"}) {
        // 1e999 is too large even for a double, 1e300 fits a double but no integer type, and -1e10
        // lies below the 32-bit range.
        SCOPED_TRACE(typed);
        boxes.expectMessage("Codice scarico non valido: inserire il numero di uno scarico.");
        italia.Text1.setText(typed);
        italia.Command1.click();
        // Unlike "12a", which was cut to 12, a refused text is not rewritten.
        EXPECT_EQ(typed, italia.Text1.text());
        EXPECT_EQ("Alfa", italia.cmbElenchi.text());
    }
}

TEST_F(SelectorTest, TheUsersDownloads) {
    ListContent shown;
    // Replaces the dialog and copies the prepared list, so the test can inspect it without a
    // window.
    ListPickerRunner() = [&](ListPickerDialog&) {
        shown = PreparedList();
        return 0;
    };
    italia.Command2_Click();
    // The hook outlives the test while the lambda refers to a local variable, so it has to be
    // removed here.
    ListPickerRunner() = nullptr;
    EXPECT_EQ("Elenco scarichi", shown.title);
    // Download 13 of ROSSI is left out. Download 12 is stored under "demo" and found for the user
    // DEMO, so case does not matter.
    ASSERT_EQ(1u, shown.rows.size());
    // The stored 20240305101500 is shown as day, month, year and time.
    EXPECT_EQ((std::vector<std::string>{"12", "Primo scarico", "05/03/2024 10:15:00"}), shown.rows[0]);
    ASSERT_EQ(3u, shown.columns.size());
    EXPECT_EQ(180, shown.columns[1].width);
}

}  // namespace
