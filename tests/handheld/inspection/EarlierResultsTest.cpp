// The survey dialogs and the earlier results of the download: a comune database that has no room
// for the copies takes no survey row; earlier rows are marked in the lists; an earlier row deleted
// and added again is the inspector's.
#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "handheld/inspection/CFagDlg.h"
#include "handheld/inspection/CLandUseDlg.h"
#include "handheld/inspection/CNormsDlg.h"
#include "handheld/inspection/SurveySupport.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::kNull;
using testing_support::PackageRow;
using testing_support::ScriptedPrompter;

namespace {

const std::string kParcel = testing_support::idPart("A123", 7, "00045", "");

std::vector<std::string> listed(const mfc::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.getCount(); ++i) out.push_back(list.getText(i));
    return out;
}

// A comune database as a download delivers it: the parcel, the code tables and `earlier` survey
// rows of other parcels besides one earlier row of each table for the parcel.
struct Comune {
    testing_support::TempDir dir;
    sqlite3* db = nullptr;
    explicit Comune(int earlier = 0) {
        std::vector<PackageRow> util{{kParcel, "030", "STO", "1.5", "2.5", ""}}, parts;
        parts.push_back(testing_support::partDichRow("A123", 7, "00045", "", "E", 1));
        for (int i = 0; i < earlier; ++i)
            util.push_back({testing_support::idPart("A123", 8, std::to_string(i), ""), "011", "ATT", "1.5", "2.5",
                            "rilievo della campagna precedente numero " + std::to_string(i)});
        testing_support::makeComuneDb(
            dir.path() / "db_comu.db",
            {{"PART_DICH", parts},
             {"CODI_RILE_UTIL", {{"011", "Seminativo", "SEMIN"}, {"030", "Vigneto", "VIGN"}}},
             {"NORME", {{"001", "Fasce tampone"}, {"002", "Muretti"}}},
             {"UTIL_RILE", util},
             {"FAG_RILE", {{kParcel, "1", "S", "4.5", "3.5", "120P", "10", kNull, kNull, kNull, kNull, kNull, "S", "N"}}},
             {"NORME_RILE", {{kParcel, "001", "40"}}}});
        db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    }
    ~Comune() { HandheldSql::Close(db); }
    // Every survey row of the database, for a before-and-after comparison.
    std::vector<HandheldSql::Row> allRows() const {
        std::vector<HandheldSql::Row> out;
        for (const char* t : {"UTIL_RILE", "FAG_RILE", "NORME_RILE"})
            for (auto& r : HandheldSql::Rows(db, std::string("SELECT '") + t + "', * FROM " + t).value) out.push_back(r);
        return out;
    }
};

// One survey dialog driven as the inspector would: add a valid row, delete the first row; then
// `check` runs with the dialog still open.
struct Survey {
    const char* name;
    std::function<void(sqlite3*, const std::function<void()>&)> run;
};

template <class Dlg>
void runDialog(sqlite3* db, const std::function<void(Dlg&)>& work, const std::function<void()>& check) {
    forms::ScriptedModalRunner modal;
    Dlg dlg(db, kParcel);
    modal.expect<Dlg>([&](Dlg& d) {
        EXPECT_FALSE(d.m_buttonAdd.enabled());
        EXPECT_FALSE(d.m_buttonDelete.enabled());
        work(d);
        d.m_list.choose(0);
        d.OnDelete();
        check();
        d.EndDialog(mfc::IDOK);
    });
    dlg.DoModal();
}

const Survey kSurveys[] = {
    {"land use",
     [](sqlite3* db, const std::function<void()>& check) {
         runDialog<CLandUseDlg>(db, [](CLandUseDlg& d) {
             d.m_comboUse.choose(0);
             d.m_comboState.choose(0);
             d.OnAdd();
         }, check);
     }},
    {"nut-tree plots",
     [](sqlite3* db, const std::function<void()>& check) {
         runDialog<CFagDlg>(db, [](CFagDlg& d) {
             d.m_editNocc.setText("12");
             d.OnAdd();
         }, check);
     }},
    {"violations",
     [](sqlite3* db, const std::function<void()>& check) {
         runDialog<CNormsDlg>(db, [](CNormsDlg& d) {
             d.m_comboNorm.choose(1);
             d.m_editViolation.setText("25");
             d.OnAdd();
         }, check);
     }},
};

// A comune database that may not grow (the card is full) has room for one more row but not for
// the copies of its 400 earlier results: every survey dialog says why and writes nothing, so no
// row of the inspector's can ever pass for an earlier one.
TEST(EarlierResults, ADatabaseWithoutRoomForTheCopiesTakesNoSurvey) {
    for (const Survey& s : kSurveys) {
        SCOPED_TRACE(s.name);
        Comune c(400);
        const long long pages = HandheldSql::Count(c.db, "PRAGMA page_count").value;
        ASSERT_EQ(HandheldSql::Count(c.db, "PRAGMA max_page_count = " + std::to_string(pages)).value, pages);
        const auto before = c.allRows();
        ScriptedPrompter prompts;
        const std::string message = SurveySupport::CannotKeepMessage("database or disk is full");
        for (int i = 0; i < 3; ++i) prompts.expectMessage(message, prompt::OK, prompt::programTitle());  // open, add, delete
        s.run(c.db, [&] {
            EXPECT_EQ(c.allRows(), before);
            EXPECT_FALSE(EarlierResults::Kept(c.db));
        });
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(c.allRows(), before);
        // One row would have fitted: the copies are what has no room.
        EXPECT_EQ(HandheldSql::Execute(c.db, "INSERT INTO NORME_RILE VALUES (?, '002', 5)", {kParcel}), "");
    }
}

// The lists mark what came from the station; a row deleted and added again with the same values is
// the inspector's, not an earlier one; the earlier plot shows its values as stored.
TEST(EarlierResults, ListsMarkEarlierRowsAndARowAddedAgainIsTheInspectors) {
    Comune c;
    ASSERT_EQ(EarlierResults::Keep(c.db), "");  // as the station writes the package
    ScriptedPrompter prompts;
    {
        forms::ScriptedModalRunner modal;
        CLandUseDlg dlg(c.db, kParcel);
        modal.expect<CLandUseDlg>([&](CLandUseDlg& d) {
            EXPECT_TRUE(d.m_buttonAdd.enabled());
            EXPECT_EQ(listed(d.m_list), std::vector<std::string>{"030 STO (prec.) Vigneto (Stoppie) ( )"});
            d.m_comboUse.choose(0);  // 011
            d.m_comboState.choose(0);
            d.m_buttonAdd.click();
            EXPECT_EQ(listed(d.m_list), (std::vector<std::string>{"011 ATT Seminativo (In atto) ( )",
                                                                  "030 STO (prec.) Vigneto (Stoppie) ( )"}));
            d.m_buttonOK.click();
        });
        dlg.DoModal();
    }
    {
        forms::ScriptedModalRunner modal;
        CNormsDlg dlg(c.db, kParcel);
        modal.expect<CNormsDlg>([&](CNormsDlg& d) {
            EXPECT_EQ(listed(d.m_list), std::vector<std::string>{"001 (prec.) Fasce tampone (mq/olivi:40 )"});
            d.m_list.choose(0);
            d.m_buttonDelete.click();
            d.m_comboNorm.choose(0);
            d.m_editViolation.setText("40");  // the same finding again, recorded today
            d.m_buttonAdd.click();
            EXPECT_EQ(listed(d.m_list), std::vector<std::string>{"001 Fasce tampone (mq/olivi:40 )"});
            d.m_buttonOK.click();
        });
        dlg.DoModal();
    }
    {
        forms::ScriptedModalRunner modal;
        CFagDlg dlg(c.db, kParcel);
        modal.expect<CFagDlg>([&](CFagDlg& d) {
            d.m_editNoce.setText("3");
            d.m_buttonAdd.click();
            EXPECT_EQ(listed(d.m_list),
                      (std::vector<std::string>{"   1 (prec.) S 4.5 3.5 Nocciole:120P Noci:10 Prod:S Erbac.:N",
                                                "   2 N   Noci:3 Prod:N Erbac.:N"}));
            d.EndDialog(mfc::IDCANCEL);
        });
        dlg.DoModal();
    }
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_EQ(EarlierResults::OwnRows(c.db, "UTIL_RILE", kParcel), 1);
    EXPECT_EQ(EarlierResults::OwnRows(c.db, "NORME_RILE", kParcel), 1);
    EXPECT_EQ(EarlierResults::OwnRows(c.db, "FAG_RILE", kParcel), 1);
}

}  // namespace
