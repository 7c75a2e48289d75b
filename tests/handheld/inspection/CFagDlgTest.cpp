/*
 * Drives the plot dialog on a SQLite database in a temporary directory and checks both what the
 * list shows and what FAG_RILE holds. A Comune builds the database, a ScriptedPrompter takes the
 * message boxes, and a handler given to the ScriptedModalRunner works the controls while DoModal
 * runs, so it has to be registered first. Rows are read through the connection the dialog uses,
 * which shows an added or deleted plot while the dialog is still open. A second parcel with its
 * own plot shows that changes stay within one parcel.
 */
#include <array>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "handheld/inspection/CFagDlg.h"
#include "handheld/package/HandheldSql.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::kNull;
using testing_support::ScriptedPrompter;

namespace {

const std::string kParcel = testing_support::idPart("A123", 7, "00045", "");
const std::string kOther = testing_support::idPart("A123", 7, "00046", "");

// Values follow the columns of FAG_RILE: the number, SEST_REGO S, distances 4 and 5, 10 in
// NUME_NOCC, six NULLs, FLAG_PROD S and FLAG_ERBA N. The list shows this as "S 4 5 Nocciole:10
// Prod:S Erbac.:N", without the NULL species.
testing_support::PackageRow plot(const std::string& id, const std::string& prog) {
    return {id, prog, "S", "4", "5", "10", kNull, kNull, kNull, kNull, kNull, kNull, "S", "N"};
}

struct Comune {
    testing_support::TempDir dir;
    sqlite3* db = nullptr;
    // The vector is a copy, so the plot of kOther joins it without touching the caller's. That
    // plot is number 1 too: a new plot of kParcel can be number 1 only if each parcel is numbered
    // by itself.
    explicit Comune(std::vector<testing_support::PackageRow> plots = {}) {
        plots.push_back(plot(kOther, "1"));
        testing_support::makeComuneDb(dir.path() / "db_comu.db",
                                      {{"PART_DICH",
                                        {testing_support::partDichRow("A123", 7, "00045", "", "A", 1),
                                         testing_support::partDichRow("A123", 7, "00046", "", "A", 1)}},
                                       {"FAG_RILE", plots}});
        db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    }
    // The body runs before dir is destroyed, so the connection is closed while the directory still
    // exists.
    ~Comune() { HandheldSql::Close(db); }
    // Every column of the parcel's plots as quote(...), "|" between them, by plot number.
    std::vector<std::string> rows(const std::string& id = kParcel) const {
        std::vector<std::string> out;
        // quote() keeps the stored type visible: 10 is a number, '120P' a text, '' an empty text.
        // It also keeps the row whole, since in SQLite a bare NULL joined with || makes the entire
        // result NULL.
        for (const auto& r : HandheldSql::Rows(
                 db,
                 "SELECT quote(PROG_POLI)||'|'||quote(SEST_REGO)||'|'||quote(DIST_TRA_FILA)||'|'||quote(DIST_SU_FILA)||'|'||"
                 "quote(NUME_NOCC)||'|'||quote(NUME_NOCE)||'|'||quote(NUME_MAND)||'|'||quote(NUME_PIST)||'|'||"
                 "quote(NUME_CARR)||'|'||quote(NUME_CAST)||'|'||quote(NUME_ALTR)||'|'||quote(FLAG_PROD)||'|'||"
                 "quote(FLAG_ERBA) FROM FAG_RILE WHERE ID_PART=? ORDER BY PROG_POLI",
                 {id})
                                 .value)
            out.push_back(r[0]);
        return out;
    }
};

std::vector<std::string> listed(const mfc::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.getCount(); ++i) out.push_back(list.getText(i));
    return out;
}

// What the agronomist fills in: the three boxes and the nine texts in the order
// tra, su, Nocciole, Noci, Mando., Pistac, Carrubo, Cast, Altre.
struct Form {
    bool regolare = false, prod = false, erba = false;
    std::array<std::string, 9> texts{};
};

void fill(CFagDlg& d, const Form& f) {
    d.m_checkRegolare.setValue(f.regolare);
    d.m_checkProd.setValue(f.prod);
    d.m_checkErba.setValue(f.erba);
    // Same order as Form::texts and shown(); a swap here alone would send values to other columns
    // than the cases expect.
    forms::TextBox* edits[] = {&d.m_editDistTra, &d.m_editDistSu, &d.m_editNocc, &d.m_editNoce, &d.m_editMand,
                               &d.m_editPist, &d.m_editCarr, &d.m_editCast, &d.m_editAltr};
    for (std::size_t i = 0; i < 9; ++i) edits[i]->setText(f.texts[i]);
}

std::array<std::string, 9> shown(const CFagDlg& d) {
    return {d.m_editDistTra.text(), d.m_editDistSu.text(), d.m_editNocc.text(), d.m_editNoce.text(), d.m_editMand.text(),
            d.m_editPist.text(), d.m_editCarr.text(), d.m_editCast.text(), d.m_editAltr.text()};
}

// The four checks in their order; distances and species are written as typed, an empty field as
// '', so the integer columns keep numbers as numbers and anything else as text.
TEST(FagSurvey, AddChecksInOrderAndWritesEveryColumn) {
    struct Case {
        const char* name;
        Form form;
        std::string message;  // "" when the plot is added
        std::string stored;   // the new row, all fourteen columns but ID_PART
        std::string listed;
    };
    // The refusals also fix the order of the checks: with 4 in tra, su empty and no species, two
    // checks fail and the su message is the one expected. A p or P in a species text marks it as
    // prevalent, so 10P with "pero" makes two marks, while "pero" beside -3 is a single one and is
    // accepted.
    const Case cases[] = {
        {"a prevalent species and a count", {true, false, false, {"4", "5", "120P", "10", "", "", "", "", ""}}, "",
         "1|'S'|4|5|'120P'|10|''|''|''|''|''|'N'|'N'", "   1 S 4 5 Nocciole:120P Noci:10 Prod:N Erbac.:N"},
        {"every column its own value", {false, true, true, {"6", "7", "1", "2", "3", "4", "5", "6", "7"}}, "",
         "1|'N'|6|7|1|2|3|4|5|6|7|'S'|'S'",
         "   1 N 6 7 Nocciole:1 Noci:2 Mand.:3 Pist.:4 Carr.:5 Cast.:6 Altre:7 Prod:S Erbac.:S"},
        {"fractions as typed", {false, false, false, {"4.5", "2", "", "10.5", "", "", "", "", ""}}, "",
         "1|'N'|4.5|2|''|10.5|''|''|''|''|''|'N'|'N'", "   1 N 4.5 2 Noci:10.5 Prod:N Erbac.:N"},
        {"texts and signs as typed", {false, false, false, {"4m", "-5", "-3", "", "", "", "", "", "pero"}}, "",
         "1|'N'|'4m'|-5|-3|''|''|''|''|''|'pero'|'N'|'N'", "   1 N 4m -5 Nocciole:-3 Altre:pero Prod:N Erbac.:N"},
        {"no distances with Regolare on", {true, false, false, {"", "", "", "", "", "", "", "", "noce antica"}}, "",
         "1|'S'|''|''|''|''|''|''|''|''|'noce antica'|'N'|'N'", "   1 S   Altre:noce antica Prod:N Erbac.:N"},
        {"quotes and separator kept", {false, false, false, {"", "", "", "", "", "", "", "", "l'olmo \xC3\x9E \"1\""}}, "",
         "1|'N'|''|''|''|''|''|''|''|''|'l''olmo \xC3\x9E \"1\"'|'N'|'N'",
         "   1 N   Altre:l'olmo \xC3\x9E \"1\" Prod:N Erbac.:N"},
        {"tra without su", {false, false, false, {"4", "", "1", "", "", "", "", "", ""}}, "Verificare sesto impianto (su).", "", ""},
        {"su without tra", {false, false, false, {"", "4.5", "1", "", "", "", "", "", ""}}, "Verificare sesto impianto (tra).", "", ""},
        {"no species", {true, true, true, {"4.5", "5", "", "", "", "", "", "", ""}}, "Nessuna specie valorizzata.", "", ""},
        {"distances first, then species", {false, false, false, {"4", "", "", "", "", "", "", "", ""}}, "Verificare sesto impianto (su).", "", ""},
        {"two prevalent species", {false, false, false, {"", "", "100p", "20P", "", "", "", "", ""}}, "Impostare una sola specie prevalente.", "", ""},
        {"a description with p is a mark", {false, false, false, {"", "", "10P", "", "", "", "", "", "pero"}}, "Impostare una sola specie prevalente.", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new database for each case leaves kParcel without plots, so an accepted plot is number
        // 1 and no case depends on the one before.
        Comune c;
        ScriptedPrompter prompts;
        // Set for refusals only; pending() after the dialog then tells whether the box really
        // came.
        if (!k.message.empty()) prompts.expectMessage(k.message, prompt::OK, prompt::programTitle());
        forms::ScriptedModalRunner modal;
        CFagDlg dlg(c.db, kParcel);
        modal.expect<CFagDlg>([&](CFagDlg& d) {
            EXPECT_EQ(d.caption(), "FAG-Rilievo");
            EXPECT_EQ(d.m_list.getCount(), 0);
            fill(d, k.form);
            d.m_buttonAdd.click();
            if (k.stored.empty()) {
                EXPECT_TRUE(c.rows().empty());
                EXPECT_EQ(shown(d), k.form.texts);  // the form keeps its values
                EXPECT_EQ(d.m_checkRegolare.value(), k.form.regolare ? 1 : 0);
            } else {
                EXPECT_EQ(c.rows(), std::vector<std::string>{k.stored});
                EXPECT_EQ(listed(d.m_list), std::vector<std::string>{k.listed});
                // The outer parentheses keep the comma of the template arguments from splitting
                // the macro's arguments.
                EXPECT_EQ(shown(d), (std::array<std::string, 9>{}));  // empty for the next plot
                EXPECT_EQ(d.m_checkRegolare.value() + d.m_checkProd.value() + d.m_checkErba.value(), 0);
            }
            d.m_buttonCancel.click();
        });
        EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(c.rows(kOther).size(), 1u);
    }
}

TEST(FagSurvey, NumberingOrderAndDelete) {
    // Inserted out of order and with a two-digit number: sorted as plain text they would come as
    // 1, 10, 2, and the list has to show 1, 2, 10.
    Comune c({plot(kParcel, "10"), plot(kParcel, "2"), plot(kParcel, "1")});
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CFagDlg dlg(c.db, kParcel);
    auto numbers = [&] {
        std::vector<std::string> out;
        for (const auto& r : c.rows()) out.push_back(r.substr(0, r.find('|')));
        return out;
    };
    modal.expect<CFagDlg>([&](CFagDlg& d) {
        // Right-aligned numbers sort as numbers; the plots the package came with are marked.
        ASSERT_EQ(d.m_list.getCount(), 3);
        EXPECT_EQ(d.m_list.getText(0), "   1 (prec.) S 4 5 Nocciole:10 Prod:S Erbac.:N");
        EXPECT_EQ(d.m_list.getText(1).substr(0, 4), "   2");
        EXPECT_EQ(d.m_list.getText(2).substr(0, 4), "  10");
        d.m_buttonDelete.click();  // nothing chosen
        EXPECT_EQ(numbers().size(), 3u);
        // A gap in the middle stays; the highest number comes back.
        d.m_list.choose(1);
        // Index 1 is plot 2 in the order just checked, so this opens a gap between 1 and 10.
        d.m_buttonDelete.click();
        EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "10"}));
        fill(d, {false, false, false, {"", "", "1", "", "", "", "", "", ""}});
        d.m_buttonAdd.click();
        // The new number is the highest plus one, 10 + 1 = 11; the free 2 is not filled.
        EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "10", "11"}));
        // With 11 deleted the highest is 10 again, so the next plot is 11 once more.
        d.m_list.choose(2);
        d.m_buttonDelete.click();
        fill(d, {false, false, false, {"", "", "1", "", "", "", "", "", ""}});
        d.m_buttonAdd.click();
        EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "10", "11"}));
        d.m_buttonCancel.click();
    });
    dlg.DoModal();
    EXPECT_EQ(c.rows(kOther).size(), 1u);
}

// The next number is 999 + 1 = 1000. Reading only three digits of it back from the list row would
// give 100, a plot that exists here and would be deleted in its place.
TEST(FagSurvey, PlotNumbersPast999AreDeletedWhole) {
    Comune c({plot(kParcel, "100"), plot(kParcel, "999")});
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CFagDlg dlg(c.db, kParcel);
    modal.expect<CFagDlg>([&](CFagDlg& d) {
        fill(d, {false, false, false, {"", "", "1", "", "", "", "", "", ""}});
        d.m_buttonAdd.click();
        ASSERT_EQ(d.m_list.getCount(), 3);
        // Four digits outgrow the three-digit alignment, so the row's place is not assumed: it is
        // searched by its text, and -1 means not found.
        int at = -1;
        for (int i = 0; i < 3; ++i)
            if (d.m_list.getText(i).rfind(" 1000 ", 0) == 0) at = i;
        ASSERT_GE(at, 0);
        d.m_list.choose(at);
        d.m_buttonDelete.click();
        d.m_buttonCancel.click();
    });
    dlg.DoModal();
    ASSERT_EQ(c.rows().size(), 2u);
    // The separator is part of the comparison: a plot 1000 left behind would give "1000" and
    // cannot pass for "100|".
    EXPECT_EQ(c.rows()[0].substr(0, 4), "100|");
    EXPECT_EQ(c.rows()[1].substr(0, 4), "999|");
}

}  // namespace
