// The unit editor on small work packages (the workspace's uiu.mdb, emptied and filled by each
// test) read back with sqlite3: the load and the new-unit defaults, read-only mode, "Conferma"
// with its checks and change marks, the address pages with their pickers and proposal, and the
// document page against the stand-in's files.
#include <QListWidget>
#include <sqlite3.h>
#include <zip.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>

#include "editor/units/Documents.h"
#include "editor/units/frmFltUIUDocuments.h"
#include "editor/units/frmPopUIU.h"
#include "foundation/files/IniFiles.h"
#include "platform/forms/PopupMenu.h"
#include "editor/units/frmFltUIU.h"
#include "editor/units/frmInsUIU.h"
#include "foundation/files/CommonDialog.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/UserSession.h"
#include "platform/process/Process.h"
#include "tests/editor/units/WorkspaceFixture.h"

namespace {

namespace fs = std::filesystem;

// The rows of a query as "a|b" joined by " ; ", NULL for a null value.
std::string rowsOf(const std::string& sql) {
    // The query runs on a second, read-only connection, so it sees what has reached the file and
    // not what the editor still holds in its boxes. A statement that does not prepare returns
    // SQLite's error text, which then shows up in the failed comparison.
    sqlite3* h = nullptr;
    sqlite3_open_v2((fs::path(TempFolder) / "uiu.mdb").c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) out = sqlite3_errmsg(h);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        // The separator depends on text already collected. Two rows (1, 2) and (3, NULL) give "1|2
        // ; 3|NULL", while no rows at all give an empty string.
        out += out.empty() ? "" : " ; ";
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // SQLite returns a null pointer for a null value, and this has to be tested before a
            // string is built from it. It also keeps null apart from empty text in the expected
            // values.
            const auto* v = sqlite3_column_text(st, c);
            out += (c ? "|" : "") + std::string(v ? reinterpret_cast<const char*>(v) : "NULL");
        }
    }
    // The statement is finalized before the close, because sqlite3_close refuses a connection that
    // still has open statements. After a failed prepare the pointer is null, and finalizing that
    // does nothing.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

frmFltUIU& W() { return UnitWorkspace(); }

// Each test runs in the signed-in shell with the work package open. It writes rows through the
// workspace's own connection, drives one editor through its boxes and click handlers, then reads
// the package back with rowsOf.
class UnitEditorTest : public ShellFixture<testing_support::StandinStartupTest> {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        showSignedIn();
        // An ASSERT, because the statements below go through DbUiu and mean nothing unless the
        // package is open.
        ASSERT_EQ(1, W().DbUiuAperto);
        // A small package of its own: two categories, no units.
        for (const char* t : {"UIU", "CIVIUIU", "IMMUIU", "FRAZ", "CATEGORIE"})
            W().DbUiu.execute(std::string("DELETE FROM ") + t);
        // A02 is expected as the first entry of the category box: fill picks index 0, and the
        // saved unit is then compared with 'A02'.
        W().DbUiu.execute("INSERT INTO CATEGORIE VALUES ('A02', 'Abitazioni civili')");
        W().DbUiu.execute("INSERT INTO CATEGORIE VALUES ('C06', 'Stalle e autorimesse')");
        // Replaces the program that would open a document with a recorder, so no viewer starts.
        // Only the file name is kept, since the folder differs from run to run.
        process::SetDocumentOpener([this](const std::string& p) {
            opened.push_back(fs::path(p).filename().string());
            return true;
        });
        // The log is emptied after sign-in, so the tests that count downloads count only their
        // own.
        server->resetLog();
    }
    // The hooks go first, because they hold references to this fixture and to locals of the test
    // that has just ended. The editor goes before the base teardown because it was built on the
    // main form's pickers.
    void TearDown() override {
        process::SetDocumentOpener({});
        CommonDialog::SetChooser({});
        if (editor) editor->unload();
        editor.reset();
        DropPackageChanges();
        ShellFixture::TearDown();
    }
    static void sql(const std::string& statement) { W().DbUiu.execute(statement); }
    // A unit row: key, subalterno, thousandths, OPERAZIONE ("NULL" allowed).
    static void unit(int pk, const std::string& unimm, const std::string& mill, const std::string& op,
                     const std::string& rest = "'A02', '2', 4.5, 80, '12', '003', 480.3, 'Nota'") {
        // The values are pasted into the statement as they come, so "NULL" gives a real null and
        // any text in rest must bring its own quotes. The rest must fill the eight columns from
        // CATEGORIA to NOTE in that order.
        sql("INSERT INTO UIU (PKID_UIU, UNIMM, MILLESIMI_TERRENO, OPERAZIONE, CATEGORIA, CLASSE, CONSISTENZA, "
            "SUP_CAT, ZONA, MICROZONA, RENDITA, NOTE) VALUES (" + std::to_string(pk) + ", " + unimm + ", " + mill +
            ", " + op + ", " + rest + ")");
    }
    // Opens the editor on unit pk, where 0 means a new unit, with an optional subalterno proposed
    // by a transformation, where 0 means none. The previous editor is destroyed, so a reference
    // from an earlier call must not be used after the next one.
    frmInsUIU& open(std::int32_t pk, bool readOnly = false, std::int32_t proposed = 0) {
        if (editor) editor->unload();
        editor = std::make_unique<frmInsUIU>(MainForm().FltStrada, MainForm().FltCivi, MainForm().Input);
        editor->load();
        // These fields must be set before CaricaDati, which is told nothing but the mode and takes
        // the unit, the proposal and the database from the form.
        editor->theDb = &W().DbUiu;
        editor->PkidUiu = pk;
        editor->UnimmToInsert = proposed;
        editor->IstatP = "012";
        editor->CaricaDati(readOnly);
        return *editor;
    }
    // Fills the mandatory boxes of a new unit.
    static void fill(frmInsUIU& f) {
        // Class and category are the two mandatory fields a new unit does not get by default; its
        // subalterno is already proposed when the editor opens.
        f.txtClasse.setText("2");
        f.cmbCategoria.setListIndex(0);
    }
    // Gives each row of the document list as its text, a "#" and its item data. A stored document
    // carries its PROG_IMM there, as in "Pianta", a tab and "13_1.JPG#1"; one added but not yet
    // confirmed carries 0.
    static std::vector<std::string> documents(frmInsUIU& f) {
        std::vector<std::string> out;
        for (int i = 0; i < f.lstDocumenti.listCount(); ++i)
            out.push_back(f.lstDocumenti.list(i) + "#" + std::to_string(f.lstDocumenti.itemData(i)));
        return out;
    }
    std::unique_ptr<frmInsUIU> editor;
    // File names handed to the opener, in the order of the calls.
    std::vector<std::string> opened;
};

// ---- Load and defaults

TEST_F(UnitEditorTest, NewUnitDefaultsCountCancelledSubalterniButNotTheirThousandths) {
    // The second case has keys 4, 5 and 9, so the new key is 10. Its subalterni are 2, 3 and 8,
    // the last one cancelled (OPERAZIONE 4) but still counted, so 9 is proposed. The thousandths
    // left are 1000 - 700 - 500 = -200: the cancelled 300 is not taken off, and a negative rest is
    // shown as it is.
    struct Case {
        std::vector<std::array<const char*, 4>> units;  // pk, unimm, millesimi, operazione
        std::string sub, pk, mill;
    } cases[] = {
        {{}, "1", "1", "1000"},
        {{{{"4", "2", "700", "NULL"}}, {{"5", "3", "500", "1"}}, {{"9", "8", "300", "4"}}}, "9", "10", "-200"},
    };
    for (const Case& c : cases) {
        sql("DELETE FROM UIU");
        for (const auto& u : c.units) unit(std::stoi(u[0]), u[1], u[2], u[3]);
        frmInsUIU& f = open(0);
        EXPECT_EQ("Inserimento UIU", f.caption());
        EXPECT_EQ(c.sub, f.txtSub.text());
        EXPECT_EQ(c.pk, std::to_string(f.PkidUiu));
        EXPECT_EQ(c.mill, f.txtMillesimi.text());
        // No category is chosen in advance, so the clerk has to pick one before Conferma accepts
        // the unit.
        EXPECT_EQ(-1, f.cmbCategoria.listIndex());
    }
}

// Unit 12 has no subalterno and a category outside CATEGORIE, while unit 13 is complete with one
// address and two documents. Unit 13 is then opened again with a proposed subalterno to see when
// the stored one is shown beside it.
TEST_F(UnitEditorTest, LoadsAStoredUnitWholeWithAddressesAndDocuments) {
    unit(12, "NULL", "250", "NULL", "'X99', '2', 12.5, 80, '12', '003', 480.3, 'Nota'");
    unit(13, "3", "250", "0");
    sql("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO) "
        "VALUES (2, 13, 7, '12', 'V. LE', 'ROMA', 'AB', 1, NULL)");
    // Document 3 is inserted before document 1, so the expected order of the list can only come
    // from sorting by PROG_IMM.
    sql("INSERT INTO IMMUIU (PKID_UIU, UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE) "
        "VALUES (13, 3, 3, '13_3.JPG', 'Prospetto')");
    sql("INSERT INTO IMMUIU (PKID_UIU, UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE) "
        "VALUES (13, 3, 1, '13_1.JPG', 'Pianta')");

    // A stored unit without a subalterno is changed, not a new one.
    frmInsUIU& a = open(12);
    EXPECT_EQ("Modifica UIU", a.caption());
    EXPECT_EQ(12, a.PkidUiu);
    EXPECT_EQ("", a.txtSub.text());
    EXPECT_EQ(-1, a.cmbCategoria.listIndex()) << "a category missing from CATEGORIE";
    EXPECT_EQ("12", a.txtZona.text()) << "a loaded value is not cut to the box's limit";
    EXPECT_EQ("003", a.txtMicrozona.text());
    EXPECT_EQ("12.5", a.txtConsistenza.text());

    frmInsUIU& b = open(13);
    EXPECT_FALSE(b.txtSub.enabled());
    EXPECT_EQ("A02 Abitazioni civili", b.cmbCategoria.text());
    EXPECT_EQ(1, b.lstCivici.count());
    // List rows count from 1, unlike the document list and the category box, which count from 0.
    const forms::ListItem& row = b.lstCivici.item(1);
    EXPECT_EQ("X1", row.key());
    // The prefix "V. LE" holds a blank and must come back whole in its own column. The null
    // INTERNO reads as empty text.
    EXPECT_EQ("V. LE|ROMA|12|AB|1||2|7", row.subItem("PP") + "|" + row.subItem("NN") + "|" + row.subItem("CC") + "|" +
                                              row.subItem("SC") + "|" + row.subItem("PI") + "|" + row.subItem("IN") +
                                              "|" + row.subItem("PKCIV") + "|" + row.subItem("PKIDSTRA"));
    EXPECT_EQ((std::vector<std::string>{"Pianta\t13_1.JPG#1", "Prospetto\t13_3.JPG#3"}), documents(b));
    // This is the highest number in use and not the count, which would be 2. The next picture is
    // numbered from it, so gaps left by removed documents are not filled with numbers already
    // taken.
    EXPECT_EQ(3, b.UltimoProgImm());
    EXPECT_FALSE(b.lblSubOld.visible());
    // Copied now, because the next open destroys the editor that b refers to.
    const std::vector<std::string> own = documents(b);

    // A transformation's other subalterno shows the stored one beside it.
    frmInsUIU& c = open(13, false, 8);
    EXPECT_EQ("8", c.txtSub.text());
    EXPECT_EQ("3", c.txtSubOld.text());
    EXPECT_TRUE(c.txtSubOld.visible());
    EXPECT_EQ(own, documents(c)) << "the unit's own documents, filed under its stored number";
    // A proposal equal to the stored number leaves nothing to compare, so the second box stays
    // hidden.
    EXPECT_FALSE(open(13, false, 3).txtSubOld.visible());
    // A new unit for a transformation gets the proposal in a locked box.
    frmInsUIU& d = open(0, false, 21);
    // Without the proposal the box would hold 4, one above the stored subalterno 3.
    EXPECT_EQ("21", d.txtSub.text());
    EXPECT_TRUE(d.txtSub.locked());
}

TEST_F(UnitEditorTest, ReadOnlyDisablesExactlyTheButtonsThatChangeSomething) {
    unit(13, "3", "250", "0");
    frmInsUIU& f = open(13, true);
    // These six change the list of addresses, the documents or the package.
    for (forms::CommandButton* b : {&f.cmdRemCivi, &f.cmdAddCivi, &f.cmdInsInd, &f.cmdRemFoto, &f.cmdAddFoto, &f.cmdSave})
        EXPECT_FALSE(b->enabled()) << b->name();
    // Viewing a document, the pickers and closing stay available, since none of them writes to the
    // package.
    for (forms::CommandButton* b : {&f.cmdLoadFoto, &f.cmdSelStra, &f.cmdGetCIVI, &f.cmdSupCat, &f.cmdAnnulla})
        EXPECT_TRUE(b->enabled()) << b->name();
    EXPECT_TRUE(open(13, false).cmdSave.enabled());
}

TEST_F(UnitEditorTest, TheCloseBoxIsAnnullaAndBothAskBeforeChangesGo) {
    unit(13, "3", "250", "0");
    frmInsUIU& f = open(13);
    f.show();
    f.cmdAnnulla_Click();  // nothing changed: no question
    EXPECT_FALSE(f.visible());
    f.show();
    f.txtNote.setText("CAMBIATA");
    // The expected question is queued together with its answer before the action that raises it.
    // The check of pending() further down proves that each queued question was really asked.
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::No);
    f.userClose();
    EXPECT_TRUE(f.visible()) << "No keeps the editor with its changes";
    EXPECT_EQ("CAMBIATA", f.txtNote.text());
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::No);
    f.cmdAnnulla_Click();
    EXPECT_TRUE(f.visible());
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::Yes);
    f.userClose();
    // Closing hides the form but keeps it loaded, so Salvato can still be read afterwards; 0 says
    // nothing was saved.
    EXPECT_TRUE(f.loaded());
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(0, f.Salvato);
    EXPECT_EQ("Nota", rowsOf("SELECT NOTE FROM UIU WHERE PKID_UIU=13"));
    EXPECT_EQ(0, boxes.pending());
    // An address added, a new unit's defaults left as they came, read-only mode.
    for (const bool readOnly : {false, true}) {
        frmInsUIU& g = open(13, readOnly);
        g.show();
        // "X" in the list's tag is the mark an added address leaves. Setting it directly makes the
        // address list alone count as a change, with the boxes untouched. In read-only mode the
        // same mark raises no question.
        g.lstCivici.setTag("X");
        if (!readOnly) boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::Yes);
        g.cmdAnnulla_Click();
        EXPECT_FALSE(g.visible());
        EXPECT_EQ(0, boxes.pending());
    }
    // The proposed subalterno and thousandths were put there by the editor, so closing an
    // untouched new unit asks nothing.
    frmInsUIU& n = open(0);
    n.show();
    n.cmdAnnulla_Click();
    EXPECT_FALSE(n.visible());
}

// ---- Conferma

TEST_F(UnitEditorTest, ConfirmMarksTheUnitByWhatItWas) {
    // Each pair is OPERAZIONE before and after Conferma. Marks 2 and 3 survive a further change;
    // null, 0, 1 and the cancelled mark 4 all become 1, so confirming a cancelled unit makes it
    // live again.
    const std::pair<const char*, const char*> marks[] = {{"NULL", "1"}, {"0", "1"}, {"1", "1"}, {"2", "2"},
                                                         {"3", "3"}, {"4", "1"}};
    for (const auto& [before, after] : marks) {
        sql("DELETE FROM UIU");
        unit(13, "3", "250", before);
        frmInsUIU& f = open(13);
        f.cmdSave_Click();
        EXPECT_EQ(1, f.Salvato);
        EXPECT_EQ(after, rowsOf("SELECT OPERAZIONE FROM UIU WHERE PKID_UIU=13")) << before;
    }
    // The loop left unit 13 live with subalterno 3 and 250 thousandths. The new unit therefore
    // gets key 14, subalterno 4 and 1000 - 250 = 750.
    frmInsUIU& n = open(0);
    fill(n);
    n.txtConsistenza.setText("12.5");
    // RENDITA is not among the fields refused for being non-numeric: "abc" is stored as 0.0, while
    // the empty SUP_CAT is stored as null.
    n.txtRendita.setText("abc");
    n.txtSupCat.setText("");
    // An apostrophe, a semicolon and double quotes must reach the column as plain text. The note
    // is stored in upper case.
    n.txtNote.setText("L'ingresso; \"retro\"");
    n.cmdSave_Click();
    EXPECT_EQ(14, n.PkidUiu);
    EXPECT_EQ("14|4|A02|2|12.5|0.0|NULL|NULL|NULL|750|L'INGRESSO; \"RETRO\"|2",
              rowsOf("SELECT PKID_UIU, UNIMM, CATEGORIA, CLASSE, CONSISTENZA, RENDITA, SUP_CAT, ZONA, MICROZONA, "
                     "MILLESIMI_TERRENO, NOTE, OPERAZIONE FROM UIU WHERE PKID_UIU=14"));
}

TEST_F(UnitEditorTest, ConfirmRefusesMissingAndNonNumericFieldsWritingNothing) {
    frmInsUIU& f = open(0);
    f.txtSub.setText("");
    // All missing fields are reported in one message, one per line, so the clerk does not meet
    // them one at a time.
    boxes.expectMessage("\rInserire il subalterno\rInserire la classe\rInserire la categoria\r");
    f.cmdSave_Click();
    fill(f);
    // The comma in "12,5" is refused: a number is written with a point here, as in the "12.5" the
    // editor accepts and shows elsewhere.
    const std::pair<forms::TextBox*, const char*> bad[] = {{&f.txtSub, "3a"}, {&f.txtMillesimi, "12,5"}};
    for (const auto& [box, text] : bad) {
        // The box gets an acceptable value back after each refusal, so the next round has only one
        // fault. The subalterno was emptied above and gets "1"; the thousandths return to their
        // default.
        const std::string was = box->text();
        box->setText(text);
        boxes.expectMessage(frmInsUIU::kNumerico);
        f.cmdSave_Click();
        box->setText(was.empty() ? "1" : was);
    }
    // The literal is split because a hex escape takes every hex digit that follows, and the "b"
    // would otherwise become part of it. The two bytes are one UTF-8 character outside those a
    // note may hold.
    f.txtNote.setText("a\xC3\x9E" "b");
    boxes.expectMessage("re:.*non .* ammesso.*");
    f.cmdSave_Click();
    EXPECT_EQ(0, f.Salvato);
    EXPECT_EQ("", rowsOf("SELECT * FROM UIU"));
    // A subalterno of blanks passes the mandatory check.
    f.txtNote.setText("");
    f.txtSub.setText(" ");
    f.cmdSave_Click();
    EXPECT_EQ(1, f.Salvato);
    // The blank is stored as null and not as text, which makes this a unit without subalterno like
    // unit 12 in the load test.
    EXPECT_EQ("NULL", rowsOf("SELECT UNIMM FROM UIU"));
}

TEST_F(UnitEditorTest, AFailedWriteLeavesThePackageAndTheDialogAsTheyWere) {
    unit(13, "3", "250", "0");
    sql("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO) "
        "VALUES (2, 13, 7, '12', 'VIA', 'ROMA', 'A', 1, 1)");
    frmInsUIU& f = open(13);
    f.show();
    f.txtNote.setText("NUOVA");
    f.lstCivici.item(1).setSelected(true);
    f.cmdRemCivi_Click();
    // The trigger makes just the document insert fail. The changed note and the removed address
    // belong to the same Conferma, so finding both still as stored shows that the save is all or
    // nothing.
    sql("CREATE TRIGGER NO_INS BEFORE INSERT ON IMMUIU BEGIN SELECT RAISE(ABORT, 'no'); END");
    CommonDialog::SetChooser([&](const CommonDialog::Request&) { return (dir.path() / "p.jpg").string(); });
    std::ofstream(dir.path() / "p.jpg") << "jpeg";
    // The answer for the description box is queued before the click, because cmdAddFoto_Click
    // shows that form modally and does not return until it is closed.
    modal.expect<frmInput>([](frmInput& in) { in.cmdOk.click(); });
    f.cmdAddFoto_Click();
    boxes.expectMessage(frmInsUIU::kSalvataggioFallito);
    f.cmdSave_Click();
    EXPECT_EQ(0, f.Salvato);
    // The dialog stays open after a failed save, so the clerk's entries are not lost.
    EXPECT_TRUE(f.visible());
    EXPECT_EQ("Nota|0", rowsOf("SELECT NOTE, OPERAZIONE FROM UIU"));
    EXPECT_EQ("1", rowsOf("SELECT COUNT(*) FROM CIVIUIU"));
    f.hide();
}

TEST_F(UnitEditorTest, AddressesAreRewrittenOnlyWhenTheListChanged) {
    unit(13, "3", "250", "0");
    // OPERAZIONE 7 is a value a rewrite does not produce, since rewritten addresses get 1. Finding
    // 7 after Conferma proves the row was left alone.
    sql("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO, OPERAZIONE) "
        "VALUES (2, 13, 7, '12', 'V. LE', 'ROMA', 'A', 1, 1, 7)");
    frmInsUIU& f = open(13);
    f.txtNote.setText("ALTRA");
    f.txtClasse.setText("3");
    f.cmdSave_Click();
    EXPECT_EQ("2|7", rowsOf("SELECT PKID_CIVI, OPERAZIONE FROM CIVIUIU")) << "an unchanged list is not touched";

    frmInsUIU& g = open(13);
    g.lstCivici.item(1).setSelected(true);
    g.cmdAddCivi_Click();  // the copy, with another flat
    // The copied address has to differ in at least one part, because the same flat would be
    // refused as already present.
    g.txtInterno.setText("4");
    g.cmdInsInd_Click();
    g.cmdSave_Click();
    // Once the list has changed, all of its rows are written again. The old address, marked 7
    // before, now has 1 just like the added one.
    EXPECT_EQ("2|13|7|12|V. LE|ROMA|A|1|1|1 ; 2|13|7|12|V. LE|ROMA|A|1|4|1",
              rowsOf("SELECT PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO, "
                     "OPERAZIONE FROM CIVIUIU ORDER BY rowid"));

    frmInsUIU& h = open(13);
    // The rows move up after each removal, so the first one is removed as many times as there were
    // rows at the start.
    for (int n = h.lstCivici.count(); n > 0; --n) {
        h.lstCivici.item(1).setSelected(true);
        h.cmdRemCivi_Click();
    }
    h.cmdSave_Click();
    EXPECT_EQ("0", rowsOf("SELECT COUNT(*) FROM CIVIUIU"));
}

// ---- Addresses

TEST_F(UnitEditorTest, TheProposalFillsOnlyEmptyBoxesFromThePackage) {
    unit(13, "3", "250", "0");
    // Each tuple is house number key, unit, staircase, floor and flat. Number 5 holds flats 1 and
    // 4, so 5 is proposed. Number 6 holds 9 and 10 and gives 11, which shows that flats compare as
    // numbers: as text "9" would be the highest and the proposal would be 10.
    for (const char* values : {"(5, 13, 'B', 2, 1)", "(5, 13, 'B', 2, 4)", "(6, 13, 'A', 0, 9)", "(6, 13, 'A', 0, 10)",
                               "(7, 13, 'AB', NULL, NULL)", "(8, 13, NULL, 1, NULL)"})
        sql(std::string("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO) VALUES ") + values);
    // What no row gives stays empty for the clerk, and a staircase the one-character box cannot
    // hold is not cut to fit.
    struct Case {
        const char* civico;
        const char* filledScala;
        std::string expected;
    } cases[] = {{"4", "", "||"},    {"5", "", "B|2|5"}, {"6", "", "A|0|11"},
                 {"5", "C", "C|2|5"}, {"7", "", "||"},    {"8", "", "|1|"}};
    for (const Case& c : cases) {
        frmInsUIU& f = open(13);
        // The proposal looks up the house number by the key in the box's tag, the same key a pick
        // leaves there. Number 4 has no rows and so gives three empty boxes.
        f.txtcivico.setTag(c.civico);
        // With "C" already typed, only the floor and flat are proposed; the "B" of the package
        // does not replace it.
        f.txtScala.setText(c.filledScala);
        f.ProponiScalaPianoInterno();
        EXPECT_EQ(c.expected, f.txtScala.text() + "|" + f.txtPiano.text() + "|" + f.txtInterno.text()) << c.civico;
    }
}

TEST_F(UnitEditorTest, ASubalternoLiveOnTheParcelIsRefused) {
    // 13 and 15 are live units 3 and 5; 14, 16 and 17 are cancelled units 4, 4 and 5.
    const std::vector<std::array<const char*, 3>> units = {
        {"13", "3", "NULL"}, {"14", "4", "4"}, {"15", "5", "1"}, {"16", "4", "4"}, {"17", "5", "4"}};
    auto reset = [&] {
        sql("DELETE FROM UIU");
        sql("DELETE FROM CIVIUIU");
        for (const auto& u : units) unit(std::stoi(u[0]), u[1], "100", u[2]);
        // Only cancelled unit 14 has an address, and it carries the cancelled mark 4 too.
        sql("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, OPERAZIONE) VALUES (5, 14, 'A', 1, 2, 4)");
    };
    struct Case {
        // A pk of 0 opens a new unit; proposed is the subalterno a transformation suggests, 0 for
        // none.
        std::int32_t pk, proposed;
        const char* sub;
        bool refused;
        const char* what;
    } cases[] = {
        // One unit that stays one: its own number is no claim against itself or cancelled units.
        {13, 0, "3", false, "a live unit keeping its own number"},
        {14, 0, "4", false, "a cancelled unit confirmed again, its number held only by another cancelled one"},
        {0, 0, "4", false, "a new unit on the number of cancelled units"},
        {15, 5, "5", false, "a live unit whose own number a transformation proposes"},
        // Two units that stay two: a live number is not given again.
        {17, 0, "5", true, "a cancelled unit confirmed again while a live unit holds its number"},
        {17, 5, "5", true, "a cancelled unit re-described by a transformation under a live number"},
        {0, 0, "3", true, "a new unit on a live number"},
        {0, 3, "3", true, "a transformation's proposal for a new unit"},
        {14, 3, "3", true, "a cancelled unit taking a live number"},
        {13, 5, "5", true, "a live unit taking a live number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // Both tables are kept as text, so a refused Conferma can be checked for leaving every row
        // and mark unchanged.
        const std::string before = rowsOf("SELECT * FROM UIU ORDER BY PKID_UIU") + "/" + rowsOf("SELECT * FROM CIVIUIU");
        frmInsUIU& f = open(c.pk, false, c.proposed);
        // Only a new unit needs its number typed in. A stored one opens with its own number or
        // with the proposal.
        if (c.pk == 0) f.txtSub.setText(c.sub);
        // With class and category filled, the subalterno is the only thing left that can be
        // refused.
        fill(f);
        if (c.refused) boxes.expectMessage(std::string("Il subalterno ") + c.sub + frmInsUIU::kSubalternoOccupato);
        f.cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ(c.refused ? 0 : 1, f.Salvato);
        if (c.refused) {
            EXPECT_EQ(before, rowsOf("SELECT * FROM UIU ORDER BY PKID_UIU") + "/" + rowsOf("SELECT * FROM CIVIUIU"));
        }
    }
    // Confirmed again, a cancelled unit is changed, and its addresses are live with it again.
    reset();
    fill(open(14));
    editor->cmdSave_Click();
    // The address list was not edited here, yet its mark goes from 4 to 1 with the unit's. The
    // join returns one row because unit 14 alone has an address.
    EXPECT_EQ("1|1", rowsOf("SELECT U.OPERAZIONE, C.OPERAZIONE FROM UIU U JOIN CIVIUIU C ON C.PKID_UIU=U.PKID_UIU"));
}

TEST_F(UnitEditorTest, AnAddressTheUnitHasIsRefused) {
    unit(13, "3", "250", "0");
    sql("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO) "
        "VALUES (11, 13, 1, '5B', 'VIA', 'ROMA', 'B', 1, 3)");
    // "b" matches staircase B and "03" matches flat 3, so case and leading zeros do not make
    // another flat. The message shows the staircase in upper case but the flat as typed. House
    // number "5b" under key 12 is refused whatever the flat, because "5B" is already listed under
    // key 11.
    struct Case {
        const char* what;
        const char* key;
        const char* number;
        std::array<const char*, 3> flat;
        std::string refusal;  // empty: added
    } cases[] = {
        {"the same flat", "11", "5B", {"b", "1", "03"}, "L'indirizzo VIA ROMA 5B, scala B, piano 1, interno 03"},
        {"the same number under another key", "12", "5b", {"B", "2", "4"}, "Il civico 5b di VIA ROMA"},
        {"another flat of the same number", "11", "5B", {"B", "2", "4"}, ""},
        {"another number of the street", "13", "7", {"B", "1", "3"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frmInsUIU& f = open(13);
        f.txtstrada.setText("VIA ROMA");
        // The tags carry the keys a pick would set: the street's on the street box, the house
        // number's on its own box. The checks need them as well as the visible text.
        f.txtstrada.setTag("1");
        f.txtcivico.setText(c.number);
        f.txtcivico.setTag(c.key);
        f.txtScala.setText(c.flat[0]);
        f.txtPiano.setText(c.flat[1]);
        f.txtInterno.setText(c.flat[2]);
        if (!c.refusal.empty()) boxes.expectMessage(c.refusal + frmInsUIU::kIndirizzoPresente);
        f.cmdInsInd_Click();
        EXPECT_EQ(0, boxes.pending());
        // One address is loaded from the package, so 2 means the new one was added and 1 that it
        // was refused.
        EXPECT_EQ(c.refusal.empty() ? 2 : 1, f.lstCivici.count());
    }
}

TEST_F(UnitEditorTest, AddChecksRunInOrderAndKeepPrefixAndNameApart) {
    unit(13, "3", "250", "0");
    frmInsUIU& f = open(13);
    // The checks run in the order street, house number, missing parts, numeric parts. Each step
    // below mends one fault, so the next message shows which check follows.
    boxes.expectMessage("Selezionare una strada!");
    f.txtcivico.setText("12");
    f.cmdInsInd_Click();
    // The street pick: a prefix holding a blank stays whole.
    modal.expect<frmFltStrada>([](frmFltStrada& s) {
        s.Selezionata = 7;
        s.Prefisso = "V. LE";
        s.Nome = "DEI MILLE";
        s.Descrizione = "V. LE DEI MILLE";
        s.hide();
    });
    f.cmdSelStra_Click();
    EXPECT_EQ("", f.txtcivico.text()) << "another street empties the house number";
    EXPECT_EQ("V. LE DEI MILLE", f.txtstrada.text());
    boxes.expectMessage("Selezionare un civico!");
    f.cmdInsInd_Click();
    f.txtcivico.setText("12");  // typed, without the pick's key
    boxes.expectMessage("Selezionare un civico!");
    f.cmdInsInd_Click();
    f.txtcivico.setTag("2");
    boxes.expectMessage("SCALA, PIANO, INTERNO sono obbligatori!");
    f.cmdInsInd_Click();
    f.txtScala.setText("A");
    f.txtPiano.setText("1");
    f.txtInterno.setText("3B");
    boxes.expectMessage(frmInsUIU::kNumerico);
    f.cmdInsInd_Click();
    // A refused address leaves the tag empty. This matters because the tag decides whether
    // Conferma rewrites the addresses and whether closing asks a question.
    EXPECT_EQ("", f.lstCivici.tag());
    f.txtInterno.setText("3");
    f.cmdInsInd_Click();
    EXPECT_EQ("X", f.lstCivici.tag());
    EXPECT_EQ(1, f.SSTab1.tab());
    const forms::ListItem& row = f.lstCivici.item(1);
    // The displayed "V. LE DEI MILLE" cannot be split back reliably at a blank, so prefix and name
    // must come from the picker's separate fields.
    EXPECT_EQ("V. LE|DEI MILLE|2|7", row.subItem("PP") + "|" + row.subItem("NN") + "|" + row.subItem("PKCIV") + "|" +
                                         row.subItem("PKIDSTRA"));
    // The same street again keeps the house number; a closed picker changes nothing.
    modal.expect<frmFltStrada>([](frmFltStrada& s) { s.hide(); });
    f.cmdSelStra_Click();
    EXPECT_EQ("12", f.txtcivico.text());
    EXPECT_EQ(0, boxes.beeps);
    // With no row selected, removing only beeps and the list stays as it is.
    f.lstCivici.item(1).setSelected(false);
    f.cmdRemCivi_Click();
    EXPECT_EQ(1, boxes.beeps);
    EXPECT_EQ(1, f.lstCivici.count());
}

TEST_F(UnitEditorTest, AHouseNumberPickPresetsThePickerAndReplacesTheStreet) {
    unit(13, "3", "250", "0");
    frmInsUIU& f = open(13);
    f.txtstrada.setTag("7");
    f.txtstrada.setText("VIA ROMA");
    // The picker's tag is emptied first, so the "7" seen inside it can only have been put there by
    // the editor.
    MainForm().FltCivi.txtStrada.setTag("");
    modal.expect<frmFltCivi>([](frmFltCivi& c) {
        EXPECT_EQ("7", c.txtStrada.tag());
        EXPECT_EQ("VIA ROMA", c.txtStrada.text());
        c.Selezionata = 2;
        c.PkidStrada = 9;
        c.DescrizioneStrada = "PIAZZA MONTE GRAPPA";
        c.DescrizioneCivico = "3";
        c.hide();
    });
    f.cmdGetCIVI_Click();
    // The pick brings its own street, so the street's text and key change together with the house
    // number. Otherwise house number 2 would be filed under street 7 instead of 9.
    EXPECT_EQ("PIAZZA MONTE GRAPPA|9|3|2", f.txtstrada.text() + "|" + f.txtstrada.tag() + "|" + f.txtcivico.text() +
                                               "|" + f.txtcivico.tag());
    EXPECT_EQ("||", f.txtScala.text() + "|" + f.txtPiano.text() + "|" + f.txtInterno.text())
        << "nothing known of the house number";
}

// ---- Documents

TEST_F(UnitEditorTest, PicturesTakeTheNextNumbersAndConfirmRecordsThem) {
    unit(13, "3", "250", "0");
    sql("INSERT INTO IMMUIU (PKID_UIU, UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE, STATO) "
        "VALUES (13, 3, 3, '13_3.JPG', 'Prospetto', 0)");
    std::ofstream(dir.path() / "a.jpg") << "first";
    CommonDialog::SetChooser([&](const CommonDialog::Request& r) {
        EXPECT_EQ("Apri", r.title);
        return (dir.path() / "a.jpg").string();
    });
    frmInsUIU& f = open(13);
    modal.expect<frmInput>([](frmInput& in) { in.txtInserito.setText("Facciata 'nord'"); in.cmdOk.click(); });
    f.cmdAddFoto_Click();
    // Closing the description box does not cancel the picture: it is added with the description
    // "N.D.".
    modal.expect<frmInput>([](frmInput& in) { in.userClose(); });
    f.cmdAddFoto_Click();
    // The highest stored number is 3, so the two pictures become 4 and 5. The file name joins the
    // unit's key and that number, as in 13_4.JPG, whatever the chosen file was called.
    EXPECT_EQ((std::vector<std::string>{"Prospetto\t13_3.JPG#3", "Facciata 'nord'\t13_4.JPG#0", "N.D.\t13_5.JPG#0"}),
              documents(f));
    // The copy is made when the picture is added, before Conferma writes its row.
    EXPECT_EQ("first", testing_support::readFile(documents::Current() / "13_5.JPG"));
    // A picture whose copy fails is not listed.
    fs::remove(dir.path() / "a.jpg");
    modal.expect<frmInput>([](frmInput& in) { in.cmdOk.click(); });
    boxes.expectMessage(frmInsUIU::kCopiaFallita);
    f.cmdAddFoto_Click();
    EXPECT_EQ(3, f.lstDocumenti.listCount());
    // The stored document is taken off the list here, but its row goes only with Conferma. Numbers
    // 4 and 5 are kept and do not move down into its place.
    f.lstDocumenti.setListIndex(0);
    f.cmdRemFoto_Click();
    f.cmdSave_Click();
    EXPECT_EQ("3|4|13_4.JPG|Facciata 'nord'|1 ; 3|5|13_5.JPG|N.D.|1",
              rowsOf("SELECT UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE, STATO FROM IMMUIU ORDER BY PROG_IMM"));
}

TEST_F(UnitEditorTest, RemovedDocumentsStayWhenTheEditorIsCancelled) {
    unit(13, "3", "250", "0");
    sql("INSERT INTO IMMUIU (PKID_UIU, UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE) "
        "VALUES (13, 3, 1, '13_1.JPG', 'Pianta')");
    frmInsUIU& f = open(13);
    f.lstDocumenti.setListIndex(0);
    f.cmdRemFoto_Click();
    // The names of removed files are kept by the editor while the package still has their rows, so
    // cancelling loses nothing.
    EXPECT_EQ(std::vector<std::string>{"13_1.JPG"}, f.FileRimossi());
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::Yes);
    f.cmdAnnulla_Click();
    EXPECT_EQ("1", rowsOf("SELECT COUNT(*) FROM IMMUIU"));
}

TEST_F(UnitEditorTest, ViewUsesCurrentThenUploadThenTheServer) {
    unit(13, "3", "250", "0");
    sql("INSERT INTO IMMUIU (PKID_UIU, UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE) "
        "VALUES (13, 3, 1, 'u13 1.jpg', 'Con spazio')");
    sql("INSERT INTO IMMUIU (PKID_UIU, UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE) "
        "VALUES (13, 3, 2, '13_2.JPG', 'In attesa')");
    sql("INSERT INTO IMMUIU (PKID_UIU, UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE) "
        "VALUES (13, 3, 3, 'vuoto.jpg', 'Vuoto')");
    sql("INSERT INTO IMMUIU (PKID_UIU, UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE) VALUES (13, 3, 4, 'run.sh', 'Script')");
    fs::create_directories(server->filesDir());
    // The row says 'u13 1.jpg' and the file is in upper case, so the name must be turned to upper
    // case before it is requested or opened.
    std::ofstream(server->filesDir() / "U13 1.JPG") << "jpeg";
    std::ofstream(server->filesDir() / "VUOTO.JPG");
    std::ofstream(server->filesDir() / "RUN.SH") << "#!/bin/sh";
    fs::create_directories(documents::Upload());
    // A file waiting in the upload folder has the ISTAT code in front of its name: "012" and
    // "13_2.JPG" give "01213_2.JPG". Viewing copies it to the current folder without that prefix.
    std::ofstream(documents::Upload() / "01213_2.JPG") << "saved";
    frmInsUIU& f = open(13, true);  // read-only still views
    for (int i = 0; i < 3; ++i) {
        f.lstDocumenti.setListIndex(i);
        f.cmdLoadFoto_Click();
    }
    EXPECT_EQ((std::vector<std::string>{"U13 1.JPG", "13_2.JPG"}), opened);
    EXPECT_EQ("saved", testing_support::readFile(documents::Current() / "13_2.JPG"));
    EXPECT_FALSE(fs::exists(documents::Current() / "VUOTO.JPG")) << "an empty reply is deleted";
    // Three views make two requests, for the first and third documents. The second was found in
    // the upload folder and never asked for.
    const auto asked = requestsWith("qlxJsDWN");
    ASSERT_EQ(2u, asked.size());
    EXPECT_NE(std::string::npos, asked[0].find("filename=U13 1.JPG")) << asked[0];
    EXPECT_NE(std::string::npos, asked[0].find("200")) << asked[0];
    // A second view opens the file already here without a request.
    f.lstDocumenti.setListIndex(0);
    f.cmdLoadFoto_Click();
    EXPECT_EQ(2u, requestsWith("qlxJsDWN").size());
    // A type off the list is fetched but never opened.
    opened.clear();
    f.lstDocumenti.setListIndex(3);
    boxes.expectMessage(documents::kTipoNonConsentito);
    f.cmdLoadFoto_Click();
    EXPECT_TRUE(opened.empty());
}

// ---- The transformation's documents in the workspace

void writeZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, z);
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
        // zip_close. The strings in entries must therefore stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(0, zip_close(z));
}

std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (int i = 0; i < W().lstFiles.listCount(); ++i) out.push_back(W().lstFiles.list(i));
    return out;
}

// The default "?" tells an entry that is not there from one that is there but empty.
std::string what() { return IniFiles::ReadIniString("MAIN", "WHAT", "?", (fs::path(TempFolder) / "whatui.dat").string()); }

TEST_F(UnitEditorTest, TransformationDocumentsAreFetchedOnceAndListed) {
    // Each protocol is stored with a trailing blank, and the third also in lower case. The archive
    // is found only if the name is trimmed and turned to upper case, as in VA0066600.ZIP.
    for (const auto& [id, prot] : {std::pair{601, "VA0012400"}, std::pair{602, "VA0099999"}, std::pair{603, "va0066600"}})
        sql("INSERT INTO FRAZ (ID_TRASF, PROT_TIF) VALUES (" + std::to_string(id) + ", '" + prot + " ')");
    fs::create_directories(server->filesDir());
    writeZip(server->filesDir() / "VA0012400.ZIP", {{"tav.pdf", "pdf"}, {"scan/p1.tif", "tif"}, {"foto.JPG", "jpg"}});
    // The second entry would land outside the download folder. An acceptable entry comes before
    // it, so an archive unpacked up to the bad name would leave ok.pdf behind.
    writeZip(server->filesDir() / "VA0066600.ZIP", {{"ok.pdf", "pdf"}, {"../x", "x"}});
    auto fetches = [] { return requestsWith("qlxJsDWN").size(); };

    W().IdTrasfCorrente = 601;
    // The last argument is 1 when the person asks for the documents and 0 for a plain refresh,
    // which uses what is already here and sends no request.
    uiudocs::CaricaDocumentazione(W(), 0);
    EXPECT_TRUE(listed().empty()) << "never downloaded: nothing until asked";
    EXPECT_EQ(0u, fetches());
    uiudocs::CaricaDocumentazione(W(), 1);
    // The list is sorted by name and shows files in subfolders by their path inside the archive.
    EXPECT_EQ((std::vector<std::string>{"foto.JPG", "scan/p1.tif", "tav.pdf"}), listed());
    EXPECT_EQ("jpg", testing_support::readFile(fs::path(DownloadFolder) / "foto.JPG"));
    EXPECT_EQ("VA0012400", what());
    EXPECT_EQ(1u, fetches());
    uiudocs::CaricaDocumentazione(W(), 0);
    uiudocs::CaricaDocumentazione(W(), 0);
    EXPECT_EQ(1u, fetches()) << "later refreshes fetch nothing";
    EXPECT_EQ(3u, listed().size());

    // A transformation whose archive does not arrive can be asked for again.
    W().IdTrasfCorrente = 602;
    uiudocs::CaricaDocumentazione(W(), 1);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ("", what());
    uiudocs::CaricaDocumentazione(W(), 1);
    // One request for the first archive and two for the one that did not arrive make three: a
    // failure is not remembered as a finished download.
    EXPECT_EQ(3u, fetches());

    // A hostile archive is refused whole.
    W().IdTrasfCorrente = 603;
    boxes.expectMessage(uiudocs::kArchivioNonValido);
    uiudocs::CaricaDocumentazione(W(), 1);
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(fs::exists(fs::path(DownloadFolder) / "ok.pdf"));
    EXPECT_FALSE(fs::exists(fs::path(TempFolder) / "x"));
    EXPECT_FALSE(fs::exists(fs::path(TempFolder) / "VA0066600.ZIP")) << "a refused archive is not kept";
    uiudocs::CaricaDocumentazione(W(), 0);  // nothing left to refuse again

    // No transformation: the folder and the list are emptied.
    W().IdTrasfCorrente = 601;
    uiudocs::CaricaDocumentazione(W(), 0);  // unpacked again from the kept archive
    EXPECT_EQ(3u, listed().size());
    // An IdTrasfCorrente of 0 means no transformation is selected.
    W().IdTrasfCorrente = 0;
    uiudocs::CaricaDocumentazione(W(), 0);
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(fs::exists(fs::path(DownloadFolder) / "tav.pdf"));
    EXPECT_FALSE(fs::exists(fs::path(DownloadFolder) / "scan")) << "its folders go too";
}

TEST_F(UnitEditorTest, TheFileMenuComesOnlyWithTheRightButtonAndIsForTheRowPressed) {
    std::vector<std::string> shown;
    int choice = -1;
    // Stands in for the person at the menu: it records which menu was shown and returns the index
    // of the picked entry, -1 for none.
    forms::PopupMenu::SetRunner([&](const forms::PopupMenu& m, const QPoint&) {
        shown.push_back(m.name());
        return choice;
    });
    fs::create_directories(DownloadFolder);
    std::ofstream(fs::path(DownloadFolder) / "tav.pdf") << "pdf";
    std::ofstream(fs::path(DownloadFolder) / "run.desktop") << "[Desktop Entry]";
    W().lstFiles.clear();
    W().lstFiles.addItem("run.desktop");
    W().lstFiles.addItem("tav.pdf");
    W().lstFiles.setListIndex(-1);
    // Button 2 is the right one. A right press with no row selected shows no menu, and neither
    // does a left press on a selected row.
    uiudocs::lstFiles_MouseDown(W(), 2);
    W().lstFiles.setListIndex(1);
    uiudocs::lstFiles_MouseDown(W(), 1);
    EXPECT_TRUE(shown.empty());
    choice = 0;  // "Apri"
    uiudocs::lstFiles_MouseDown(W(), 2);
    EXPECT_EQ(std::vector<std::string>{"MNU_FILES"}, shown);
    EXPECT_EQ((fs::path(DownloadFolder) / "tav.pdf").string(), PopUIU().aFileName);
    W().lstFiles.setListIndex(0);
    // The menu still comes up for this type, and the refusal follows when "Apri" is picked. The
    // list of opened files therefore keeps only tav.pdf.
    boxes.expectMessage(documents::kTipoNonConsentito);
    uiudocs::lstFiles_MouseDown(W(), 2);
    EXPECT_EQ(std::vector<std::string>{"tav.pdf"}, opened);
    // "Salva con nome" copies where the person chose; the file's own path copies nothing.
    choice = 1;
    W().lstFiles.setListIndex(1);
    CommonDialog::SetChooser([&](const CommonDialog::Request& r) {
        EXPECT_EQ("Salva", r.title);
        return (dir.path() / "copia.pdf").string();
    });
    uiudocs::lstFiles_MouseDown(W(), 2);
    EXPECT_EQ("pdf", testing_support::readFile(dir.path() / "copia.pdf"));
    // A right press on another row selects it first, so the menu is for the file under the pointer.
    choice = -1;
    W().lstFiles.setListIndex(0);
    const QRect row = W().lstFiles.listWidget().visualItemRect(W().lstFiles.listWidget().item(1));
    // The handler takes its position in twips, so the centre of the row is converted from the
    // pixels Qt gives.
    uiudocs::lstFiles_MouseDown(W(), 2, forms::pixelsToTwips(row.center().x()), forms::pixelsToTwips(row.center().y()));
    EXPECT_EQ(1, W().lstFiles.listIndex());
    EXPECT_EQ((fs::path(DownloadFolder) / "tav.pdf").string(), PopUIU().aFileName);
    // The runner refers to locals of this test and TearDown does not clear it, so it must be
    // removed before they go out of scope.
    forms::PopupMenu::SetRunner({});
}

// Needs no fixture, as it only compares strings. The blank, "&", "#" and "%" must be escaped, or a
// file name would end its parameter early or be decoded wrongly: "A&B#C%D.JPG" becomes
// "A%26B%23C%25D.JPG".
TEST(UnitDocumentsTest, RequestsEncodeTheirValues) {
    const std::pair<const char*, const char*> names[] = {
        {"U13 1.JPG", "U13%201.JPG"}, {"A&B#C%D.JPG", "A%26B%23C%25D.JPG"}, {"VA0012400.ZIP", "VA0012400.ZIP"}};
    for (const auto& [name, encoded] : names)
        EXPECT_EQ(std::string("qlxJsDWN?function=download&filename=") + encoded + "&cosa=1&zippato=0&istat=012",
                  documents::UrlDocumentoUnita(name, "012"));
    // The archive request has its own values for cosa and zippato and carries no istat parameter.
    EXPECT_EQ("qlxJsDWN?function=download&filename=VA0012400.ZIP&cosa=2&zippato=1",
              documents::UrlArchivio("VA0012400.ZIP"));
}

}  // namespace
