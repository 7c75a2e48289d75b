/*
 * Drives the map engine as a stylus would and checks what each gesture does to the view, the
 * cursor and the window. A press starts as a tap; the first sideways move of 4 pixels turns it
 * into a pan or a zoom box, and lifting the stylus carries it out and returns the mode to 0. The
 * window is 200 x 200 at scale 1, so pixels and map units have the same length. The last test sets
 * the cursor and asks for hits on single records, without any drawing.
 */
#include <gtest/gtest.h>

#include "handheld/map/MapEngine.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/handheld/map/ProjectMap.h"

using mapfix::Bytes;

using Map = mapfix::ProjectMap;

// Modes are 1 for a tap, 2 for a pan and 3 for a zoom box. Sideways distance from the press
// decides: 3 pixels is still a tap, 4 to the left pans, 4 to the right zooms, and vertical
// movement does not count. Once chosen, the mode holds even if the stylus turns back.
TEST(StylusGesture, TapPanAndZoomBox) {
    struct Step {
        int x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> moves;
        Step up;
        int modeAfterMoves;
    };
    const Case cases[] = {
        {"small move is a tap", {{103, 50}}, {103, 70}, 1},
        {"vertical move is a tap", {{100, 90}, {101, 120}}, {101, 120}, 1},
        {"left then right keeps panning", {{96, 50}, {110, 60}}, {110, 60}, 2},
        {"right then left keeps the zoom box", {{104, 50}, {90, 10}}, {90, 10}, 3},
        {"horizontal zoom box", {{150, 50}}, {150, 50}, 3},
    };
    for (const auto& c : cases) {
        Map m;
        m.engine.Redraw(m.dc, 0, 0, false);
        m.engine.OnStylusDown(m.dc, 100, 50);
        EXPECT_EQ(m.engine.TapMode(), 1);
        for (auto s : c.moves) m.engine.OnStylusMove(m.dc, s.x, s.y);
        EXPECT_EQ(m.engine.TapMode(), c.modeAfterMoves) << c.name;
        // ScreenToMap converts its arguments in place with the current view, so both points are
        // taken before OnStylusUp, which may change that view.
        double p0x = 100, p0y = 50, p1x = c.up.x, p1y = c.up.y;
        m.engine.ScreenToMap(p0x, p0y);
        m.engine.ScreenToMap(p1x, p1y);
        m.engine.OnStylusUp(m.dc, c.up.x, c.up.y);
        EXPECT_EQ(m.engine.TapMode(), 0);
        double cx, cy;
        m.engine.GetCursorPosition(cx, cy);
        switch (c.modeAfterMoves) {
        case 1:
            EXPECT_EQ(cx, p1x) << c.name;
            EXPECT_EQ(cy, p1y) << c.name;
            EXPECT_EQ(m.engine.CenterX(), 100);
            EXPECT_EQ(m.engine.Scale(), 1);
            break;
        case 2: {
            // The map point under the stylus at the start ends under it at the end.
            double x = p0x, y = p0y;
            m.engine.MapToScreen(x, y);
            EXPECT_DOUBLE_EQ(x, c.up.x) << c.name;
            EXPECT_DOUBLE_EQ(y, c.up.y) << c.name;
            EXPECT_EQ(cx, 0);
            break;
        }
        case 3:
            if (c.up.y == 50) {
                EXPECT_EQ(m.engine.Scale(), 1) << c.name;  // zero height: view unchanged
                EXPECT_EQ(m.engine.CenterX(), 100);
            } else {
                // The box from (100, 50) to (90, 10) is 10 x 40 units. The smaller of 200 / 10 =
                // 20 and 200 / 40 = 5 is taken, so that the whole box fits the window.
                EXPECT_DOUBLE_EQ(m.engine.CenterX(), (p0x + p1x) / 2) << c.name;
                EXPECT_DOUBLE_EQ(m.engine.Scale(), std::min(200 / 10.0, 200 / 40.0)) << c.name;
            }
            break;
        }
    }
}

TEST(StylusGesture, NothingIsDrawnByTimersWhileTheFingerIsDown) {
    Map m;
    m.engine.Redraw(m.dc, 0, 0, false);
    m.engine.OnStylusDown(m.dc, 100, 100);
    // Black paint in place of the picture shows whether Redraw touches the window: with the stylus
    // down it must leave both pixels black.
    m.window.fill(Qt::black);
    m.engine.SetGpsPosition(50, 50);
    m.engine.Redraw(m.dc, 0, 0, false);
    EXPECT_EQ(m.dc.GetPixel(100, 100), kBlack);
    EXPECT_EQ(m.dc.GetPixel(10, 10), kBlack);
    // The zoom box shows its inside inverted; its frame (black pen, XOR) leaves white as it was.
    m.engine.OnStylusMove(m.dc, 150, 140);
    EXPECT_EQ(m.dc.GetPixel(120, 120), kBlack);
    EXPECT_EQ(m.dc.GetPixel(100, 120), kWhite);
    EXPECT_EQ(m.dc.GetPixel(160, 120), kWhite);
    EXPECT_EQ(m.dc.GetPixel(50, 150), kWhite);  // the GPS mark is not drawn during the gesture
}

TEST(StylusGesture, TheHintStaysInsideTheWindow) {
    Map m;
    m.engine.Redraw(m.dc, 0, 0, false);
    const int w = m.dc.MeasureText("<-Pan | Set | Zoom->").width();
    ASSERT_GT(w, 40);
    ASSERT_LT(w, 200);
    // Finds the first and last column holding a pixel that is not white, hence the extent of the
    // hint; an all-white window gives 1000 and -1.
    auto darkColumns = [&](int& first, int& last) {
        first = 1000, last = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (m.dc.GetPixel(x, y) != kWhite) first = std::min(first, x), last = std::max(last, x);
    };
    int first, last;
    m.engine.OnStylusDown(m.dc, 195, 30);
    darkColumns(first, last);
    EXPECT_GE(first, 200 - w);
    EXPECT_GT(last, 190);
    m.engine.OnStylusUp(m.dc, 195, 30);
    // The tap just made set the cursor near the right edge. Its mark would count as dark columns,
    // so it is removed and the window redrawn before the next press.
    m.engine.SetCursorPosition(0, 0);
    m.engine.Redraw(m.dc, 0, 0, false);
    m.engine.OnStylusDown(m.dc, 3, 30);
    darkColumns(first, last);
    EXPECT_LE(first, 3);
    EXPECT_LE(last, w);
}

// Tolerances in pixels, at scale 1. The sloping line passes y 25 at x 50, so y 29 is 4 away and
// hits, y 30 is 5 away and misses. The polygon cases agree with counting the edges to the right of
// the cursor, odd being inside: (20, 20) has one, the hole at (50, 50) has two. The open ring
// lacks its left edge, so from (5, 50) just the one at x 90 is met.
TEST(Identify, HitTestTable) {
    Map m;
    struct Case {
        const char* name;
        Bytes record;
        double cx, cy;
        bool hit;
    };
    Bytes poly = mapfix::record(3, {{{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}},
                                    {{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}}});
    Bytes open = mapfix::record(3, {{{10, 10}, {90, 10}, {90, 90}, {10, 90}}});
    const Case cases[] = {
        {"point 3 px away", mapfix::record(1, {{{50, 50}}}), 53, 53, true},
        {"point 4 px away", mapfix::record(1, {{{50, 50}}}), 54, 50, false},
        {"unknown type as a point", mapfix::record(7, {{{50, 50}}}), 52, 48, true},
        {"line vertical distance 4", mapfix::record(2, {{{0, 0}, {100, 50}}}), 50, 29, true},
        {"line vertical distance 5", mapfix::record(2, {{{0, 0}, {100, 50}}}), 50, 30, false},
        {"horizontal segment 4 beyond its end", mapfix::record(2, {{{10, 20}, {60, 20}}}), 64, 23, true},
        {"horizontal segment 4.5 beyond its end", mapfix::record(2, {{{10, 20}, {60, 20}}}), 64.5, 20, false},
        {"line parts are not joined", mapfix::record(2, {{{0, 0}, {10, 0}}, {{10, 50}, {20, 50}}}), 10, 25, false},
        {"inside the polygon", poly, 20, 20, true},
        {"inside the hole", poly, 50, 50, false},
        {"outside", poly, 95, 50, false},
        // No edge joins a ring's last point to its first: left of such a ring counts as inside.
        {"ring without closing point, left of it", open, 5, 50, true},
        {"ring without closing point, right of it", open, 95, 50, false},
    };
    for (const auto& c : cases) {
        m.cursor(c.cx, c.cy);
        EXPECT_EQ(m.engine.HitTest(c.record.data()), c.hit) << c.name;
    }
}
