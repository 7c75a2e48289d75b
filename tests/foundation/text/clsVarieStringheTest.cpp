/*
 * Runs clsVarieStringhe over fixed texts and compares the counts, positions and capitals it
 * returns. Positions are 1-based, and 0 stands for no match. The counting cases go through both
 * the UTF-8 and the UTF-16 entry point, which must give the same number.
 */
#include <gtest/gtest.h>

#include "foundation/text/clsVarieStringhe.h"
#include "platform/core/Utf8.h"

TEST(clsVarieStringhe, CountsWithoutOverlap) {
    clsVarieStringhe v;
    struct Case {
        const char* text;
        const char* sought;
        // From 3, "banana" leaves "nana" with two a's; -5 counts from the beginning, and 7 lies
        // past the six letters and gives 0.
        std::int32_t start;
        std::int32_t caseBlind;
        std::int32_t count;
    } cases[] = {
        {"aaaa", "aa", 1, 0, 2},    {"banana", "A", 1, 1, 3},   {"banana", "A", 1, 0, 0},
        {"banana", "a", 3, 0, 2},   {"banana", "a", -5, 0, 3},  {"banana", "a", 7, 0, 0},
        {"", "a", 1, 0, 0},         {"banana", "", 1, 0, 0},    {"šŒŠœ", "šŒ", 1, 1, 2},
        {"città CITTÀ", "città", 1, 1, 2}, {"ÿŸ", "Ÿ", 1, 1, 2}, {"abc", "abcd", 1, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(v.ContaOccorrenze(c.text, c.sought, c.start, c.caseBlind), c.count) << c.text << "/" << c.sought;
        std::u16string sought = core::utf8::toUtf16(c.sought);
        const std::u16string before = sought;
        EXPECT_EQ(v.ContaOccorrenzeDaFondo(core::utf8::toUtf16(c.text), sought, c.start, c.caseBlind), c.count);
        EXPECT_EQ(sought, before);  // the caller's text is left alone
    }
}

TEST(clsVarieStringhe, SearchesForwardAndBackward) {
    clsVarieStringhe v;
    EXPECT_EQ(v.Cerca("banana", "", 0, 0), 1);
    // An empty sought text returns the start itself, even past the end; a start of 0 becomes 1.
    EXPECT_EQ(v.Cerca("banana", "", 9, 0), 9);
    EXPECT_EQ(v.Cerca("", "a", 1, 0), 0);
    EXPECT_EQ(v.Cerca("banana", "na", 1, 0), 3);
    EXPECT_EQ(v.Cerca("banana", "na", 4, 0), 5);
    EXPECT_EQ(v.Cerca("banana", "NA", 1, 0), 0);
    EXPECT_EQ(v.Cerca("banana", "NA", 1, 1), 3);
    EXPECT_EQ(v.Cerca("banana", "na", 7, 0), 0);
    EXPECT_EQ(v.Cerca("banana", "xyz", 1, 0), 0);

    EXPECT_EQ(v.CercaIndietro("banana", "na", 0, 0), 5);
    // A match must end at or before the start: with 4, "na" at 3 to 4 fits and the one at 5 does
    // not. A start of 0 means the end of the text.
    EXPECT_EQ(v.CercaIndietro("banana", "na", 4, 0), 3);
    EXPECT_EQ(v.CercaIndietro("banana", "na", 9, 0), 0);
    EXPECT_EQ(v.CercaIndietro("banana", "na", 1, 0), 0);
    EXPECT_EQ(v.CercaIndietro("banana", "NA", 0, 1), 5);
    EXPECT_EQ(v.CercaIndietro("banana", "", 0, 0), 0);
    EXPECT_EQ(v.CercaIndietro("banana", "", -3, 0), -3);
    EXPECT_EQ(v.CercaIndietro("banana", "", 9, 0), 0);
    EXPECT_EQ(v.CercaIndietro("banana", "xyz", 0, 0), 0);
}

TEST(clsVarieStringhe, CaseTableHasTheFixedEntries) {
    clsVarieStringhe v;
    EXPECT_EQ(v.upper(u'\u0161'), u'\u0160');
    EXPECT_EQ(v.upper(u'\u0153'), u'\u0152');
    EXPECT_EQ(v.upper(u'\u017E'), u'\u017D');
    EXPECT_EQ(v.upper(u'\u00FF'), u'\u0178');
    EXPECT_EQ(v.upper(u'é'), u'É');
    EXPECT_EQ(v.upper(u'1'), u'1');
    // Already a capital, so it maps to itself.
    EXPECT_EQ(v.upper(u'\u00DE'), u'\u00DE');
}
