#include <gtest/gtest.h>

#include "handheld/framework/DeviceContext.h"

namespace {
int countColour(DeviceContext& dc, COLORREF c) {
    int n = 0;
    for (int y = 0; y < dc.height(); ++y)
        for (int x = 0; x < dc.width(); ++x) n += dc.GetPixel(x, y) == c;
    return n;
}
}  // namespace

TEST(DeviceContextRules, LinesLeaveOutTheirEndPixel) {
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    DeviceContext dc(img);
    dc.SelectPen(MakeColour(255, 0, 0));
    const COLORREF red = MakeColour(255, 0, 0);
    dc.Line(2, 3, 8, 3);
    EXPECT_EQ(dc.GetPixel(2, 3), red);
    EXPECT_EQ(dc.GetPixel(7, 3), red);
    EXPECT_EQ(dc.GetPixel(8, 3), kWhite);
    EXPECT_EQ(countColour(dc, red), 6);
    dc.Line(5, 5, 5, 5);  // a line from a pixel to itself draws nothing
    EXPECT_EQ(countColour(dc, red), 6);
    dc.Line(10, 10, 13, 16);  // steep line: one pixel per row, the end row left out
    EXPECT_EQ(countColour(dc, red), 12);
    EXPECT_EQ(dc.GetPixel(10, 10), red);
    EXPECT_EQ(dc.GetPixel(13, 16), kWhite);
}

TEST(DeviceContextRules, ClippedLinesMatchTheUnclippedPixels) {
    // A line far outside the image on both ends draws the same pixels as its visible stretch.
    QImage a(40, 30, QImage::Format_RGB32), b(40, 30, QImage::Format_RGB32);
    a.fill(Qt::white);
    b.fill(Qt::white);
    DeviceContext da(a), db(b);
    da.Line(-1000000, -500000 + 7, 1000000, 500000 + 7);
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::white);
    DeviceContext dbig(big);
    dbig.Line(-1000000 + 2000, -500000 + 7 + 1500, 1000000 + 2000, 500000 + 7 + 1500);
    db.BitBlt(0, 0, 40, 30, big, 2000, 1500);
    EXPECT_GT(countColour(da, kBlack), 0);
    EXPECT_EQ(a, b);
    da.Line(-2147483647, 5, 2147483647, 5);  // extreme ends stay defined
    EXPECT_EQ(da.GetPixel(0, 5), kBlack);
    EXPECT_EQ(da.GetPixel(39, 5), kBlack);
}

TEST(DeviceContextRules, RectanglesLeaveOutRightAndBottomAndXorInvertsTheInside) {
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    DeviceContext dc(img);
    dc.SelectPen(kBlack);
    dc.SelectBrush(MakeColour(0, 0, 255));
    dc.Rectangle(1, 1, 5, 4);
    EXPECT_EQ(dc.GetPixel(1, 1), kBlack);
    EXPECT_EQ(dc.GetPixel(4, 3), kBlack);
    EXPECT_EQ(dc.GetPixel(5, 3), kWhite);
    EXPECT_EQ(dc.GetPixel(4, 4), kWhite);
    EXPECT_EQ(dc.GetPixel(2, 2), MakeColour(0, 0, 255));
    dc.FillRect(0, 0, 10, 10, MakeColour(10, 20, 30));
    dc.SelectBrush(kWhite);
    dc.SetMix(DeviceContext::Mix::XorPen);
    dc.Rectangle(2, 2, 8, 8);
    EXPECT_EQ(dc.GetPixel(2, 2), MakeColour(10, 20, 30));  // black pen: frame unchanged
    EXPECT_EQ(dc.GetPixel(4, 4), MakeColour(245, 235, 225));
    dc.Rectangle(2, 2, 8, 8);  // twice restores the picture
    EXPECT_EQ(countColour(dc, MakeColour(10, 20, 30)), 100);
}
