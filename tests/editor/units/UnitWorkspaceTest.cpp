// The unit workspace against the stand-in's demo parcel L682/12/00101: the package's rows read
// back with sqlite3 at the official version and at a past date, failed reads, the unit list and
// its commands, the summary box, the flat-number check and the transformation drawing.
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "editor/stack/frmStackUiu.h"
#include "editor/streets/frmModiStrada.h"
#include "foundation/text/UtilityVarie.h"
#include "tests/editor/units/WorkspaceFixture.h"

namespace {

namespace fs = std::filesystem;

// Drives the unit workspace from parcel load to window layout and compares what it shows with the
// rows left in its local SQLite package. A test usually calls corr() to load the current parcel,
// changes the package by SQL or through a command, then reads the result back with local() and the
// list helpers. Expected message boxes are announced before the action that raises them.
// OPERAZIONE on units and addresses and STATO on documents carry the pending changes, so a test
// that leaves them set must accept the question the next load asks. Server rows changed along the
// way are put back, because later loads read them again; the street tests run on a server of their
// own instead.
class UnitWorkspaceTest : public WorkspaceFixture {};

// ---- Load

TEST_F(UnitWorkspaceTest, OfficialVersionLoadsTheParcelsRowsAndIsEditable) {
    // PLAV is filled for a given work list, so one has to be supplied here; without it the table
    // is not even requested.
    W().WorkListId = [] { return std::int32_t{7}; };
    corr();
    EXPECT_EQ(1, W().Modificabile);
    // A NULL OPERAZIONE means the row is as the server gave it. Later tests set markers from 0 to
    // 4 on top of this state, so a load that left anything else here would make a fresh parcel
    // look changed.
    EXPECT_EQ("1|1|NULL;101|2|NULL;103|3|NULL;104|4|NULL;105|5|NULL;106|6|NULL",
              local("SELECT PKID_UIU, UNIMM, OPERAZIONE FROM UIU ORDER BY UNIMM"));
    EXPECT_EQ("103|L682|12|00101| |3|20180601000000|99991231000000|20180601000000|A02|2|6.5|110.0|250|1|01|655.2|"
              "Ampliamento 2018|DEMO|NULL|NULL",
              local("SELECT * FROM UIU WHERE PKID_UIU=103"));
    // The links as they are: unit 1's link closed in 2012 comes too.
    EXPECT_EQ("5|1|3|3A|VIA|GARIBALDI|A|1|1|NULL;5|1|3|3A|VIA|GARIBALDI|A|1|2|NULL;1|1|1|10|VIA|ROMA|A|2|5|NULL;"
              "5|1|3|3A|VIA|GARIBALDI|B|0|NULL|NULL;5|1|3|3A|VIA|GARIBALDI|B|3|9|NULL;"
              "2|101|1|12|VIA|ROMA|A|1|3|NULL;2|103|1|12|VIA|ROMA|A|2|4|NULL;"
              "3|104|2|1|PIAZZA|MONTE GRAPPA|NULL|0|NULL|NULL;2|105|1|12|VIA|ROMA|B|1|1|NULL",
              local("SELECT * FROM CIVIUIU ORDER BY PKID_UIU, SCALA, PIANO, INTERNO"));
    // Pending rows of this sheet with the parcel as mother or daughter.
    EXPECT_EQ("601|00101|3|00101|8|0|0;601|00101|3|00101|9|0|0",
              local("SELECT ID_TRASF, PART_MADRE, UNIMM_MADRE, PART_FIGLIA, UNIMM_FIGLIA, FLAG_TIPO_TRASF, FLAG_LAVO "
                    "FROM FRAZ ORDER BY ID_TRASF, UNIMM_FIGLIA"));
    // Each document with the unit it belongs to.
    EXPECT_EQ("2|1|U101_1.jpg|Planimetria primo piano|NULL|NULL|101;3|1|U103_1.jpg|Planimetria 2018|NULL|NULL|103;"
              "3|2|U103_2.jpg|Prospetto|NULL|NULL|103",
              local("SELECT * FROM IMMUIU ORDER BY UNIMM, PROG_IMM"));
    EXPECT_EQ("L682|12|00101| |7|1|1|NULL;L682|12|00101| |7|2|3|NULL",
              local("SELECT COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, PROG_LAV, UNIMM, OPERAZIONE FROM PLAV "
                    "ORDER BY PROG_LAV"));
    // listRows() gives key, marker and unit number, so the empty middle field in "U1::1" means
    // that no change is pending. The key is "U" plus PKID_UIU, not the unit number: unit 2 is
    // U101.
    EXPECT_EQ("U1::1 U101::2 U103::3 U104::4 U105::5 U106::6", listRows());
    EXPECT_EQ("", W().ListaUIU.item("U106").subItem("MM")) << "Null thousandths show empty";
    EXPECT_EQ("16", W().ListaUIU.item("U106").subItem("SC"));
    EXPECT_EQ("VA - VARESE", W().lblComune.caption());
    EXPECT_EQ("FOGLIO: 12", W().lblfoglio.caption());
    EXPECT_EQ("PARTICELLA: 101", W().lblParticella.caption());
    EXPECT_EQ("1250.5", W().txtSupPart.text());
    // ctrl() puts the row's image number before its text. Image 1 goes with a passed or not yet
    // run check and image 2 with a problem, which lets one string test both.
    EXPECT_EQ("1 Controllo univocit\xC3\xA0 interni non eseguito", ctrl("X3"));
    EXPECT_EQ("2 Non tutte le unit\xC3\xA0 sono localizzate", ctrl("X1")) << "unit 6 has no address";
    EXPECT_EQ("1 La somma dei millesimi \xC3\xA8 <= 1000", ctrl("X2"));
    EXPECT_EQ("F R A Z I O N A M E N T O", W().lblOperazione.caption());
    // The identifier comes from the FRAZ rows just loaded, so the title and the current
    // transformation are set by the load itself, with no separate call.
    EXPECT_EQ(601, W().IdTrasfCorrente);
    EXPECT_EQ("ok", local("PRAGMA integrity_check"));
}

// At 1 January 2008 unit 3 was the row with key 102, while the official version has key 103 under
// the same number. The unit number alone therefore does not identify a unit across versions.
TEST_F(UnitWorkspaceTest, PastDateLoadsThatDaysUnitsReadOnly) {
    W().VersionDate = [] { return std::string("20080101000000"); };
    corr();
    EXPECT_EQ(0, W().Modificabile);
    EXPECT_EQ("1|1;101|2;102|3;107|7", local("SELECT PKID_UIU, UNIMM FROM UIU ORDER BY UNIMM"));
    // Unit 1 has five links here, the same count as at the official version: the date picks the
    // units, and their links then come whatever their own dates are.
    EXPECT_EQ("1|5;101|1;102|1;107|1", local("SELECT PKID_UIU, COUNT(*) FROM CIVIUIU GROUP BY PKID_UIU"));
    EXPECT_EQ("2|U101_1.jpg;3|U102_1.jpg", local("SELECT UNIMM, NOMEFILE FROM IMMUIU ORDER BY UNIMM"));
    // The three buttons share one guard, so each must raise the message and go no further. A box
    // is announced per click because each one is used up by a single message.
    for (forms::CommandButton* b : {&W().cmdAggiungi, &W().cmdModifica, &W().cmdRimuovi}) {
        boxes.expectMessage("Impostare una particella corrente alla versione ufficiale!");
        b->click();
    }
    boxes.expectMessage("Impostare una particella corrente alla versione ufficiale!");
    W().lblOperazione_Click();
    // Viewing works at any date, read-only.
    std::vector<std::pair<std::int32_t, bool>> opened;
    // The hook stands in for the editor window and records the key and the read-only flag it was
    // called with. The first field of the result tells the workspace whether something was saved,
    // the second which unit.
    W().EditorUiu = [&](localdb::Database&, std::int32_t pk, std::int32_t, bool ro) {
        opened.emplace_back(pk, ro);
        return frmFltUIU::EsitoEditor{1, pk};
    };
    W().ListaUIU.doubleClick(nullptr);  // nothing selected yet
    W().ListaUIU.doubleClick(&W().ListaUIU.item("U107"));
    // One entry after two double clicks shows that the click on no row opened nothing. The flag is
    // true because the loaded version is not the official one.
    EXPECT_EQ((std::vector<std::pair<std::int32_t, bool>>{{107, true}}), opened);
    // The same parcel at the official version is editable again.
    W().VersionDate = [] { return kOpen; };
    corr();
    EXPECT_EQ(1, W().Modificabile);
}

// The requests are inspected as text here, since a wrongly quoted key could still return the right
// rows for the ordinary parcel.
TEST_F(UnitWorkspaceTest, ParcelKeysTravelAsLiteralsAndNoWorkListMeansNoRead) {
    corr();
    EXPECT_TRUE(requestsWith("KEBOPLAV").empty());
    const auto units = requestsWith("FROM KEBOUIU WHERE");
    ASSERT_EQ(1u, units.size());
    // An empty SUB is stored as one blank, so the condition must compare with ' '. Comparing with
    // an empty string would miss the parcel's rows.
    EXPECT_NE(std::string::npos, units[0].find("SUB=' '")) << units[0];
    // A quote in the key stays inside its literal: nothing matches, nothing breaks.
    corr("0'1", "A'");
    // A parcel without units is still a valid parcel at the official version, so it is editable
    // with an empty list. This differs from the state further down, where no parcel is current and
    // editing is off.
    EXPECT_EQ(1, W().Modificabile);
    EXPECT_EQ(0, W().ListaUIU.count());
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU"));
    // No parcel: the tables and the list are emptied, the rest stays.
    corr();
    ParticellaCorrente.Livello = 3;
    W().ImpostaEstremiCorrent();
    EXPECT_EQ(0, W().Modificabile);
    EXPECT_EQ(0, W().ListaUIU.count());
    EXPECT_EQ("0|0|0|0|0", local("SELECT (SELECT COUNT(*) FROM UIU), (SELECT COUNT(*) FROM CIVIUIU), (SELECT COUNT(*) "
                                 "FROM FRAZ), (SELECT COUNT(*) FROM IMMUIU), (SELECT COUNT(*) FROM PLAV)"));
    EXPECT_EQ("F R A Z I O N A M E N T O", W().lblOperazione.caption());
    // CATEGORIE is a lookup table that does not depend on the parcel, so emptying the parcel's
    // tables must leave its two rows in place.
    EXPECT_EQ("2", local("SELECT COUNT(*) FROM CATEGORIE"));
}

TEST_F(UnitWorkspaceTest, FailedReadEmptiesThePackageAndAsksToRetry) {
    // With no work list KEBOPLAV would not be read, and its turn in the loop below would raise no
    // failure.
    W().WorkListId = [] { return std::int32_t{7}; };
    // Each server table in turn cannot be read.
    for (const char* table : {"KEBOUIU", "KEBOPART", "KEBOPLAV", "KEBOCIVI_UIU", "KEBOFRAZUI", "KEBOUIU_IMM"}) {
        SCOPED_TRACE(table);
        // A good load comes first in each round, so the tables are full before the failing one and
        // the zeros checked afterwards prove that they were emptied.
        corr();
        W().txtSupPart.setText("before");
        serverSql(std::string("ALTER TABLE ") + table + " RENAME TO HIDDEN_T");
        boxes.expectMessage("re:.", prompt::OK, "SQL");
        boxes.expectMessage("Riprovare l'operazione!");
        corr();
        // The table gets its name back before the checks, so the server is whole again for the
        // next round and for later tests.
        serverSql(std::string("ALTER TABLE HIDDEN_T RENAME TO ") + table);
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ(0, W().Modificabile);
        EXPECT_EQ(0, W().ListaUIU.count());
        EXPECT_EQ("0|0|0|0|0", local("SELECT (SELECT COUNT(*) FROM UIU), (SELECT COUNT(*) FROM CIVIUIU), (SELECT "
                                     "COUNT(*) FROM FRAZ), (SELECT COUNT(*) FROM IMMUIU), (SELECT COUNT(*) FROM PLAV)"));
        // The text shows how far the load got. Units are read first, so their failure leaves
        // "before"; a failure on KEBOPART leaves the field blank; when a later table fails, the
        // area 1250.5 has already been written and stays.
        EXPECT_EQ(std::string(table) == "KEBOUIU" ? "before" : table == std::string("KEBOPART") ? "" : "1250.5",
                  W().txtSupPart.text());
        EXPECT_EQ("NESSUNA LAVORAZIONE", W().lblOperazione.caption());
        EXPECT_EQ(0, W().lstCtrl.count()) << "an empty package passes no check";
    }
}

// The same server row is used twice: first with a six-character category that makes the load fail,
// then corrected but with a NULL unit number, which must load.
TEST_F(UnitWorkspaceTest, OverlongOrNullServerValues) {
    // A category longer than its column: the load's failure path.
    serverSql("INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, CATEGORIA) "
              "VALUES (900, 'L682', 12, '00900', ' ', 1, '20000101000000', 'A02XYZ')");
    boxes.expectMessage("re:.", prompt::OK, "SQL");
    boxes.expectMessage("Riprovare l'operazione!");
    corr("00900");
    EXPECT_EQ(0, W().ListaUIU.count());
    // Null unit number and thousandths are shown empty.
    serverSql("UPDATE KEBOUIU SET CATEGORIA='A02', UNIMM=NULL WHERE PKID_UIU=900");
    corr("00900");
    ASSERT_EQ(1, W().ListaUIU.count());
    // Both fields after the key are empty: no marker and no number. A NULL number must not turn
    // into 0, which would read as a real unit number.
    EXPECT_EQ("U900::", listRows());
    EXPECT_EQ("", W().ListaUIU.item("U900").subItem("MM"));
    EXPECT_EQ("0", W().ListaUIU.item("U900").subItem("RR"));
    std::uint8_t skip = 1;
    W().RimuoviUiu(900, skip);
    // Cancelling goes by PKID_UIU, so a unit with no number can be cancelled like the others.
    EXPECT_EQ("U900:Can:", listRows());
    serverSql("DELETE FROM KEBOUIU WHERE PKID_UIU=900");
}

// Streets renamed through "Modifica nome strada" (VIA ROMA holds units 2, 3 and 5 of parcel 101,
// PIAZZA MONTE GRAPPA unit 4), on a server of the test's own: whatever prefix and name the register
// takes, the parcel loads its units with them whole, and two prefixes alike in their first ten
// characters stay two.
class LongStreetTest : public WorkspaceFixture {
protected:
    // The new server has to be in place before the first serverSql call, and the data must be
    // corrected before the base SetUp starts the workspace on it. Renames made in these tests stay
    // on this server and do not reach the other tests.
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        // The demo's flat held by a unit of another parcel too would stop the save.
        serverSql("UPDATE KEBOCIVI_UIU SET INTERNO=2 WHERE PKID_UIU=110");
        WorkspaceFixture::SetUp();
    }
    // The rename dialog's batch for the street, run as its button runs it.
    static void rename(int street, const std::string& prefix, const std::string& name) {
        // The dialog takes the street's key from the tag of txtStrada; its text can be anything,
        // hence the plain "strada". The fields are filled after load() and the handler is called
        // directly, so no window needs to be shown.
        frmModiStrada f(MainForm().FltStrada);
        f.load();
        f.txtStrada.setText("strada");
        f.txtStrada.setTag(std::to_string(street));
        f.ComuneStrada = "L682";
        f.txtPrefisso.setText(prefix);
        f.txtNewStrada.setText(name);
        // The server dates a rename: the next one waits for its clock to pass the last.
        ASSERT_TRUE(serverClockPast(
            serverSql("SELECT MAX(DATA_INIZIO_VAL) FROM KEBODSTR WHERE PKID_STRA=" + std::to_string(street))));
        f.cmdAggDati_Click();
        EXPECT_EQ(3, f.steps.highlighted()) << prefix;
        f.unload();
    }
};

TEST_F(LongStreetTest, EveryStreetTheRegisterTakesLoadsWhole) {
    const std::string seventy(70, 'N');
    const std::string longest(300, 'P');
    struct Case {
        const char* what;
        std::string prefix, name;
    } cases[] = {
        {"ten characters", "LUNGOLAGOX", "ROMA"},
        {"eleven", "LUNGOTEVERE", "ROMA"},
        {"with a blank", "STRADA COMUNALE", "ROMA"},
        {"sixteen", "CIRCONVALLAZIONE", "ROMA"},
        {"the longest name the register takes", "VIA", seventy},
        {"a prefix of three hundred", longest, "ROMA"},
    };
    // Street 1 is renamed again and again without being restored, so each case starts from the
    // previous one's name. That is harmless because a rename writes both prefix and name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rename(1, c.prefix, c.name);
        corr();
        // The count guards against a long street making the load fail or lose units: parcel 101
        // must still have its six.
        EXPECT_EQ(6, W().ListaUIU.count());
        // DISTINCT reduces the addresses on street 1 to one row if they all agree. A prefix cut
        // short, or stored differently for different units, would change the text or add a row.
        EXPECT_EQ("1|" + c.prefix + "|" + c.name, local("SELECT DISTINCT PKID_STRA, PREFISSO, NOME FROM CIVIUIU WHERE "
                                                        "PKID_STRA=1"));
    }
    // Alike in their first ten characters: two streets, two prefixes, each unit at its own.
    rename(1, "CIRCONVALLAZIONE NORD", "ROMA");
    // Both prefixes begin with "CIRCONVALL", so a store keyed on ten characters would give both
    // streets the same prefix. Unit 101 is on street 1 and unit 104 on street 2, which makes a
    // mix-up visible.
    rename(2, "CIRCONVALLAZIONE SUD", "ROMA");
    corr();
    EXPECT_EQ(6, W().ListaUIU.count());
    EXPECT_EQ("101|CIRCONVALLAZIONE NORD;104|CIRCONVALLAZIONE SUD",
              local("SELECT DISTINCT PKID_UIU, PREFISSO FROM CIVIUIU WHERE PKID_UIU IN (101, 104) ORDER BY PKID_UIU"));
    // And the parcel saves with them.
    W().DbUiu.execute("UPDATE UIU SET OPERAZIONE=1 WHERE UNIMM=2");
    boxes.acceptAll();
    W().cmdSave_Click();
    // Stops the test if no box was shown, because back() on an empty list is undefined.
    ASSERT_FALSE(boxes.messages.empty());
    EXPECT_EQ("Salvataggio completato: 1 unit\xC3\xA0 salvata.", boxes.messages.back().text);
    EXPECT_EQ(6, W().ListaUIU.count());
}

// The question depends on the markers in the package, so the changes are made by SQL alone. A
// marked unit and a marked document are tried separately, since either must be enough to ask.
TEST_F(UnitWorkspaceTest, UnsavedChangesAreAskedForBeforeTheyGo) {
    corr();
    W().DbUiu.execute("UPDATE UIU SET OPERAZIONE=1 WHERE PKID_UIU=101");
    boxes.expectMessage("Le modifiche non salvate andranno perse. Continuare?", prompt::No);
    corr("00102");
    EXPECT_EQ("1", local("SELECT OPERAZIONE FROM UIU WHERE PKID_UIU=101"));
    EXPECT_EQ("PARTICELLA: 101", W().lblParticella.caption());
    // corr("00102") has already moved the current parcel when the question comes. After a No it
    // must be moved back, or the next command would work on a parcel other than the one loaded.
    EXPECT_EQ("00101", ParticellaCorrente.PARTICELLA) << "the current parcel is the package's again";
    EXPECT_EQ(1, W().Modificabile);
    // Clearing the units' markers first leaves the document's STATO as the one pending change, so
    // the question that follows can come from nothing else.
    W().DbUiu.execute("UPDATE UIU SET OPERAZIONE=NULL");
    W().DbUiu.execute("UPDATE IMMUIU SET STATO=1 WHERE UNIMM=2");
    boxes.expectMessage("Le modifiche non salvate andranno perse. Continuare?", prompt::Yes);
    corr("00102");
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU"));
    // The second parcel: the accorpamento comes before the change of parcel.
    EXPECT_EQ("A C C O R P A M E N T O", W().lblOperazione.caption());
    EXPECT_EQ(501, W().IdTrasfCorrente);
    // After a save nothing is asked.
    corr();
    W().DbUiu.execute("UPDATE UIU SET OPERAZIONE=1");
    // Passing false loads again without the question, as after a save when the markers are already
    // dealt with. The package is refilled from the server, so the marker set just before is gone.
    W().ImpostaEstremiCorrent(false);
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU WHERE OPERAZIONE IS NOT NULL"));
}

TEST_F(UnitWorkspaceTest, EsciAndTheCloseBoxAskBeforeUnsavedChangesGo) {
    corr();
    W().DbUiu.execute("UPDATE UIU SET OPERAZIONE=1 WHERE PKID_UIU=101");
    // SQL changes the package but not the list. The row is rewritten here so that "Mod" can be
    // checked after the refused close.
    W().AggiornaRigaUiu(101);
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::No);
    MainForm().MNU_ESCI.click();
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::No);
    MainForm().userClose();
    // Both announced boxes were used, so the menu entry and the close box each asked once.
    EXPECT_EQ(0, boxes.pending());
    // A refused close must not leave the program half closed: the main window, the workspace and
    // the parcel stack all have to be still loaded, with the pending change in place.
    EXPECT_TRUE(MainForm().loaded());
    EXPECT_TRUE(W().loaded());
    EXPECT_TRUE(ParcelStack().loaded());
    EXPECT_EQ("1", local("SELECT OPERAZIONE FROM UIU WHERE PKID_UIU=101"));
    EXPECT_EQ("Mod", W().ListaUIU.item("U101").subItem("OP"));
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::Yes);
    MainForm().userClose();
    EXPECT_FALSE(MainForm().loaded());
}

TEST_F(UnitWorkspaceTest, LoadEmptiesTheCurrentDocumentsAndAFailedCreationClosesTheWindow) {
    const fs::path current = fs::path(DownloadFolder) / "current";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before its permissions change.
    std::ofstream(current / "old.jpg") << "x";
    // Read-only on purpose: emptying the folder must also get rid of files that may not be
    // written.
    fs::permissions(current / "old.jpg", fs::perms::owner_read);
    corr();
    // is_empty throws if the path does not exist, so this also requires that the folder itself is
    // kept.
    EXPECT_TRUE(fs::is_empty(current));
    corr();  // an empty folder is no error
    EXPECT_EQ(6, W().ListaUIU.count());

    // A new package whose categories cannot be read is closed and removed; the next use tries
    // again and the window goes.
    W().DbUiu.close();
    // The package is closed, marked as not open and deleted, so that ApriDbUiu has to create a new
    // one and read the categories from the server.
    W().DbUiuAperto = 0;
    fs::remove(pkg());
    server->fault("error", "ORA-00942: table or view does not exist");
    boxes.expectMessage("re:ORA-00942", prompt::OK, "SQL");
    W().ApriDbUiu();
    EXPECT_EQ(0, W().DbUiuAperto);
    // A package left behind without its categories would be opened as a complete one next time, so
    // the failed creation has to remove the file.
    EXPECT_FALSE(fs::exists(pkg()));
    // Set again for the second attempt: corr() finds no open package, tries to create it itself,
    // and this time the failure closes the window.
    server->fault("error", "ORA-00942: table or view does not exist");
    boxes.expectMessage("re:ORA-00942", prompt::OK, "SQL");
    corr();
    EXPECT_FALSE(W().loaded());
    corr();  // "corr" on the closed window asks the server nothing
    EXPECT_FALSE(W().loaded());
}

// ---- Commands, summary box

TEST_F(UnitWorkspaceTest, CancellingByMarker) {
    struct Case {
        const char* op;
        bool rowKept;
        const char* marker;
        const char* unit;  // UIU row after
        const char* addresses;
        const char* documents;
    };
    const Case cases[] = {
        {"NULL", true, "Can", "4", "4", "4"}, {"0", true, "Can", "4", "4", "4"},
        {"1", true, "Can", "4", "4", "4"},    {"2", false, "", "", "", ""},
        {"3", false, "", "", "", ""},
        // Already cancelled: a repeat changes nothing, documents filed under the number since included.
        {"4", true, "Can", "4", "1", "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        corr();
        W().DbUiu.execute(std::string("UPDATE UIU SET OPERAZIONE=") + c.op + " WHERE PKID_UIU=103");
        // Gives the addresses a marker other than NULL and 4, so the check can tell whether the
        // cancel wrote to them or left them alone.
        W().DbUiu.execute("UPDATE CIVIUIU SET OPERAZIONE=1 WHERE PKID_UIU=103");
        W().AggiornaRigaUiu(103);
        select("U101");  // the cancel names its unit, whatever is selected
        std::uint8_t skip = 1;
        W().RimuoviUiu(103, skip);
        forms::ListItem* row = W().ListaUIU.find("U103");
        EXPECT_EQ(c.rowKept, row != nullptr);
        if (row) {
            EXPECT_EQ(c.marker, row->subItem("OP"));
        }
        // local() returns an empty string when no row matches, which is how the deleted units of
        // cases 2 and 3 are recognised.
        EXPECT_EQ(c.unit, local("SELECT OPERAZIONE FROM UIU WHERE PKID_UIU=103"));
        EXPECT_EQ(c.addresses, local("SELECT DISTINCT OPERAZIONE FROM CIVIUIU WHERE PKID_UIU=103"));
        EXPECT_EQ(c.documents, local("SELECT DISTINCT STATO FROM IMMUIU WHERE UNIMM=3"));
        EXPECT_EQ("5", local("SELECT COUNT(*) FROM UIU WHERE PKID_UIU<>103"));
        boxes.acceptAll(prompt::Yes);  // the next load drops the changes
    }
}

// Documents carry both a unit number and a PKID_UIU, and two units can share a number for a while.
// Deleting by number would take unit 3's two server documents along with the new unit's picture.
TEST_F(UnitWorkspaceTest, CancellingANewUnitTakesOnlyItsOwnDocuments) {
    corr();
    const std::string server3 = local("SELECT NOMEFILE FROM IMMUIU WHERE UNIMM=3 ORDER BY PROG_IMM");
    ASSERT_EQ("U103_1.jpg;U103_2.jpg", server3);
    // A new unit with the number of unit 3, and a picture of its own.
    W().DbUiu.execute("INSERT INTO UIU (PKID_UIU, UNIMM, OPERAZIONE) VALUES (200, 3, 2)");
    W().DbUiu.execute("INSERT INTO IMMUIU (UNIMM, PROG_IMM, NOMEFILE, STATO, PKID_UIU) VALUES (3, 3, '200_3.JPG', 1, 200)");
    // A new unit alone with its number, its rows as a change of parcel brings them (no STATO).
    W().DbUiu.execute("INSERT INTO UIU (PKID_UIU, UNIMM, OPERAZIONE) VALUES (201, 9, 2)");
    W().DbUiu.execute("INSERT INTO IMMUIU (UNIMM, PROG_IMM, NOMEFILE, PKID_UIU) VALUES (9, 1, 'U9_1.jpg', 201)");
    std::uint8_t skip = 1;
    W().RimuoviUiu(200, skip);
    EXPECT_EQ(server3, local("SELECT NOMEFILE FROM IMMUIU WHERE UNIMM=3 ORDER BY PROG_IMM"));
    EXPECT_EQ("", local("SELECT * FROM UIU WHERE PKID_UIU=200"));
    // Unit 201's document has no STATO, so a delete limited to documents marked as new would leave
    // it behind without a unit.
    W().RimuoviUiu(201, skip);
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM IMMUIU WHERE UNIMM=9"));
}

// With 400 for unit 105 the parcel adds up to exactly 1000, so the other units hold 600; 401 gives
// 1001 and is the first value over the limit. Unit 106 is the one without an address, so
// cancelling it also turns X1 from 2 to 1.
TEST_F(UnitWorkspaceTest, SummaryBoxOverMarkersAndThousandths) {
    struct Case {
        const char* what;
        const char* sql;
        const char* x1;
        const char* x2;
        std::int32_t blocking;
    };
    const Case cases[] = {
        {"exactly 1000", "UPDATE UIU SET MILLESIMI_TERRENO=400 WHERE PKID_UIU=105", "2", "1", 0},
        {"1001 blocks", "UPDATE UIU SET MILLESIMI_TERRENO=401 WHERE PKID_UIU=105", "2", "2", 1},
        {"a cancelled unit counts for nothing",
         "UPDATE UIU SET MILLESIMI_TERRENO=5000, OPERAZIONE=4 WHERE PKID_UIU=106", "1", "1", 0},
        {"markers 0 to 3 count", "UPDATE UIU SET MILLESIMI_TERRENO=400, OPERAZIONE=3 WHERE PKID_UIU=106", "2", "2", 1},
        {"marker 0", "UPDATE UIU SET MILLESIMI_TERRENO=100, OPERAZIONE=0 WHERE PKID_UIU=106", "2", "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        corr();
        W().DbUiu.execute(c.sql);
        W().ControlliRiassuntivi();
        EXPECT_EQ(c.x1, ctrl("X1").substr(0, 1));
        EXPECT_EQ(c.x2, ctrl("X2").substr(0, 1));
        // An unlocated unit gives image 2 but does not block: the first case has X1 at 2 and a
        // count of 0. The count rises with the thousandths over 1000.
        EXPECT_EQ(c.blocking, W().AnomalieBloccanti);
        boxes.acceptAll(prompt::Yes);
    }
    corr();
    W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=2000 WHERE PKID_UIU=1");
    W().ControlliRiassuntivi();
    EXPECT_EQ("2 La somma dei millesimi \xC3\xA8 > 1000", ctrl("X2"));
    // The streets of the live units only, in name order.
    W().DbUiu.execute("UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU=1");
    W().ControlliRiassuntivi();
    std::string streets;
    // List items are numbered from 1, so the loop runs up to and including count().
    for (int i = 1; i <= W().lstStradeCivici.count(); ++i) {
        forms::ListItem& r = W().lstStradeCivici.item(i);
        streets += r.key() + "=" + r.subItem("PP") + " " + r.subItem("NN") + " " + r.subItem("CC") + ";";
    }
    // Unit 1 alone used VIA GARIBALDI and VIA ROMA 10, so both disappear with its addresses. VIA
    // ROMA 12 is shared by units 2, 3 and 5 but is listed once.
    EXPECT_EQ("X1=PIAZZA MONTE GRAPPA 1;X2=VIA ROMA 12;", streets);
}

TEST_F(UnitWorkspaceTest, CancelButtonRefreshesTheSummaryAndRefusesWithoutSelection) {
    corr();
    W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=900 WHERE PKID_UIU=106");
    W().ControlliRiassuntivi();
    // Unit 106 starts with no thousandths, and 900 takes the parcel over 1000. This must hold
    // first, or the zero checked after the cancel would prove nothing.
    ASSERT_EQ(1, W().AnomalieBloccanti);
    boxes.expectMessage("Selezionare un unit\xC3\xA0");
    W().cmdRimuovi.click();
    select("U106");
    W().cmdRimuovi.click();
    // The button recomputes the summary itself: the cancelled unit's 900 no longer counts, and no
    // call to ControlliRiassuntivi is needed here.
    EXPECT_EQ(0, W().AnomalieBloccanti);
    EXPECT_EQ("Can", W().ListaUIU.item("U106").subItem("OP"));
    boxes.expectMessage("Selezionare un unit\xC3\xA0");
    W().ListaUIU.item("U106").setSelected(false);
    W().cmdModifica.click();
}

TEST_F(UnitWorkspaceTest, EditorResultsRewriteTheRowAndTheSummary) {
    corr();
    std::vector<std::int32_t> opened;
    std::uint8_t save = 0;
    W().EditorUiu = [&](localdb::Database& db, std::int32_t pk, std::int32_t, bool ro) {
        EXPECT_FALSE(ro);
        opened.push_back(pk);
        if (save == 0) return frmFltUIU::EsitoEditor{};
        if (pk == 0) {
            db.execute("INSERT INTO UIU (PKID_UIU, UNIMM, MILLESIMI_TERRENO, OPERAZIONE) VALUES (107, 8, 900, 2)");
            return frmFltUIU::EsitoEditor{1, 107};
        }
        db.execute("UPDATE UIU SET CATEGORIA='C06', OPERAZIONE=1 WHERE PKID_UIU=" + std::to_string(pk));
        return frmFltUIU::EsitoEditor{1, pk};
    };
    W().cmdAggiungi.click();  // closed without saving
    EXPECT_EQ(6, W().ListaUIU.count());
    save = 1;
    W().cmdAggiungi.click();
    select("U101");
    W().cmdModifica.click();
    // The two zeros are the two clicks on Add, the first of them not saved. Modify passes the key
    // of the selected row.
    EXPECT_EQ((std::vector<std::int32_t>{0, 0, 101}), opened);
    EXPECT_EQ("Ins", W().ListaUIU.item("U107").subItem("OP"));
    EXPECT_EQ("C06", W().ListaUIU.item("U101").subItem("CC"));
    EXPECT_EQ("Mod", W().ListaUIU.item("U101").subItem("OP"));
    // The new unit's 900 thousandths take the sum over 1000, so the summary was recomputed after
    // the editor returned.
    EXPECT_EQ(1, W().AnomalieBloccanti);
    // Column sort by text.
    W().ListaUIU_ColumnClick(4);
    EXPECT_TRUE(W().ListaUIU.sorted());
    // Column numbers in the click event start at 1 and sort keys at 0, so column 4 gives key 3.
    EXPECT_EQ(3, W().ListaUIU.sortKey());
    boxes.acceptAll(prompt::Yes);
}

// ---- Flat numbers

TEST_F(UnitWorkspaceTest, FlatSharedWithAnotherParcelsUnitIsBold) {
    corr();
    W().MostraEsitoInterni();
    // Unit 105 is at house number 2, staircase B, floor 1, flat 1, and so is unit 110 of another
    // parcel. Only the unit in this package can be marked, because the other has no row in the
    // list.
    EXPECT_EQ("U105", boldRows());
    EXPECT_EQ("2 Gli interni specificati non sono univoci", ctrl("X3"));
    // CTRLCU holds the addresses being compared during a check. It has to be empty afterwards, or
    // the next check would compare against old rows.
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM CTRLCU"));
    const auto reads = requestsWith("FROM KEBOCIVI_UIU WHERE PKID_CIVI IN");
    ASSERT_EQ(1u, reads.size());
    // The house numbers of the package go into one request without repeats: nine links give four
    // keys. Number 2 occurs four times among the links but once in the list.
    EXPECT_NE(std::string::npos, reads[0].find("IN (1,2,3,5)")) << reads[0];
    // The other parcel's unit moves out: nothing clashes, the mark goes.
    serverSql("UPDATE KEBOCIVI_UIU SET INTERNO=2 WHERE PKID_UIU=110");
    W().MostraEsitoInterni();
    // Restored before the checks, which read what the window already shows and are not affected by
    // it.
    serverSql("UPDATE KEBOCIVI_UIU SET INTERNO=1 WHERE PKID_UIU=110");
    EXPECT_EQ("", boldRows());
    EXPECT_EQ("1 Gli interni non generano conflitti", ctrl("X3"));
    // A load resets the row's text, not its image.
    W().MostraEsitoInterni();
    corr();
    EXPECT_EQ("2 Controllo univocit\xC3\xA0 interni non eseguito", ctrl("X3"));
}

TEST_F(UnitWorkspaceTest, FlatCheckCases) {
    // The statements for the server run before those for the package, both after a fresh load. The
    // insertions on the server use keys 901 and 902, so a single delete at the end of each round
    // undoes them.
    struct Case {
        const char* what;
        std::vector<std::string> server;  // statements before, undone after
        std::vector<std::string> package;
        std::int32_t result;
        const char* bold;
    };
    // Unit 105 clashes with foreign unit 110 in the plain data. Cases that expect another result
    // therefore cancel or move it; where it is left alone it appears in the bold list, as in "U104
    // U105". Missing staircase and flat numbers count as equal, so unit 104 meets unit 901 on
    // floor 0 of house number 3.
    const Case cases[] = {
        {"two foreign units clashing mark nothing",
         {"INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO) VALUES (2, 901, 'C', 3, 3), "
          "(2, 902, 'C', 3, 3)"},
         {"UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU=105"},
         0,
         ""},
        {"missing staircases clash",
         {"INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO) VALUES (3, 901, NULL, 0, NULL)"},
         {},
         2,
         "U104 U105"},
        {"a staircase differing only in case is the same",
         {"INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO) VALUES (2, 901, 'a', 1, 3)"},
         {"UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU=105"},
         2,
         "U101"},
        {"the package's addresses replace a server unit's",
         {},
         {"UPDATE CIVIUIU SET INTERNO=7, OPERAZIONE=1 WHERE PKID_UIU=105"},
         0,
         ""},
        {"a new unit whose local key is a foreign unit's key still clashes with it",
         {},
         {"UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU=105", "UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU=105",
          "INSERT INTO UIU (PKID_UIU, UNIMM, OPERAZIONE) VALUES (110, 8, 2)",
          "INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, OPERAZIONE) VALUES (2, 110, 'B', 1, 1, 1)"},
         2,
         "U110"},
        {"two package units on one flat",
         {},
         {"UPDATE CIVIUIU SET SCALA='A', PIANO=1, INTERNO=3 WHERE PKID_UIU=105"},
         2,
         "U101 U105"},
        {"one unit listing a flat twice",
         {},
         {"INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, OPERAZIONE) SELECT PKID_CIVI, PKID_UIU, "
          "SCALA, PIANO, INTERNO, 1 FROM CIVIUIU WHERE PKID_UIU=103",
          "UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU=105"},
         2,
         "U103"},
        {"one unit on two flats of one house number",
         {},
         {"INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, OPERAZIONE) SELECT PKID_CIVI, PKID_UIU, "
          "SCALA, PIANO + 1, INTERNO, 1 FROM CIVIUIU WHERE PKID_UIU=103",
          "UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU=105"},
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        corr();
        for (const std::string& s : c.server) serverSql(s);
        for (const std::string& s : c.package) W().DbUiu.execute(s);
        // A unit inserted by SQL has no row in the list yet, and the check could not show it in
        // bold. Rewriting row 110 adds it.
        for (const std::string& s : c.package)
            if (s.find("INTO UIU") != std::string::npos) W().AggiornaRigaUiu(110);
        // The result is 0 when no flat of this package clashes and 2 when one does; 1 is kept for
        // a check that could not be made. A clash between two foreign units gives 0, as nothing
        // here can be corrected.
        EXPECT_EQ(c.result, W().VerificaInterni());
        EXPECT_EQ(c.bold, boldRows());
        EXPECT_EQ("0", local("SELECT COUNT(*) FROM CTRLCU"));
        serverSql("DELETE FROM KEBOCIVI_UIU WHERE PKID_UIU IN (901, 902)");
        boxes.acceptAll(prompt::Yes);
    }
}

TEST_F(UnitWorkspaceTest, FlatCheckWithoutAddressesOrServer) {
    corr();
    W().MostraEsitoInterni();
    ASSERT_EQ("U105", boldRows());
    // The server refuses: result 1 after the wrapper's box.
    server->fault("error", "ORA-01795: maximum number of expressions in a list is 1000");
    boxes.expectMessage("re:ORA-01795", prompt::OK, "SQL");
    W().MostraEsitoInterni();
    EXPECT_EQ("2 Impossibile controllare gli interni, riprovare", ctrl("X3"));
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM CTRLCU"));
    // No live address: no request, no mark left.
    W().DbUiu.execute("UPDATE CIVIUIU SET OPERAZIONE=4");
    // The log still holds the requests of the load and the two earlier checks. Clearing it makes
    // the empty result below speak for this check alone.
    server->resetLog();
    W().MostraEsitoInterni();
    EXPECT_TRUE(requestsWith("KEBOCIVI_UIU").empty());
    // The mark set on U105 at the start must be removed even when there is nothing to compare, or
    // the list would contradict the passed check.
    EXPECT_EQ("", boldRows());
    EXPECT_EQ("1 Gli interni non generano conflitti", ctrl("X3"));
}

// ---- Drawing

TEST_F(UnitWorkspaceTest, DrawingFollowsThePendingTransformation) {
    corr();
    // One box for the mother and one for each of the daughters 8 and 9. Box 1 is the mother, and
    // the leading zeros of "00101" are dropped in the caption.
    ASSERT_EQ(3, W().BoxesDrawn());
    EXPECT_EQ("101 (3)", W().lblPart(1).caption());
    EXPECT_EQ("101 (9)", W().lblPart(3).caption());
    EXPECT_EQ(870, W().lblPart(3).geometry().top);
    EXPECT_TRUE(W().lblPart(3).visible());
    EXPECT_EQ(2u, W().pictOperation.segments().size());

    // Replaces the pending transformations and draws them straight away, without a load, so the
    // window keeps its previous title wherever the drawing does not set one.
    auto fraz = [](const std::string& rows) {
        W().DbUiu.execute("DELETE FROM FRAZ");
        if (!rows.empty())
            W().DbUiu.execute("INSERT INTO FRAZ (ID_TRASF, PART_MADRE, SUB_MADRE, UNIMM_MADRE, PART_FIGLIA, SUB_FIGLIA, "
                              "UNIMM_FIGLIA, FLAG_TIPO_TRASF, DATA_LAV) VALUES " + rows);
        W().disegna_lavorazione();
    };
    // Three daughters, one named twice; an earlier transformation of another kind wins.
    fraz("(5, '00457', '2', 5, '00458', ' ', 1, '0', '20240102000000'), (5, '00457', '2', 5, '00459', ' ', 2, '0', "
         "'20240102000000'), (5, '00457', '2', 5, '00459', ' ', 2, '0', '20240102000000'), (5, '00457', '2', 5, "
         "'00460', 'A', 3, '0', '20240102000000'), (9, '00001', ' ', 1, '00002', ' ', 1, '4', '20240103000000')");
    // Transformation 5 is dated one day before 9, so it is drawn first although both are pending.
    // Nothing of 9 may appear among the boxes.
    EXPECT_EQ(5, W().IdTrasfCorrente);
    ASSERT_EQ(4, W().BoxesDrawn());
    std::string boxesAt;
    for (int i = 1; i <= 4; ++i)
        boxesAt += W().lblPart(i).caption() + "@" + std::to_string(W().lblPart(i).geometry().left) + "," +
                   std::to_string(W().lblPart(i).geometry().top) + ";";
    // A SUB other than blank follows a slash, so the mother is "457/2 (5)" and the first daughter
    // plain "458 (1)". Daughters stand 375 apart, at 495, 870 and 1245, and 00459 takes one place
    // though it has two rows.
    EXPECT_EQ("457/2 (5)@60,495;458 (1)@2700,495;459 (2)@2700,870;460/A (3)@2700,1245;", boxesAt);
    ASSERT_EQ(3u, W().pictOperation.segments().size());
    for (const auto& s : W().pictOperation.segments()) EXPECT_EQ(1275, s.x1) << "from the mother's right edge";
    EXPECT_EQ(622, W().pictOperation.segments()[0].y1);
    EXPECT_FALSE(W().lblPart.exists(5));
    // The same date twice: the smaller identifier; kinds 3 and an empty kind.
    fraz("(12, '00457', ' ', 5, '00458', ' ', 1, '3', '20240101000000'), (11, '00100', ' ', 2, NULL, NULL, NULL, '', "
         "'20240101000000')");
    // With equal dates the identifier decides, and 11 is taken although 12 was inserted first, so
    // the order of the rows must not matter.
    EXPECT_EQ(11, W().IdTrasfCorrente);
    EXPECT_EQ("F R A Z I O N A M E N T O", W().lblOperazione.caption()) << "an empty kind is a split";
    fraz("(12, '00457', ' ', 5, '00458', ' ', 1, '3', '20240101000000')");
    EXPECT_EQ("SEMPLICE ESISTENZA", W().lblOperazione.caption());
    ASSERT_EQ(1, W().BoxesDrawn());
    // The single box sits in the middle of the picture: a box 1215 wide, from 60 to 1275 in the
    // previous drawing, in a picture 4035 wide gives (4035 - 1215) / 2 = 1410. With no daughter
    // there are no lines to draw.
    EXPECT_EQ(1410, W().lblPart(1).geometry().left);
    EXPECT_TRUE(W().pictOperation.segments().empty());
    // An unknown kind clears the picture and keeps the title; the identifier is set all the same.
    fraz("(13, '00457', ' ', 5, '00458', ' ', 1, '7', '20240101000000')");
    EXPECT_EQ("SEMPLICE ESISTENZA", W().lblOperazione.caption());
    // The identifier is set before the kind is looked at, so it can name a transformation while
    // the picture is empty.
    EXPECT_EQ(13, W().IdTrasfCorrente);
    EXPECT_EQ(0, W().BoxesDrawn());
    EXPECT_FALSE(W().lblPart.exists(1));
    fraz("");
    EXPECT_EQ("NESSUNA LAVORAZIONE", W().lblOperazione.caption());
    // Zero stands for no pending transformation, so the 13 left by the previous drawing must not
    // survive.
    EXPECT_EQ(0, W().IdTrasfCorrente);
    // Only the template is left among the picture's labels.
    EXPECT_EQ(2, W().pictOperation.widget().findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

// ---- Window

TEST_F(UnitWorkspaceTest, LayoutFollowsTheWindowsSize) {
    // The left column is placed from the bottom up with gaps of 60: cmdSave ends at 6135, 60 above
    // the label at 6195, and lstFiles ends at 5640, 60 above the button. The bottom lists end at
    // 7965, which is 8025 - 60.
    W().Dispone(9660, 8025);
    auto at = [](forms::Control& c) {
        const forms::Geometry g = c.geometry();
        return std::to_string(g.left) + "," + std::to_string(g.top) + " " + std::to_string(g.width) + "x" +
               std::to_string(g.height);
    };
    EXPECT_EQ("60,6510 5265x1455", at(W().lstStradeCivici));
    EXPECT_EQ("60,6195 5265x255", at(W().lblStrCivi));
    EXPECT_EQ("5385,6510 4215x1455", at(W().lstCtrl));
    EXPECT_EQ("5385,6195 4215x255", at(W().lblCtrlAgg));
    EXPECT_EQ("4140,960 5445x5205", at(W().ListaUIU));
    // Only the size is compared: the text after the blank, width by height. The width is the
    // window's 9660 less 120.
    EXPECT_EQ("9540x810", at(W().pictInfoComu).substr(at(W().pictInfoComu).find(' ') + 1));
    EXPECT_EQ("60,5700 4035x435", at(W().cmdSave));
    EXPECT_EQ("60,4800 4035x840", at(W().lstFiles));
    EXPECT_EQ("60,4485 4035x255", at(W().lblfiles));
    EXPECT_EQ("60,1800 4035x2625", at(W().pictOperation));
    // Too small: the steps that would give a negative size are left out.
    W().Dispone(3000, 2000);
    // The position and size are those of the previous call, since the step for this control was
    // left out.
    EXPECT_EQ("60,1800 4035x2625", at(W().pictOperation));
    // The steps are skipped one by one, not all together: the width still follows the window, 3000
    // - 120 = 2880.
    EXPECT_EQ(2880, W().pictInfoComu.geometry().width);
}

}  // namespace
