/*
 * Checks how a password is turned into stored text by Make and compared by Check. Make gives a
 * different text on each of two plain calls, so stored texts cannot be compared directly and Check
 * has to do it.
 */
#include <gtest/gtest.h>

#include "handheld/package/StoredPassword.h"

namespace {

TEST(StoredPassword, IsASaltedHash) {
    const std::string a = StoredPassword::Make("846");
    const std::string b = StoredPassword::Make("846");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("P1$", 0), 0u);
    EXPECT_EQ(a.find("846"), std::string::npos);
    EXPECT_EQ(StoredPassword::Make("846", "s", 1000), StoredPassword::Make("846", "s", 1000));
    EXPECT_NE(StoredPassword::Make("846", "s", 1000), StoredPassword::Make("847", "s", 1000));
}

TEST(StoredPassword, StationFormIsCheckedByTheHandheld) {
    const std::string stored = StoredPassword::Make("846");
    EXPECT_TRUE(StoredPassword::Check(stored, "846"));
    EXPECT_FALSE(StoredPassword::Check(stored, "8460"));
    EXPECT_FALSE(StoredPassword::Check(stored, ""));
    EXPECT_FALSE(StoredPassword::Check("", ""));        // an empty stored password matches nothing
    EXPECT_FALSE(StoredPassword::Check("846", "846"));  // nor does a password in the clear
    EXPECT_FALSE(StoredPassword::Check("P1$x$$", "846"));
    // 99999999999 does not fit in 32 bits (the unsigned limit is 4294967295); Check has to answer
    // false for it, not throw.
    EXPECT_FALSE(StoredPassword::Check("P1$99999999999$AA==$AA==", "846"));
}

}  // namespace
