/*
 * Checks the dialog for violated norms on a temporary database: what the combo and the list show,
 * which values are accepted and how they are stored in NORME_RILE. A parcel holds a norm once at
 * most, so within a parcel the code alone picks the row to refuse or delete. Add and delete act on
 * the table at once, and the handlers read it back before they close the dialog with OK.
 */
#include <algorithm>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QListWidget>

#include "handheld/inspection/CNormsDlg.h"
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

struct Comune {
    testing_support::TempDir dir;
    sqlite3* db = nullptr;
    Comune() {
        // 777 is recorded but missing from NORME, so it is in the table and not in the list.
        // kOther already holds 001, the norm later added to kParcel, so a duplicate check that
        // ignored the parcel would refuse it. 001 and 01 are two separate codes.
        testing_support::makeComuneDb(
            dir.path() / "db_comu.db",
            {{"PART_DICH",
              {testing_support::partDichRow("A123", 7, "00045", "", "C", 1),
               testing_support::partDichRow("A123", 7, "00046", "", "C", 1)}},
             {"NORME",
              {{"002", "Fasce tampone lungo i corsi d'acqua"}, {"001", "Terrazzamenti"}, {"01", "Muretti a secco"}}},
             {"NORME_RILE", {{kParcel, "002", "15"}, {kParcel, "777", "3"}, {kOther, "001", "8"}}}});
        db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    }
    ~Comune() { HandheldSql::Close(db); }
    // "code|quote(VIOLAZIONE)|typeof(VIOLAZIONE)" by code.
    std::vector<std::string> rows(const std::string& id = kParcel) const {
        std::vector<std::string> out;
        // typeof() shows what the column made of the typed text: "40" becomes an integer, "1.5" a
        // real, and "12abc" stays text.
        for (const auto& r : HandheldSql::Rows(db,
                                               "SELECT CODI_NORMA,quote(VIOLAZIONE),typeof(VIOLAZIONE) FROM NORME_RILE "
                                               "WHERE ID_PART=? ORDER BY CODI_NORMA",
                                               {id})
                                 .value)
            out.push_back(r[0] + "|" + r[1] + "|" + r[2]);
        return out;
    }
};

std::vector<std::string> listed(const mfc::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.getCount(); ++i) out.push_back(list.getText(i));
    return out;
}

TEST(NormSurvey, NormsAndTheParcelsViolations) {
    Comune c;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CNormsDlg dlg(c.db, kParcel);
    modal.expect<CNormsDlg>([](CNormsDlg& d) {
        EXPECT_EQ(d.caption(), "Norme non rispettate");
        ASSERT_EQ(d.m_comboNorm.listCount(), 3);
        EXPECT_EQ(d.m_comboNorm.list(0), "001 Terrazzamenti");
        EXPECT_EQ(d.m_comboNorm.list(1), "002 Fasce tampone lungo i corsi d'acqua");
        // Codes are ordered as text, character by character, so 01 comes after 002.
        EXPECT_EQ(d.m_comboNorm.list(2), "01 Muretti a secco");
        EXPECT_EQ(d.m_comboNorm.listIndex(), -1);
        // A norm missing from NORME is not listed; the earlier one is marked.
        EXPECT_EQ(listed(d.m_list), std::vector<std::string>{"002 (prec.) Fasce tampone lungo i corsi d'acqua (mq/olivi:15 )"});
        // The list scrolls across 1000 pixels.
        EXPECT_EQ(d.m_list.list().item(0)->sizeHint().width(), 1000);
        // A size hint that gave only the width would leave the row without height for its text.
        EXPECT_GT(d.m_list.list().item(0)->sizeHint().height(), 0);
        // Without a chosen norm or row nothing happens.
        d.m_editViolation.setText("5");
        // 5 is a valid value, so the norm not being chosen is the one reason for writing nothing.
        // No message is expected either.
        d.m_buttonAdd.click();
        d.m_buttonDelete.click();
        d.m_buttonOK.click();
    });
    EXPECT_EQ(dlg.DoModal(), mfc::IDOK);
    EXPECT_EQ(dlg.m_strViolation, "5");  // OK reads the controls
    // The 5 reached m_strViolation but not the table: OK adds no row.
    EXPECT_EQ(c.rows(), (std::vector<std::string>{"002|15|integer", "777|3|integer"}));
}

// Accepted: empty, or a leading integer other than 0; written as typed, so the column keeps a
// number as a number and anything else as text.
TEST(NormSurvey, ViolationIsKeptAsTypedWhenItStartsWithANumberOtherThanZero) {
    const std::string refused = "Inserire un valore numerico.";
    struct Case {
        std::string typed;
        std::string message;  // "" when accepted
        std::string stored;   // quote and type of the value written
        std::string listed;   // the value in the list row
    };
    // Only the leading integer decides: "1.5" passes on its 1, "0.5" is refused for its 0, and
    // "12abc" passes on 12 and is kept as text. A blank alone is refused although an empty value
    // is accepted. 2147483648 is one more than a signed 32-bit integer can hold and still has to
    // be stored unchanged. The last literal is written in two pieces because the 5 would otherwise
    // be read as part of the hex escape.
    const Case cases[] = {
        {"40", "", "40|integer", "40"},
        {"+25", "", "25|integer", "25"},
        {" 25", "", "25|integer", "25"},
        {"25 ", "", "25|integer", "25"},
        {"", "", "''|text", ""},
        {"12abc", "", "'12abc'|text", "12abc"},
        {"1.5", "", "1.5|real", "1.5"},
        {"-5", "", "-5|integer", "-5"},
        {"2147483648", "", "2147483648|integer", "2147483648"},
        {"1'); DELETE FROM NORME_RILE; --", "", "'1''); DELETE FROM NORME_RILE; --'|text", "1'); DELETE FROM NORME_RILE; --"},
        {"0", refused, "", ""},
        {"00", refused, "", ""},
        {"-0", refused, "", ""},
        {"0.5", refused, "", ""},
        {"abc", refused, "", ""},
        {" ", refused, "", ""},
        {"\xC3\x9E" "5", refused, "", ""},
    };
    for (const auto& k : cases) {
        // The brackets make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE("typed [" + k.typed + "]");
        Comune c;
        ScriptedPrompter prompts;
        if (!k.message.empty()) prompts.expectMessage(k.message, prompt::OK, prompt::programTitle());
        forms::ScriptedModalRunner modal;
        CNormsDlg dlg(c.db, kParcel);
        modal.expect<CNormsDlg>([&](CNormsDlg& d) {
            // Entry 0 is 001, not yet recorded for this parcel.
            d.m_comboNorm.choose(0);
            d.m_editViolation.setText(k.typed);
            d.m_buttonAdd.click();
            if (k.stored.empty()) {
                EXPECT_EQ(c.rows(), (std::vector<std::string>{"002|15|integer", "777|3|integer"}));
                EXPECT_EQ(d.m_list.getCount(), 1);
            } else {
                EXPECT_EQ(c.rows(), (std::vector<std::string>{"001|" + k.stored, "002|15|integer", "777|3|integer"}));
                const auto rows = listed(d.m_list);
                // The list shows the value as stored, not as typed: "+25" and " 25" are both
                // listed as 25.
                EXPECT_NE(std::find(rows.begin(), rows.end(), "001 Terrazzamenti (mq/olivi:" + k.listed + " )"), rows.end());
            }
            // The combo and the edit keep their values.
            EXPECT_EQ(d.m_comboNorm.listIndex(), 0);
            EXPECT_EQ(d.m_editViolation.text(), k.typed);
            d.m_buttonOK.click();
        });
        dlg.DoModal();
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(c.rows(kOther), std::vector<std::string>{"001|8|integer"});
    }
}

TEST(NormSurvey, SameNormTwiceShortCodeAndDelete) {
    Comune c;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CNormsDlg dlg(c.db, kParcel);
    modal.expect<CNormsDlg>([&](CNormsDlg& d) {
        d.m_comboNorm.choose(1);  // 002, already recorded
        d.m_editViolation.setText("40");
        // The expected message names the code alone, since the new value 40 makes no difference:
        // the recorded 15 stays.
        prompts.expectMessage("Norma 002 gi\xC3\xA0 rilevata per questa particella.");
        d.m_buttonAdd.click();
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(d.m_list.getCount(), 1);
        d.m_comboNorm.choose(2);  // a two-character code is written whole
        // The refusal left 40 in the edit, so 01 is stored with 40 without typing it again.
        d.m_buttonAdd.click();
        ASSERT_EQ(d.m_list.getCount(), 2);
        EXPECT_EQ(c.rows(), (std::vector<std::string>{"002|15|integer", "01|40|integer", "777|3|integer"}));
        // "Canc" deletes the chosen norm of this parcel, without asking.
        const int at = d.m_list.getText(0).rfind("01 ", 0) == 0 ? 0 : 1;
        d.m_list.choose(at);
        d.m_buttonDelete.click();
        // With 01 gone the row at 0 is 002, which the database came with: an earlier row can be
        // deleted too.
        d.m_list.choose(0);
        d.m_buttonDelete.click();
        // The list is empty while 777 is still in the table, out of reach of the delete button.
        EXPECT_EQ(d.m_list.getCount(), 0);
        d.m_buttonOK.click();
    });
    dlg.DoModal();
    EXPECT_EQ(c.rows(), std::vector<std::string>{"777|3|integer"});
    EXPECT_EQ(c.rows(kOther), std::vector<std::string>{"001|8|integer"});
}

}  // namespace
