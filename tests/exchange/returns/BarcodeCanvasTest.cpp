// The bar-code canvas: the check digit, printing on a picture box (text and Code 39), and its
// picture saved as a bitmap that the PDF writer reads and a scanner decodes.
#include <QImage>

#include "exchange/returns/UtilityVariePicture.h"
#include "exchange/returns/modMainCheckDigit.h"
#include "pdf/clsPdfWriter.h"
#include "platform/forms/Code39.h"
#include "tests/exchange/returns/ReceiptFixture.h"

namespace returns_test {
namespace {

TEST(CheckDigitTest, LuhnOverTenPositions) {
    struct Case {
        const char* code;
        const char* digit;
    };
    const Case cases[] = {
        {"5123456789", "2"}, {"5000000000", "5"},
        {"5012012133", "5"}, {"512012133", "6"},       // a two-character province: the tenth position counts 0
        {"5VA012133", "0"},                            // letters count 0
        {"", "0"},           {"51234567891111", "2"},  // only ten positions count
    };
    for (const Case& c : cases) EXPECT_EQ(modMain::ComputeCheckDigit(c.code), c.digit) << c.code;
}

// A form with canvases of other fonts; the bar-code canvas is the return window's own.
class CanvasForm : public forms::Form {
public:
    CanvasForm() : Form("CanvasForm") {}
    forms::PictureBox text{
        *this, "text", {.widthCm = 4, .heightCm = 2, .fontName = "Arial", .fontSize = 12, .persistent = true}};
    forms::PictureBox volatileBox{*this, "volatileBox", {.widthCm = 2, .heightCm = 1}};
};

int darkPixels(const QImage& image, int top = 0, int bottom = -1) {
    int n = 0;
    if (bottom < 0) bottom = image.height();
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
}

class BarcodeCanvasTest : public LoadedReturnTest {
protected:
    CanvasForm form;
    forms::PictureBox& code = RientraDatiForm().Picture1;
};

TEST_F(BarcodeCanvasTest, CanvasHasItsSizeInCentimetresAtItsResolution) {
    EXPECT_EQ(code.pixelWidth(), 841);  // 7.12 cm at 300 dpi
    EXPECT_EQ(code.pixelHeight(), 91);
    EXPECT_EQ(code.geometry().width, 4037);  // twips on the form
    EXPECT_EQ(darkPixels(code.picture()), 0);
}

TEST_F(BarcodeCanvasTest, Code39TextDecodesFromTheSavedBitmap) {
    struct Case {
        const char* printed;
        const char* decoded;
    };
    const Case cases[] = {
        {"*51234567892*", "51234567892"},
        {"*5va0121335*", "5VA0121335"},  // no lower case in Code 39
        {"A-1 $/+%.", "A-1 $/+%."},      // without the asterisks: encoded as it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        code.setVisible(true);
        ASSERT_TRUE(UtilityVarie::PrintOnPicture(code, c.printed, 1));
        const fs::path bmp = dir.path() / "cb.bmp";
        ASSERT_TRUE(code.savePicture(bmp.string()));
        code.setVisible(false);
        EXPECT_EQ(decoded(bmp.string()), c.decoded);
        // A 24-bit bitmap of the canvas's size, as the writer reads it.
        const std::string file = pdftest::readFile(bmp);
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(static_cast<unsigned char>(file[28]), 24);
        const std::vector<std::uint8_t> inMemory = code.pictureBitmap();
        EXPECT_EQ(std::string(inMemory.begin(), inMemory.end()), file);
        clsPdfWriter pdf;
        std::vector<std::uint8_t> buf, colours;
        std::int32_t w = 0, h = 0;
        std::uint8_t bpp = 0;
        ASSERT_TRUE(pdf.LeggeBMP(bmp.string(), buf, colours, w, h, bpp, 0));
        EXPECT_EQ(w, 841);
        EXPECT_EQ(h, 91);
    }
}

TEST_F(BarcodeCanvasTest, ClearStartsAgainAtTheTopLeftAndNoClearAddsBelow) {
    ASSERT_TRUE(UtilityVarie::PrintOnPicture(form.text, "RIGA", 1));
    const int firstLine = darkPixels(form.text.picture());
    EXPECT_GT(firstLine, 0);
    EXPECT_EQ(form.text.currentX(), 0);
    const double lineCm = form.text.currentY();
    EXPECT_GT(lineCm, 0.4);  // the line of Arial 12
    const int linePixels = static_cast<int>(lineCm / 2 * form.text.pixelHeight() + 0.5);
    ASSERT_TRUE(UtilityVarie::PrintOnPicture(form.text, "RIGA", 0));
    EXPECT_EQ(darkPixels(form.text.picture()), 2 * firstLine);
    EXPECT_EQ(darkPixels(form.text.picture(), 0, linePixels), firstLine) << "the second line lies below the first";
    ASSERT_TRUE(UtilityVarie::PrintOnPicture(form.text, "RIGA", 1));
    EXPECT_EQ(darkPixels(form.text.picture()), firstLine);
    EXPECT_EQ(form.text.currentY(), lineCm);
}

TEST_F(BarcodeCanvasTest, WhatCode39CannotShowDrawsNothing) {
    const std::string tooWide = "*" + std::string(70, '1') + "*";  // more modules than pixels
    for (const std::string& text : {std::string("*5À1*"), std::string("*A*B*"), std::string("**"), tooWide}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(UtilityVarie::PrintOnPicture(code, text, 1));
        EXPECT_EQ(darkPixels(code.picture()), 0);
    }
}

TEST_F(BarcodeCanvasTest, PictureThatIsNotPersistentStaysBlank) {
    UtilityVarie::PrintOnPicture(form.volatileBox, "X", 1);
    EXPECT_EQ(darkPixels(form.volatileBox.picture()), 0);
    EXPECT_FALSE(code.savePicture((dir.path() / "missing" / "cb.bmp").string()));
}

TEST(Code39Test, ModulesHaveStartAndStopAroundTheText) {
    const std::vector<bool> one = forms::code39Modules("A");
    const std::vector<bool> two = forms::code39Modules("AB");
    ASSERT_FALSE(one.empty());
    // Start, text and stop are characters of one width, each followed by a one-module gap but the last.
    EXPECT_EQ(two.size() - one.size(), one.size() / 3 + 1);
    EXPECT_TRUE(one.front());
    EXPECT_TRUE(one.back());
    EXPECT_EQ(forms::code39Modules("a"), one);
}

}  // namespace
}  // namespace returns_test
