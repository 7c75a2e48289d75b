/*
 * Compares the stream text that clsPdfWriter produces for drawing calls with the exact operators
 * expected, spaces and line ends included. Most tests hand a lambda to pageContent, which opens a
 * file, runs the lambda on one page and returns that page's stream. Where a call takes a variable
 * by reference, such as a radius, a pie flag or a text position, the test also checks the value
 * that comes back in it.
 */
#include "tests/pdf/PdfFixture.h"

namespace pdftest {
namespace {

using DrawingTest = PdfFixture;

TEST_F(DrawingTest, OperatorLines) {
    // A colour of zero or less is a gray level, -v / 255, so -128 gives 0.502. A positive one
    // holds red in its low byte: 8421631 is 0x8080FF, hence 1 0.502 0.502. Bits above the low 24
    // have no effect.
    const struct {
        const char* what;
        std::function<void(clsPdfWriter&)> draw;
        const char* lines;
    } cases[] = {
        {"fill 0", [](clsPdfWriter& p) { p.SetColorFill(0); }, "0 g\r\n"},
        {"fill -255", [](clsPdfWriter& p) { p.SetColorFill(-255); }, "1 g\r\n"},
        {"stroke -128", [](clsPdfWriter& p) { p.SetColorStroke(-128); }, "0.502 G\r\n"},
        {"stroke red", [](clsPdfWriter& p) { p.SetColorStroke(255); }, "1 0 0 RG\r\n"},
        {"stroke 8421631", [](clsPdfWriter& p) { p.SetColorStroke(8421631); }, "1 0.502 0.502 RG\r\n"},
        {"fill high bits", [](clsPdfWriter& p) { p.SetColorFill(0x7F00FF00); }, "0 1 0 rg\r\n"},
        {"dash off", [](clsPdfWriter& p) { p.SetDash(0, 0); }, "[ ] 0 d\r\n"},
        {"dash", [](clsPdfWriter& p) { p.SetDash(3, 0); }, "[3 0] 0 d\r\n"},
        {"ignored", [](clsPdfWriter& p) {
             // None of these values is accepted, and a refused call leaves no trace in the stream.
             p.SetTextRenderingMode(3);
             p.SetTextRenderingMode(-1);
             p.SetLineCap(-1);
             p.SetLineJoin(3);
             p.SetMiterLimit(0.5f);
         }, ""},
        {"state", [](clsPdfWriter& p) {
             p.SetTextRenderingMode(2);
             p.SetLineCap(1);
             p.SetLineJoin(2);
             p.SetMiterLimit(1);
             p.SetLineWidth(0.25f);
             p.SetWordSpacing(1.5f);
             p.SetCharSpacing(-0.5f);
             p.SetTextHorizontalScaling(80);
         }, "2 Tr\r\n1 J\r\n2 j\r\n1 M\r\n0.25 w\r\n1.5 Tw\r\n-0.5 Tc\r\n80 Tz\r\n"},
        {"line 0", [](clsPdfWriter& p) { p.LineTo(1, 2, 0); }, "1 2 l\r\n"},
        {"line 1", [](clsPdfWriter& p) { p.LineTo(1, 2, 1); }, "1 2 l\r\nS\r\n"},
        {"line 2", [](clsPdfWriter& p) { p.LineTo(1, 2, 2); }, "1 2 l\r\nh\r\n"},
        {"line 3", [](clsPdfWriter& p) { p.LineTo(1, 2, 3); }, "1 2 l\r\nh\r\nS\r\n"},
        {"line 7", [](clsPdfWriter& p) { p.LineTo(1, 2, 7); }, "1 2 l\r\nf\r\n"},
        {"line 8", [](clsPdfWriter& p) { p.LineTo(1, 2, 8); }, "1 2 l\r\n"},
        {"move, curve", [](clsPdfWriter& p) {
             p.MoveTo(0.5f, -1);
             p.Curve(1, 2, 3, 4, 5, 6, 1);
         }, "0.5 -1 m\r\n1 2 3 4 5 6 c\r\nS\r\n"},
        {"rectangle", [](clsPdfWriter& p) {
             // The radius is taken by reference, so it needs a variable. At 0 the path is a single
             // re operator.
             float ray = 0;
             p.Rectangle(10, 20, 30, 40, 5, ray);
         }, "n\r\n10 20 30 40 re\r\nf\r\n"},
        {"image", [](clsPdfWriter& p) { p.DrawImg("Im1", 3, 4, 2, 1); }, "q\r2  0 0 -1 3 4 cm\r/Im1 Do\rQ\r\n"},
    };
    // The one fixture writer is reopened for every case, so InitPDFFile has to work again after
    // ClosePDFFile.
    for (const auto& c : cases) EXPECT_EQ(pageContent(c.draw), c.lines) << c.what;
}

TEST_F(DrawingTest, LengthsFollowTheScaleMode) {
    std::string content = pageContent([](clsPdfWriter& p) {
        // Mode 4 counts in centimetres: 1 becomes 72 / 2.54 = 28.346 points and 2.54 becomes 72.
        p.ScaleMode(4);
        p.MoveTo(1, 2.54f);
        p.SetLineWidth(0.1f);
        p.SetDash(0.2f, 0.1f);
        p.SetMiterLimit(3);  // unscaled
        // An unknown mode turns lengths into zero, so the line ends at 0 0.
        p.ScaleMode(9);
        p.LineTo(5, 5, 0);
    });
    EXPECT_EQ(content, "28.346 72 m\r\n2.835 w\r\n[5.669 2.835] 0 d\r\n3 M\r\n0 0 l\r\n");
}

TEST_F(DrawingTest, RoundedRectangleClampsTheRadius) {
    // The radius is cut to half the shorter side, 6 / 2 = 3, and written back. The bottom edge
    // then has no length, hence the line to 3 0 right after the move there. Control points lie
    // 0.55 of the radius past the corner's start: 3 + 0.55 * 3 = 4.65.
    float ray = 5;
    std::string content = pageContent([&](clsPdfWriter& p) { p.Rectangle(0, 0, 6, 20, 1, ray); });
    EXPECT_EQ(ray, 3);
    EXPECT_EQ(content,
              "n\r\n3 0 m\r\n3 0 l\r\n4.65 0 6 1.35 6 3 c\r\n6 17 l\r\n6 18.65 4.65 20 3 20 c\r\n3 20 l\r\n"
              "1.35 20 0 18.65 0 17 c\r\n0 3 l\r\n0 1.35 1.35 0 3 0 c\r\nS\r\n");
}

TEST_F(DrawingTest, CircleIsOneMoveAndFourCurves) {
    std::string content = pageContent([](clsPdfWriter& p) { p.DrawCircle(10, 10, 10, 4); });
    EXPECT_EQ(content,
              "10 0 m\r\n15.5 0 20 4.5 20 10 c\r\n20 15.5 15.5 20 10 20 c\r\n4.5 20 0 15.5 0 10 c\r\n"
              "0 4.5 4.5 0 10 0 c\r\nf\r\n");
}

TEST_F(DrawingTest, ArcAndPie) {
    bool pie = false;
    // A point falls every 30 degrees; the first after the start is 10 * cos 30 = 8.66 and 10 * sin
    // 30 = 5.
    std::string open = pageContent([&](clsPdfWriter& p) { p.Arc(0, 0, 10, 0, 90, 1, pie, 0, 30, 1); });
    EXPECT_EQ(open, "n\r\n0 0 m\r\n10 0 m\r\n10 0 l\r\n8.66 5 l\r\n5 8.66 l\r\n0 10 l\r\nS\r\n");
    EXPECT_FALSE(pie);

    // The negative step runs from 90 down to 0. Halving the height comes before the turn, so 45
    // degrees is (7.071, 3.536) and lands on (-3.536, 7.071).
    std::string filled = pageContent([&](clsPdfWriter& p) { p.Arc(0, 0, 10, 90, 0, 0.5f, pie, 90, -45, 4); });
    EXPECT_TRUE(pie);  // fill makes a pie, also for the caller
    // Half-height ellipse turned 90 degrees counterclockwise: (0, 5) goes to (-5, 0), (10, 0) to (0, 10).
    EXPECT_EQ(filled, "n\r\n0 0 m\r\n-5 0 l\r\n-3.536 7.071 l\r\n0 10 l\r\n0 0 l\r\nf\r\n");
}

TEST_F(DrawingTest, TextObjects) {
    float x = 100;
    std::string content = pageContent([&](clsPdfWriter& p) {
        // UTF-8 becomes WinAnsi codes, with a question mark for a character that has none.
        // Parentheses and backslashes are escaped because they have a meaning inside a PDF string.
        p.DrawText(x, 700, "Citt\xC3\xA0 (1) \\ \xE2\x82\xAC \xE4\xB8\xAD", "Fnt1", 8.5f, 0, 0);
        float r = 50;
        p.DrawText(r, 60, "su", "Fnt1", 10, 1, 90);
        float s = 50;
        p.DrawText(s, 60, "giu", "Fnt1", 10, 1, 270);
    });
    EXPECT_EQ(x, 100);
    EXPECT_EQ(content,
              "BT\r\n/Fnt1 8.5 Tf\r\n100 700 Td\r\n(Citt\xE0 \\(1\\) \\\\ \x80 ?) Tj\r\nET\r\n"
              "BT\r\n/Fnt1 10 Tf\r\n0 1 -1 0 50 60 Tm\r\n(su) Tj\r\nET\r\n"
              "BT\r\n/Fnt1 10 Tf\r\n0 -1 1 0 50 60 Tm\r\n(giu) Tj\r\nET\r\n");
}

TEST_F(DrawingTest, AlignmentMovesXByTheTextWidth) {
    float centred = 100, right = 100, unknown = 100;
    open("fonts.pdf");
    pdf.LoadFont("Fnt1", "Arial", 2);
    pdf.StartPage();
    pdf.DrawText(centred, 10, "AW", "Fnt1", 8, 3, 0);
    pdf.DrawText(right, 20, "AW", "fnt1", 8, 2, 0);
    pdf.DrawText(unknown, 30, "AW", "Nessuno", 8, 2, 0);
    pdf.EndPage();
    std::string text = contentStreams(closeAndRead("fonts.pdf")).at(0);
    // Bold A and W are 722 + 944 = 1666 thousandths, which at size 8 is 13.328 points.
    EXPECT_FLOAT_EQ(centred, 100 - 13.328f / 2);
    EXPECT_FLOAT_EQ(right, 100 - 13.328f);
    // An unknown font measures 0, so right alignment leaves x alone.
    EXPECT_EQ(unknown, 100);
    EXPECT_NE(text.find("93.336 10 Td"), std::string::npos);
    EXPECT_NE(text.find("86.672 20 Td"), std::string::npos);
}

}  // namespace
}  // namespace pdftest
