/*
 * Checks the font objects the writer puts in the file and the widths it measures text with. Both
 * come from LoadFont, so the tests look at the /Widths and descriptor text in the closed file on
 * one side and at the results of Length on the other. Fonts have to be registered between opening
 * and closing the file, and a refused registration must leave nothing behind. Object numbers in
 * the expected text depend on the order of the calls.
 */
#include <regex>

#include "platform/core/RuntimeError.h"
#include "tests/pdf/PdfFixture.h"

namespace pdftest {
namespace {

using FontTest = PdfFixture;

// Width of one character code in 1/1000 em, measured through Length at size 1000.
float widthOf(clsPdfWriter& pdf, const std::string& font, unsigned char code) {
    std::string text;
    // Length takes UTF-8, so a code from 128 up needs two bytes: 247 is 0xF7 and becomes 0xC3
    // 0xB7. The result is in thousandths only while the scale mode is points and no spacing or
    // scaling is set.
    if (code < 0x80) {
        text = std::string(1, static_cast<char>(code));
    } else {  // the UTF-8 form of a Latin-1 code
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return pdf.Length(text, font, 1000);
}

TEST_F(FontTest, ReceiptFontObjects) {
    open();
    std::string base = "Arial";
    // The name is passed by reference and comes back in the form the writer uses for its lookup,
    // here in capitals.
    pdf.LoadFont("Fnt1", base, 2);
    EXPECT_EQ(base, "ARIAL");
    pdf.LoadFont("Fnt2", "Arial", 1);
    pdf.StartPage();
    pdf.EndPage();
    std::string bytes = closeAndRead();
    // Each LoadFont takes two numbers, the font and then its descriptor: 5 and 6 for Fnt1, 7 and 8
    // for Fnt2. The first width belongs to code 32, the space.
    EXPECT_NE(bytes.find("5 0 obj\r\n<< /Type /Font \r/Subtype /TrueType\r/Name /Fnt1\r/BaseFont /Arial,Bold\r"
                         "/FirstChar 32\r/LastChar 255\r/FontDescriptor 6 0 R\r/Encoding /WinAnsiEncoding\r/Widths [\r\n"
                         "278 333 474 556 556 889 722 238 333 333 389 584 278 333 278 278 \r\n"),
              std::string::npos);
    // CapHeight repeats the ascent and XHeight is half of it, rounded: 905 / 2 = 452.5 gives 453.
    EXPECT_NE(bytes.find("6 0 obj\r\n<<\r/Type /FontDescriptor\r/FontName /Arial,Bold\r/Flags 262176 /FontBBox "
                         "[-250 -212 1120 1000] /MissingWidth 311 /StemV 153 /StemH 153 /ItalicAngle 0 /CapHeight 905 "
                         "/XHeight 453 /Ascent 905 /Descent -212 /Leading 150 /MaxWidth 933 /AvgWidth 479\r>>\r\n"
                         "endobj\r\n7 0 obj\r\n<< /Type /Font \r/Subtype /TrueType\r/Name /Fnt2\r/BaseFont /Arial\r"),
              std::string::npos);
    EXPECT_NE(bytes.find("/FontDescriptor 8 0 R"), std::string::npos);
    EXPECT_NE(bytes.find("4 0 obj\r\n<<\r/Font <<\r/Fnt1 5 0 R \r/Fnt2 7 0 R \r>>\r/ProcSet [/PDF /Text ]\r>>\r\n"),
              std::string::npos);
    ToolResult fonts = runTool({"pdffonts", file().string()});
    // The three "no" columns of pdffonts say that the font is not embedded, not a subset and has
    // no Unicode map.
    EXPECT_TRUE(std::regex_search(fonts.output, std::regex("Arial,Bold +TrueType +WinAnsi +no +no +no")))
        << fonts.output;
}

TEST_F(FontTest, WidthLinesAndDescriptorText) {
    open();
    pdf.LoadFont("C", "Courier New", 1);
    pdf.LoadFont("S", "symbol", 3);
    // No page was started, and the file must still pass the check.
    std::string bytes = closeAndRead();
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "600 ";
    std::string courier = "/BaseFont /CourierNew\r/FirstChar 32\r/LastChar 255\r/FontDescriptor 6 0 R\r"
                          "/Encoding /WinAnsiEncoding\r/Widths [\r\n";
    // Codes 32 to 255 are 224 widths, exactly 14 lines of 16.
    for (int i = 0; i < 14; ++i) courier += sixteen + "\r\n";
    courier += "] >>\r\nendobj\r\n6 0 obj\r\n<<\r/Type /FontDescriptor\r/FontName /CourierNew\r"
               "/Flags 34 /FontBBox [-250 -300 720 1000] /MissingWidth 600 /StemV 109 /StemH 109 /ItalicAngle 0 "
               "/CapHeight 833 /XHeight 417 /Ascent 833 /Descent -300 /Leading 133 /MaxWidth 600 /AvgWidth 600\r>>";
    EXPECT_NE(bytes.find(courier), std::string::npos);

    std::size_t symbol = bytes.find("/BaseFont /Symbol,Italic\r/FirstChar 30\r");
    ASSERT_NE(symbol, std::string::npos);
    // 11 is the length of the searched text itself, so that the first width line starts at from.
    std::size_t from = bytes.find("/Widths [\r\n", symbol) + 11, to = bytes.find("] >>", from);
    std::string lines = bytes.substr(from, to - from);
    std::regex line("((\\d+ ){16}|(\\d+ ){2})\r\n");
    // Symbol starts at code 30, which makes 226 widths: 14 full lines and a last one of 2, so 15
    // in all.
    EXPECT_EQ(std::distance(std::sregex_iterator(lines.begin(), lines.end(), line), std::sregex_iterator()), 15);
    EXPECT_TRUE(lines.ends_with("\r\n494 600 \r\n"));  // codes 254 and 255
}

TEST_F(FontTest, TellingWidthsOfEveryFamilyAndStyle) {
    open();
    // Style 1 is regular, 2 bold, 3 italic and 4 bold italic. Arial has the same widths upright
    // and italic, Symbol the same in every style listed, while Times differs in all four. Courier
    // New is accepted with and without the space.
    const struct {
        const char* base;
        int style;
        int space, digit, A, W, i, m;
    } rows[] = {
        {"Arial", 1, 278, 556, 667, 944, 222, 833},         {"Arial", 3, 278, 556, 667, 944, 222, 833},
        {"Arial", 2, 278, 556, 722, 944, 278, 889},         {"Arial", 4, 278, 556, 722, 944, 278, 889},
        {"Times New Roman", 1, 250, 500, 722, 944, 278, 778}, {"Times New Roman", 2, 250, 500, 722, 1000, 278, 833},
        {"Times New Roman", 3, 250, 500, 611, 833, 278, 722}, {"Times New Roman", 4, 250, 500, 667, 889, 278, 778},
        {"Symbol", 1, 250, 500, 722, 768, 329, 576},        {"Symbol", 4, 250, 500, 722, 768, 329, 576},
        {"Courier New", 1, 600, 600, 600, 600, 600, 600},   {"CourierNew", 4, 600, 600, 600, 600, 600, 600},
    };
    int n = 0;
    for (const auto& r : rows) {
        // A fresh name for each row, because LoadFont throws on one already in use.
        std::string name = "F" + std::to_string(++n);
        pdf.LoadFont(name, r.base, r.style);
        SCOPED_TRACE(name);
        EXPECT_EQ(widthOf(pdf, name, ' '), r.space);
        for (char d = '0'; d <= '9'; ++d) EXPECT_EQ(widthOf(pdf, name, static_cast<unsigned char>(d)), r.digit);
        EXPECT_EQ(widthOf(pdf, name, 'A'), r.A);
        EXPECT_EQ(widthOf(pdf, name, 'W'), r.W);
        EXPECT_EQ(widthOf(pdf, name, 'i'), r.i);
        EXPECT_EQ(widthOf(pdf, name, 'm'), r.m);
    }
    closeAndRead();
}

TEST_F(FontTest, FixedValuesInPlaceOfTheMetrics) {
    open();
    pdf.LoadFont("A", "Arial", 3);
    pdf.LoadFont("T", "TimesNewRoman", 2);
    pdf.LoadFont("S", "Symbol", 1);
    pdf.LoadFont("H", "Helvetica", 1);  // no such family: Arial
    // Every code here is the same in Latin-1 and WinAnsi, so widthOf can reach it. 160 measures
    // like the space and 173 like the hyphen.
    const struct {
        unsigned char code;
        int arial, times;
    } rows[] = {{175, 552, 500}, {177, 549, 549}, {181, 576, 576}, {247, 549, 549}, {160, 278, 250}, {173, 333, 333}};
    for (const auto& r : rows) {
        EXPECT_EQ(widthOf(pdf, "A", r.code), r.arial) << int(r.code);
        EXPECT_EQ(widthOf(pdf, "T", r.code), r.times) << int(r.code);
    }
    // Codes without a glyph are reached through the UTF-8 form of the same control code.
    for (unsigned char code : {129, 141, 143, 144, 157}) {
        EXPECT_EQ(widthOf(pdf, "A", code), 750) << int(code);
        EXPECT_EQ(widthOf(pdf, "T", code), 778) << int(code);
        EXPECT_EQ(widthOf(pdf, "S", code), 600) << int(code);
    }
    // Code 127 has no glyph either and gets the same width as the codes above.
    EXPECT_EQ(pdf.Length("\x7F", "A", 1000), 750);
    EXPECT_EQ(pdf.Length("\xE2\x82\xAC", "A", 1000), 556);  // Euro, code 128
    EXPECT_EQ(pdf.Length("\xE2\x82\xAC", "T", 1000), 500);
    EXPECT_EQ(pdf.Length("\x1E\x1F", "S", 1000), 1200);     // inside Symbol's range
    EXPECT_EQ(pdf.Length("\x1D", "S", 1000), 332);          // its missing width
    // Arial starts at code 32, so 31 lies outside its range and gets the missing width, 272 for
    // the regular face. The bold descriptor has 311 instead.
    EXPECT_EQ(pdf.Length("\x1F", "H", 1000), 272);
    EXPECT_EQ(widthOf(pdf, "S", 240), 600);
    EXPECT_EQ(widthOf(pdf, "S", 255), 600);
    EXPECT_EQ(pdf.Length("\xE4\xB8\xAD", "H", 1000), 556);  // no code: "?"
    closeAndRead();
}

TEST_F(FontTest, LengthInEveryUnitWithSpacingAndScaling) {
    open();
    pdf.LoadFont("Fnt1", "Arial", 2);
    pdf.LoadFont("Fnt3", "Arial", 1);
    pdf.LoadFont("Cour", "Courier New", 2);
    // 667 + 944 = 1611 thousandths, times 8, is 12.888 points.
    EXPECT_NEAR(pdf.Length("AW", "Fnt3", 8), 12.888, 1e-4);  // the regular face is narrower
    EXPECT_NEAR(pdf.Length("AW", "Fnt1", 8), 13.328, 1e-4);  // before the first page too
    pdf.StartPage();
    const struct {
        int mode;
        // The same 13.328 points, then divided by 72 for inches, times 25.4 for millimetres and
        // times 2.54 for centimetres.
        double value;
    } units[] = {{1, 13.328}, {2, 0.1851}, {3, 4.7018}, {4, 0.4702}};
    for (const auto& u : units) {
        pdf.ScaleMode(u.mode);
        EXPECT_NEAR(pdf.Length("AW", "fnt1", 8), u.value, 1e-4) << u.mode;
    }
    // Back to points, so that the sums below need no conversion.
    pdf.ScaleMode(1);
    pdf.SetWordSpacing(2);
    pdf.SetCharSpacing(1);
    // The glyphs are 667 + 278 + 667 = 1612 thousandths, or 16.12 points. One space adds 2 and
    // three characters add 1 each: 21.12.
    EXPECT_NEAR(pdf.Length("A B", "Fnt3", 10), 21.12, 1e-4);
    pdf.SetTextHorizontalScaling(50);
    // Scaling applies to the spacing too, so the whole 21.12 is halved.
    EXPECT_NEAR(pdf.Length("A B", "Fnt3", 10), 10.56, 1e-4);
    pdf.EndPage();
    pdf.StartPage();  // a fresh page has a fresh text state
    // Five characters of 6 points give 30. Spacing or scaling left over from the previous page
    // would change this.
    EXPECT_NEAR(pdf.Length("abcde", "Cour", 10), 30, 1e-4);
    // A line break is measured like a code outside the range, with the missing width of 600.
    EXPECT_NEAR(pdf.Length("\n", "Cour", 10), 6, 1e-4);
    EXPECT_EQ(pdf.Length("", "Fnt1", 10), 0);
    // An unknown font gives 0 and does not throw.
    EXPECT_EQ(pdf.Length("AW", "Nessuno", 10), 0);
    pdf.EndPage();
    closeAndRead();
}

TEST_F(FontTest, StandardFontsAndRepeatedNames) {
    open();
    std::string base = "Times New Roman";
    pdf.LoadFontStandard("Std", base, 2);
    // Only the space is dropped here and the case stays, unlike the capitals that LoadFont gives
    // back.
    EXPECT_EQ(base, "TimesNewRoman");
    // An unknown style falls back to the plain name here, where LoadFont would throw.
    pdf.LoadFontStandard("Std2", "Courier", 9);
    pdf.LoadFont("Dup", "Courier New", 1);
    // A second font under one name would give the font dictionary a duplicated key.
    EXPECT_THROW(pdf.LoadFont("Dup", "Arial", 1), core::RuntimeError);
    EXPECT_THROW(pdf.LoadFont("Std", "Arial", 1), core::RuntimeError);
    pdf.LoadFont("dup", "Arial", 1);  // another key, but measured by the first match without case
    EXPECT_EQ(pdf.Length("ii", "Std", 1000), 0);  // no metrics
    // Both letters are measured as Courier New, 2 * 600. Arial would give 2 * 222 = 444.
    EXPECT_EQ(pdf.Length("ii", "dup", 1000), 1200);
    std::string bytes = closeAndRead();
    EXPECT_NE(bytes.find("5 0 obj\r\n<< /Type /Font /Subtype /Type1 /Name /Std /BaseFont /TimesNewRoman,Bold "
                         "/Encoding /WinAnsiEncoding >>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("/Name /Std2 /BaseFont /Courier /Encoding"), std::string::npos);
    // A standard font takes one number and a measured one two, so dup follows Dup and its
    // descriptor at 9. The refused calls used up no number.
    EXPECT_NE(bytes.find("/Font <<\r/Std 5 0 R \r/Std2 6 0 R \r/Dup 7 0 R \r/dup 9 0 R \r>>"), std::string::npos);
}

TEST_F(FontTest, UnknownStylesAndNamesThatBreakTheIndexAreRefused) {
    open();
    for (int style : {0, 5}) EXPECT_THROW(pdf.LoadFont("F", "Arial", style), core::RuntimeError);
    // The name is written as a dictionary key, where < and > are delimiters and would end it
    // early.
    EXPECT_THROW(pdf.LoadFont("F<1>", "Arial", 1), core::RuntimeError);
    std::string bytes = closeAndRead();
    EXPECT_EQ(bytes.find("/Font"), std::string::npos);
    // Five entries are objects 0 to 4, those present without any font, so the refused calls
    // reserved nothing.
    EXPECT_NE(bytes.find("xref\r\n0 5\r\n"), std::string::npos);
}

}  // namespace
}  // namespace pdftest
