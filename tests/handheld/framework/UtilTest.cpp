// The numbers of the map files' tokens (the leading number only, never the locale's) and the narrow text.
#include <gtest/gtest.h>

#include <string>

#include "handheld/framework/Util.h"

TEST(Util, TokensReadAsTheirLeadingNumber) {
    struct Case {
        std::string text;
        std::int32_t integer;
        double decimal;
    };
    const Case cases[] = {
        {"  42abc", 42, 42},
        {"", 0, 0},
        {"1.875\r", 1, 1.875},
        {"abc", 0, 0},
        {"-7 5", -7, -7},
        {"2.5e3|", 2, 2500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Util::ToInt(c.text), c.integer) << c.text;
        double v = -1;
        EXPECT_TRUE(Util::ToDouble(c.text, v)) << c.text;
        EXPECT_EQ(v, c.decimal) << c.text;
    }
    std::string_view rest = "12|x";
    EXPECT_EQ(Util::NextToken(rest), "12");
    EXPECT_EQ(rest, "x");
}

// The text SQLite gets is the program's own narrow text, UTF-8.
TEST(Util, ToAnsiKeepsTheNarrowText) {
    EXPECT_EQ(Util::ToAnsi(""), "");
    EXPECT_EQ(Util::ToAnsi("Citt\xC3\xA0"), "Citt\xC3\xA0");
}
