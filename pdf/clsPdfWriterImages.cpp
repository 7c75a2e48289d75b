// Images of clsPdfWriter: BMP reading, image XObjects and their placement.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "pdf/PdfText.h"
#include "pdf/clsPdfWriter.h"
#include "platform/core/RuntimeError.h"

namespace {

// Builds the value byte by byte, so it depends neither on the byte order of the machine nor on the
// alignment of p. Each byte is widened first, because shifting a promoted int by 24 could reach
// its sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The weights add up to 1.03, so bright colours can pass the range: white gives 262.65, rounded to
// 263 and cut to 255.
std::uint8_t grayLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    double g = std::nearbyint(red * 0.33 + green * 0.59 + blue * 0.11);  // halves to even
    return g > 255 ? 255 : static_cast<std::uint8_t>(g);
}

// The bytes of a file; false when it is not a regular file, error 75 when it cannot be read.
bool readBmpFile(const std::string& FileName, std::vector<std::uint8_t>& bytes) {
    // With an error code a missing or unreachable path ends in false instead of a filesystem
    // exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec)) return false;
    const std::uint64_t fileSize = std::filesystem::file_size(FileName, ec);
    if (ec) return false;
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw core::RuntimeError(static_cast<core::ErrorCode>(75), "Errore di accesso al percorso/file");
    bytes.resize(static_cast<std::size_t>(fileSize));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only what was really read, so that after a short read the size checks in LeggeBMP see
    // the true byte count.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

}  // namespace

// The file is read whole and then parsed by the overload for bytes; when reading returns false,
// the parser is not called.
bool clsPdfWriter::LeggeBMP(const std::string& FileName, std::vector<std::uint8_t>& ImgBuf,
                            std::vector<std::uint8_t>& ImgColor, std::int32_t& ImgWidth, std::int32_t& ImgHeight,
                            std::uint8_t& ImgBPP, std::int32_t ColorSpace) {
    std::vector<std::uint8_t> bytes;
    return readBmpFile(FileName, bytes) && LeggeBMP(bytes, ImgBuf, ImgColor, ImgWidth, ImgHeight, ImgBPP, ColorSpace);
}

// Works on locals throughout and fills the outputs at the very end, so every false return leaves
// them untouched. ColorSpace 0 gives RGB, any other value one gray byte per colour.
bool clsPdfWriter::LeggeBMP(std::span<const std::uint8_t> Bmp, std::vector<std::uint8_t>& ImgBuf,
                            std::vector<std::uint8_t>& ImgColor, std::int32_t& ImgWidth, std::int32_t& ImgHeight,
                            std::uint8_t& ImgBPP, std::int32_t ColorSpace) {
    const std::uint8_t* header = Bmp.data();
    const std::uint64_t fileSize = Bmp.size();
    constexpr std::uint64_t kHeaderSize = 54;
    // The size test comes first and keeps an empty span from being read.
    if (fileSize < 2 || header[0] != 'B' || header[1] != 'M') return false;
    // Everything the header claims is checked against the data before anything is allocated.
    if (fileSize < kHeaderSize) return false;
    std::uint32_t dataOffset = le32(header + 10);
    std::uint32_t headerSize = le32(header + 14);
    // Read as signed, so a bitmap with a negative height (rows stored top down) is refused by the
    // test for positive sizes below.
    std::int32_t width = static_cast<std::int32_t>(le32(header + 18));
    std::int32_t height = static_cast<std::int32_t>(le32(header + 22));
    std::uint16_t bits = le16(header + 28);
    std::uint32_t compression = le32(header + 30);
    std::uint32_t colorsUsed = le32(header + 46);
    if (headerSize != 40 || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    if (width <= 0 || height <= 0) return false;

    // packedRow is the bytes the pixels need, rowSize the same rounded up to a multiple of 4 as
    // stored in the file. Width 10 at 1 bit gives 2 and 4; width 3 at 24 bits gives 9 and 12.
    const std::uint64_t packedRow = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
    const std::uint64_t rowSize = (packedRow + 3) / 4 * 4;
    // Fits in 64 bits even for the largest signed width and height at 24 bits, about 1.4e19.
    const std::uint64_t pixelBytes = rowSize * static_cast<std::uint64_t>(height);
    // The order matters: dataOffset is known not to exceed fileSize before the subtraction, which
    // would otherwise wrap around.
    if (dataOffset < kHeaderSize || dataOffset > fileSize || pixelBytes > fileSize - dataOffset) return false;

    std::vector<std::uint8_t> palette;
    if (bits <= 8) {
        std::uint32_t entries = 1u << bits;
        // A palette shorter than the bit depth allows (colours used) leaves the rest black.
        std::uint32_t stored = colorsUsed >= 1 && colorsUsed < entries ? colorsUsed : entries;
        // The palette is read straight after the 54 header bytes, so it needs its own check apart
        // from that of the pixels.
        if (kHeaderSize + std::uint64_t{stored} * 4 > fileSize) return false;
        const std::uint8_t* raw = header + kHeaderSize;
        // Sized for all entries the depth allows, not just those stored, because LoadImgFromBuffer
        // declares the highest index as 2^bits - 1.
        palette.assign(std::size_t{entries} * (ColorSpace == 0 ? 3 : 1), 0);
        for (std::uint32_t i = 0; i < stored; ++i) {
            // Each entry takes four bytes in the order blue, green, red and one that is skipped.
            std::uint8_t blue = raw[i * 4], green = raw[i * 4 + 1], red = raw[i * 4 + 2];
            if (ColorSpace == 0) {
                palette[i * 3] = red;
                palette[i * 3 + 1] = green;
                palette[i * 3 + 2] = blue;
            } else {
                palette[i] = grayLevel(red, green, blue);
            }
        }
    }

    // Rows keep the order of the file, bottom row first; DrawImg turns the image over when it
    // places it.
    const std::uint8_t* rows = header + dataOffset;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> pixels;
    if (bits <= 8) {
        // Pixels of 1, 4 and 8 bits stay palette indexes, still packed into bytes; only the
        // padding at the row ends is dropped.
        pixels.resize(static_cast<std::size_t>(packedRow) * h);
        for (std::size_t r = 0; r < h; ++r)
            std::copy_n(rows + r * rowSize, packedRow, pixels.begin() + static_cast<std::ptrdiff_t>(r * packedRow));
    } else {
        // Rows are packed without their padding, three bytes or one gray byte per pixel.
        pixels.resize(w * h * (ColorSpace == 0 ? 3 : 1));
        std::size_t k = 0;
        for (std::size_t r = 0; r < h; ++r) {
            const std::uint8_t* p = rows + r * rowSize;
            for (std::size_t c = 0; c < w; ++c, p += 3) {
                if (ColorSpace == 0) {
                    // The file holds blue, green, red; DeviceRGB wants red first.
                    pixels[k++] = p[2];
                    pixels[k++] = p[1];
                    pixels[k++] = p[0];
                } else {
                    pixels[k++] = grayLevel(p[2], p[1], p[0]);
                }
            }
        }
    }

    ImgBuf = std::move(pixels);
    ImgColor = std::move(palette);
    ImgWidth = width;
    ImgHeight = height;
    // Stays 24 for a true-colour bitmap turned to gray, although ImgBuf then has one byte per
    // pixel. LoadImgFromBuffer relies on this to choose 8 bits per component without a palette.
    ImgBPP = static_cast<std::uint8_t>(bits);
    return true;
}

bool clsPdfWriter::LoadImgFromBMPFile(const std::string& Name, const std::string& FileName, std::int32_t ColorSpace) {
    std::vector<std::uint8_t> bytes;
    return readBmpFile(FileName, bytes) && LoadImgFromBMP(Name, bytes, ColorSpace);
}

// False means that the bytes are not a bitmap LeggeBMP accepts; a repeated name or a failed write
// arrives as an exception from LoadImgFromBuffer.
bool clsPdfWriter::LoadImgFromBMP(const std::string& Name, std::span<const std::uint8_t> Bmp, std::int32_t ColorSpace) {
    std::vector<std::uint8_t> buf, color;
    std::int32_t width = 0, height = 0;
    std::uint8_t bpp = 0;
    if (!LeggeBMP(Bmp, buf, color, width, height, bpp, ColorSpace)) return false;
    LoadImgFromBuffer(Name, buf, color, width, height, bpp, ColorSpace);
    return true;
}

// The view carries its length, so zero bytes in the data do not end it early.
void clsPdfWriter::writeStreamData(const std::vector<std::uint8_t>& data) {
    put(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// Writes the image as consecutive objects: n the image itself, n + 1 the length of its stream and,
// below 24 bits, n + 2 the palette. The dictionary of n names the other two before they exist, so
// no other object may be begun in between.
void clsPdfWriter::LoadImgFromBuffer(const std::string& Name, const std::vector<std::uint8_t>& ImgBuf,
                                     const std::vector<std::uint8_t>& ImgColor, std::int32_t ImgWidth,
                                     std::int32_t ImgHeight, std::uint8_t ImgBPP, std::int32_t ColorSpace) {
    requireFile();
    if (ImgBPP != 1 && ImgBPP != 4 && ImgBPP != 8 && ImgBPP != 24)
        throw core::RuntimeError(core::ErrorCode::InvalidProcedureCall, "Le immagini hanno 1, 4, 8 o 24 bit per pixel");
    std::string ansiName = PdfText::ToWin1252(Name);
    // Images share this set of names with form objects, so an image cannot take the name of a form
    // either.
    requireNewName(xobjectNames_, ansiName);
    std::int16_t n = BeginObj(0);
    xobjectNames_.insert(ansiName);
    const char* cs = ColorSpace == 0 ? "DeviceRGB" : "DeviceGray";
    put("<<\r/Type /XObject\r/Subtype /Image\r/Name /");
    putAnsi(Name);
    put("\r/Width ");
    putInt(ImgWidth);
    put("\r/Height ");
    putInt(ImgHeight);
    if (encodeASCII85_) put("\r/Filter /ASCII85Decode");
    eol();
    if (ImgBPP == 24) {
        put("/BitsPerComponent 8\r/ColorSpace /");
        put(cs);
    } else {
        put("/BitsPerComponent ");
        // For an indexed image this is the size of one index; the colours themselves come from the
        // palette.
        putInt(ImgBPP);
        put("\r/ColorSpace [/Indexed /");
        put(cs);
        put(' ');
        // The highest index, not the number of colours: 4 bits give 15.
        putInt((1 << ImgBPP) - 1);
        put(' ');
        putInt(n + 2);
        put(" 0 R]");
    }
    put("\r/Length ");
    putInt(n + 1);
    put(" 0 R");
    eol();
    put(">>\rstream");
    eol();
    // Counts the bytes as they stand in the stream, after any ASCII85 encoding. The return written
    // before "endstream" is not part of it.
    std::size_t length;
    if (encodeASCII85_) {
        std::string text = PdfText::ASCII85EncodeBuffer(ImgBuf.data(), ImgBuf.size());
        put(text);
        length = text.size();
    } else {
        writeStreamData(ImgBuf);
        length = ImgBuf.size();
    }
    put('\r');
    WriteLine("endstream");
    EndObj();
    imageResources_ += '/';
    imageResources_ += ansiName;
    imageResources_ += ' ';
    imageResources_ += std::to_string(n);
    imageResources_ += " 0 R \r";
    // Object n + 1, holding nothing but the stream length.
    BeginObj(0);
    putInt(static_cast<long long>(length));
    eol();
    EndObj();
    // Object n + 2. A 24-bit image has no palette and its dictionary does not refer to one.
    if (ImgBPP != 24) {
        BeginObj(0);
        std::string encoded;
        // Encoded before the dictionary is written, so the palette's length can stand in it
        // directly instead of in an object of its own.
        if (encodeASCII85_) encoded = PdfText::ASCII85EncodeBuffer(ImgColor.data(), ImgColor.size());
        put("<<");
        if (encodeASCII85_) put("/Filter /ASCII85Decode\r");
        put("/Length ");
        putInt(static_cast<long long>(encodeASCII85_ ? encoded.size() : ImgColor.size()));
        put(" >>\rstream");
        eol();
        if (encodeASCII85_)
            put(encoded);
        else
            writeStreamData(ImgColor);
        put('\r');
        WriteLine("endstream");
        EndObj();
    }
}

// Places a loaded image in the open page or form. The q and Q pair restores the graphics state, so
// the matrix set here does not affect later drawing.
void clsPdfWriter::DrawImg(const std::string& Name, float DestX, float DestY, float ImgWidth, float ImgHeight) {
    requireStream();
    put("q\r");
    putNum(ToPoints(ImgWidth));
    // The minus turns the image over: the first stored row, the bottom one of a bitmap, lands at
    // DestY minus the height and the last row at DestY. For a height of 50 points at DestY 200 the
    // image spans 150 to 200.
    put("  0 0 -");
    putNum(ToPoints(ImgHeight));
    put(' ');
    putNum(ToPoints(DestX));
    put(' ');
    putNum(ToPoints(DestY));
    put(" cm\r/");
    putAnsi(Name);
    put(" Do\rQ");
    eol();
}
