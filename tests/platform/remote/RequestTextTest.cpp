/*
 * Checks the two parsers of bar-separated request text, one for read requests and one for name and
 * value lists. Each test runs accepted texts first and compares the parts, then texts that must be
 * refused.
 */
#include <gtest/gtest.h>

#include "platform/remote/RequestText.h"

using namespace remote;

TEST(RequestText, ReadRequestParts) {
    struct Case {
        const char* text;
        const char* table;
        const char* order;
        const char* fields;
        const char* condition;
    };
    // The order field may be empty and the condition may be empty or absent. Bars after the third
    // belong to the condition, so A||B='x' stays whole.
    const Case cases[] = {
        {"DUAL|*SYSDATE|SYSDATE", "DUAL", "SYSDATE", "SYSDATE", ""},
        {"DUAL|*|SEQ.NEXTVAL", "DUAL", "", "SEQ.NEXTVAL", ""},
        {"T6|*COD|A,B|", "T6", "COD", "A,B", ""},
        {"T|*X|UPPER(U)|UPPER(U)='O''K' AND A||B='x'", "T", "X", "UPPER(U)", "UPPER(U)='O''K' AND A||B='x'"},
    };
    for (const auto& c : cases) {
        ReadRequest r;
        std::string error;
        ASSERT_TRUE(parseReadRequest(c.text, r, error)) << c.text << ": " << error;
        EXPECT_EQ(c.table, r.table);
        EXPECT_EQ(c.order, r.orderField);
        EXPECT_EQ(c.fields, r.fields);
        EXPECT_EQ(c.condition, r.condition);
    }
    // Among the refused: missing or empty fields, a bar inside a quoted literal, an unclosed quote
    // and bytes outside ASCII.
    const char* refused[] = {"DUAL", "DUAL|*X", "T;DROP|*X|Y", "T|*X Y|Z", "T|*X||", "T|*X|Y|A='|'", "T|*X|Y|A='open",
                             "T|*X|Y|A='\xC3\x9E'"};
    for (const char* text : refused) {
        ReadRequest r;
        std::string error;
        EXPECT_FALSE(parseReadRequest(text, r, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(RequestText, AttributeLists) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string error;
    ASSERT_TRUE(parseAttributes("ELENCO_DEF|0", out, error));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"ELENCO_DEF", "0"}}), out);
    // One closing bar is allowed, and b has an empty value, so the text gives three pairs.
    ASSERT_TRUE(parseAttributes("a|1|b||c|x y,z|", out, error));
    EXPECT_EQ(3u, out.size());
    EXPECT_EQ("", out[1].second);
    EXPECT_EQ("x y,z", out[2].second);
    // Names that differ only in case count as duplicates, as in a|1|A|2.
    for (const char* bad : {"", "a", "a|1|b", "a|x|y", "a|1|A|2", "1a|x", "a|\xC3\x9E"}) {
        EXPECT_FALSE(parseAttributes(bad, out, error)) << bad;
    }
}
