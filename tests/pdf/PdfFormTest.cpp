/*
 * Checks form objects: drawings recorded between StartObject and EndObject and placed on pages
 * either by their option bits or by DrawObject. The tests read the streams of the closed file,
 * where forms come before pages. Forms share their resource names with images, and a name can be
 * registered once.
 */
#include <regex>

#include "platform/core/RuntimeError.h"
#include "tests/pdf/PdfFixture.h"

namespace pdftest {
namespace {

using FormTest = PdfFixture;

TEST_F(FormTest, OptionsChooseThePages) {
    // Bit 2 places the form on even pages and bit 4 on odd ones. Bit 8 leaves out page 1 unless
    // bit 1 is set as well: 14 gives 011 and 15 gives 111.
    const struct {
        std::int32_t options;
        const char* pages;  // of pages 1, 2, 3
    } cases[] = {{7, "111"}, {15, "111"}, {14, "011"}, {12, "001"}, {6, "111"},
                 {2, "010"}, {4, "101"}, {1, "000"}, {0, "000"}, {8, "000"}};
    for (const auto& c : cases) {
        clsPdfWriter writer;
        std::string name = file("f" + std::to_string(c.options) + ".pdf").string();
        writer.InitPDFFile(name);
        writer.StartObject("Fo", c.options);
        writer.EndObject();
        std::string drawn;
        for (int p = 1; p <= 3; ++p) {
            writer.StartPage();
            writer.EndPage();
        }
        writer.ClosePDFFile();
        EXPECT_EQ(checkFile(name), "");
        std::vector<std::string> streams = contentStreams(readFile(name));
        ASSERT_EQ(streams.size(), 4u);
        // Stream 0 is the form itself, so page p is at index p.
        for (int p = 1; p <= 3; ++p) drawn += streams[static_cast<std::size_t>(p)] == "/Fo Do\r\n" ? '1' : '0';
        EXPECT_EQ(drawn, c.pages) << c.options;
    }
}

TEST_F(FormTest, FormObjectsComeFirstInRegistrationOrder) {
    open();
    pdf.LoadFontStandard("F", "Helvetica", 1);
    pdf.StartObject("Frame", 7);
    float ray = 0;
    pdf.Rectangle(10, 10, 100, 50, 1, ray);
    pdf.EndObject();
    // Changed after Frame was closed, so only Head gets the new box: 300 - 10 = 290 wide and 842 -
    // 10 = 832 high.
    pdf.PaperWidth(300);
    pdf.Margin(10);
    pdf.StartObject("Head", 4);
    float x = 20;
    pdf.DrawText(x, 800, "Intestazione", "F", 9, 0, 0);
    pdf.DrawObject("Frame");
    pdf.EndObject();
    pdf.StartPage();
    pdf.DrawObject("Head");
    pdf.EndPage();
    std::string bytes = closeAndRead();
    std::vector<std::string> streams = contentStreams(bytes);
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0], "n\r\n10 10 100 50 re\r\nS\r\n");
    // Frame and Head are placed first by their options, as page 1 is odd. The last Head comes from
    // DrawObject.
    EXPECT_EQ(streams[2], "/Frame Do\r\n/Head Do\r\n/Head Do\r\n");
    EXPECT_NE(bytes.find("6 0 obj\r\n<<\r/Type /XObject\r/Subtype /Form\r/FormType 1\r/Name /Frame\r"
                         "/BBox [0 0 595.2 842]\r/Matrix [1 0 0 1 0 0]\r/Length 7 0 R >>\rstream\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("/Name /Head\r/BBox [10 10 290 832]\r"), std::string::npos);
    EXPECT_NE(bytes.find("/XObject <<\r\r/Frame 6 0 R \r/Head 8 0 R \r>>"), std::string::npos);
    ToolResult text = runTool({"pdftotext", file().string(), "-"});
    EXPECT_NE(text.output.find("Intestazione"), std::string::npos);
}

TEST_F(FormTest, ImagesAndFormsShareOneSetOfNames) {
    open();
    pdf.LoadImgFromBuffer("Logo", {0, 0, 0}, {}, 1, 1, 24, 0);
    EXPECT_THROW(pdf.StartObject("Logo", 7), core::RuntimeError);  // a duplicated /XObject key otherwise
    EXPECT_THROW(pdf.LoadImgFromBuffer("Logo", {0}, {}, 1, 1, 24, 1), core::RuntimeError);
    pdf.StartObject("Frame", 7);
    pdf.EndObject();
    EXPECT_THROW(pdf.StartObject("Frame", 0), core::RuntimeError);
    pdf.StartPage();
    pdf.EndPage();
    std::string bytes = closeAndRead();
    // Logo holds 5 and its length object 6. The refused calls took no number, so Frame is 7.
    EXPECT_NE(bytes.find("/XObject <<\r/Logo 5 0 R \r\r/Frame 7 0 R \r>>"), std::string::npos);
    EXPECT_EQ(contentStreams(bytes).back(), "/Frame Do\r\n");
}

}  // namespace
}  // namespace pdftest
