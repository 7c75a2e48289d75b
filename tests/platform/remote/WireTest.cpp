/*
 * Checks the wire format in both directions: frames written by Writer and read by parseFrames,
 * then row values written by the append functions and read as text by rowsToText or as values by
 * RowReader. Damaged input must end in a reported failure. The last test ties the text of reals to
 * core::formatNumber.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/core/NumberText.h"
#include "platform/remote/Wire.h"

using namespace remote::wire;

TEST(Wire, FramesRoundTripAndRejectDamage) {
    Writer w;
    w.frame("result", 0);
    // The explicit length keeps the NUL and what follows it. With the line break inside, the
    // payload comes back whole only if frames are cut by length.
    w.frame("error", std::string("a\nb\0c", 5));
    w.frame("end", "");
    std::string msg = w.take();
    std::vector<Frame> frames;
    std::string reason;
    ASSERT_TRUE(parseFrames(msg, frames, reason)) << reason;
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(std::string("a\nb\0c", 5), frames[1].payload);
    for (std::size_t cut = 0; cut < msg.size(); ++cut) {
        std::vector<Frame> f;
        bool ok = parseFrames(msg.substr(0, cut), f, reason);
        // A cut message either fails or lacks its end frame.
        EXPECT_TRUE(!ok || f.empty() || f.back().key != "end") << cut;
    }
    EXPECT_FALSE(parseFrames("<html>", frames, reason));
    // The frame declares 99 bytes but only two follow.
    EXPECT_FALSE(parseFrames("QLX1\nresult 99\n0\n", frames, reason));
}

TEST(Wire, RowsAsTextAndValues) {
    std::string rows;
    appendText(rows, "a\x1F" "b\x1E" "c\x1B");
    appendInteger(rows, -12);
    appendNull(rows);
    appendReal(rows, 0.5);
    endRow(rows);
    appendText(rows, "");
    endRow(rows);
    std::string out, error;
    std::size_t n = 0;
    ASSERT_TRUE(rowsToText(rows, true, out, n, error)) << error;
    // With true, each field is followed by a comma, the last one too. Null and empty text both
    // come out as nothing, and 0.5 as ".5".
    EXPECT_EQ("a\x1F" "b\x1E" "c\x1B,-12,,.5,\r\n,\r\n", out);
    EXPECT_EQ(2u, n);
    out.clear();
    ASSERT_TRUE(rowsToText(rows, false, out, n, error));
    EXPECT_EQ("a\x1F" "b\x1E" "c\x1B,-12,,.5\r\n\r\n", out);

    RowReader reader(rows);
    std::vector<Value> row;
    ASSERT_TRUE(reader.next(row));
    ASSERT_EQ(4u, row.size());
    EXPECT_EQ(core::Variant(-12), toVariant(row[1]));
    EXPECT_TRUE(toVariant(row[2]).isNull());
    EXPECT_EQ(core::Variant(0.5), toVariant(row[3]));

    for (std::string bad : {"X1\x1F\x1E", "Tabc", "I1x\x1F\x1E", "T\x1Bq\x1F\x1E", "Ta\x1F"}) {
        out.clear();
        // The damaged integer is asked only of RowReader; rowsToText is not held to refuse it.
        if (bad[0] != 'I') {
            EXPECT_FALSE(rowsToText(bad, true, out, n, error)) << bad;
        }
        RowReader r(bad);
        std::vector<Value> v;
        // next() also returns false at a normal end, so only error() tells damage from the end of
        // the rows.
        while (r.next(v)) {
        }
        EXPECT_FALSE(r.error().empty()) << bad;
    }
}

TEST(Wire, RealsFollowTheNumberRule) {
    std::vector<double> values = {0.5, -0.25, 1250.5, 100, 0.1 + 0.2, 1e-5, 1.5e-5, 9.99999999999999e14, 123456789.123456,
                                  1.0 / 3, -2.0 / 3, 0.30000000000000004, 1e15, 1e-6, 12345678901234.5};
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-8, 16);
    for (int i = 0; i < 20000; ++i) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (double v : values) {
        std::string out;
        appendReal(out, v);
        EXPECT_EQ("R" + core::formatNumber(v) + "\x1F", out) << v;
    }
}
