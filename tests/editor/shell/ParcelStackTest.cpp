// The parcel stack on its own part.mdb: schema, additions found by the unique index, the list
// rows, removal with its selection rule, the current parcel, one commit per action, and the
// "add" button's dialog.
#include <sqlite3.h>

#include <fstream>

#include "editor/stack/frmEstremiPart.h"
#include "foundation/text/UtilityVarie.h"
#include "tests/editor/shell/ShellFixture.h"

namespace {

namespace fs = std::filesystem;

std::string sqlite(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string out;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(
        h, sql.c_str(),
        [](void* into, int n, char** v, char**) {
            auto& s = *static_cast<std::string*>(into);
            for (int i = 0; i < n; ++i) s += std::string(i ? "|" : (s.empty() ? "" : ";")) + (v[i] ? v[i] : "NULL");
            return 0;
        },
        &out, nullptr);
    sqlite3_close(h);
    return out;
}

class ParcelStackTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ParcelStack().load();
        ASSERT_TRUE(ParcelStack().loaded());
    }
    fs::path part() const { return fs::path(TempFolder) / "part.mdb"; }
    static void press(const std::string& key) { ParcelStack().Toolbar1.button(key).click(); }
};

TEST_F(ParcelStackTest, SchemaRunsAndEveryStartEmptiesTheStack) {
    EXPECT_EQ("ok", sqlite(part(), "PRAGMA integrity_check"));
    // The index PARTUNIMM lives beside the table of the same name and keeps pairs unique.
    ParcelStack().db().execute("INSERT INTO PARTUNIMM VALUES (1, 7)");
    EXPECT_THROW(ParcelStack().db().execute("INSERT INTO PARTUNIMM VALUES (1, 7)"), core::RuntimeError);
    add("L682", 12, "00101", " ");
    ParcelStack().unload();
    ASSERT_TRUE(fs::exists(part()));
    ParcelStack().load();
    EXPECT_EQ("0", sqlite(part(), "SELECT COUNT(*) FROM PARTICELLE"));
    EXPECT_EQ("0", sqlite(part(), "SELECT COUNT(*) FROM PARTUNIMM"));
    EXPECT_EQ(1, add("L682", 12, "00101", " ")) << "the counter starts again with the window";
}

TEST_F(ParcelStackTest, DamagedStackFileIsMadeAnew) {
    ParcelStack().unload();
    std::ofstream(part(), std::ios::trunc) << "not a database";
    ParcelStack().load();
    ASSERT_TRUE(ParcelStack().dbOpen());
    EXPECT_EQ(1, add("L682", 12, "00101", " "));
}

TEST_F(ParcelStackTest, AdditionsAreFoundByAllFourValuesAsPassed) {
    struct Case {
        std::string cf;
        std::int32_t fo;
        std::string part, sub;
        std::int32_t pk;
    };
    const Case cases[] = {
        {"L682", 12, "00101", " ", 1},
        {"L682", 12, "00101", " ", 1},   // the same parcel: found
        {"l682", 12, "00101", " ", 1},   // text compares without case
        {"L682", 12, "101", " ", 2},     // unpadded: another row
        {"L682", 13, "00101", " ", 3},
        {"L682", 12, "00101", "A", 4},
        {"L682", 12, "00000", " ", 5},
        {"L682", 12, "0'1", "X'", 6},    // quotes travel as values
    };
    for (const Case& c : cases) EXPECT_EQ(c.pk, add(c.cf, c.fo, c.part, c.sub)) << c.part << "/" << c.sub;
    EXPECT_EQ((std::vector<std::string>{"1 L682 12 101 [ ]", "2 L682 12 101 [ ]", "3 L682 13 101 [ ]",
                                        "4 L682 12 101 [A]", "5 L682 12 0 [ ]", "6 L682 12 '1 [X']"}),
              rows());
    EXPECT_EQ("6", sqlite(part(), "SELECT COUNT(*) FROM PARTICELLE"));
    EXPECT_EQ("0'1|X'", sqlite(part(), "SELECT PARTICELLA, SUB FROM PARTICELLE WHERE PKPART=6"));
    // Found again: only selected.
    add("L682", 12, "00101", " ", 0);
    EXPECT_EQ("P6", selectedKey());
    add("L682", 12, "00101", " ", 1);
    EXPECT_EQ("P1", selectedKey());
}

TEST_F(ParcelStackTest, ValuesThatDoNotFitAreNotAdded) {
    const std::string refused = "re:^Particella non aggiunta";
    struct Case {
        std::string cf, part, sub;
    };
    const Case cases[] = {{"L6820", "00101", " "}, {"L682", "001011", " "}, {"L682", "00101", "ABCD"}, {"L682", "", "A"}};
    for (const Case& c : cases) {
        boxes.expectMessage(refused);
        EXPECT_EQ(0, add(c.cf, 12, c.part, c.sub));
    }
    EXPECT_TRUE(rows().empty());
    // An empty sub is the single blank; accented letters count as one character each.
    EXPECT_EQ(1, add("L682", 12, "00101", ""));
    EXPECT_EQ(1, add("L682", 12, "00101", " "));
    EXPECT_EQ(2, add("L682", 12, "00101", "\xC3\x80\xC3\x80\xC3\x80"));
}

TEST_F(ParcelStackTest, RemovalSelectsTheNeighbourAndNumbersAreNotReused) {
    for (const char* p : {"00001", "00002", "00003"}) add("L682", 1, p, " ");
    ParcelStack().db().execute("INSERT INTO PARTUNIMM VALUES (3, 1)");
    ASSERT_EQ("P3", selectedKey());
    press("rem");
    EXPECT_EQ((std::vector<std::string>{"1 L682 1 1 [ ]", "2 L682 1 2 [ ]"}), rows());
    EXPECT_EQ("P2", selectedKey());
    EXPECT_EQ("0", sqlite(part(), "SELECT COUNT(*) FROM PARTUNIMM"));
    ParcelStack().listap.item(1).setSelected(true);
    press("rem");
    EXPECT_EQ("P2", selectedKey()) << "the row that moved into the place";
    press("rem");
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ("", selectedKey());
    press("rem");  // nothing selected: nothing happens
    EXPECT_EQ(4, add("L682", 1, "00001", " "));
}

TEST_F(ParcelStackTest, CorrMakesTheSelectedParcelCurrentAndLetsTheWorkspaceLoad) {
    int loads = 0;
    ParcelStack().ImpostaEstremiCorrent = [&loads] { ++loads; };
    press("corr");
    EXPECT_EQ(0, loads) << "no row selected";
    add("L682", 12, "00101", "A");
    add("B300", 3, "00007", " ");
    ParcelStack().listap.item(1).setSelected(true);
    press("corr");
    EXPECT_EQ(1, loads);
    EXPECT_EQ(4, ParticellaCorrente.Livello);
    EXPECT_EQ(0, ParticellaCorrente.ISTATP);
    EXPECT_EQ("L682", ParticellaCorrente.COD_NAZIONALE);
    EXPECT_EQ(12, ParticellaCorrente.FOGLIO);
    EXPECT_EQ("00101", ParticellaCorrente.PARTICELLA);
    EXPECT_EQ("A", ParticellaCorrente.SUB);
    // Removing the current parcel leaves it current; a parcel no longer there gives level 0 only.
    press("rem");
    EXPECT_EQ(4, ParticellaCorrente.Livello);
    std::int32_t gone = 1;
    ParcelStack().SetCurrentPart(gone);
    EXPECT_EQ(0, ParticellaCorrente.Livello);
    EXPECT_EQ("L682", ParticellaCorrente.COD_NAZIONALE);
}

TEST_F(ParcelStackTest, AfterCorrTheStackSelectsTheParcelTheWorkspaceShows) {
    add("L682", 12, "00101", " ");
    add("L682", 12, "00102", " ");
    // Kept work of another parcel taken back: that parcel joins the stack, selected.
    ParcelStack().ImpostaEstremiCorrent = [] { ParticellaCorrente = {4, 0, "L682", 12, "00120", " "}; };
    ParcelStack().listap.item(1).setSelected(true);
    press("corr");
    EXPECT_EQ((std::vector<std::string>{"1 L682 12 101 [ ]", "2 L682 12 102 [ ]", "3 L682 12 120 [ ]"}), rows());
    EXPECT_EQ("P3", selectedKey());
    // Unsaved work kept after No: the workspace stays on its parcel, and so does the stack.
    ParcelStack().ImpostaEstremiCorrent = [] { ParticellaCorrente = {4, 0, "L682", 12, "00120", " "}; };
    ParcelStack().listap.item(2).setSelected(true);
    press("corr");
    EXPECT_EQ(3, ParcelStack().listap.count());
    EXPECT_EQ("P3", selectedKey());
    // The workspace on the row pressed: nothing moves.
    ParcelStack().ImpostaEstremiCorrent = [] {};
    ParcelStack().listap.item(1).setSelected(true);
    press("corr");
    EXPECT_EQ("P1", selectedKey());
    EXPECT_EQ(3, ParcelStack().listap.count());
}

TEST_F(ParcelStackTest, AnActionIsOneCommitAndAnErrorTakesItBackWhole) {
    add("L682", 12, "00001", " ");
    std::uint32_t before = stackCommits();
    ParcelStack().InUnaAzione([] {
        for (int i = 2; i <= 60; ++i) add("L682", 12, UtilityVarie::PadParcelNumber(std::to_string(i)), " ");
        ParcelStack().InUnaAzione([] { add("L682", 13, "00001", " "); });  // inside: part of it
        add("L682", 12, "00001", " ");  // found: nothing written
    });
    EXPECT_EQ(before + 1, stackCommits());
    EXPECT_EQ(61, ParcelStack().listap.count());
    EXPECT_EQ("61", sqlite(part(), "SELECT COUNT(*) FROM PARTICELLE"));
    EXPECT_EQ("P1", selectedKey());

    // A failure half-way: neither rows nor list rows stay, and their numbers are not given again.
    before = stackCommits();
    EXPECT_THROW(ParcelStack().InUnaAzione([] {
        add("L682", 14, "00001", " ");
        add("L682", 14, "00002", " ");
        ParcelStack().db().execute("INSERT INTO NOSUCHTABLE VALUES (1)");
    }),
                 core::RuntimeError);
    EXPECT_EQ(before, stackCommits());
    EXPECT_EQ(61, ParcelStack().listap.count());
    EXPECT_EQ("61", sqlite(part(), "SELECT COUNT(*) FROM PARTICELLE"));
    EXPECT_EQ(64, add("L682", 14, "00001", " "));
    EXPECT_EQ("1 L682 12 1 [ ]", rows().front());
    EXPECT_EQ("64 L682 14 1 [ ]", rows().back());

    // A removal's two deletions are one commit too.
    before = stackCommits();
    press("rem");
    EXPECT_EQ(before + 1, stackCommits());
    EXPECT_EQ("61", sqlite(part(), "SELECT COUNT(*) FROM PARTICELLE"));
}

TEST_F(ParcelStackTest, AddButtonTakesOnlyAWholeParcelFromTheDialog) {
    // No server here: the dialog's sheet check cannot tell, says so and lets the sheet through.
    boxes.allow("re:^Errore lettura SDO: ");
    // A municipality and sheet without a parcel (level 3) add nothing; then a parcel is typed.
    ParticellaCorrente = {4, 0, "L682", 12, "00101", " "};
    modal.expect<frmEstremiPart>([](frmEstremiPart& d) {
        d.txtparticella.setText("");
        d.inserisci.click();
    });
    press("add");
    EXPECT_EQ(3, EstremiScelti.Livello);
    EXPECT_TRUE(rows().empty());
    modal.expect<frmEstremiPart>([](frmEstremiPart& d) {
        d.txtparticella.setText("");
        d.txtparticella.type("12");
        d.inserisci.click();
    });
    press("add");
    EXPECT_EQ((std::vector<std::string>{"1 L682 12 12 [ ]"}), rows());
    EXPECT_EQ("P1", selectedKey());
    EXPECT_EQ(0, FormRegistry().IsFormActive("frmEstremiPart")) << "the dialog is unloaded after each use";
}

}  // namespace
