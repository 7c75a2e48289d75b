// The logical deletions of a house number and of a street against the stand-in's demo rows,
// read back from the server's database: the questions, the one batch, the one timestamp, and
// nothing changed when the person declines or the batch fails.
#include "editor/streets/frmFltCivi.h"
#include "editor/streets/frmFltStrada.h"
#include "foundation/server/UserSession.h"
#include "foundation/text/UtilityVarie.h"
#include "tests/editor/shell/ShellFixture.h"
#include "tests/support/ServerPerTest.h"

namespace {

// The end stamp of a row that is still valid. Stamps are fourteen digits, year first, so comparing
// them as strings also compares them in time.
const std::string kOpen = "99991231000000";

// A server of its own for each test: the deletions end the demo rows the other tests read.
class DeletionTest : public testing_support::ServerPerTest<ShellFixture<testing_support::StandinStartupTest>> {
protected:
    void SetUp() override {
        ServerPerTest::SetUp();
        logIn("DEMO", "demo", file("login.dat"));
        CurrentUser = "DEMO";
        MainForm().show();
        // Comes last, so that the requests of the login are not counted among those of the
        // deletion.
        server->resetLog();
    }
    // Sets up the answer before the menu click that opens the picker. The lambda runs only then,
    // after this method has returned, which is why it holds a copy of id. An id of 0 stands for
    // leaving without a choice.
    void pickCivico(std::int32_t id) {
        modal.expect<frmFltCivi>([id](frmFltCivi& f) {
            EXPECT_EQ(1, f.SelezionaCivico);
            f.Selezionata = id;
            f.hide();
        });
    }
    void pickStrada(std::int32_t id) {
        modal.expect<frmFltStrada>([id](frmFltStrada& f) {
            EXPECT_EQ(1, f.SelezionaStrada);
            f.Selezionata = id;
            f.hide();
        });
    }
    static std::vector<std::string> executes() { return requestsWith("function=execute"); }
    // "PKID|DATA_FINE_VAL" rows of a server table, in key and start order.
    static std::string ends(const std::string& table, const std::string& where) {
        // Each row becomes key|end and rows are joined by semicolons, as in
        // "5|20150630235959;5|99991231000000" for a street with one closed and one open row.
        // KEBOCIVI is keyed by house number, any other table passed here by street.
        return serverSql("SELECT group_concat(k || '|' || DATA_FINE_VAL, ';') FROM (SELECT " +
                         std::string(table == "KEBOCIVI" ? "PKID_CIVI" : "PKID_STRA") + " AS k, DATA_FINE_VAL FROM " +
                         table + " WHERE " + where + " ORDER BY k, DATA_INIZIO_VAL)");
    }
};

TEST_F(DeletionTest, HouseNumberWithoutLinksAsksOnceAndNoSendsNothing) {
    pickCivico(4);
    boxes.expectMessage("Procedo con la cancellazione?", prompt::No);
    MainForm().MNU_CANCELLA_CIVICO.click();
    EXPECT_TRUE(executes().empty());
    EXPECT_EQ("4|" + kOpen, ends("KEBOCIVI", "PKID_CIVI=4"));

    // Taken before the click, this is the lower bound for the stamp the deletion writes; an end
    // equal to it, within the same second, still passes.
    const std::string before = UtilityVarie::GetNowStamp();
    pickCivico(4);
    boxes.expectMessage("Procedo con la cancellazione?", prompt::Yes);
    boxes.expectMessage("Civico eliminato.");
    MainForm().MNU_CANCELLA_CIVICO.click();
    ASSERT_EQ(1u, executes().size());
    const std::string end = serverSql("SELECT DATA_FINE_VAL FROM KEBOCIVI WHERE PKID_CIVI=4");
    EXPECT_GE(end, before);
    EXPECT_LT(end, kOpen);
    // The other house numbers of the street keep their ends.
    EXPECT_EQ("5|" + kOpen + ";6|20100101000000", ends("KEBOCIVI", "PKID_STRA=3 AND PKID_CIVI<>4"));
}

TEST_F(DeletionTest, LinkedHouseNumberNamesItsValidUnitsAndNoEndsTheCommand) {
    pickCivico(5);
    // The 3 is the number of open rows that house number 5 has in KEBOCIVI_UIU. The letters
    // \xC3\xA8 and \xC3\xA0 are UTF-8 bytes; the space after each ends the hex escape, which would
    // otherwise take in a following hex digit.
    boxes.expectMessage("Attenzione, il civico indicato \xC3\xA8 collegato con 3 unit\xC3\xA0 immobiliari, si vuole "
                        "procedere con la cancellazione del civico?",
                        prompt::No);
    MainForm().MNU_CANCELLA_CIVICO.click();
    EXPECT_TRUE(executes().empty());
    EXPECT_EQ("5|" + kOpen, ends("KEBOCIVI", "PKID_CIVI=5"));
    // No choice in the picker: nothing is asked or sent.
    server->resetLog();
    // No message is expected here, and the check covers requests of every function, not just
    // execute.
    pickCivico(0);
    MainForm().MNU_CANCELLA_CIVICO.click();
    EXPECT_TRUE(requestsWith("function=").empty());
}

TEST_F(DeletionTest, RenamedStreetClosesOnlyItsOpenRowsInOneBatch) {
    pickStrada(5);
    boxes.expectMessage("Attenzione, la strada indicata \xC3\xA8 collegata con 1 civici, si vuole procedere con la "
                        "cancellazione della strada e dei civici?",
                        prompt::Yes);
    boxes.expectMessage("Procedo con la cancellazione?", prompt::Yes);
    boxes.expectMessage("Strada eliminata.");
    MainForm().MNU_CANCELLA_STRADA.click();
    ASSERT_EQ(1u, executes().size());
    // Read from the one house number of the street and then compared with the rows of all three
    // tables, so a stamp taken anew for each table would fail once the second changes.
    const std::string now = serverSql("SELECT DATA_FINE_VAL FROM KEBOCIVI WHERE PKID_CIVI=7");
    ASSERT_NE(kOpen, now);
    // The row of the former name keeps its end of 2015; only the open row gets the new stamp.
    EXPECT_EQ("5|20150630235959;5|" + now, ends("KEBODSTR", "PKID_STRA=5"));
    EXPECT_EQ("7|" + now, ends("KEBOCIVI", "PKID_STRA=5"));
    EXPECT_EQ("5|" + now, ends("KEBOSTRA", "PKID_STRA=5"));
    // The unit links are counted, never closed.
    EXPECT_EQ("3", serverSql("SELECT COUNT(*) FROM KEBOCIVI_UIU WHERE PKID_CIVI=5 AND DATA_FINE_VAL='" + kOpen + "'"));
}

TEST_F(DeletionTest, FailingBatchChangesNothingAndThenGoesThroughWhole) {
    // Both lists are kept whole from before the fault, so a row closed by a statement that ran
    // ahead of the failing one would show up as a difference.
    const std::string streets = ends("KEBODSTR", "PKID_STRA=3"), civici = ends("KEBOCIVI", "PKID_STRA=3");
    server->fault("statement", "3");
    pickStrada(3);
    boxes.expectMessage("re:collegata con [12] civici", prompt::Yes);
    boxes.expectMessage("Procedo con la cancellazione?", prompt::Yes);
    boxes.expectMessage("re:.", prompt::OK, "SQL");
    MainForm().MNU_CANCELLA_STRADA.click();
    EXPECT_EQ(streets, ends("KEBODSTR", "PKID_STRA=3"));
    EXPECT_EQ(civici, ends("KEBOCIVI", "PKID_STRA=3"));
    EXPECT_EQ("3|" + kOpen, ends("KEBOSTRA", "PKID_STRA=3"));

    // The same command again, with no call to lift the fault: both questions come back as before,
    // and this time the batch goes through.
    pickStrada(3);
    boxes.expectMessage("re:collegata con [12] civici", prompt::Yes);
    boxes.expectMessage("Procedo con la cancellazione?", prompt::Yes);
    boxes.expectMessage("Strada eliminata.");
    MainForm().MNU_CANCELLA_STRADA.click();
    const std::string now = serverSql("SELECT DATA_FINE_VAL FROM KEBODSTR WHERE PKID_STRA=3");
    EXPECT_EQ("3|" + now, ends("KEBOSTRA", "PKID_STRA=3"));
    EXPECT_EQ("5|" + now + ";6|20100101000000", ends("KEBOCIVI", "PKID_STRA=3 AND PKID_CIVI<>4"));
    // House number 4 is left out of the list above, so this count covers it: no row of the street
    // may still be open.
    EXPECT_EQ("0", serverSql("SELECT COUNT(*) FROM KEBOCIVI WHERE PKID_STRA=3 AND DATA_FINE_VAL='" + kOpen + "'"));
}

}  // namespace
