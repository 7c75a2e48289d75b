/*
 * Checks the utf8 helpers on a string whose characters take one, two or three bytes, so counting
 * or cutting by bytes would give other results, and checks conversion to and from UTF-16, broken
 * input included.
 */
#include <gtest/gtest.h>

#include "platform/core/Utf8.h"

namespace utf8 = core::utf8;

TEST(Utf8, CountsAndCutsByCharacters) {
    const std::string s = "àbÞè€x";
    EXPECT_EQ(utf8::length(s), 6u);
    EXPECT_EQ(utf8::mid(s, 3, 2), "Þè");
    EXPECT_EQ(utf8::mid(s, 6), "x");
    EXPECT_EQ(utf8::mid(s, 7), "");
    EXPECT_EQ(utf8::left(s, 2), "àb");
    EXPECT_EQ(utf8::right(s, 2), "€x");
    EXPECT_EQ(utf8::right(s, 99), s);
    // Positions start at 1 and 0 means not found: è is the fourth character, and b, at position 2,
    // is missed by a search starting at 3.
    EXPECT_EQ(utf8::find(s, "è"), 4u);
    EXPECT_EQ(utf8::find(s, "b", 3), 0u);
    EXPECT_EQ(utf8::trim("  a b\t "), "a b\t");
    EXPECT_EQ(utf8::trim("   "), "");
}

TEST(Utf8, ConvertsToAndFromUtf16) {
    const std::string s = "aÞ€😀";
    std::u16string w = utf8::toUtf16(s);
    // The emoji needs a surrogate pair, so four characters make five units.
    EXPECT_EQ(w.size(), 5u);
    EXPECT_EQ(w[1], u'\u00DE');
    EXPECT_EQ(utf8::fromUtf16(w), s);
    // Broken sequences become replacement characters instead of reading past the end.
    EXPECT_EQ(utf8::toUtf16(std::string("a\xE2\x82")), u"a\uFFFD\uFFFD");
    EXPECT_EQ(utf8::fromUtf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf8, AnUnpairedSurrogateCanBecomeAQuestionMark) {
    EXPECT_EQ(utf8::fromUtf16(u"", U'?'), "");
    EXPECT_EQ(utf8::fromUtf16(u"Citt\u00e0", U'?'), "Citt\xC3\xA0");
    EXPECT_EQ(utf8::fromUtf16(u"\u20ac", U'?'), "\xE2\x82\xAC");
    EXPECT_EQ(utf8::fromUtf16(std::u16string(1, char16_t(0xD800)) + u"a", U'?'), "?a");
}
