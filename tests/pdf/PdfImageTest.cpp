/*
 * Checks how bitmaps are read and how images are written to the file. LeggeBMP turns a bitmap,
 * from a path or from memory, into packed rows and a palette; the LoadImg calls make image objects
 * of such data. makeBmp builds the input from a size, a depth, a palette and a function giving
 * each pixel, so expected bytes can be worked out by hand. The last test has qpdf decode the
 * streams, as a check that does not depend on the writer.
 */
#include "platform/core/RuntimeError.h"
#include "tests/pdf/PdfFixture.h"

namespace pdftest {
namespace {

using ImageTest = PdfFixture;
using namespace std::string_literals;

// The starting values are ones that no successful read here leaves in place, so a test can tell
// whether a failed read changed an output.
struct Read {
    bool ok = false;
    std::vector<std::uint8_t> buf{9}, color{9};
    std::int32_t width = -1, height = -1;
    std::uint8_t bpp = 99;
};

// Reads the file, and its bytes from memory, which must give the same.
Read readBmp(clsPdfWriter& pdf, const std::filesystem::path& path, std::int32_t colorSpace) {
    Read r, m;
    r.ok = pdf.LeggeBMP(path.string(), r.buf, r.color, r.width, r.height, r.bpp, colorSpace);
    // A missing file stands for empty data, which the memory overload must refuse as well, leaving
    // the same starting values.
    const std::string bytes = std::filesystem::exists(path) ? readFile(path) : std::string();
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    m.ok = pdf.LeggeBMP(data, m.buf, m.color, m.width, m.height, m.bpp, colorSpace);
    EXPECT_EQ(m.ok, r.ok);
    EXPECT_EQ(m.buf, r.buf);
    EXPECT_EQ(m.color, r.color);
    EXPECT_EQ(m.width, r.width);
    EXPECT_EQ(m.height, r.height);
    EXPECT_EQ(m.bpp, r.bpp);
    return r;
}

// The pixel functions give a palette index or, for 24 bits, a 0xRRGGBB colour. In colours each
// byte must stay below 256 or it carries into its neighbour: x = 4 and y = 2 give at most 0xF0 + 2
// = 0xF2.
std::uint32_t checker(int x, int y) { return static_cast<std::uint32_t>((x + y) % 2); }
std::uint32_t byColumn(int x, int) { return static_cast<std::uint32_t>(x % 16); }
std::uint32_t colours(int x, int y) { return static_cast<std::uint32_t>(0x102030 * (x + 1) + 0x010101 * y); }

TEST_F(ImageTest, PaletteImagesKeepPackedRowsWithoutPadding) {
    // rowBytes is the width in bits rounded up to whole bytes: 33 pixels of 1 bit need 5 bytes, 5
    // pixels of 4 bits need 3. The file itself pads rows to a multiple of four, 8 and 4 bytes
    // here.
    const struct {
        int width, height, bits;
        std::size_t rowBytes;
    } cases[] = {{8, 3, 1, 1}, {33, 2, 1, 5}, {5, 2, 4, 3}, {3, 2, 8, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width * 100 + c.bits);
        writeFile(file("p.bmp"), makeBmp(c.width, c.height, c.bits, {0x0000FF, 0xFFFFFF, 0x808080},
                                         c.bits == 1 ? checker : byColumn));
        Read r = readBmp(pdf, file("p.bmp"), 0);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.bpp, c.bits);
        ASSERT_EQ(r.buf.size(), c.rowBytes * static_cast<std::size_t>(c.height));
        // The palette is filled up to its full size of three bytes per entry, 768 at 8 bits,
        // though only three colours were given.
        ASSERT_EQ(r.color.size(), (std::size_t{1} << c.bits) * 3);
        EXPECT_EQ(std::vector<std::uint8_t>(r.color.begin(), r.color.begin() + 6),
                  (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255}));
        if (c.bits == 1) {
            // Bottom row first: pixel 0 of row y is y % 2.
            std::uint8_t first = static_cast<std::uint8_t>(((c.height - 1) % 2) ? 0xAA : 0x55);
            EXPECT_EQ(r.buf[0], first);
        }
        // The smallest buffer, 8 by 3 at one bit, has exactly three bytes, so this range is valid
        // in each case.
        std::vector<std::uint8_t> head(r.buf.begin(), r.buf.begin() + 3);
        if (c.bits == 4) {
            // Pixels 0 to 4 fill two and a half bytes, and the unused half byte is zero.
            EXPECT_EQ(head, (std::vector<std::uint8_t>{0x01, 0x23, 0x40}));
        } else if (c.bits == 8) {
            EXPECT_EQ(head, (std::vector<std::uint8_t>{0, 1, 2}));
        }
    }
    // Reads the file left by the last case, 3 by 2 at 8 bits. In gray the palette has one byte per
    // entry.
    Read gray = readBmp(pdf, file("p.bmp"), 1);
    ASSERT_TRUE(gray.ok);
    ASSERT_EQ(gray.color.size(), 256u);
    EXPECT_EQ(gray.color[0], 28);   // blue: 0.11 * 255
    // The weights 0.33, 0.59 and 0.11 add up to 1.03, so 255 would give 262.65, which does not fit
    // in a byte.
    EXPECT_EQ(gray.color[1], 255);  // white: 263 capped
    EXPECT_EQ(gray.color[2], 132);  // 128 * 1.03 = 131.84
}

TEST_F(ImageTest, TrueColourRowsArePackedBottomFirst) {
    writeFile(file("c.bmp"), makeBmp(5, 2, 24, {}, colours));
    Read r = readBmp(pdf, file("c.bmp"), 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bpp, 24);
    // A row is 15 bytes here and 16 in the file.
    ASSERT_EQ(r.buf.size(), 5u * 2 * 3);  // no padding carried over
    EXPECT_TRUE(r.color.empty());
    // First stored row is the bottom one (y = 1): pixel 0 is 0x102030 + 0x010101.
    EXPECT_EQ((std::vector<std::uint8_t>(r.buf.begin(), r.buf.begin() + 3)), (std::vector<std::uint8_t>{0x11, 0x21, 0x31}));
    // The last pixel stored is x = 4 in the top row, 0x102030 * 5 = 0x50A0F0, in the order red,
    // green, blue.
    EXPECT_EQ((std::vector<std::uint8_t>(r.buf.end() - 3, r.buf.end())), (std::vector<std::uint8_t>{0x50, 0xA0, 0xF0}));
    Read g = readBmp(pdf, file("c.bmp"), 1);
    // Gray output has one byte per pixel instead of three.
    ASSERT_EQ(g.buf.size(), 10u);
    EXPECT_EQ(g.buf[9], 147);  // 80*0.33 + 160*0.59 + 240*0.11 = 147.2
}

TEST_F(ImageTest, BadFilesAreRefusedAndTouchNothing) {
    std::string good = makeBmp(4, 4, 8, {0xFF0000}, byColumn);
    // Overwrites a little-endian header field. Width is at 18, height at 22, pixel offset at 10
    // and header size at 14. The depth at 28 has two bytes, so it is written with bytes = 2 to
    // stay clear of the compression field at 30. A height of 0x40000000 with rows of 4 bytes makes
    // 2^32, which wraps to 0 in 32 bits and would pass a careless size check.
    auto with = [&](std::size_t at, std::uint32_t v, int bytes = 4) {
        std::string s = good;
        for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "B"},
        {"wrong magic", "XM" + good.substr(2)},
        {"header cut", good.substr(0, 40)},
        {"palette cut", good.substr(0, 300)},
        {"pixels cut", good.substr(0, good.size() - 1)},
        {"huge width", with(18, 0x7FFFFFFF)},
        {"huge height", with(22, 0x40000000)},
        {"negative height", with(22, static_cast<std::uint32_t>(-4))},
        {"zero width", with(18, 0)},
        {"16 bits", with(28, 16, 2)},
        {"32 bits", with(28, 32, 2)},
        {"2 bits", with(28, 2, 2)},
        {"compressed", with(30, 1)},
        {"long header", with(14, 108)},
        {"offset past end", with(10, 0xFFFFFFF0)},
        {"offset inside header", with(10, 10)},
    };
    for (const auto& c : cases) {
        writeFile(file("bad.bmp"), c.bytes);
        Read r = readBmp(pdf, file("bad.bmp"), 0);
        EXPECT_FALSE(r.ok) << c.what;
        // Size 1 is the starting buffer, so the refusal came before any output was assigned.
        EXPECT_EQ(r.buf.size(), 1u) << c.what;
        EXPECT_EQ(r.width, -1) << c.what;
    }
    EXPECT_FALSE(readBmp(pdf, file("missing.bmp"), 0).ok);
    open();
    EXPECT_FALSE(pdf.LoadImgFromBMPFile("Im", file("missing.bmp").string(), 0));
    std::string bytes = closeAndRead();
    // A failed load registers no image, so the resources have no /XObject entry at all.
    EXPECT_EQ(bytes.find("/XObject"), std::string::npos);
}

TEST_F(ImageTest, ShortPaletteLeavesTheRestBlack) {
    std::string s = makeBmp(2, 1, 8, {0x00FF00, 0xFF0000}, byColumn);
    // Offset 46 is the low byte of the colour count. Entries from the third on must then come out
    // as zeros, with the palette still at 256 * 3 = 768 bytes.
    s[46] = 2;  // colours used
    writeFile(file("s.bmp"), s);
    Read r = readBmp(pdf, file("s.bmp"), 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.color.size(), 768u);
    EXPECT_EQ((std::vector<std::uint8_t>(r.color.begin(), r.color.begin() + 9)),
              (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 0, 0, 0, 0}));
}

TEST_F(ImageTest, BitmapFromMemoryMakesTheImageItsFileMakes) {
    const std::string bmp = makeBmp(5, 3, 24, {}, colours);
    writeFile(file("rgb.bmp"), bmp);
    const std::vector<std::uint8_t> bytes(bmp.begin(), bmp.end());
    open();
    ASSERT_TRUE(pdf.LoadImgFromBMPFile("File", file("rgb.bmp").string(), 0));
    ASSERT_TRUE(pdf.LoadImgFromBMP("Memo", bytes, 0));
    // One byte short of the pixel data is enough to be refused.
    EXPECT_FALSE(pdf.LoadImgFromBMP("Cut", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), 0));
    const std::string out = closeAndRead();
    // The two objects differ only in their name and the number of their length object.
    auto body = [&out](const std::string& name) {
        const std::size_t at = out.find("/Name /" + name + "\r");
        if (at == std::string::npos) return std::string();
        // The slice runs from the end of the name to /Length and then from stream to endstream,
        // which leaves out the two parts that may differ. A 24-bit image has no palette object
        // whose number could differ too.
        const std::size_t from = out.find("\r", at + 1), length = out.find("/Length", from);
        const std::size_t data = out.find("stream", length);
        return out.substr(from, length - from) + out.substr(data, out.find("endstream", data) - data);
    };
    // body returns an empty string for a missing image, so without this check two missing images
    // would compare equal.
    EXPECT_NE(body("File"), "");
    EXPECT_EQ(body("Memo"), body("File"));
    EXPECT_EQ(out.find("/Name /Cut"), std::string::npos);
}

TEST_F(ImageTest, ImageObjectsRawAndEncoded) {
    writeFile(file("one.bmp"), makeBmp(8, 2, 1, {0x000000, 0xFFFFFF}, checker));
    writeFile(file("eight.bmp"), makeBmp(3, 2, 8, {0x0000FF, 0xFFFFFF, 0x808080}, byColumn));
    writeFile(file("rgb.bmp"), makeBmp(5, 3, 24, {}, colours));
    open();
    ASSERT_TRUE(pdf.LoadImgFromBMPFile("One", file("one.bmp").string(), 0));
    ASSERT_TRUE(pdf.LoadImgFromBMPFile("Eight", file("eight.bmp").string(), 1));
    ASSERT_TRUE(pdf.LoadImgFromBMPFile("Rgb", file("rgb.bmp").string(), 0));
    // Affects only images loaded from here on; the three above stay raw.
    pdf.EncodeASCII85(true);
    ASSERT_TRUE(pdf.LoadImgFromBMPFile("Rgb85", file("rgb.bmp").string(), 0));
    ASSERT_TRUE(pdf.LoadImgFromBMPFile("Eight85", file("eight.bmp").string(), 0));
    std::vector<std::uint8_t> odd = {1, 2, 3, 4, 5, 6, 7};  // a final group of three bytes
    pdf.LoadImgFromBuffer("Odd", odd, {}, 7, 1, 24, 1);
    // The seven bytes fit the size, so the depth of 16 is what gets refused.
    EXPECT_THROW(pdf.LoadImgFromBuffer("Bad", odd, {}, 7, 1, 16, 1), core::RuntimeError);
    pdf.StartPage();
    pdf.DrawImg("Rgb", 0, 100, 50, 30);
    pdf.EndPage();
    std::string bytes = closeAndRead();

    // The image is object 5, its length 6 and its palette 7. The bottom row comes first, 0xAA,
    // then 0x55. The s suffix makes a std::string, because a plain literal would end at the first
    // zero byte of the palette.
    EXPECT_NE(bytes.find("5 0 obj\r\n<<\r/Type /XObject\r/Subtype /Image\r/Name /One\r/Width 8\r/Height 2\r\n"
                         "/BitsPerComponent 1\r/ColorSpace [/Indexed /DeviceRGB 1 7 0 R]\r/Length 6 0 R\r\n"
                         ">>\rstream\r\n\xAA\x55\rendstream\r\nendobj\r\n6 0 obj\r\n2\r\nendobj\r\n"
                         "7 0 obj\r\n<</Length 6 >>\rstream\r\n"
                         "\0\0\0\xFF\xFF\xFF\rendstream\r\nendobj\r\n"s),
              std::string::npos);
    EXPECT_NE(bytes.find("/ColorSpace [/Indexed /DeviceGray 255 10 0 R]"), std::string::npos);
    EXPECT_NE(bytes.find("/Name /Rgb\r/Width 5\r/Height 3\r\n/BitsPerComponent 8\r/ColorSpace /DeviceRGB\r"),
              std::string::npos);
    EXPECT_NE(bytes.find("/Height 3\r/Filter /ASCII85Decode\r\n"), std::string::npos);
    // The palette of Eight85 is encoded along with its pixels.
    EXPECT_NE(bytes.find("<</Filter /ASCII85Decode\r/Length "), std::string::npos);
    EXPECT_NE(bytes.find("/ProcSet [/PDF /Text /ImageB /ImageC /ImageI ]\r/XObject <<\r/One 5 0 R \r"),
              std::string::npos);
    // The second line end closes the list of forms, which is empty here.
    EXPECT_NE(bytes.find("/Odd 18 0 R \r\r>>"), std::string::npos);

    // A real decoder gives back the pixels of every stream, the encoded ones included.
    Read rgb = readBmp(pdf, file("rgb.bmp"), 0), eight = readBmp(pdf, file("eight.bmp"), 0);
    // A paletted image takes three numbers and the others two: One 5 to 7, Eight 8 to 10, Rgb 11,
    // Rgb85 13, Eight85 15 with its palette at 17, and Odd 18. The refused Bad took none.
    const struct {
        int object;
        std::vector<std::uint8_t> data;
    } streams[] = {{11, rgb.buf}, {13, rgb.buf}, {15, eight.buf}, {17, eight.color}, {18, odd}};
    for (const auto& s : streams) {
        ToolResult shown = runTool({"qpdf", "--show-object=" + std::to_string(s.object), "--filtered-stream-data",
                                    file().string()});
        EXPECT_EQ(shown.output, std::string(s.data.begin(), s.data.end())) << s.object;
    }
}

}  // namespace
}  // namespace pdftest
