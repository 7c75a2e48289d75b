/*
 * Pins down the rules of the file, text and drawing helpers that the map code builds on. The text
 * tests feed short inputs and compare exact bytes. The file tests follow one FILE handle through
 * opening, reading, seeking and writing, where a null result means success and a string names the
 * error. The drawing tests paint into small QImages through DeviceContext and count or probe
 * pixels, so a missing pixel shows up as well as a stray one.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "handheld/map/DeviceContext.h"
#include "handheld/map/Util.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/TempDir.h"

using testing_support::TempDir;

TEST(UtilText, ToAnsiGivesTheNarrowTextOfThisPlatform) {
    EXPECT_EQ(Util::ToAnsi(u""), "");
    EXPECT_EQ(Util::ToAnsi(u"Citt\u00e0"), "Citt\xC3\xA0");
    EXPECT_EQ(Util::ToAnsi(u"\u20ac"), "\xE2\x82\xAC");
    // A lone surrogate cannot be written as an escape in a literal, so the string is built from
    // the number. It becomes one '?' and the text after it is kept.
    EXPECT_EQ(Util::ToAnsi(std::u16string(1, char16_t(0xD800)) + u"a"), "?a");
}

// The end is reported together with a last line that has no line end, so a caller must use the
// returned text before it stops. One more call gives an empty text and the end again.
TEST(UtilText, ReadLineKeepsTheCarriageReturnAndReportsTheEnd) {
    TempDir dir;
    auto p = dir.path() / "lines";
    mapfix::writeFile(p, {0x41, 0x42, 0x0D, 0x0A, 0x43});
    std::FILE* f = nullptr;
    ASSERT_EQ(Util::OpenFile(p, Util::OpenMode::Read, f), nullptr);
    // Starts as true so that the check after the first line proves that ReadLine clears it.
    bool eof = true;
    EXPECT_EQ(Util::ReadLine(f, eof), "AB\r");
    EXPECT_FALSE(eof);
    EXPECT_EQ(Util::ReadLine(f, eof), "C");
    EXPECT_TRUE(eof);
    EXPECT_EQ(Util::ReadLine(f, eof), "");
    EXPECT_TRUE(eof);
    Util::CloseFile(f);
}

// Each call takes one token off the front of `rest`. The flag chooses a space instead of '|' as
// separator, two separators in a row give an empty token, and a line end finishes the last one.
// Once the text is used up, further calls give empty tokens.
TEST(UtilText, NextTokenCutsAtOneSeparator) {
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
        // The view points into c.line, which therefore has to outlive the loop over the tokens.
        std::string_view rest = c.line;
        for (const auto& want : c.tokens) EXPECT_EQ(Util::NextToken(rest, c.blank), want) << c.line;
        EXPECT_TRUE(rest.empty()) << c.line;
    }
}

TEST(UtilFile, OpenRefusesMissingFilesAndFolders) {
    TempDir dir;
    // A non-null start value shows that a failed open sets the handle to null and does not leave
    // it as it was.
    std::FILE* f = reinterpret_cast<std::FILE*>(1);
    EXPECT_STREQ(Util::OpenFile(dir.path() / "missing", Util::OpenMode::ReadWrite, f), "Error opening file");
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    // On Linux fopen can open a folder for reading, so OpenFile has to turn folders away itself.
    EXPECT_STREQ(Util::OpenFile(dir.path(), Util::OpenMode::Read, f), "Error opening file");
    EXPECT_EQ(f, nullptr);
}

TEST(UtilFile, ReadAtTheEndGivesEofAndSeekErrorsAreIoErrors) {
    TempDir dir;
    auto p = dir.path() / "f";
    mapfix::writeFile(p, {1, 2, 3});
    std::FILE* f = nullptr;
    ASSERT_EQ(Util::OpenFile(p, Util::OpenMode::ReadWrite, f), nullptr);
    unsigned char buf[8];
    std::size_t count = 99;
    EXPECT_EQ(Util::ReadBytes(f, 0, buf, count), nullptr);
    EXPECT_EQ(count, 0u);
    // A short read is reported as an error and still delivers: 8 bytes asked for, 3 in the file,
    // count 3.
    EXPECT_STREQ(Util::ReadBytes(f, 8, buf, count), "EOF reached");
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(Util::ReadBytes(f, 1, buf, count), "EOF reached");
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(Util::SeekFile(f, 0, -5), "IO error");
    // Origin 2 is the end of the file, as 0 was its start. C asks for a positioning call between
    // reading and writing on one stream, and this seek provides it.
    EXPECT_EQ(Util::SeekFile(f, 2, 0), nullptr);
    std::int64_t pos = 0;
    EXPECT_EQ(Util::TellFile(f, pos), nullptr);
    EXPECT_EQ(pos, 3);
    std::size_t written = 0;
    EXPECT_EQ(Util::WriteBytes(f, 2, "\x09\x08", &written), nullptr);
    EXPECT_EQ(written, 2u);
    Util::CloseFile(f);
    EXPECT_EQ(mapfix::readFile(p), (mapfix::Bytes{1, 2, 3, 9, 8}));
}

namespace {
// Counts over the whole image, so pixels drawn in the wrong place change the result too.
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
    Util::DrawLine(dc, 2, 3, 8, 3);
    EXPECT_EQ(dc.GetPixel(2, 3), red);
    EXPECT_EQ(dc.GetPixel(7, 3), red);
    EXPECT_EQ(dc.GetPixel(8, 3), kWhite);
    EXPECT_EQ(countColour(dc, red), 6);
    Util::DrawLine(dc, 5, 5, 5, 5);  // a line from a pixel to itself draws nothing
    EXPECT_EQ(countColour(dc, red), 6);
    Util::DrawLine(dc, 10, 10, 13, 16);  // steep line: one pixel per row, the end row left out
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
    // y = x / 2 + 7 crosses the image from (0, 7) to (39, 26). The large image is clipped at other
    // borders, so the results would differ if clipping restarted the line's rounding at the
    // border.
    da.Line(-1000000, -500000 + 7, 1000000, 500000 + 7);
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::white);
    DeviceContext dbig(big);
    dbig.Line(-1000000 + 2000, -500000 + 7 + 1500, 1000000 + 2000, 500000 + 7 + 1500);
    db.BitBlt(0, 0, 40, 30, big, 2000, 1500);
    EXPECT_GT(countColour(da, kBlack), 0);
    EXPECT_EQ(a, b);
    // The ends lie 4294967294 apart, more than a 32-bit int holds, so their distance needs a wider
    // type.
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
    // Covers x 1 to 4 and y 1 to 3, with the frame inside that range.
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
    // White XOR the background: 255 ^ 10 = 245, 255 ^ 20 = 235, 255 ^ 30 = 225.
    EXPECT_EQ(dc.GetPixel(4, 4), MakeColour(245, 235, 225));
    dc.Rectangle(2, 2, 8, 8);  // twice restores the picture
    EXPECT_EQ(countColour(dc, MakeColour(10, 20, 30)), 100);
}
