// Pages rendered by an outside reader: marks must land where the writer put them.
#include "tests/pdf/PdfFixture.h"

namespace pdftest {
namespace {

using RenderTest = PdfFixture;

constexpr std::uint32_t kWhite = 0xFFFFFF;

std::uint32_t quadrants(int x, int y) {
    static const std::uint32_t c[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFF00}};
    return c[y][x];
}

int darkPixels(const Raster& r, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if ((r.at(x, y) & 0xFF) < 128) ++n;
    return n;
}

TEST_F(RenderTest, OnePageOfEachKind) {
    writeFile(file("q.bmp"), makeBmp(2, 2, 24, {}, quadrants));
    pdf.Title("Ricevuta Palmare");
    open();
    pdf.LoadFont("Fnt1", "Arial", 2);
    ASSERT_TRUE(pdf.LoadImgFromBMPFile("Img1", file("q.bmp").string(), 0));
    pdf.StartObject("Mark", 2);  // even pages
    pdf.SetColorFill(0);
    float ray = 0;
    pdf.Rectangle(10, 10, 20, 20, 4, ray);
    pdf.EndObject();
    pdf.StartObject("Box", 0);  // drawn only on request
    pdf.SetColorFill(255 * 256);
    pdf.Rectangle(200, 400, 100, 100, 4, ray);
    pdf.EndObject();

    // 1: text
    pdf.StartPage();
    float x = 50;
    pdf.DrawText(x, 700, "Ricevuta \xC3\xA8 (prova)", "Fnt1", 24, 0, 0);
    float right = 545;
    pdf.DrawText(right, 600, "pag. 1", "Fnt1", 24, 2, 0);
    pdf.EndPage();
    // 2: line art
    pdf.StartPage();
    pdf.SetColorFill(255);
    pdf.Rectangle(100, 100, 100, 50, 4, ray);
    pdf.SetColorStroke(255 * 65536);
    pdf.SetLineWidth(4);
    pdf.MoveTo(300, 500);
    pdf.LineTo(500, 500, 1);
    pdf.SetColorFill(-128);
    pdf.DrawCircle(300, 300, 50, 4);
    pdf.EndPage();
    // 3: image, top left corner at (100, 700)
    pdf.StartPage();
    pdf.DrawImg("Img1", 100, 700, 100, 100);
    pdf.EndPage();
    // 4: form object
    pdf.StartPage();
    pdf.DrawObject("Box");
    pdf.EndPage();
    closeAndRead();

    ToolResult text = runTool({"pdftotext", "-f", "1", "-l", "1", file().string(), "-"});
    EXPECT_NE(text.output.find("Ricevuta \xC3\xA8 (prova)"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("pag. 1"), std::string::npos);

    Raster p1 = render(file(), 1);
    ASSERT_EQ(p1.width, 596);  // 595.2 points, rounded up
    ASSERT_EQ(p1.height, 842);
    EXPECT_GT(darkPixels(p1, 50, 842 - 724, 300, 842 - 695), 200);
    // Right-aligned text ends at x 545: ink just left of it, none right of it.
    EXPECT_GT(darkPixels(p1, 515, 842 - 620, 545, 842 - 598), 30);
    EXPECT_EQ(darkPixels(p1, 548, 842 - 630, 595, 842 - 590), 0);
    EXPECT_EQ(darkPixels(p1, 5, 800, 40, 840), 0);  // no mark on odd pages

    Raster p2 = render(file(), 2);
    EXPECT_EQ(p2.at(150, 842 - 125), 0xFF0000u);  // filled rectangle
    EXPECT_EQ(p2.at(99, 842 - 125), kWhite);
    EXPECT_EQ(p2.at(400, 842 - 500), 0x0000FFu);  // line
    EXPECT_EQ(p2.at(400, 842 - 505), kWhite);
    EXPECT_EQ(p2.at(300, 842 - 300), 0x808080u);  // circle
    EXPECT_EQ(p2.at(300, 842 - 360), kWhite);
    EXPECT_EQ(p2.at(20, 842 - 20), 0x000000u);  // form mark on an even page

    Raster p3 = render(file(), 3);
    EXPECT_EQ(p3.at(125, 842 - 675), 0xFF0000u);  // top left of the picture
    EXPECT_EQ(p3.at(175, 842 - 675), 0x00FF00u);
    EXPECT_EQ(p3.at(125, 842 - 625), 0x0000FFu);
    EXPECT_EQ(p3.at(175, 842 - 625), 0xFFFF00u);
    EXPECT_EQ(p3.at(125, 842 - 705), kWhite);  // nothing above DestY
    EXPECT_EQ(p3.at(125, 842 - 595), kWhite);

    Raster p4 = render(file(), 4);
    EXPECT_EQ(p4.at(250, 842 - 450), 0x00FF00u);
    EXPECT_EQ(p4.at(199, 842 - 450), kWhite);
    EXPECT_EQ(p4.at(20, 842 - 20), 0x000000u);
}

}  // namespace
}  // namespace pdftest
