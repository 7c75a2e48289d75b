/*
 * Checks how Variant converts between numbers, booleans and text, and which error code a failed
 * conversion carries. An empty Variant gives 0 or "", while a null one and an empty string both
 * fail, each with its own code.
 */
#include <gtest/gtest.h>

#include "platform/core/RuntimeError.h"
#include "platform/core/Variant.h"

using core::ErrorCode;
using core::RuntimeError;
using core::Variant;

namespace {
ErrorCode errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.code();
    }
    // ADD_FAILURE records the failure without leaving the function, so a code must still be
    // returned.
    ADD_FAILURE() << "no error";
    return ErrorCode::InvalidProcedureCall;
}
}  // namespace

TEST(Variant, ConvertsLikeARecordSetValue) {
    EXPECT_EQ(Variant().toDouble(), 0);
    EXPECT_EQ(Variant().toString(), "");
    EXPECT_EQ(Variant(true).toLong(), -1);
    // Halves round to the even neighbour: 2.5 gives 2 here and 3.5 gives 4 below.
    EXPECT_EQ(Variant("2.5").toLong(), 2);
    EXPECT_EQ(Variant(3.5).toLong(), 4);
    EXPECT_EQ(Variant(" 12 ").toDouble(), 12);
    EXPECT_EQ(Variant(0.5).toString(), ".5");
    EXPECT_EQ(Variant(true).toString(), "True");
    EXPECT_TRUE(Variant("True").toBool());
    EXPECT_FALSE(Variant(0).toBool());
    EXPECT_TRUE(Variant("1").isNumeric());
    EXPECT_FALSE(Variant("x1").isNumeric());
    EXPECT_FALSE(Variant::null().isNumeric());
}

TEST(Variant, FailsWithTheErrorTheCallerExpects) {
    EXPECT_EQ(errorOf([] { Variant::null().toDouble(); }), ErrorCode::InvalidUseOfNull);
    EXPECT_EQ(errorOf([] { Variant::null().toString(); }), ErrorCode::InvalidUseOfNull);
    EXPECT_EQ(errorOf([] { Variant("abc").toLong(); }), ErrorCode::TypeMismatch);
    EXPECT_EQ(errorOf([] { Variant("").toDouble(); }), ErrorCode::TypeMismatch);
    EXPECT_EQ(errorOf([] { Variant(3000000000LL).toLong(); }), ErrorCode::Overflow);
    EXPECT_EQ(errorOf([] { Variant(40000).toInteger(); }), ErrorCode::Overflow);
    EXPECT_EQ(errorOf([] { Variant("1e999").toDouble(); }), ErrorCode::Overflow);
    EXPECT_FALSE(Variant("1e999").isNumeric());
    EXPECT_EQ(RuntimeError(ErrorCode::TypeMismatch).number(), 13);
}
