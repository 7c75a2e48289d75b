/*
 * Pins down the text pieces a PDF is built from: numbers, escaped strings, Windows-1252 bytes and
 * ASCII85 data, each compared with exact expected output.
 */
#include <gtest/gtest.h>

#include <limits>

#include "pdf/PdfText.h"

namespace {

TEST(PdfTextTest, NumbersRoundHalfEvenInShortestForm) {
    // 0.0625 and 0.1875 are exact in binary, so they are true ties: they go to the even digit,
    // 0.062 and 0.188. A negative value that rounds to zero loses its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {595.2f, "595.2"}, {842, "842"},       {28.3464566, "28.346"}, {0.0625, "0.062"}, {0.1875, "0.188"},
        {-0.0001, "0"},    {-0.0005, "0"},     {-1.5, "-1.5"},         {0, "0"},          {1e6, "1000000"},
        {0.5, "0.5"},      {-128.0 / 255, "-0.502"}, {566.85354f, "566.854"}, {2.0001, "2"}, {123456.789, "123456.789"},
    };
    for (const auto& c : cases) EXPECT_EQ(PdfText::NumToText(c.value, 3), c.text) << c.value;
    EXPECT_EQ(PdfText::NumToText(2.5, 0), "2");
    EXPECT_EQ(PdfText::NumToText(3.5, 0), "4");
    // Values too large are held at 900000000 either way, infinity included, and NaN becomes 0, so
    // no exponent or word gets into the output.
    EXPECT_EQ(PdfText::NumToText(1e300, 9), "900000000");
    EXPECT_EQ(PdfText::NumToText(-std::numeric_limits<double>::infinity(), 3), "-900000000");
    EXPECT_EQ(PdfText::NumToText(std::numeric_limits<double>::quiet_NaN(), 3), "0");
}

TEST(PdfTextTest, EscapesOnlyBackslashAndParentheses) {
    EXPECT_EQ(PdfText::EscapeText("a(b)\\c"), "a\\(b\\)\\\\c");
    EXPECT_EQ(PdfText::EscapeText("x\r\ny<>"), "x\r\ny<>");
}

TEST(PdfTextTest, Windows1252WithQuestionMarkForTheRest) {
    EXPECT_EQ(PdfText::ToWin1252("Citt\xC3\xA0 \xE2\x82\xAC \xC5\x92"), "Citt\xE0 \x80 \x8C");  // à € Œ
    // U+0080 gives a question mark because byte 0x80 is the euro sign, while U+0081 passes as its
    // own byte.
    EXPECT_EQ(PdfText::ToWin1252("\xE4\xB8\xAD|\xF0\x9F\x98\x80|\xC2\x80|\xC2\x81"), "?|?|?|\x81");
    // The literal is split because b is a hex digit and would otherwise join the \xFF escape.
    EXPECT_EQ(PdfText::ToWin1252("a\xFF" "b\xC3"), "a?b?");      // stray and cut-off bytes
    EXPECT_EQ(PdfText::ToWin1252("\xC0\xAF\xED\xA0\x80"), "??");  // overlong form, surrogate
}

TEST(PdfTextTest, Ascii85Vectors) {
    auto enc = [](std::vector<std::uint8_t> v) { return PdfText::ASCII85EncodeBuffer(v.data(), v.size()); };
    EXPECT_EQ(enc({0, 0, 0, 0}), "z~>");
    EXPECT_EQ(enc(std::vector<std::uint8_t>(8, 0)), "zz~>");
    // The z shorthand stands for four whole zero bytes only; the single byte left over is written
    // as two characters.
    EXPECT_EQ(enc(std::vector<std::uint8_t>(5, 0)), "z!!~>");
    EXPECT_EQ(enc({255}), "rr~>");
    EXPECT_EQ(enc({}), "~>");
    EXPECT_EQ(enc({'M', 'a', 'n', ' '}), "9jqo^~>");
    EXPECT_EQ(enc({255, 255, 255, 255}), "s8W-!~>");
}

}  // namespace
