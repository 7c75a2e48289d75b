#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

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

namespace {
// A background where every pixel differs from its neighbours, so a pixel written twice or missed
// by an XOR shows.
QImage patterned(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) * 5 % 256));
    return img;
}

// The rectangle drawn pixel by pixel after its rule: outline in the pen and inside in the brush,
// left..right-1 and top..bottom-1, each pixel once, XOR with the colour in XOR mix.
void referenceRectangle(QImage& img, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, QRgb pen,
                        QRgb brush, bool xorMix) {
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (x < l || x >= r || y < t || y >= b) continue;
            const QRgb c = (x == l || x == r - 1 || y == t || y == b - 1) ? pen : brush;
            const QRgb p = img.pixel(x, y);
            img.setPixel(x, y, xorMix ? 0xFF000000u | ((p ^ c) & 0x00FFFFFFu) : c);
        }
}
}  // namespace

TEST(DeviceContextRules, RectanglesAndFillsDrawEveryPixelOfTheirRule) {
    struct Case {
        int l, t, r, b;
    };
    const Case cases[] = {
        {3, 2, 12, 9},          // inside
        {12, 9, 3, 2},          // corners swapped
        {-5, -4, 8, 6},         // clipped left and top: the outline there is off the image
        {10, 8, 40, 30},        // clipped right and bottom
        {-100, -100, 100, 100}, // covers the image, no outline on it
        {0, 0, 17, 13},         // exactly the image
        {4, 3, 5, 10},          // one column: outline only
        {4, 3, 6, 10},          // two columns
        {2, 5, 14, 6},          // one row
        {6, 6, 7, 7},           // one pixel
        {6, 6, 6, 9},           // empty
        {20, 2, 30, 8},         // beside the image
        {-2147483647 - 1, 3, 2147483647, 7},  // extreme ends
    };
    const QRgb pen = qRgb(200, 10, 60), brush = qRgb(15, 160, 240);
    for (const Case& c : cases)
        for (bool xorMix : {false, true}) {
            QImage got = patterned(17, 13), want = got;
            DeviceContext dc(got);
            dc.SelectPen(MakeColour(200, 10, 60));
            dc.SelectBrush(MakeColour(15, 160, 240));
            if (xorMix) dc.SetMix(DeviceContext::Mix::XorPen);
            dc.Rectangle(c.l, c.t, c.r, c.b);
            referenceRectangle(want, c.l, c.t, c.r, c.b, pen, brush, xorMix);
            EXPECT_EQ(got, want) << "Rectangle " << c.l << "," << c.t << "," << c.r << "," << c.b << " xor " << xorMix;

            // A fill ignores the mix and draws no outline; swapped corners fill nothing.
            QImage filled = patterned(17, 13), wantFilled = filled;
            DeviceContext fdc(filled);
            if (xorMix) fdc.SetMix(DeviceContext::Mix::XorPen);
            fdc.FillRect(c.l, c.t, c.r, c.b, MakeColour(15, 160, 240));
            referenceRectangle(wantFilled, c.l, c.t, std::max(c.l, c.r), std::max(c.t, c.b), brush, brush, false);
            EXPECT_EQ(filled, wantFilled) << "FillRect " << c.l << "," << c.t << "," << c.r << "," << c.b;
        }
}

TEST(DeviceContextRules, DrawingOnASharedImageLeavesItsCopyAsItWas) {
    QImage img = patterned(8, 8);
    const QImage copy = img;
    const QImage before = copy.copy();
    DeviceContext dc(img);
    dc.FillRect(0, 0, 8, 8, kBlack);
    dc.Rectangle(1, 1, 5, 5);
    dc.BitBlt(2, 2, 3, 3, copy, 0, 0);
    EXPECT_EQ(copy, before);
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
}
