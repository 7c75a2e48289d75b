// The territory window's three trees against the stand-in, level by level: keys, texts, images
// and busy texts; the work-list filters and their statements; the transformations' two views and
// repeats; a failed read at each level; the navigation tree's local levels, sheets and parcels.
#include "editor/dialogs/frmStatus.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/forms/LazyTree.h"
#include "platform/forms/Screen.h"
#include "tests/editor/territory/TerritoryFixture.h"

namespace {

using Lines = std::vector<std::string>;

class TerritoryTreesTest : public TerritoryTest {
protected:
    void SetUp() override {
        TerritoryTest::SetUp();
        // The trace keeps writing into this member through the pointer, which is why TearDown
        // detaches it before anything else.
        modMain::SetBusyTrace(&busy);
        // chooseList looks entries up by their text, so the combo has to be filled before a test
        // body runs; a strip that has already loaded its lists is left alone.
        if (strip().ElenchiGiaCaricati == 0) strip().cmdFillElenchi_Click();
    }
    void TearDown() override {
        modMain::SetBusyTrace(nullptr);
        // Cleaning up here rather than at the end of a test also covers a test that stopped at a
        // failed ASSERT. It only works while tests keep to these marks: list ids from 90, anomaly
        // codes beginning with Z, transformation ids from 900, and FLAG_LAVO '9' for rows that
        // were '0' before.
        serverSql("DELETE FROM KEBOLISTALAV WHERE ID_LAV >= 90; DELETE FROM KEBOPLAV WHERE ID_LAV >= 90;"
                  "DELETE FROM KEBOANOM WHERE COD_NAZIONALE LIKE 'Z%'; DELETE FROM KEBOFRAZUI WHERE ID_TRASF >= 900;"
                  "UPDATE KEBOFRAZUI SET FLAG_LAVO='0' WHERE FLAG_LAVO='9'");
        TerritoryTest::TearDown();
    }
    // The busy texts since the last call.
    Lines busyTexts() {
        Lines out;
        // Swapping with an empty vector both returns the texts and clears the trace, so a later
        // comparison sees only what happened in between.
        out.swap(busy);
        return out;
    }
    // A work list of the tests with rows (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, UNIMM) values.
    void testList(int id, const std::string& rows) {
        // `rows` is pasted in as the body of a VALUES clause, so quotes inside a value must
        // already be doubled. column1 to column6 are the names SQLite gives the columns of VALUES,
        // and the list id is added as the seventh value.
        serverSql("INSERT INTO KEBOLISTALAV VALUES (" + std::to_string(id) + ", '012', 2025, '20250101000000', 'Prova " +
                  std::to_string(id) + "', 5, 1)");
        // An empty `rows` would leave "VALUES " with nothing after it, which is not valid SQL;
        // skipping the insert gives a list without parcels.
        if (!rows.empty())
            serverSql("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, UNIMM, ID_LAV) SELECT "
                      "column1, column2, column3, column4, column5, column6, " + std::to_string(id) +
                      " FROM (VALUES " + rows + ")");
        // The combo still holds the entries of its last fill, so it is filled again before the new
        // "Prova" entry can be chosen.
        strip().cmdFillElenchi_Click();
        chooseList("Prova " + std::to_string(id));
    }
    // Gives the newest SELECT in the log, or "" when there is none, so it has to be asked right
    // after the expansion under test, before another one reads.
    std::string lastSelect() const {
        const auto s = selects();
        return s.empty() ? "" : s.back();
    }
    frmStatus& status() { return MainForm().Status; }

    Lines busy;
};

// Walks one work list from the root to the units. A key is a letter for the level followed by the
// code: P012, CL682, GL6820012 (comune L682, sheet 0012), then A with a running number for
// parcels, and U with that number and the unit.
TEST_F(TerritoryTreesTest, WorkListLevelByLevel) {
    chooseList("Revisione Varese");
    forms::TreeView& t = italia().TreeViewElenco;
    EXPECT_EQ((Lines{"NOK="}), children(t, "ITALIA"));
    busyTexts();
    struct Step {
        const char* key;
        Lines children;
        Lines busy;
    } steps[] = {
        {"ITALIA", {"P012=VARESE/2"}, {"Caricamento provincie elenco...", ""}},
        {"P012", {"CL682=VARESE/3"}, {"Caricamento comuni provincia da elenco: 012", ""}},
        {"CL682", {"GL6820012=12/4", "GL6820013=13/4"}, {"Caricamento fogli comune da elenco: L682", ""}},
        {"GL6820012",
         {"A1=101/5", "A2=102/5", "A3=104/5", "A4=105/A/5", "A5=106/5", "A6=107/5", "A7=108/5", "A8=109/5", "A9=110/5",
          "A10=111/5"},
         {"Caricamento particelle foglio da elenco: L682, 0012", ""}},
        {"A1", {"U1_1=1/7", "U1_2=2/7", "U1_3=3/7"}, {"Caricamento unimm da elenco", ""}},
        {"A4", {"UA4=Nessuna UIU/7"}, {"Caricamento unimm da elenco", ""}},
    };
    // The steps must stay in this order, as each expands a node that an earlier one created. A
    // load traces its text and then "" when it ends, and marks the node as loaded with the tag
    // "1".
    for (const Step& s : steps) {
        expand(t, s.key);
        EXPECT_EQ(s.children, children(t, s.key, true)) << s.key;
        EXPECT_EQ(s.busy, busyTexts()) << s.key;
        EXPECT_EQ("1", t.node(s.key).tag()) << s.key;
    }
    EXPECT_EQ("Pronto", status().lblStato(0).caption());
    // A2 has not been expanded, so it still has the placeholder it was built with: "NOK" plus the
    // parcel's running number.
    EXPECT_EQ((Lines{"NOK2=Errore/7"}), children(t, "A2", true));
    // A4 was the last node expanded. Its text "105/A" is sent as the stored pair '00105' and 'A',
    // and the sheet goes in unquoted with the zeros of its key.
    EXPECT_EQ("SELECT A.UNIMM FROM KEBOPLAV A WHERE NOT(A.UNIMM IS NULL) AND A.ID_LAV=20 AND A.COD_NAZIONALE='L682' "
              "AND A.FOGLIO=0012 AND A.PARTICELLA='00105' AND A.SUB='A' GROUP BY A.UNIMM",
              lastSelect());

    // Collapsing and expanding loaded levels reads nothing.
    const std::size_t before = selectCount();
    for (const char* k : {"P012", "CL682", "GL6820012", "A1"}) {
        t.node(k).setExpanded(false);
        t.node(k).setExpanded(true);
    }
    EXPECT_EQ(before, selectCount());

    // A second sheet takes the first one's parcels away with their units.
    expand(t, "GL6820013");
    // Parcel numbers start again at A1 for each sheet while keys are looked up over the whole
    // tree, so the parcels of two sheets cannot be there together.
    EXPECT_EQ((Lines{"A1=7", "A2=8", "A3=9", "A4=10", "A5=11"}), children(t, "GL6820013"));
    // The first sheet is back to its unread state, with one placeholder, no tag and folded, so
    // opening it again would read it again.
    EXPECT_EQ((Lines{"NOKL6820012=/4"}), children(t, "GL6820012", true));
    EXPECT_EQ("", t.node("GL6820012").tag());
    EXPECT_FALSE(t.node("GL6820012").expanded());
    EXPECT_EQ(nullptr, t.find("U1_3"));
    // Sheet(1) is the record of the work-list tree; the navigation tree's is Sheet(0). It names
    // the sheet whose parcels are shown and how many there are.
    EXPECT_EQ("GL6820013", italia().Sheet(1).LastSheetKey);
    EXPECT_EQ(5, italia().Sheet(1).ParcelCount);
}

// Goes through the four settings of the two toolbar buttons and checks both the parcels listed and
// the exact text of the statement that lists them.
TEST_F(TerritoryTreesTest, WorkListFiltersNarrowEveryStatement) {
    chooseList("Revisione Varese");
    forms::TreeView& t = italia().TreeViewElenco;
    forms::ToolbarButton& flt = italia().Toolbar2.button("flt");
    forms::ToolbarButton& only = italia().Toolbar2.button("onlyvali");
    // %D stands for the date stamp, which is put in for each case further down.
    const std::string anomaly = " AND B.TIPO_ANOM=7 AND A.COD_NAZIONALE=B.COD_NAZIONALE AND A.FOGLIO=B.FOGLIO AND "
                                "check_gis_data.ANOMALIA7(B.COD_NAZIONALE,B.FOGLIO,A.PARTICELLA,A.SUB,TO_DATE('%D',"
                                "'YYYYMMDDHH24MISS'))=1";
    struct Case {
        int flt, only;
        const char* date;
        Lines parcels;
        const char* from;
        std::string filter;
    } cases[] = {
        {0, 0, "", {"A1=101", "A2=102", "A3=104", "A4=105/A", "A5=106", "A6=107", "A7=108", "A8=109", "A9=110", "A10=111"},
         "KEBOPLAV A", ""},
        {1, 0, "", {"A1=101", "A2=104", "A3=105/A", "A4=107", "A5=108", "A6=109", "A7=111"}, "KEBOPLAV A",
         " AND DATA_LAV IS NULL"},
        {0, 1, "", {"A1=101", "A2=104", "A3=108"}, "KEBOPLAV A, KEBOANOM B", anomaly},
        {1, 1, "20240305140700", {"A1=101", "A2=104", "A3=108"}, "KEBOPLAV A, KEBOANOM B",
         " AND DATA_LAV IS NULL" + anomaly},
    };
    // The cases share one window, so the button states carry over. Each case differs from the one
    // before in at least one button, which rebuilds the tree; a case with the same buttons would
    // find its levels loaded and lastSelect would be out of date. The date stays chosen once set,
    // so the dated case comes last.
    for (const Case& c : cases) {
        if (*c.date) {
            strip().cmbDate.addItem("05/03/2024 14:07:00");
            strip().cmbDate.setListIndex(strip().cmbDate.newIndex());
        }
        // A click toggles the button, so it is clicked only when its state differs from the wanted
        // one. From the second case (1, 0) to the third (0, 1) both are clicked.
        if (flt.value() != c.flt) flt.click();
        if (only.value() != c.only) only.click();  // each click rebuilds the tree
        for (const char* k : {"ITALIA", "P012", "CL682", "GL6820012"}) expand(t, k);
        EXPECT_EQ(c.parcels, children(t, "GL6820012")) << c.flt << c.only;
        std::string filter = c.filter;
        // The strip's date is written day first: 05/03/2024 14:07:00 becomes 20240305140700. With
        // no date chosen the statement carries 99991231000000. Filters without the mark are left
        // as they are.
        if (auto at = filter.find("%D"); at != std::string::npos)
            filter.replace(at, 2, *c.date ? "20240305140700" : "99991231000000");
        EXPECT_EQ(std::string("SELECT A.PARTICELLA,A.SUB FROM ") + c.from +
                      " WHERE A.ID_LAV=20 AND A.COD_NAZIONALE='L682' AND A.FOGLIO=0012" + filter +
                      " GROUP BY A.PARTICELLA,A.SUB",
                  lastSelect());
    }
    // The last case expanded four levels with one SELECT each, so counting back from the end gives
    // province, comune, sheet and parcel. The province level matches anomalies by province alone,
    // the sheet level by comune and sheet, and neither calls the check function.
    const Lines s = selects();
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ("SELECT A.ISTATP FROM KEBOPLAV A, KEBOANOM B WHERE A.id_lav=20 AND DATA_LAV IS NULL AND B.TIPO_ANOM=7 AND "
              "A.ISTATP=B.ISTAT_Prov GROUP BY A.ISTATP",
              s[s.size() - 4]);
    EXPECT_EQ("SELECT A.FOGLIO FROM KEBOPLAV A, KEBOANOM B WHERE A.ID_LAV=20 AND A.COD_NAZIONALE='L682' AND DATA_LAV IS "
              "NULL AND B.TIPO_ANOM=7 AND A.COD_NAZIONALE=B.COD_NAZIONALE AND A.FOGLIO=B.FOGLIO GROUP BY A.FOGLIO",
              s[s.size() - 2]);
    busyTexts();
}

// Covers levels that come back empty and codes that could make keys collide or break a statement.
TEST_F(TerritoryTreesTest, WorkListEmptyLevelsAndAwkwardRows) {
    forms::TreeView& t = italia().TreeViewElenco;
    // No work list: a warning and the root stays shut.
    strip().cmbElenchi.clear();
    // The expected box has to be queued before the expansion that raises it. The empty trace
    // afterwards shows that the warning comes before any busy state begins.
    boxes.expectMessage("Selezionare un elenco di lavorazione!");
    expand(t, "ITALIA");
    EXPECT_FALSE(t.node("ITALIA").expanded());
    EXPECT_TRUE(busyTexts().empty());

    testList(90, "");
    expand(t, "ITALIA");
    EXPECT_EQ((Lines{"PPPPP=Nessuna provincia in lavorazione/1"}), children(t, "ITALIA", true));

    // Two provinces each without a comune under "onlyvali"; units of parcels 1 and 11; a code with a quote.
    std::string rows = "('A085', 1, '00001', ' ', 12, 12), ('X001', 1, '00001', ' ', 13, 1), "
                       "('Q''01', 3, '00001', ' ', 12, 1)";
    // Pads each number to five digits ("0000" before 2, "000" before 10), so that parcels 1 to 10
    // fill A1 to A10 and parcel 00011 becomes A11.
    for (int p = 2; p <= 10; ++p) rows += ", ('A085', 1, '" + std::string(p < 10 ? "0000" : "000") + std::to_string(p) + "', ' ', 12, 1)";
    rows += ", ('A085', 1, '00011', ' ', 12, 2)";
    testList(91, rows);
    for (const char* k : {"ITALIA", "P012", "CA085", "GA0850001", "A1", "A11"}) expand(t, k);
    // Unit 12 of parcel 1 and unit 2 of parcel 11 would both be "U112" without the underscore;
    // with it they are U1_12 and U11_2.
    EXPECT_EQ((Lines{"U1_12=12"}), children(t, "A1"));
    EXPECT_EQ((Lines{"U11_2=2"}), children(t, "A11"));
    // The doubled quote in the SQL stores the code as Q'01. The key carries the single quote, and
    // the two expansions below work only if the statements built from that code quote it
    // correctly.
    ASSERT_NE(nullptr, t.find("CQ'01"));
    expand(t, "CQ'01");
    EXPECT_EQ((Lines{"GQ'010003=3"}), children(t, "CQ'01"));
    expand(t, "GQ'010003");
    EXPECT_EQ((Lines{"A1=1"}), children(t, "GQ'010003"));

    // These anomalies lie in provinces 12 and 13 but in comuni that list 91 does not have. The
    // province level joins on the province only and still shows both; the comune level then finds
    // nothing. The province code in the "CCCCC" key keeps the two empty entries apart.
    serverSql("INSERT INTO KEBOANOM VALUES (7, 12, 'ZZ01', 1, NULL, NULL), (7, 13, 'ZZ02', 1, NULL, NULL)");
    italia().Toolbar2.button("onlyvali").click();
    for (const char* k : {"ITALIA", "P012", "P013"}) expand(t, k);
    EXPECT_EQ((Lines{"CCCCC012=Nessun comune/3"}), children(t, "P012", true));
    EXPECT_EQ((Lines{"CCCCC013=Nessun comune/3"}), children(t, "P013", true));
    busyTexts();
}

// Makes the read fail once at each level, then lets the same node load, which also provides the
// node for the next step.
TEST_F(TerritoryTreesTest, AFailedReadKeepsThePlaceholder) {
    chooseList("Revisione Varese");
    forms::TreeView& t = italia().TreeViewElenco;
    struct Step {
        const char* key;
        const char* placeholder;
    } steps[] = {{"ITALIA", "NOK"}, {"P012", "NOK012"}, {"CL682", "NOKL682"}, {"GL6820012", "NOKL6820012"}, {"A1", "NOK1"}};
    // A fault spoils one read only: the second expansion succeeds without the fault being cleared.
    // Each placeholder is "NOK" plus the node's key without its level letter, so GL6820012 has
    // NOKL6820012, and the root has plain NOK.
    for (const Step& s : steps) {
        server->fault("error", "ORA-03113: end-of-file on communication channel");
        boxes.expectMessage("re:ORA-03113", prompt::OK, "SQL");
        expand(t, s.key);
        EXPECT_NE(nullptr, t.find(s.placeholder)) << s.key;
        EXPECT_NE("1", t.node(s.key).tag()) << s.key;
        EXPECT_EQ(0, modMain::BusyCount()) << s.key;
        EXPECT_EQ("Pronto", status().lblStato(0).caption()) << s.key;
        EXPECT_TRUE(t.enabled());
        // Opening it again reads again.
        t.node(s.key).setExpanded(false);
        // The node was folded just before, so this is a real opening whatever state the failure
        // left it in.
        expand(t, s.key);
        EXPECT_EQ("1", t.node(s.key).tag()) << s.key;
    }
    // The last step has left sheet 12 open with its parcels and the units of A1, which is the
    // starting point for the failure on the second sheet.
    EXPECT_EQ(3u, children(t, "A1").size());
    // A failed sheet after an open one: its parcels gone, nothing stale left for the next sheet.
    server->fault("error", "ORA-03113: end-of-file on communication channel");
    boxes.expectMessage("re:ORA-03113", prompt::OK, "SQL");
    expand(t, "GL6820013");
    EXPECT_EQ(nullptr, t.find("A1"));
    // The old sheet's parcels are already gone when the new read fails, so the record must name
    // neither sheet; a key or a count left over would describe nodes that no longer exist.
    EXPECT_EQ("", italia().Sheet(1).LastSheetKey);
    EXPECT_EQ(0, italia().Sheet(1).ParcelCount);
    EXPECT_EQ((Lines{"NOKL6820012="}), children(t, "GL6820012"));
    t.node("GL6820013").setExpanded(false);
    expand(t, "GL6820013");
    EXPECT_EQ(5u, children(t, "GL6820013").size());
    busyTexts();
}

// The tree lists pending transformations (FLAG_LAVO '0') either by the parcels they generate or by
// the generating ones.
TEST_F(TerritoryTreesTest, TransformationsGeneratedAndGenerating) {
    forms::TreeView& t = italia().TreeViewFraz;
    // Each row sets up one case: 900 belongs to a province without a name and repeats sheet 1 of
    // C933, while 901 and 903 generate the same parcel 71 with 902 between them.
    serverSql("INSERT INTO KEBOFRAZUI (ISTATP, COD_NAZIONALE, FOGLIO, ID_TRASF, PART_MADRE, SUB_MADRE, PART_FIGLIA, "
              "SUB_FIGLIA, FLAG_LAVO) VALUES (99, 'C933', 1, 900, '00060', ' ', '00070', ' ', '0'),"
              " (13, 'C933', 2, 901, '00061', ' ', '00071', ' ', '0'), (13, 'C933', 2, 902, '00062', ' ', '00072', ' ', '0'),"
              " (13, 'C933', 2, 903, '00063', ' ', '00071', ' ', '0')");
    struct Step {
        const char* key;
        Lines children;
        Lines busy;
    } steps[] = {
        {"ITALIA", {"P012=VARESE/2", "P013=COMO/2", "P099=/2"}, {"Caricamento provincie frazionamenti...", ""}},
        {"P013", {"CC933=COMO/3"}, {"Caricamento comuni provincia da frazionare: 013", ""}},
        // FOGLIO 1 comes back once more under ISTATP 99: the repeat adds nothing.
        {"CC933", {"GC9330001=1/4", "GC9330002=2/4"}, {"Caricamento fogli comune da frazionare: C933", ""}},
        {"GC9330001", {"A1=56/5", "A2=57/A/5", "A3=70/5"}, {"Caricamento particelle foglio da frazionare: C933, 0001", ""}},
    };
    busyTexts();
    for (const Step& s : steps) {
        expand(t, s.key);
        EXPECT_EQ(s.children, children(t, s.key, true)) << s.key;
        EXPECT_EQ(s.busy, busyTexts()) << s.key;
    }
    // The statement does not ask for the province, which is why parcel 70 of row 900, stored under
    // ISTATP 99, appears in the sheet opened below province 013.
    EXPECT_EQ("SELECT PART_FIGLIA,SUB_FIGLIA FROM KEBOFRAZUI WHERE COD_NAZIONALE='C933' AND FOGLIO=0001 AND FLAG_LAVO='0'",
              lastSelect());
    // Repeats apart from each other are kept.
    expand(t, "GC9330002");
    // Parcel 71 comes from rows 901 and 903, and each occurrence gets a running number of its own,
    // A1 and A3.
    EXPECT_EQ((Lines{"A1=71", "A2=72", "A3=71"}), children(t, "GC9330002"));
    EXPECT_EQ((Lines{"NOKC9330001="}), children(t, "GC9330001"));

    // "Generatrici" rebuilds the tree: the sheets open again on the generating parcels.
    italia().OptGeneratrici.setValue(true);
    // After the rebuild only the root and its placeholder are left, so the loop has to open every
    // level again from the top.
    EXPECT_EQ((Lines{"NOK="}), children(t, "ITALIA"));
    for (const char* k : {"ITALIA", "P013", "CC933", "GC9330001"}) expand(t, k);
    // Parcel 60 is the generating side of the inserted row 900, whose generated side was the 70
    // seen above.
    EXPECT_EQ((Lines{"A1=50", "A2=51", "A3=52", "A4=60"}), children(t, "GC9330001"));
    EXPECT_EQ("SELECT PART_MADRE,SUB_MADRE FROM KEBOFRAZUI WHERE COD_NAZIONALE='C933' AND FOGLIO=0001 AND FLAG_LAVO='0'",
              lastSelect());
    italia().optGenerate.setValue(true);

    // Nothing pending.
    serverSql("UPDATE KEBOFRAZUI SET FLAG_LAVO='9' WHERE FLAG_LAVO='0'");
    // The root was loaded in the earlier view; the button rebuilds the tree so that the next
    // expansion asks the server again and finds no pending row.
    italia().Toolbar3.button("ric").click();
    expand(t, "ITALIA");
    EXPECT_EQ((Lines{"PPPPP=Nessuna provincia/1"}), children(t, "ITALIA", true));
    EXPECT_EQ("SELECT ISTATP FROM KEBOFRAZUI WHERE  FLAG_LAVO='0' GROUP BY ISTATP", lastSelect());
    busyTexts();
}

// The upper levels come from local tables, the sheets through a cache, and the parcels from two
// block reads on the server that are merged.
TEST_F(TerritoryTreesTest, NavigationFromTheLocalTablesAndTheServer) {
    forms::TreeView& t = italia().TreeViewNav;
    busyTexts();
    expand(t, "ITALIA");
    // Provinces are ordered by name, not by code, and ROMA is listed although the signed-in user's
    // provinces are only 012 and 013.
    EXPECT_EQ((Lines{"P013=COMO/2", "P058=ROMA/2", "P012=VARESE/2"}), children(t, "ITALIA", true));
    expand(t, "P012");
    EXPECT_EQ((Lines{"CB300=BUSTO ARSIZIO/3", "CL682=VARESE/3"}), children(t, "P012", true));
    EXPECT_EQ((Lines{"Caricamento provincie...", "", "Caricamento comuni provincia: 012", ""}), busyTexts());
    expand(t, "CL682");
    const Lines sheets = children(t, "CL682");
    ASSERT_EQ(2u, sheets.size());
    // VARESE is an ordinary comune: its tables are its sheets.
    EXPECT_EQ("=12", sheets[0].substr(sheets[0].find('=')));
    // The part of a "key=text" line from the '=' on is the node's text, here the table number.
    EXPECT_EQ("=13", sheets[1].substr(sheets[1].find('=')));
    const std::string first = sheets[0].substr(0, sheets[0].find('=')), second = sheets[1].substr(0, sheets[1].find('='));
    EXPECT_EQ('G', first[0]);
    // Reads as a double negative: the comparison must be false, so the key has to contain an
    // underscore.
    EXPECT_EQ(std::string::npos == first.find('_'), false);
    // The municipality asks the cache at every expansion; its sheets are read once.
    t.node("CL682").setExpanded(false);
    const std::size_t reads = requestsWith(" read ").size();
    expand(t, "CL682");
    EXPECT_EQ(reads, requestsWith(" read ").size());
    // The second pair of texts belongs to the repeated expansion, which shows the busy state even
    // though the count of reads did not change.
    EXPECT_EQ((Lines{"Caricamento fogli comune: L682", "", "Caricamento fogli comune: L682", ""}), busyTexts());

    // A parcel only in the sheet table gets image 6.
    serverSql("DROP VIEW V_PARTICELLE_TAV; CREATE VIEW V_PARTICELLE_TAV AS SELECT P.COD_NAZIONALE, F.TAVOLA, "
              "P.PARTICELLA, P.SUB, P.DATA_FINE_VAL FROM KEBOPART P JOIN KEBOFGLC F ON F.COD_NAZIONALE = "
              "P.COD_NAZIONALE AND F.FOGLIO = P.FOGLIO WHERE P.PARTICELLA <> '00102'");
    // The view without parcel 00102 has to be in place only while this sheet loads; it is put back
    // straight away, before the results are checked.
    expand(t, first);
    serverSql("DROP VIEW V_PARTICELLE_TAV; CREATE VIEW V_PARTICELLE_TAV AS SELECT P.COD_NAZIONALE, F.TAVOLA, "
              "P.PARTICELLA, P.SUB, P.DATA_FINE_VAL FROM KEBOPART P JOIN KEBOFGLC F ON F.COD_NAZIONALE = "
              "P.COD_NAZIONALE AND F.FOGLIO = P.FOGLIO");
    EXPECT_EQ((Lines{"A1=101/5", "A2=102/6", "A3=120/5", "A4=121/5", "A5=122/5"}), children(t, first, true));
    EXPECT_EQ((Lines{"Caricamento particelle foglio: 12", ""}), busyTexts());
    // The sheet view is read first and the table view second, both for table 12 and only for rows
    // still open, those with the end date 99991231000000. Parcel 102 came from the first read
    // alone.
    const Lines runs = blockReads();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ("V_PARTICELLE_FOGLI|*COD_NAZIONALE|COD_NAZIONALE,TAVOLA,PARTICELLA,SUB|COD_NAZIONALE='L682' AND TAVOLA=12 "
              "AND DATA_FINE_VAL=TO_DATE('99991231000000','YYYYMMDDHH24MISS')",
              runs[0]);
    EXPECT_EQ("V_PARTICELLE_TAV|*PARTICELLA|PARTICELLA,SUB|COD_NAZIONALE='L682' AND TAVOLA=12 "
              "AND DATA_FINE_VAL=TO_DATE('99991231000000','YYYYMMDDHH24MISS')",
              runs[1]);
    // The sheet shown reads nothing again; the next one replaces its parcels.
    const std::size_t before = requestsWith(" read ").size();
    t.node(first).setExpanded(false);
    expand(t, first);
    EXPECT_EQ(before, requestsWith(" read ").size());
    expand(t, second);
    EXPECT_EQ((Lines{"A1=7/5", "A2=201/5", "A3=202/5"}), children(t, second, true));
    EXPECT_EQ((Lines{LazyTree::PlaceholderKey(first) + "="}), children(t, first));
    EXPECT_EQ("", t.node(first).tag());
    // Rebuilt, the tree starts with no sheet.
    italia().InitElenco(0);
    // The record is cleared with the tree; a key kept from before would name a sheet that is no
    // longer loaded.
    EXPECT_EQ("", italia().Sheet(0).LastSheetKey);
    EXPECT_EQ(0, italia().Sheet(0).ParcelCount);
    // The scratch table is empty between loads.
    EXPECT_TRUE(AppContext().DbDichiara.openRecordset("SELECT * FROM PARTTMP", localdb::RecordsetType::ForwardOnly).eof());
    busyTexts();
}

// A comune or a sheet whose read failed (the server down) is not taken for an empty one: it keeps
// its placeholder and no loaded mark, folds, and the next expand reads it again. A sheet that
// fails after another was open leaves neither sheet's parcels behind.
TEST_F(TerritoryTreesTest, ANavigationReadThatFailedIsReadAgainAtTheNextExpand) {
    forms::TreeView& t = italia().TreeViewNav;
    for (const char* k : {"ITALIA", "P012"}) expand(t, k);
    const char* down = "ORA-12541: TNS:no listener";
    server->fault("error", down);
    boxes.expectMessage(std::string("re:") + down);
    expand(t, "CL682");
    EXPECT_EQ((Lines{"NOKL682="}), children(t, "CL682"));
    EXPECT_NE("1", t.node("CL682").tag());
    EXPECT_FALSE(t.node("CL682").expanded());
    // The failed expansion folded the node, as checked above, so no explicit collapse is needed
    // before opening it again.
    expand(t, "CL682");
    const Lines sheets = children(t, "CL682");
    ASSERT_EQ(2u, sheets.size());
    const std::string first = sheets[0].substr(0, sheets[0].find('=')), second = sheets[1].substr(0, sheets[1].find('='));

    // The first pass fails with no sheet open, the second with `first` open. Opening `first` in
    // the second pass also throws out the parcels of `second` that the first pass loaded, so
    // `second` really has to be read again and meets the fault.
    for (const std::string& opened : {std::string(), first}) {
        SCOPED_TRACE(opened.empty() ? "no sheet open" : "after an open sheet");
        if (!opened.empty()) expand(t, opened);
        server->fault("error", down);
        boxes.expectMessage(std::string("Errore lettura SDO: ") + down, prompt::OK, "SDO");
        expand(t, second);
        EXPECT_EQ((Lines{LazyTree::PlaceholderKey(second) + "="}), children(t, second));
        EXPECT_EQ("", t.node(second).tag());
        EXPECT_FALSE(t.node(second).expanded());
        EXPECT_EQ(nullptr, t.find("A1"));
        EXPECT_EQ((Lines{LazyTree::PlaceholderKey(first) + "="}), children(t, first));
        EXPECT_EQ("", italia().Sheet(0).LastSheetKey);
        // PARTFOG must hold nothing after the failure, so that no rows of the failed load are
        // there when the next one starts.
        EXPECT_TRUE(AppContext().DbDichiara.openRecordset("SELECT * FROM PARTFOG", localdb::RecordsetType::ForwardOnly).eof());
        expand(t, second);
        EXPECT_EQ((Lines{"A1=7/5", "A2=201/5", "A3=202/5"}), children(t, second, true));
        EXPECT_EQ(second, italia().Sheet(0).LastSheetKey);
    }
    busyTexts();
}

// A load that fails half way ends its busy state as a good one does: the strip reads "Pronto",
// the pointer is the normal one, and the next load works.
TEST_F(TerritoryTreesTest, AFailedLoadEndsTheBusyState) {
    forms::TreeView& t = italia().TreeViewNav;
    for (const char* k : {"ITALIA", "P012", "CL682"}) expand(t, k);
    const Lines sheets = children(t, "CL682");
    ASSERT_FALSE(sheets.empty());
    const std::string sheet = sheets[0].substr(0, sheets[0].find('='));
    localdb::Database& db = AppContext().DbDichiara;
    // With this table gone the load breaks off after its busy state has begun. The comune was
    // expanded beforehand, so only the parcel load is affected.
    db.execute("DROP TABLE PARTFOG");
    busyTexts();
    // The database error passes through the tree's expansion up to the test. It is caught by hand
    // because its number and text are checked too, and reaching the line after the expansion
    // counts as a failure.
    try {
        expand(t, sheet);
        ADD_FAILURE() << "the load did not fail";
    } catch (const localdb::DbError& e) {
        EXPECT_EQ(3078, e.number());
        EXPECT_STREQ("Il motore di database non trova la tabella o la query di input 'PARTFOG'.", e.what());
    }
    // The closing "" is traced although the load was left by an exception.
    EXPECT_EQ((Lines{"Caricamento particelle foglio: 12", ""}), busyTexts());
    auto ready = [&](const char* when) {
        EXPECT_EQ(0, modMain::BusyCount()) << when;
        EXPECT_EQ("Pronto", status().lblStato(0).caption()) << when;
        EXPECT_EQ(forms::vbRGB(0, 255, 0), status().Shape1.fillColor()) << when;
        EXPECT_EQ(forms::vbDefault, forms::Screen::mousePointer()) << when;
        EXPECT_TRUE(t.enabled()) << when;
    };
    ready("after the failure");
    auto restore = [&] {
        // Creates the table again with the columns the parcel load needs; it is called after each
        // of the two drops.
        db.execute("CREATE TABLE PARTFOG (ID COUNTER, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), "
                   "SUB TEXT(3), PART BYTE, TAVOLA LONG)");
    };
    restore();
    t.node(sheet).setExpanded(false);
    expand(t, sheet);
    EXPECT_EQ(5u, children(t, sheet).size());
    ready("after the good load");

    // An outer bracket stays open across a load that fails inside it.
    db.execute("DROP TABLE PARTFOG");
    {
        // Busy states nest by count. The failed load inside must give back only its own level,
        // leaving 1, the "Attesa" caption and the hourglass; the end of this block then takes the
        // count to 0.
        modMain::Busy outer("Lavoro");
        EXPECT_THROW(expand(t, sheets.at(1).substr(0, sheets[1].find('='))), localdb::DbError);
        EXPECT_EQ(1, modMain::BusyCount());
        EXPECT_EQ("Attesa", status().lblStato(0).caption());
        EXPECT_EQ(forms::vbHourglass, forms::Screen::mousePointer());
    }
    ready("after the outer bracket");
    restore();
    busyTexts();
}

}  // namespace
