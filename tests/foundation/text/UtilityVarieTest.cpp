/*
 * Pins down the text helpers: number to text conversion, 14-digit timestamps, parcel and sheet
 * codes, SQL literals, and small edits on Qt widgets. Most tests run a table of inputs against
 * exact results, because these texts are displayed, split again or placed in SQL. Conversions go
 * through a numeric value and raise typed errors, which errorOf turns into codes. The locale and
 * the URL opener are state shared beyond a single call, so the order of steps matters in those
 * tests.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <clocale>

#include "foundation/text/UtilityVarie.h"
#include "platform/core/RuntimeError.h"
#include "tests/support/ScriptedPrompter.h"

using core::ErrorCode;
using core::RuntimeError;
using core::Variant;
using namespace UtilityVarie;

namespace {
template <class F>
ErrorCode errorOf(F&& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.code();
    }
    // Records the failure itself, so the code returned next is only there to complete the
    // function: a test expecting that very code still fails.
    ADD_FAILURE() << "no error";
    return ErrorCode::InvalidProcedureCall;
}
}  // namespace

TEST(ToText, FollowsTheNumberToTextRule) {
    // Text is converted to a number first, so "007" gives 7 and " 3.50 " gives 3.5. An empty
    // Variant counts as 0 and true as -1, whereas Null, empty text and a decimal comma raise an
    // error. The smallest 32-bit value is written as a subtraction because 2147483648 does not fit
    // an int literal.
    struct Case {
        Variant value;
        const char* text;
    } cases[] = {
        {5, "5"},         {-3, "-3"},           {0.5, ".5"},        {12.75, "12.75"}, {"007", "7"},
        {Variant(), "0"}, {-0.25, "-.25"},      {1e16, "1E+16"},    {" 3.50 ", "3.5"}, {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},       {true, "-1"},       {12.0, "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToText(c.value), c.text) << c.text;
    EXPECT_EQ(errorOf([] { ToText(Variant::null()); }), ErrorCode::InvalidUseOfNull);
    EXPECT_EQ(errorOf([] { ToText("abc"); }), ErrorCode::TypeMismatch);
    EXPECT_EQ(errorOf([] { ToText(""); }), ErrorCode::TypeMismatch);
    EXPECT_EQ(errorOf([] { ToText("12,5"); }), ErrorCode::TypeMismatch);
}

TEST(ToText, DoesNotFollowAnItalianLocale) {
    // Copied into a string, since a later setlocale call may overwrite the text behind the
    // returned pointer.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // Italian uses a decimal comma, so a conversion that followed the C locale would print 1234,5
    // or stop reading at the dot. The setting covers the whole process and must be put back at the
    // end.
    ASSERT_NE(std::setlocale(LC_ALL, "it_IT.UTF-8"), nullptr) << "the it_IT.UTF-8 locale is missing";
    EXPECT_EQ(ToText(1234.5), "1234.5");
    EXPECT_EQ(ToText("0.75"), ".75");
    EXPECT_EQ(SqlNumber("3.5x"), "3.5");
    EXPECT_EQ(NzDouble("2.25"), 2.25);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Timestamps, FormatAndParseByPosition) {
    EXPECT_EQ(FormatDateTimeDMY("20040301000000"), "01/03/2004 00:00:00");
    // The pieces are cut by position and not validated, so missing digits leave just the
    // separators.
    EXPECT_EQ(FormatDateTimeDMY(""), "// ::");
    EXPECT_EQ(FormatDateTimeDMY("20040301"), "01/03/2004 ::");
    EXPECT_EQ(ParseDateTimeDMY("01/03/2004 00:00:00"), "20040301000000");
    EXPECT_EQ(ParseDateTimeDMY("01/03/2004"), "20040301");
    EXPECT_EQ(ParseDateTimeDMY(""), "");
    EXPECT_EQ(ParseDateTimeDMY(FormatDateTimeDMY("19991231235958")), "19991231235958");
}

TEST(Timestamps, MinusOneSecondRollsTheCalendarBack) {
    // Covers the leap year rule: 2004 and 2000 have a 29 February, while 1900, divisible by 100
    // but not by 400, goes back to the 28th.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"20040301000000", "20040229235959"}, {"20050101000000", "20041231235959"},
        {"20000301000000", "20000229235959"}, {"19000301000000", "19000228235959"},
        {"20041115103000", "20041115102959"}, {"99991231000000", "99991230235959"},
        {"20040229120000", "20040229115959"},
    };
    for (const auto& c : cases) EXPECT_EQ(StampMinusOneSecond(c.in), c.out) << c.in;
    // Unlike the formatter, this function validates: 13 or 15 digits, 30 February, month 13, hour
    // 24, a letter, the year 0099 and minute 60 are all refused.
    for (const char* bad : {"", "2004030100000", "200403010000000", "20040230000000", "20041301000000",
                            "20040301240000", "2004030100006x", "00990101000000", "20040301006000"})
        EXPECT_THROW(StampMinusOneSecond(bad), RuntimeError) << bad;
}

TEST(Timestamps, NowHasFourteenDigits) {
    std::string now = GetNowStamp();
    ASSERT_EQ(now.size(), 14u);
    for (char c : now) EXPECT_TRUE(c >= '0' && c <= '9');
    EXPECT_EQ(StampMinusOneSecond(now).size(), 14u);
}

TEST(ParcelTexts, PadStripAndSub) {
    // Blanks are trimmed before padding to five characters, and a longer number keeps its first
    // five.
    EXPECT_EQ(PadParcelNumber("  25 "), "00025");
    EXPECT_EQ(PadParcelNumber("123456"), "12345");
    EXPECT_EQ(PadParcelNumber(""), "00000");
    EXPECT_EQ(PadZeros("7", 3), "007");
    // A negative width passes with empty text but raises an error with "7".
    EXPECT_EQ(PadZeros("", -1), "");
    EXPECT_EQ(errorOf([] { PadZeros("7", -1); }), ErrorCode::InvalidProcedureCall);
    EXPECT_EQ(StripLeadingZeros("00120"), "120");
    // One zero remains when there is nothing else, and empty text becomes "0" too; in "0A" the
    // zero goes because a character follows.
    EXPECT_EQ(StripLeadingZeros("000"), "0");
    EXPECT_EQ(StripLeadingZeros(""), "0");
    EXPECT_EQ(StripLeadingZeros("0A"), "A");
    std::string t = "0042";
    EXPECT_EQ(StripZerosInPlace(t), "42");
    EXPECT_EQ(t, "42");
    // A missing sub is held as a single blank, not as empty text. FormatParcelSub treats both as
    // missing and leaves out the slash.
    EXPECT_EQ(SubOrBlank(""), " ");
    EXPECT_EQ(SubOrBlank("   "), " ");
    EXPECT_EQ(SubOrBlank(" b "), "b");
    EXPECT_EQ(FormatParcelSub("00025", "A"), "25/A");
    EXPECT_EQ(FormatParcelSub("00025", " "), "25");
    EXPECT_EQ(FormatParcelSub("", ""), "0");
    EXPECT_EQ(FormatParcelSub("00025", " à "), "25/à");
}

TEST(ParcelTexts, Split) {
    // Only the first slash separates, so "7/a/b" keeps "a/b" as its sub. Text from the opening
    // parenthesis on is dropped without trimming, hence "A " with its blank. No slash gives a
    // blank sub, while a slash with nothing after it gives an empty one.
    struct Case {
        const char* text;
        const char* parcel;
        const char* sub;
    } cases[] = {
        {"25/A", "00025", "A"}, {"25", "00025", " "},      {"25/A (x)", "00025", "A "},
        {"25/", "00025", ""},   {"123456/1", "12345", "1"}, {"", "00000", " "},
        {"(x)", "00000", " "},  {"7/a/b", "00007", "a/b"}, {"'25'/O'B", "0'25'", "O'B"},
    };
    for (const auto& c : cases) {
        std::string parcel = "?", sub = "?";
        SplitParcelSub(c.text, parcel, sub);
        EXPECT_EQ(parcel, c.parcel) << c.text;
        EXPECT_EQ(sub, c.sub) << c.text;
    }
}

TEST(SheetTexts, FormatAndSplit) {
    EXPECT_EQ(FormatSheetCode(12, "0", "0"), "12");
    // Both parts appear as soon as one differs from "0". Empty text differs as well, which gives
    // "12//".
    EXPECT_EQ(FormatSheetCode(12, "A", "0"), "12/A/0");
    EXPECT_EQ(FormatSheetCode(12, "", ""), "12//");
    EXPECT_EQ(FormatSheetCode(-2147483647 - 1, "0", "0"), "-2147483648");
    // Parts that are absent become "0", but parts present and empty stay empty, and blanks are
    // kept. A fourth part is ignored. The number rounds halves to even, 12.5 to 12 and 13.5 to 14,
    // and text that is no number gives 0.
    struct Case {
        const char* text;
        std::int32_t foglio;
        const char* allegato;
        const char* sviluppo;
    } cases[] = {
        {"12", 12, "0", "0"},       {"12/A", 12, "A", "0"}, {"12/A/3/4", 12, "A", "3"}, {"12.5", 12, "0", "0"},
        {"", 0, "0", "0"},          {"13.5", 14, "0", "0"}, {"x/ B /", 0, " B ", ""},   {"12/", 12, "", "0"},
    };
    for (const auto& c : cases) {
        // Starting values that no case expects show that all three outputs are written.
        std::int32_t f = -1;
        std::string a = "?", s = "?";
        SplitSheetCode(c.text, f, a, s);
        EXPECT_EQ(f, c.foglio) << c.text;
        EXPECT_EQ(a, c.allegato) << c.text;
        EXPECT_EQ(s, c.sviluppo) << c.text;
    }
    std::int32_t f;
    std::string a, s;
    EXPECT_EQ(errorOf([&] { SplitSheetCode("99999999999", f, a, s); }), ErrorCode::Overflow);
}

TEST(NullSafeReads, ConvertOrFail) {
    EXPECT_EQ(NzLong(Variant::null()), 0);
    EXPECT_EQ(NzLong(2.5), 2);
    EXPECT_EQ(NzLong(3.5), 4);
    EXPECT_EQ(NzLong("17"), 17);
    EXPECT_EQ(NzLong(Variant()), 0);
    EXPECT_EQ(NzText(Variant::null()), "");
    EXPECT_EQ(NzText(0.5), ".5");
    // NzText goes through a number as well: leading zeros are lost and ordinary text raises an
    // error, so it does not suit codes or names.
    EXPECT_EQ(NzText("0012"), "12");
    EXPECT_EQ(NzDouble(Variant::null()), 0.0);
    EXPECT_EQ(NzDouble("1.25"), 1.25);
    EXPECT_EQ(errorOf([] { NzText("via Roma"); }), ErrorCode::TypeMismatch);
    EXPECT_EQ(errorOf([] { NzLong("abc"); }), ErrorCode::TypeMismatch);
    EXPECT_EQ(errorOf([] { NzDouble("abc"); }), ErrorCode::TypeMismatch);
    // One more than the largest 32-bit value, 2147483647.
    EXPECT_EQ(errorOf([] { NzLong(2147483648.0); }), ErrorCode::Overflow);
}

TEST(SqlLiterals, QuoteAndNull) {
    EXPECT_EQ(SqlText(Variant::null()), "NULL");
    EXPECT_EQ(SqlText(""), "NULL");
    EXPECT_EQ(SqlText("   "), "NULL");
    EXPECT_EQ(SqlText("  via Po  "), "'via Po'");
    EXPECT_EQ(SqlText("D'Annunzio"), "'D''Annunzio'");
    // Each of the two quotes is doubled, and the enclosing pair brings the total to six.
    EXPECT_EQ(SqlText("''"), "''''''");
    EXPECT_EQ(SqlText("CittàÞ"), "'CittàÞ'");
    EXPECT_EQ(SqlText(12.5), "'12.5'");
    EXPECT_EQ(SqlValue(Variant::null()), "NULL");
    EXPECT_EQ(SqlValue(0.5), ".5");
    // SqlValue demands a complete number, while SqlNumber takes the leading digits and drops the
    // rest: "12,5" gives 12 and "abc" gives 0.
    EXPECT_THROW(SqlValue("x"), RuntimeError);
    EXPECT_EQ(SqlNumber("12,5"), "12");
    EXPECT_EQ(SqlNumber("abc"), "0");
    EXPECT_EQ(SqlNumber(Variant::null()), "NULL");
    EXPECT_EQ(SqlNumber("1;DROP"), "1");
    EXPECT_EQ(SqlDate(""), "TO_DATE('','YYYYMMDDHH24MISS')");
    EXPECT_EQ(SqlDate("20040301000000"), "TO_DATE('20040301000000','YYYYMMDDHH24MISS')");
    EXPECT_EQ(SqlDate(Variant::null()), "NULL");
    // A quote cannot close the literal early.
    EXPECT_EQ(SqlDate("1') OR ('1'='1"), "TO_DATE('1'') OR (''1''=''1','YYYYMMDDHH24MISS')");
}

TEST(Misc, ReplaceWithCRAndMaxDouble) {
    EXPECT_EQ(ReplaceWithCR("a|b||c", '|'), "a\rb\r\rc");
    // 0xDE is the character code of Þ, which takes two bytes in UTF-8. The search goes by
    // character, so each Þ becomes a single CR.
    EXPECT_EQ(ReplaceWithCR("xÞyÞ", 0xDE), "x\ry\r");
    EXPECT_EQ(ReplaceWithCR("", '|'), "");
    EXPECT_EQ(MaxDouble(2.0, 1.0), 2.0);
    EXPECT_EQ(MaxDouble(1.0, 2.0), 2.0);
    EXPECT_EQ(MaxDouble(-0.0, 0.0), 0.0);
}

TEST(TextBoxes, UpperCaseKeepsTheCaret) {
    QLineEdit box;
    box.setText("via è");
    // Replacing the text of a QLineEdit moves the caret to the end, so the helper has to restore
    // position 2.
    box.setCursorPosition(2);
    UpperCaseTextBox(box);
    EXPECT_EQ(box.text().toStdString(), "VIA È");
    EXPECT_EQ(box.cursorPosition(), 2);
}

TEST(TextBoxes, CommaBecomesDotBeforeTheCaret) {
    QLineEdit box;
    int changes = 0;
    QObject::connect(&box, &QLineEdit::textChanged, [&] {
        ++changes;
        CommaToDotTextBox(box);  // re-entered from its own update
    });
    box.setText("12,");
    box.setCursorPosition(3);
    CommaToDotTextBox(box);
    EXPECT_EQ(box.text().toStdString(), "12.");
    EXPECT_EQ(box.cursorPosition(), 3);
    // One change comes from setText and one from the replacement. The nested call finds a dot
    // before the caret and stops, which keeps the handler from looping.
    EXPECT_EQ(changes, 2);

    box.setText("1,2");
    // Only the character directly before the caret is looked at. At position 0 there is none, and
    // the comma stays until the caret stands right behind it.
    box.setCursorPosition(0);
    CommaToDotTextBox(box);
    EXPECT_EQ(box.text().toStdString(), "1,2");

    box.setCursorPosition(2);
    CommaToDotTextBox(box);
    EXPECT_EQ(box.text().toStdString(), "1.2");
    EXPECT_EQ(box.cursorPosition(), 2);
}

TEST(Combo, SelectByPrefix) {
    QComboBox combo;
    combo.addItems({"VIA", "VIALE", "", "PIAZZA", "piazzale"});
    combo.setCurrentIndex(-1);
    // "VIA" is shorter than the prefix and does not match, so the first item starting with "VIAL"
    // is VIALE.
    SelectComboByPrefix(combo, "VIAL");
    EXPECT_EQ(combo.currentIndex(), 1);
    SelectComboByPrefix(combo, "PIAZZA");
    EXPECT_EQ(combo.currentIndex(), 3);
    SelectComboByPrefix(combo, "CORSO");
    EXPECT_EQ(combo.currentIndex(), 3);  // no match: unchanged
    SelectComboByPrefix(combo, "Piaz");
    EXPECT_EQ(combo.currentIndex(), 3);  // case-sensitive
    // Every item starts with empty text, so a plain prefix test would pick VIA; empty text must
    // look for an empty item instead.
    SelectComboByPrefix(combo, "");
    EXPECT_EQ(combo.currentIndex(), 2);  // the first empty item

    QComboBox noEmpty;
    noEmpty.addItems({"A", "B"});
    noEmpty.setCurrentIndex(1);
    SelectComboByPrefix(noEmpty, "");
    EXPECT_EQ(noEmpty.currentIndex(), 1);
}

TEST(Browser, FirstCallAndAFailedWindowBeep) {
    testing_support::ScriptedPrompter p;
    std::vector<std::string> opened;
    bool answer = true;
    // The lambda holds answer by reference, so changing the variable later changes what the opener
    // reports.
    SetUrlOpener([&](const std::string& a) {
        opened.push_back(a);
        return answer;
    });
    OpenUrlInBrowser("http://localhost/a");
    EXPECT_EQ(p.beeps, 1);
    OpenUrlInBrowser("http://localhost/b");
    EXPECT_EQ(p.beeps, 1);
    answer = false;
    OpenUrlInBrowser("http://localhost/c");
    answer = true;
    OpenUrlInBrowser("http://localhost/d");
    // The failed call and the one after it add one beep between them, and all four addresses still
    // reach the opener.
    EXPECT_EQ(p.beeps, 2);
    EXPECT_EQ(opened.size(), 4u);
}
