/*
 * Checks how numbers become text and text becomes numbers, whatever the process locale. The
 * readers differ in strictness: the leading ones take what a text begins with and fall back to 0,
 * while the strict one wants the whole text to be a number. Much of the table data sits at the
 * edges, where a reader must choose between clamping, throwing and returning nothing. The last
 * test covers rounding to integers, with its ties and overflow.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"

using namespace core;

// At most 15 significant digits are kept, so 0.1 + 0.2 gives .3, and the zero before the point is
// dropped. 999999999999999 is still written out, while 1e15 already takes an exponent.
TEST(FormatNumber, WritesTheLocaleFreeForm) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {5, "5"},           {-3, "-3"},
        {0.5, ".5"},        {-0.25, "-.25"},
        {12.75, "12.75"},   {1.0 / 3, ".333333333333333"},
        {0.1 + 0.2, ".3"},  {2.0 / 3, ".666666666666667"},
        {1e16, "1E+16"},    {1e15, "1E+15"},
        {999999999999999, "999999999999999"}, {123456789.125, "123456789.125"},
        {1e-16, "1E-16"},   {0.001, ".001"},
        {-1.5e20, "-1.5E+20"}, {0.0, "0"}, {-0.0, "0"},
        {2147483647.0, "2147483647"}, {100, "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
    // The lowest 64-bit value is built by subtraction because its digits without the sign do not
    // fit a long long literal.
    EXPECT_EQ(formatNumber(std::int64_t{-9223372036854775807LL - 1}), "-9223372036854775808");
}

TEST(FormatNumber, IgnoresAnItalianLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the text behind the pointer.
    // The locale belongs to the whole process, so it is put back at the end.
    std::string saved = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "it_IT.UTF-8"), nullptr) << "the it_IT.UTF-8 locale is missing";
    EXPECT_EQ(formatNumber(12.75), "12.75");
    EXPECT_EQ(formatNumber(-0.25), "-.25");
    EXPECT_EQ(parseNumberStrict("12.5").value(), 12.5);
    EXPECT_FALSE(parseNumberStrict("12,5").has_value());
    EXPECT_EQ(leadingNumber("3.25x"), 3.25);
    std::setlocale(LC_ALL, saved.c_str());
}

// Blanks, tabs and line feeds are skipped even between digits, so " 1 2" is 12. D works as an
// exponent letter like E, and an exponent without digits is ignored. &H and &O introduce hex and
// octal; &HFFFF is read as a signed 16-bit value, -1, while &H10000 needs more bits and stays
// 65536.
TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12,5", 12},  {" 1 2", 12},    {"&H1F", 31},    {"&O17", 15},   {"1E3", 1000}, {"1D2", 100},
        {"abc", 0},    {"", 0},         {"-\t4\n5", -45}, {"+7", 7},      {".5", .5},    {"1.2.3", 1.2},
        {"1e", 1},     {"1e+", 1},      {"--5", 0},      {"&HFFFF", -1}, {"&H10000", 65536},
        {"2.5E-1x", .25}, {"Þ12", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
}

TEST(LeadingDecimal, TakesTheNumberATextBeginsWithAsTheCLibraryDoes) {
    EXPECT_EQ(core::leadingInteger("  42abc"), 42);
    EXPECT_EQ(core::leadingInteger(""), 0);
    EXPECT_EQ(core::leadingInteger("-17|"), -17);
    EXPECT_EQ(core::leadingInteger("x5"), 0);
    // Integers out of range stop at the 32-bit limits instead of wrapping.
    EXPECT_EQ(core::leadingInteger("99999999999"), 2147483647);
    EXPECT_EQ(core::leadingInteger("-99999999999"), -2147483647 - 1);
    struct Case {
        const char* text;
        double want;
    };
    // Unlike leadingNumber, an overflow here is returned as infinity, and the word "inf" counts as
    // no number.
    const Case cases[] = {{"1.875\r", 1.875}, {"abc", 0}, {" -2.5e3x", -2500}, {"7e", 7}, {".5", 0.5},
                          {"1500000", 1500000}, {"1,5", 1}, {"inf", 0}, {"1e999", HUGE_VAL}, {"1e-999", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::leadingDecimal(c.text), c.want) << c.text;
        // The finite variant differs only in turning that infinity into 0.
        EXPECT_EQ(core::leadingFiniteDecimal(c.text), std::isfinite(c.want) ? c.want : 0) << c.text;
    }
}

TEST(FormatFixed, WritesTheGivenDecimalsWithAPoint) {
    EXPECT_EQ(core::formatFixed(12.3456789, 4), "12.3457");
    // The tie goes to even zero and the sign is kept, where formatNumber writes -0.0 as "0".
    EXPECT_EQ(core::formatFixed(-0.5, 0), "-0");
    EXPECT_EQ(core::formatFixed(1500000, 6), "1500000.000000");
}

// Blanks around the number are accepted, blanks inside it are not. A value too small for a double
// still counts as a number and gives 0.
TEST(ParseNumberStrict, AcceptsOnlyAWholeNumberText) {
    EXPECT_EQ(parseNumberStrict(" 007 ").value(), 7);
    EXPECT_EQ(parseNumberStrict("-2.5").value(), -2.5);
    EXPECT_EQ(parseNumberStrict("1E+16").value(), 1e16);
    for (const char* bad : {"", "  ", "abc", "1 2", "12,5", "1.2.3", "1e", "'1'", "&H"})
        EXPECT_FALSE(parseNumberStrict(bad).has_value()) << bad;
    EXPECT_EQ(parseNumberStrict("1e-999").value(), 0.0);
}

TEST(ParseNumberStrict, ANumberBeyondADoubleIsNoNumberAndSaysSo) {
    for (const char* huge : {"1e999", "-1E999", "1D400", " 9e308 "}) {
        bool outOfRange = false;
        EXPECT_NO_THROW(EXPECT_FALSE(parseNumberStrict(huge, &outOfRange).has_value()) << huge);
        EXPECT_TRUE(outOfRange) << huge;
    }
    // The flag starts as true to show that the call clears it: with the stray x the text is
    // malformed, which is not the same as out of range.
    bool outOfRange = true;
    EXPECT_FALSE(parseNumberStrict("1e999x", &outOfRange).has_value());
    EXPECT_FALSE(outOfRange);
    // The same text throws in leadingNumber and gives no value in leadingNumberInRange; a text
    // with no number at all is still 0 in the latter.
    EXPECT_THROW(core::leadingNumber("1e999"), RuntimeError);
    EXPECT_FALSE(core::leadingNumberInRange("1e999").has_value());
    EXPECT_EQ(core::leadingNumberInRange(" 30.5x"), 30.5);
    EXPECT_EQ(core::leadingNumberInRange("x9z"), 0.0);
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double value;
        std::int32_t rounded;
    } cases[] = {{12.5, 12}, {13.5, 14}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {0.5, 0}, {1.5, 2},
                 {2147483647.4, 2147483647}, {-2147483648.0, -2147483647 - 1}};
    for (const auto& c : cases) EXPECT_EQ(toInt32(c.value), c.rounded) << c.value;
    // 2147483647.5 is a tie whose even neighbour is 2147483648, one past the limit, while
    // 2147483647.4 above still fits. NaN is reported as an overflow too.
    for (double v : {2147483647.5, -2147483649.0, std::nan(""), 1e300}) {
        try {
            toInt32(v);
            ADD_FAILURE() << "no overflow for " << v;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.code(), ErrorCode::Overflow);
        }
    }
    EXPECT_EQ(toInt16(32767.4), 32767);
    EXPECT_THROW(toInt16(32767.5), RuntimeError);
}
