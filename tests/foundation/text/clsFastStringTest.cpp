/*
 * Tests a string builder that reserves its buffer in blocks and counts characters, not UTF-8
 * bytes. Add writes after the used length and enlarges the buffer when needed, and GetStr returns
 * the used part. Both counters and the block size can be written from outside, so several tests
 * set them to reach the limits. The searches and sums at the end work on the same buffer and
 * follow the same counters.
 */
#include <gtest/gtest.h>

#include "foundation/text/clsFastString.h"
#include "platform/core/RuntimeError.h"

using core::ErrorCode;
using core::RuntimeError;

TEST(clsFastString, GrowsInWholeBlocks) {
    clsFastString s;
    EXPECT_EQ(s.GetStr(), "");
    EXPECT_EQ(s.lngAllocated(), 0);
    EXPECT_EQ(s.lngUsed(), 0);
    EXPECT_EQ(s.lngAllocSize(), 2048);

    s.Add("");
    EXPECT_EQ(s.lngAllocated(), 0);
    s.Add("x");
    EXPECT_EQ(s.lngAllocated(), 2048);
    s.Add(std::string(2048, 'y'));
    EXPECT_EQ(s.lngAllocated(), 4096);
    EXPECT_EQ(s.lngUsed(), 2049);

    struct Case {
        std::size_t first;
        std::int32_t allocated;
    } cases[] = {{4096, 6144}, {2048, 4096}, {2047, 2048}, {1, 2048}, {6000, 6144}};
    // The reserve is the length divided by 2048, rounded down, plus one block. So 2047 fits in
    // 2048, exactly 2048 already takes 4096, and 6000 gives 2 + 1 blocks, or 6144.
    for (const auto& c : cases) {
        clsFastString t;
        t.Add(std::string(c.first, 'a'));
        EXPECT_EQ(t.lngAllocated(), c.allocated) << c.first;
        EXPECT_EQ(t.GetStr().size(), c.first);
    }
}

TEST(clsFastString, ComposesAndResets) {
    clsFastString s;
    s.Add("SELECT ");
    s.Add("città");
    s.Add("Þ");
    EXPECT_EQ(s.GetStr(), "SELECT cittàÞ");
    // 7 + 5 + 1 characters; à and Þ count once each although they take two bytes.
    EXPECT_EQ(s.lngUsed(), 13);
    EXPECT_EQ(s.GetStrFrom(1), "SELECT cittàÞ");
    // Positions start at 1, so 12 is the à. Position 14, just past the end, gives empty text; 0
    // and 15 raise an error.
    EXPECT_EQ(s.GetStrFrom(12), "àÞ");
    EXPECT_EQ(s.GetStrFrom(14), "");
    EXPECT_THROW(s.GetStrFrom(0), RuntimeError);
    EXPECT_THROW(s.GetStrFrom(15), RuntimeError);

    s.ResetString();
    EXPECT_EQ(s.lngUsed(), 0);
    EXPECT_EQ(s.lngAllocated(), 0);
    EXPECT_EQ(s.GetStr(), "");
    s.Add("ab");
    EXPECT_EQ(s.GetStr(), "ab");
    EXPECT_EQ(s.lngAllocated(), 2048);
}

TEST(clsFastString, ManyPiecesKeepTheirOrder) {
    clsFastString s;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // Every seventh piece starts with a two-byte character, so any mix-up of bytes and
        // characters would shift the pieces after it.
        std::string piece = (i % 7 == 0) ? "è" + std::to_string(i) : std::to_string(i) + ",";
        s.Add(piece);
        expected += piece;
    }
    EXPECT_EQ(s.GetStr(), expected);
    EXPECT_EQ(s.lngAllocated() % 2048, 0);
    EXPECT_GE(s.lngAllocated(), s.lngUsed());
}

TEST(clsFastString, FailuresLeaveTheObjectUnchanged) {
    clsFastString s;
    s.Add("abc");
    // Growth divides by the block size, so 0 makes the next enlargement fail, while text that fits
    // the 2048 already reserved is still accepted.
    s.lngAllocSize(0);
    s.Add("d");  // fits: no growth, no division
    EXPECT_EQ(s.GetStr(), "abcd");
    try {
        s.Add(std::string(3000, 'z'));
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code(), ErrorCode::DivisionByZero);
    }
    EXPECT_EQ(s.GetStr(), "abcd");
    EXPECT_EQ(s.lngAllocated(), 2048);

    s.lngAllocSize(2048);
    s.lngAllocated(2147483647 - 10);  // counters near the 32-bit limit
    s.lngUsed(2147483647 - 11);
    try {
        // 2147483636 used characters plus 12 make 2147483648, one above the 32-bit maximum. The
        // sum must fail before the counter is changed.
        s.Add("0123456789AB");
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Overflow);
    }
    EXPECT_EQ(s.lngUsed(), 2147483647 - 11);
}

TEST(clsFastString, WrittenCountersAreHonoured) {
    clsFastString s;
    s.Add("abcdef");
    // Shortening the counter does not clear the buffer: "XY" overwrites "de", and the old "f"
    // stays behind it until the counter exposes it again.
    s.lngUsed(3);
    EXPECT_EQ(s.GetStr(), "abc");
    s.Add("XY");
    EXPECT_EQ(s.GetStr(), "abcXY");
    s.lngUsed(8);  // beyond the content: the reserved blanks show
    EXPECT_EQ(s.GetStr(), "abcXYf  ");
}

TEST(clsFastString, CountsBeforeTheMarkerAndSumsCharacterCodes) {
    clsFastString s;
    s.Add("aaaa|aa;bÞbÞ");
    // Matches may overlap, so "aa" occurs three times in "aaaa". The search ends at the first
    // marker, or covers the whole buffer if the marker is absent. An empty marker or one at the
    // very start leaves nothing to search and gives 0.
    struct Case {
        const char* text;
        const char* marker;
        std::int32_t count;
    } cases[] = {
        {"aa", "|", 3},  {"aa", "", 0},    {"aa", "#", 4}, {"a", ";", 6},
        {"Þb", "", 0},   {"bÞ", "#", 2},   {"", "|", 0},   {"a|a", "a", 0},
        {"a|a", ";", 1}, {"aaa", "aaa", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.count, s.GenNumStr(c.text, c.marker)) << c.text << " / " << c.marker;
    // The whole reserved buffer is searched, blanks after the content included.
    EXPECT_EQ(2048 - 12, s.GenNumStr(" ", "#"));

    EXPECT_EQ(0, clsFastString().GetNumber());
    clsFastString n;
    n.Add("AB\xC3\xA9");  // 65 + 66 + 233
    EXPECT_EQ(364, n.GetNumber());
    n.lngUsed(1);
    EXPECT_EQ(65, n.GetNumber());
    n.lngUsed(4);  // a written counter past the content reads a blank
    EXPECT_EQ(364 + 32, n.GetNumber());
    // U+10FFFF is 1114111: 1927 of them fit in 32 bits, 1928 do not.
    std::string top;
    // 1927 * 1114111 = 2146891897 still fits; one more character makes 2148006008, above
    // 2147483647, and the sum must raise an error.
    for (int i = 0; i < 1927; ++i) top += "\xF4\x8F\xBF\xBF";
    clsFastString big;
    big.Add(top);
    EXPECT_EQ(2146891897, big.GetNumber());
    big.Add("\xF4\x8F\xBF\xBF");
    EXPECT_THROW(big.GetNumber(), RuntimeError);
}
