/*
 * Checks the parcel selection and parcel information dialogs against a real SQLite comune database
 * built for each test. Table rows go in through the package fixture, a scripted callback clicks
 * through the dialog while DoModal runs, and the results are read from list texts, captions and
 * the stored PART_DICH row. The tests of the inaccessible mark share one helper that opens the
 * dialog, presses the button and returns the first line. Whether survey rows belong to the
 * inspector or came with the download decides if a parcel counts as worked, so the fixture sets
 * that before a dialog opens.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "handheld/inspection/CParcelInfoDlg.h"
#include "handheld/inspection/CParcelSelectDlg.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"
#include "tests/handheld/inspection/SurveyFixture.h"
#include "handheld/map/MapEngine.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::kNull;
using testing_support::PackageRow;
using testing_support::ScriptedPrompter;

namespace {

// The two escaped bytes are the UTF-8 form of an accented a, spelled out so that the expected text
// does not depend on the encoding of the source file.
const std::string kAmm = "Ammissibilit\xC3\xA0";

// ID_PART, COD_NAZIONALE, PROV, COMU, SEZI, FOGLIO, PART, SUB, COORDX, COORDY, TIPO_LAVO, NUME_SCAR,
// NUME_FOTO_RICH, FLAG_LAVO, COD_AGRONOMO
PackageRow part(const std::string& id, const std::string& sezi, const std::string& foglio, const std::string& num,
                const std::string& x, const std::string& y, const std::string& tipo = "A",
                const std::string& flag = "N") {
    // The values follow the column order listed above, so a new column must be added at the same
    // place in both. SUB and COD_AGRONOMO are NULL, and the municipality is the same for all these
    // parcels.
    return {id, "A123", "015", "146", sezi, foglio, num, kNull, x, y, tipo, "1", "0", flag, kNull};
}

// Owns the open connection for the length of a test. The destructor body closes it before the
// members are destroyed, so the database is no longer open when the temporary folder object goes.
struct Package {
    testing_support::TempDir dir;
    sqlite3* db = nullptr;
    // The survey rows of `tables` are the inspector's, unless they are the download's `earlier` results.
    explicit Package(const std::vector<testing_support::PackageTable>& tables, bool earlier = false) {
        testing_support::makeComuneDb(dir.path() / "db_comu.db", tables);
        db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
        // The rows must already be in the tables at this point, so the call comes after
        // makeComuneDb and needs the open connection.
        if (!earlier) survey_test::rowsAreTheInspectors(db);
    }
    ~Package() { HandheldSql::Close(db); }
};

std::vector<std::string> items(const mfc::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.getCount(); ++i) out.push_back(list.getText(i));
    return out;
}

// The parcel id is the last word of a row, so "1  N     ...     Q1" yields "Q1". For a text
// without a blank, rfind returns npos, adding 1 wraps to 0, and the whole text is kept.
std::vector<std::string> ids(const mfc::ListBox& list) {
    std::vector<std::string> out;
    for (auto& t : items(list)) out.push_back(t.substr(t.rfind(' ') + 1));
    return out;
}

// Walks one dialog through its states in order: no sheet chosen, listed by number, by distance
// without a position, by distance with one, and at last a choice confirmed with OK. Later steps
// rely on the radio button and sheet left by the earlier ones.
TEST(ParcelSelect, SheetsOrdersAndChoice) {
    Package pkg({{"PART_DICH",
                  {part("P9", "A", "12", "9", "100", "100"), part("P10", "A", "12", "10", "10", "0"),
                   part("P100", "B", "12", "100", "0", "0"), part("PNULL", "A", "12", "7", kNull, kNull),
                   part("Q1", "A", "3", "1", "0", "0", "E"), part("R1", "A", "4", "1", "0", "0")}}});
    CMapEngine engine;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    modal.expect<CParcelSelectDlg>([&](CParcelSelectDlg& d) {
        // Two sections of sheet 12 give two items; the order is the database's by code and sheet.
        ASSERT_EQ(d.m_comboSheet.listCount(), 4);
        // Sheets compare as numbers: 3 comes before 12, although as text "12" would come first.
        // Index 1, not checked here, is sheet 4.
        EXPECT_EQ(d.m_comboSheet.list(0), "3 (015 146 A)");
        EXPECT_EQ(d.m_comboSheet.list(2), "12 (015 146 A)");
        EXPECT_EQ(d.m_comboSheet.list(3), "12 (015 146 B)");
        EXPECT_EQ(d.m_radioByNumber.value(), 1);
        // A radio click before a sheet is chosen lists nothing and says nothing.
        d.m_radioByDistance.click();
        EXPECT_EQ(d.m_list.getCount(), 0);
        d.m_radioByNumber.click();
        // OK without a choice must raise this message and leave the dialog open, so the same
        // callback can go on.
        prompts.expectMessage("Selezionare Foglio e Particella.");
        d.m_buttonOK.click();
        EXPECT_TRUE(d.visible());
        // Index 3 is the item of section B, yet the list that follows also holds the parcels of
        // section A.
        d.m_comboSheet.choose(3);
        // By number: text order of PART, both sections of the sheet.
        EXPECT_EQ(ids(d.m_list), (std::vector<std::string>{"P10", "P100", "PNULL", "P9"}));
        // By distance without a position: a message and an empty list.
        prompts.expectMessage("Posizione GPS non disponibile.");
        d.m_radioByDistance.click();
        EXPECT_EQ(d.m_list.getCount(), 0);
        EXPECT_EQ(prompts.pending(), 0u);
        // From (11.5, 0.25) P10 at (10, 0) is about 1.5 away, P100 at (0, 0) about 11.5 and P9 at
        // (100, 100) about 133, which gives the order expected below.
        engine.SetGpsPosition(11.5, 0.25);
        // The radio is already on, but a second click must fill the list again, now that a
        // position is known.
        d.m_radioByDistance.click();
        // NULL coordinates first, then the nearest.
        EXPECT_EQ(ids(d.m_list), (std::vector<std::string>{"PNULL", "P10", "P100", "P9"}));
        // Choosing another sheet refills the list while the distance order is still on. Sheet 3
        // holds Q1 alone.
        d.m_comboSheet.choose(0);
        ASSERT_EQ(d.m_list.getCount(), 1);
        // Q1 lies in section A, but its row does not show the section. The two blanks after the
        // number are where the empty second part of the row stands. The 39 blanks push the id to
        // the end of the row, where ids() looks for it.
        EXPECT_EQ(d.m_list.getText(0), "1  N     Ammiss.+Condizionalit\xC3\xA0" + std::string(39, ' ') + "Q1");
        d.m_list.choose(0);
        d.m_buttonOK.click();
    });
    CParcelSelectDlg dlg(pkg.db, engine);
    EXPECT_EQ(dlg.DoModal(), mfc::IDOK);
    EXPECT_EQ(dlg.m_strIdPart, "Q1");
    EXPECT_EQ(CParcelSelectDlg::RowText("45", "", "N", "A", "X"), "45  N     " + kAmm + std::string(39, ' ') + "X");
    // A filled second part stands between number and flag, as in "45 A S". A kind without a text
    // of its own, here "Z", leaves its place empty and the padding stays the same.
    EXPECT_EQ(CParcelSelectDlg::RowText("45", "A", "S", "Z", "X"), "45 A S     " + std::string(39, ' ') + "X");
}

// A row is selected before Cancel, so the empty id shows that the selection alone does not reach
// the caller.
TEST(ParcelSelect, CancelHandsBackNothing) {
    Package pkg({{"PART_DICH", {part("P1", "A", "1", "1", "0", "0")}}});
    // No position is set, as the dialog starts in number order and does not need one.
    CMapEngine engine;
    forms::ScriptedModalRunner modal;
    modal.expect<CParcelSelectDlg>([](CParcelSelectDlg& d) {
        d.m_comboSheet.choose(0);
        d.m_list.choose(0);
        d.m_buttonCancel.click();
    });
    CParcelSelectDlg dlg(pkg.db, engine);
    EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
    EXPECT_EQ(dlg.m_strIdPart, "");
}

TEST(ParcelInfo, CaptionLinesAndLists) {
    struct Case {
        std::string tipo, flag, sezi, caption, line1, line2;
    };
    // The flags S and F read SI and PI, while N and the unknown X both read NO. An unknown kind
    // such as Q is shown by its letter. A NULL section leaves the blank before the closing
    // bracket.
    const Case cases[] = {
        {"C", "N", kNull, "Fog:7 Part:45 ", "Lavorata: NO -(Comune:015 146 )", "Controllo:Condizionalit\xC3\xA0"},
        {"A", "S", "B", "Fog:7 Part:45 ", "Lavorata: SI -(Comune:015 146 B)", "Controllo:Ammisibilit\xC3\xA0"},
        {"E", "F", kNull, "Fog:7 Part:45 ", "Lavorata: PI -(Comune:015 146 )",
         "Controllo:Ammissibilit\xC3\xA0/Condizionalit\xC3\xA0"},
        {"Q", "X", kNull, "Fog:7 Part:45 ", "Lavorata: NO -(Comune:015 146 )", "Tipo: Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipo);
        // Some rows are here to be left out: S99 has no description in CODI_DICH, the second S01
        // row belongs to parcel ID2, and N9 has no entry in NORME.
        Package pkg({{"PART_DICH", {part("ID1", c.sezi, "7", "45", "0", "0", c.tipo, c.flag)}},
                     {"UTIL_DICH", {{"ID1", "S01", "001", "15000"}, {"ID1", "S99", "001", "5"}, {"ID2", "S01", "001", "1"}}},
                     {"CODI_DICH", {{"S", "S01", "001", "Grano duro"}}},
                     {"CODI_RILE_UTIL", {{"U1", "Mais", "M"}, {"U2", "Vite l'uva", kNull}}},
                     {"UTIL_RILE", {{"ID1", "U1", "ATT", kNull, kNull, ""}, {"ID1", "U2", "XYZ", kNull, kNull, ""}}},
                     {"NORME", {{"N1", "Norma uno"}}},
                     {"NORME_RILE", {{"ID1", "N1", "1"}, {"ID1", "N9", "1"}}}});
        forms::ScriptedModalRunner modal;
        modal.expect<CParcelInfoDlg>([&](CParcelInfoDlg& d) {
            EXPECT_EQ(d.caption(), c.caption);
            EXPECT_EQ(d.m_staticLine1.caption(), c.line1);
            EXPECT_EQ(d.m_staticLine2.caption(), c.line2);
            // No radio is on at the start, so nothing is listed until the user picks a view.
            EXPECT_EQ(d.m_list.getCount(), 0);
            d.m_radioDeclared.click();
            EXPECT_EQ(items(d.m_list), (std::vector<std::string>{"S01 001  15000mq Grano duro"}));
            d.m_radioSurveyed.click();
            EXPECT_EQ(d.m_radioDeclared.value(), 0);
            // ATT gets the words "(In atto)". XYZ has none, so its row ends in the blank that
            // would have come before them. The apostrophe in "l'uva" must come through unchanged.
            EXPECT_EQ(items(d.m_list), (std::vector<std::string>{"U1 ATT Mais (In atto)", "U2 XYZ Vite l'uva "}));
            d.m_radioCompliance.click();
            EXPECT_EQ(items(d.m_list), (std::vector<std::string>{"N1 Norma uno"}));
            d.m_buttonOK.click();
        });
        CParcelInfoDlg dlg(pkg.db, "ID1", "AG1");
        EXPECT_EQ(dlg.DoModal(), mfc::IDOK);
    }
}

// The id contains quotes and would match every row if it were joined into the SQL text. Taken as a
// plain value it matches none. No callback is queued, since the dialog is expected to end with
// Cancel on its own after the message.
TEST(ParcelInfo, MissingParcelEndsWithCancel) {
    Package pkg({{"PART_DICH", {part("ID1", kNull, "7", "45", "0", "0")}}});
    ScriptedPrompter prompts;
    prompts.expectMessage("Particella non trovata.");
    forms::ScriptedModalRunner modal;
    CParcelInfoDlg dlg(pkg.db, "x' OR '1'='1", "AG1");
    EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
}

// "Part.Inaccessibile" in the information dialog of parcel `id`: line 1 after it.
std::string pressInaccessible(sqlite3* db, const std::string& id, const std::string& agronomo) {
    forms::ScriptedModalRunner modal;
    std::string line1;
    modal.expect<CParcelInfoDlg>([&](CParcelInfoDlg& d) {
        d.m_buttonInaccessible.click();
        // Read while the dialog is still open, right after the click, so it is the text the user
        // would see.
        line1 = d.m_staticLine1.caption();
        d.m_buttonOK.click();
    });
    CParcelInfoDlg dlg(db, id, agronomo);
    // The result is not needed here: callers judge the press by the returned line and by the
    // stored row.
    dlg.DoModal();
    return line1;
}

// The three parcels differ in the work they hold: ID1 has a violation, ID2 a land use and ID3 only
// a nut-tree row. The first two must be refused and the third accepted.
TEST(ParcelInfo, Inaccessible) {
    const std::string busy = "Particella gi\xC3\xA0 lavorata. Eliminare le lavorazioni e riprovare.";
    Package pkg({{"PART_DICH", {part("ID1", kNull, "7", "45", "0", "0"), part("ID2", kNull, "7", "46", "0", "0")}},
                 {"NORME_RILE", {{"ID1", "N1", "1"}}},
                 {"UTIL_RILE", {{"ID2", "U1", "ATT", kNull, kNull, ""}}},
                 {"FAG_RILE", {{"ID3", "1", "S", "5", "5", "1", "0", "0", "0", "0", "0", "0", "S", "N"}}}});
    // Inserted directly with just four columns, so the others of this parcel stay at their
    // defaults. Execute returns the error text, and an empty text means success.
    ASSERT_EQ(HandheldSql::Execute(pkg.db, "INSERT INTO PART_DICH (ID_PART, FOGLIO, PART, FLAG_LAVO) VALUES ('ID3', 7, '47', 'N')"), "");
    // Reads the stored state behind the dialog's back. The result is dereferenced without a check,
    // so the id must exist. A NULL agronomist comes back as an empty string.
    auto flag = [&](const std::string& id) {
        return *HandheldSql::FirstRow(pkg.db, "SELECT FLAG_LAVO, COD_AGRONOMO FROM PART_DICH WHERE ID_PART = ?", {id}).value;
    };
    ScriptedPrompter prompts;
    auto press = [&](const std::string& id, const std::string& agronomo) { return pressInaccessible(pkg.db, id, agronomo); };
    for (const std::string id : {"ID1", "ID2"}) {
        prompts.expectMessage(busy);
        // The apostrophe in the agronomist code is deliberate: for ID3 below it must be stored
        // unchanged.
        EXPECT_EQ(press(id, "AG'1"), "Lavorata: NO -(Comune:015 146 )");
        // A refused press must leave both columns alone, the agronomist as well as the flag.
        EXPECT_EQ(flag(id), (HandheldSql::Row{"N", ""}));
    }
    // Nut-tree plots alone do not count; pressing twice writes the same values.
    EXPECT_EQ(press("ID3", "AG'1"), "Particella inaccessibile.");
    EXPECT_EQ(press("ID3", "AG'1"), "Particella inaccessibile.");
    EXPECT_EQ(flag("ID3"), (HandheldSql::Row{"F", "AG'1"}));
    // After the violation is deleted the parcel can be marked.
    ASSERT_EQ(HandheldSql::Execute(pkg.db, "DELETE FROM NORME_RILE"), "");
    EXPECT_EQ(press("ID1", "AG2"), "Particella inaccessibile.");
    EXPECT_EQ(flag("ID1"), (HandheldSql::Row{"F", "AG2"}));
    // ID2 still has its land use and was not pressed again, so marking ID1 must not have touched
    // it.
    EXPECT_EQ(flag("ID2"), (HandheldSql::Row{"N", ""}));
    EXPECT_EQ(prompts.pending(), 0u);
}

// The earlier results of the download do not make a parcel worked: an untouched parcel with
// them can be marked inaccessible; a row the inspector adds afterwards counts.
TEST(ParcelInfo, EarlierResultsAreNoWork) {
    Package pkg({{"PART_DICH", {part("ID1", kNull, "7", "45", "0", "0")}},
                 {"CODI_RILE_UTIL", {{"U1", "Mais", "M"}}},
                 {"NORME", {{"N1", "Norma uno"}}},
                 {"UTIL_RILE", {{"ID1", "U1", "ATT", "1.5", "2.5", "vecchia"}}},
                 {"NORME_RILE", {{"ID1", "N1", "3"}}}},
                true);
    ScriptedPrompter prompts;
    auto press = [&] { return pressInaccessible(pkg.db, "ID1", "AG1"); };
    // The land use and the violation came with the download, so they raise no message and the mark
    // is written.
    EXPECT_EQ(press(), "Particella inaccessibile.");
    // The lists of the dialog mark them as the package's.
    forms::ScriptedModalRunner modal;
    // A fresh dialog on the same database: the earlier rows must still be listed after the mark,
    // with "(prec.)" before the description.
    modal.expect<CParcelInfoDlg>([&](CParcelInfoDlg& d) {
        d.m_radioSurveyed.click();
        EXPECT_EQ(items(d.m_list), (std::vector<std::string>{"U1 ATT (prec.) Mais (In atto)"}));
        d.m_radioCompliance.click();
        EXPECT_EQ(items(d.m_list), (std::vector<std::string>{"N1 (prec.) Norma uno"}));
        d.m_buttonOK.click();
    });
    CParcelInfoDlg dlg(pkg.db, "ID1", "AG1");
    dlg.DoModal();
    // The first press left the flag at F. It goes back to N so that the refusal below can be told
    // from a mark that is already there.
    ASSERT_EQ(HandheldSql::Execute(pkg.db, "UPDATE PART_DICH SET FLAG_LAVO = 'N'"), "");
    // This row arrives after the download's rows were settled, so it counts as the inspector's. N2
    // has no entry in NORME, which does not stop it from counting as work.
    ASSERT_EQ(HandheldSql::Execute(pkg.db, "INSERT INTO NORME_RILE VALUES ('ID1', 'N2', 4)"), "");
    prompts.expectMessage("Particella gi\xC3\xA0 lavorata. Eliminare le lavorazioni e riprovare.");
    EXPECT_EQ(press(), "Lavorata: NO -(Comune:015 146 )");
    EXPECT_EQ(prompts.pending(), 0u);
}

// A comune database that cannot take the copies of its earlier results (no room left on the card)
// holds none of the inspector's rows, as no survey writes without them: an untouched parcel with
// earlier rows takes the one-row mark. Where the mark itself cannot be written (the database is
// read-only), the box says so and line 1 keeps the stored state.
TEST(ParcelInfo, InaccessibleWhereTheEarlierResultsCannotBeKept) {
    struct Case {
        const char* name;
        bool readOnly;
        std::string line1, message;
        HandheldSql::Row stored;
    };
    // The first case can still write the mark, as it changes a row that exists. In the second no
    // write is possible, so the message carries SQLite's own error text and the row stays as it
    // was.
    const Case cases[] = {
        {"no room for the copies", false, "Particella inaccessibile.", "", {"F", "AG1"}},
        {"read-only", true, "Lavorata: NO -(Comune:015 146 )",
         CParcelInfoDlg::NotMarkedMessage("attempt to write a readonly database"), {"N", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package pkg({{"PART_DICH", {part("ID1", kNull, "7", "45", "0", "0")}},
                     {"UTIL_RILE", {{"ID1", "U1", "ATT", "1.5", "2.5", "vecchia"}}},
                     {"NORME_RILE", {{"ID1", "N1", "3"}}}},
                    true);
        const long long pages = HandheldSql::Count(pkg.db, "PRAGMA page_count").value;
        ASSERT_EQ(HandheldSql::Count(pkg.db, "PRAGMA max_page_count = " + std::to_string(pages)).value, pages);
        // The read-only case needs a connection of its own, as the open mode belongs to the
        // connection and not to the file.
        sqlite3* db = c.readOnly ? HandheldSql::Open(pkg.dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadOnly)
                                 : pkg.db;
        ASSERT_NE(db, nullptr);
        ScriptedPrompter prompts;
        if (!c.message.empty()) prompts.expectMessage(c.message);
        EXPECT_EQ(pressInaccessible(db, "ID1", "AG1"), c.line1);
        EXPECT_EQ(prompts.pending(), 0u);
        // Only the extra connection is closed here. The other one belongs to pkg, whose destructor
        // closes it.
        if (c.readOnly) HandheldSql::Close(db);
        // Checked in both cases: pressing the button must not leave the database looking as if the
        // copies had been made.
        EXPECT_FALSE(EarlierResults::Kept(pkg.db));
        // The table holds a single parcel, so the query needs no condition.
        EXPECT_EQ(*HandheldSql::FirstRow(pkg.db, "SELECT FLAG_LAVO, COD_AGRONOMO FROM PART_DICH").value, c.stored);
    }
}

}  // namespace
