/*
 * Drives the date and time picker through its own controls and reads the result from Valore, a
 * text of year, month, day, hour, minute and seconds. Combo1 to Combo5 hold day, month, year, hour
 * and minute; SetDefault fills them from a stamp, and OK joins them again. Valore stays empty
 * until OK accepts the input, so an empty text after closing means the user cancelled.
 */
#include <gtest/gtest.h>

#include "editor/dialogs/frmDataOra.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

struct Preset {
    std::string stamp;
    std::string day, month, year, hour, minute;
    std::string valore;  // after OK without changes
};

TEST(frmDataOra, PresetsTheListsAndOkGivesTheTimestamp) {
    // An empty stamp presets noon of 1 January 1999, while a short one fills the missing month and
    // day with 01 and the time with 00. Seconds are dropped: 20240305140733 comes back as
    // 20240305140700.
    const Preset cases[] = {
        {"", "01", "01 - Gennaio", "1999", "12", "00", "19990101120000"},
        {"20240305140733", "05", "03 - Marzo", "2024", "14", "07", "20240305140700"},
        {"20231231235959", "31", "12 - Dicembre", "2023", "23", "59", "20231231235900"},
        {"2024", "01", "01 - Gennaio", "2024", "00", "00", "20240101000000"},  // no hour: 00
        {"20240230", "30", "02 - Febbraio", "2024", "00", "00", "20240230000000"},  // the list holds 31 days
    };
    for (const Preset& c : cases) {
        SCOPED_TRACE(c.stamp);
        frmDataOra f;
        f.load();
        EXPECT_EQ(f.Valore, "");
        f.SetDefault(c.stamp);
        f.show();
        EXPECT_EQ(f.Combo1.text(), c.day);
        EXPECT_EQ(f.Combo2.text(), c.month);
        EXPECT_EQ(f.Combo3.text(), c.year);
        EXPECT_EQ(f.Combo4.text(), c.hour);
        EXPECT_EQ(f.Combo5.text(), c.minute);
        f.pressEnter();
        EXPECT_EQ(f.Valore, c.valore);
        EXPECT_FALSE(f.visible());
        f.unload();
    }
}

TEST(frmDataOra, YearBoxIsNormalisedWhenLeftAndAtOk) {
    // Short years are padded on the left, long ones cut after four digits, decimals dropped, and
    // text without a number becomes 0000.
    const std::pair<std::string, std::string> cases[] = {
        {"99", "0099"}, {"12345", "1234"}, {"abc", "0000"}, {"2024.7", "2024"}, {"", "0000"}};
    for (const auto& [typed, year] : cases) {
        SCOPED_TRACE(typed);
        frmDataOra f;
        f.show();
        f.Combo3.setText("");
        f.Combo3.type(typed);
        f.Combo1.setFocus();  // leaving the year box
        EXPECT_EQ(f.Combo3.text(), year);
        // Leaving the box has already rewritten its text, so the raw input is typed again for OK
        // to meet it unnormalised.
        f.Combo3.setText("");
        f.Combo3.type(typed);
        f.Command1.click();  // still in the box: OK normalises too
        EXPECT_EQ(f.Valore.substr(0, 4), year);
        f.unload();
    }
}

TEST(frmDataOra, AYearTooLargeForANumberIsRefusedWithABox) {
    testing_support::ScriptedPrompter prompter;
    // One box is for leaving the year, the other for OK.
    prompter.expectMessage("Anno non valido.").expectMessage("Anno non valido.");
    frmDataOra f;
    f.show();
    f.Combo3.setText("");
    f.Combo3.type("1e999");
    f.Combo1.setFocus();  // leaving the year box
    // The refusal puts the focus back on the year and keeps the typed text, so it can be
    // corrected.
    EXPECT_EQ(f.activeControl(), &f.Combo3);
    EXPECT_EQ(f.Combo3.text(), "1e999");
    f.pressEnter();  // OK refuses it as well and the picker stays
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(f.Valore, "");
    EXPECT_EQ(prompter.pending(), 0u);
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0].icon, prompt::Icon::Exclamation);
    // A refusal leaves the picker usable: a valid year is then accepted without reopening it.
    f.Combo3.setText("2024");
    f.pressEnter();
    EXPECT_EQ(f.Valore.substr(0, 4), "2024");
    f.unload();
}

// The same form is shown three times without unloading, so each way of cancelling must leave
// Valore empty on a reused form too.
TEST(frmDataOra, AnnullaAndEscGiveNoValue) {
    frmDataOra f;
    f.show();
    f.Command2.click();
    EXPECT_EQ(f.Valore, "");
    EXPECT_FALSE(f.visible());
    f.show();
    f.pressEscape();
    EXPECT_EQ(f.Valore, "");
    EXPECT_FALSE(f.visible());
    f.show();
    EXPECT_TRUE(f.userClose() == false);  // no close box: a close from outside is Annulla
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.Valore, "");
    f.unload();
}

}  // namespace
