/*
 * Each table row is cut token by token through one string_view that NextToken moves forward;
 * "a||b" gives "a", "", "b", so neighbouring separators keep the empty token between them, and a
 * used-up line goes on giving "".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/framework/Tokens.h"

TEST(Tokens, NextTokenCutsAtOneSeparator) {
    struct Case {
        std::string line;
        bool blank;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"12|x", false, {"12", "x", ""}},
        {"a||b", false, {"a", "", "b"}},
        {"255 0 0", true, {"255", "0", "0"}},
        {"255 0 0", false, {"255 0 0", ""}},
        {"1.5\r\n", false, {"1.5", "", ""}},
        {"", false, {"", ""}},
    };
    for (const auto& c : cases) {
        std::string_view rest = c.line;
        for (const auto& want : c.tokens) EXPECT_EQ(tokens::NextToken(rest, c.blank), want) << c.line;
        EXPECT_TRUE(rest.empty()) << c.line;
    }
}
