/*
 * Checks that a name is accepted only as a single path component, with separators of both slash
 * styles and drive prefixes refused on any platform.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/core/PlainName.h"

TEST(PlainName, AcceptsNamesInsideTheirFolderOnly) {
    for (const char* ok : {"leggimi.txt", "058091", "a..b", ".hidden", "città", "db_comu.db"})
        EXPECT_TRUE(core::IsPlainName(ok)) << ok;
    for (const char* bad : {"", ".", "..", "a/b", "/abs", "..\\up", "a\\b", "C:x", "c:\\x"})
        EXPECT_FALSE(core::IsPlainName(bad)) << bad;
    // The explicit length keeps the NUL in the view; without it the name would end at "a".
    EXPECT_FALSE(core::IsPlainName(std::string_view("a\0b", 3)));
}
