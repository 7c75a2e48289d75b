/*
 * Checks how CMapEngine turns map units into pixels: fitting an extent to the client size,
 * zooming, panning and converting points both ways. No file or window is needed, since
 * SetClientSize alone supplies the pixel size. Exact comparisons are used where the arithmetic is
 * exact in binary, and tolerances or limits elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "handheld/map/MapEngine.h"

TEST(Viewport, PendingExtentIsAppliedAtTheFirstSize) {
    CMapEngine e;
    e.ZoomToExtent(0, 0, 1000, 500);
    e.SetClientSize(240, 250);
    EXPECT_DOUBLE_EQ(e.CenterX(), 500);
    EXPECT_DOUBLE_EQ(e.CenterY(), 250);
    // The smaller of 240 / 1000 = 0.24 and 250 / 500 = 0.5 is taken, so the whole extent fits.
    EXPECT_DOUBLE_EQ(e.Scale(), 0.24);
    double x = 0, y = 250;
    e.MapToScreen(x, y);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 125);
    // Screen y grows downwards.
    x = 500, y = 300;
    e.MapToScreen(x, y);
    EXPECT_DOUBLE_EQ(y, 125 - 50 * 0.24);
    // The same size again changes nothing; a new size keeps the view.
    e.SetClientSize(240, 250);
    e.SetClientSize(100, 100);
    EXPECT_DOUBLE_EQ(e.Scale(), 0.24);
}

TEST(Viewport, ExtentCornersInAnyOrderAndDegenerateExtents) {
    CMapEngine a, b;
    a.SetClientSize(240, 320);
    b.SetClientSize(240, 320);
    a.ZoomToExtent(10, 20, 110, 70);
    b.ZoomToExtent(110, 70, 10, 20);
    EXPECT_EQ(a.CenterX(), b.CenterX());
    EXPECT_EQ(a.CenterY(), b.CenterY());
    EXPECT_EQ(a.Scale(), b.Scale());
    const double s = a.Scale(), cx = a.CenterX();
    // No width, no height, infinite or not a number: none gives a usable scale, so the view must
    // stay as it was.
    for (auto ext : {std::array{5.0, 5.0, 5.0, 90.0}, std::array{1.0, 1.0, 80.0, 1.0},
                     std::array{0.0, 0.0, HUGE_VAL, 10.0}, std::array{double(NAN), 0.0, 10.0, 10.0}}) {
        a.ZoomToExtent(ext[0], ext[1], ext[2], ext[3]);
        EXPECT_EQ(a.Scale(), s);
        EXPECT_EQ(a.CenterX(), cx);
    }
}

TEST(Viewport, ZoomStepsAreExactAndStayFinite) {
    CMapEngine e;
    e.SetClientSize(240, 320);
    e.ZoomToExtent(1500000, 4500000, 1510000, 4510000);
    const double s = e.Scale();
    e.ZoomIn();
    // Doubling changes just the exponent of a double, so zooming in and out again returns exactly
    // to s.
    EXPECT_EQ(e.Scale(), 2 * s);
    e.ZoomOut();
    EXPECT_EQ(e.Scale(), s);
    for (int i = 0; i < 2000; ++i) e.ZoomIn();
    EXPECT_LE(e.Scale(), CMapEngine::kMaxScale);
    double x = 0, y = 0;
    e.MapToScreen(x, y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    // The limited scale still puts map point 0 far outside int range; rounding clamps it to
    // -268435456 so that drawing code gets a usable coordinate.
    EXPECT_EQ(MapTransform::RoundPixel(x), -(1 << 28));
    for (int i = 0; i < 4000; ++i) e.ZoomOut();
    EXPECT_GE(e.Scale(), CMapEngine::kMinScale);
    x = 10, y = 10;
    e.ScreenToMap(x, y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    EXPECT_EQ(MapTransform::TruncPixel(NAN), 0);
    EXPECT_EQ(MapTransform::RoundPixel(-1.7), -1);  // add 0.5, truncate toward zero
    EXPECT_EQ(MapTransform::RoundPixel(10.4), 10);
    EXPECT_EQ(MapTransform::RoundPixel(20.6), 21);
}

TEST(Viewport, MapToScreenAndBackRoundTrips) {
    CMapEngine e;
    e.SetClientSize(240, 320);
    e.ZoomToExtent(1500000, 4500000, 1503000, 4504000);
    e.Pan(123.25, -77.5);
    for (auto [px, py] : {std::pair{1500000.0, 4500000.0}, {1501234.5, 4503999.25}, {0.0, 0.0}}) {
        double x = px, y = py;
        e.MapToScreen(x, y);
        e.ScreenToMap(x, y);
        EXPECT_NEAR(x, px, 1e-6);
        EXPECT_NEAR(y, py, 1e-6);
    }
    e.ComputeViewBox();
    // Row 319 is the last of 320, and screen y grows downwards, so this pixel is the lower left
    // corner of the view.
    double x = 0, y = 319;
    e.ScreenToMap(x, y);
    EXPECT_EQ(e.ViewBox().xmin, x);
    EXPECT_EQ(e.ViewBox().ymin, y);
}

TEST(Viewport, SnappingTable) {
    struct Case {
        double u, snapped;
    };
    // Values go to a power of two and switch halfway between neighbours, the halfway point going
    // up: 95.99 gives 64 and 96 gives 128. Below 1 the result is 1, and from 192 on the value is
    // kept.
    const Case cases[] = {{0.5, 1},  {1.4999, 1}, {1.5, 2},    {2.9999, 2}, {3, 4},     {3.33, 4},
                          {6, 8},    {12, 16},    {23.9, 16},  {24, 32},    {47.9, 32}, {48, 64},
                          {95.99, 64}, {96, 128}, {191.99, 128}, {192, 192}, {500, 500}};
    for (const auto& c : cases) EXPECT_EQ(CMapEngine::SnapUnitsPerPixel(c.u), c.snapped) << c.u;
}

TEST(Viewport, CursorAndGpsPositions) {
    CMapEngine e;
    e.SetGpsPosition(12, 34);
    double x, y;
    e.GetGpsPosition(x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    e.SetCursorPosition(5, 6);
    e.GetCursorPosition(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    e.ZoomHilited();  // nothing highlighted: nothing happens
    e.CenterHilited();
    // Neither the GPS nor the cursor position moves the view: the centre is still the 0 of a new
    // engine.
    EXPECT_EQ(e.CenterX(), 0);
}
