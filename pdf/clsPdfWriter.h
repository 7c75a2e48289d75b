#pragma once
// A PDF 1.3 writer that writes its file front to back while the caller draws: pages are content
// streams written line by line, fonts, images and form objects are written when they are loaded,
// and ClosePDFFile writes the shared resources, the page tree, the cross-reference table and the
// trailer. Only object offsets, reference lists and font and form records stay in memory.
//
// Lengths come in the unit chosen by ScaleMode and are kept in points. Texts are UTF-8 and reach
// the file in Windows-1252 ("?" for a character that has no code there).
//
// The document is written to a temporary file next to the named one, which a good ClosePDFFile
// renames over it: until then an existing file of that name stays whole. A failed write (or a
// document never closed) removes the temporary file; a target that is a device is written in place.
//
// Errors reach the caller as core::RuntimeError: writing with no file open is error 52, a file
// that cannot be created or written error 75 (61 when the disk is full; the document is then
// dropped), an object or page number past 32767 error 6, and a
// call out of order (drawing with no page or form object open, an object begun while a stream is
// open, EndPage or EndObject with nothing open) or a font, image or form name used twice error 5;
// such calls write nothing.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/FileReplacement.h"

class clsPdfWriter {
public:
    // The local date and time the writer stamps a document and names a generated file with.
    struct LocalTime {
        int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
        long utcOffsetSeconds = 0;  // east of UTC positive
    };

    clsPdfWriter();
    ~clsPdfWriter();
    clsPdfWriter(const clsPdfWriter&) = delete;
    clsPdfWriter& operator=(const clsPdfWriter&) = delete;

    // Settings.
    void EncodeASCII85(bool value);
    void Margin(float value);
    void PaperWidth(float value);
    void PaperHeight(float value);
    std::int16_t Pages() const;
    void ScaleMode(std::int32_t value);
    void PaperSize(std::int32_t value);
    void Orientation(std::int32_t value);
    void Title(const std::string& value);

    // Document and pages. An empty name makes one in the program's folder and hands it back.
    void InitPDFFile(std::string& strFileName);
    void InitPDFFile(const std::string& strFileName);
    void ClosePDFFile();
    std::int16_t StartPage();
    void EndPage();

    // Text state and text.
    void SetWordSpacing(float W);
    void SetCharSpacing(float W);
    void SetTextHorizontalScaling(float W);
    void SetTextRenderingMode(float W);
    void DrawText(float& x, float y, const std::string& strTemp, const std::string& FontName, float Fontsize,
                  std::int32_t Align, float Rotate);

    // Colour and line style.
    void SetColorStroke(std::int32_t rgb);
    void SetColorFill(std::int32_t rgb);
    void SetDash(float dash_on, float dash_off);
    void SetLineWidth(float W);
    void SetLineCap(std::int16_t W);
    void SetLineJoin(std::int16_t W);
    void SetMiterLimit(float W);

    // Paths; Options: 1 stroke, 2 close, 4 fill.
    void MoveTo(float x, float y);
    void LineTo(float x, float y, std::int32_t Options);
    void Rectangle(float x, float y, float xdim, float ydim, std::int32_t Options, float& Ray);
    void Curve(float x1, float y1, float X2, float Y2, float X3, float Y3, std::int32_t Options);
    void DrawCircle(float x, float y, float Ray, std::int32_t Options);
    void Arc(float x, float y, float Ray, float StartAngle, float EndAngle, float Ratio, bool& Pie, float Rotate,
             std::int16_t Quality, std::int32_t Options);

    // Images. A bitmap comes from a file or from the bytes of one held in memory.
    bool LoadImgFromBMPFile(const std::string& Name, const std::string& FileName, std::int32_t ColorSpace);
    bool LoadImgFromBMP(const std::string& Name, std::span<const std::uint8_t> Bmp, std::int32_t ColorSpace);
    void LoadImgFromBuffer(const std::string& Name, const std::vector<std::uint8_t>& ImgBuf,
                           const std::vector<std::uint8_t>& ImgColor, std::int32_t ImgWidth, std::int32_t ImgHeight,
                           std::uint8_t ImgBPP, std::int32_t ColorSpace);
    void DrawImg(const std::string& Name, float DestX, float DestY, float ImgWidth, float ImgHeight);

    // Fonts. BaseFont comes back reduced (without blanks; LoadFont also upper case).
    void LoadFontStandard(const std::string& Name, std::string& BaseFont, std::int32_t Options);
    void LoadFontStandard(const std::string& Name, const std::string& BaseFont, std::int32_t Options);
    void LoadFont(const std::string& Name, std::string& BaseFont, std::int32_t Options);
    void LoadFont(const std::string& Name, const std::string& BaseFont, std::int32_t Options);

    // Form objects; Options choose the pages they are drawn on by themselves (2 even, 4 odd,
    // 8 with 4 not page 1, 7 every page).
    void StartObject(const std::string& Name, std::int32_t Options);
    void EndObject();
    void DrawObject(const std::string& Name);

    // Width of a text in a font loaded with LoadFont, in ScaleMode units; 0 for any other font.
    float Length(const std::string& Phrase, const std::string& FontName, float Fontsize) const;

    // Reads an uncompressed BMP of 1, 4, 8 or 24 bits, from a file or from its bytes; false
    // (outputs untouched) for anything else.
    bool LeggeBMP(const std::string& FileName, std::vector<std::uint8_t>& ImgBuf, std::vector<std::uint8_t>& ImgColor,
                  std::int32_t& ImgWidth, std::int32_t& ImgHeight, std::uint8_t& ImgBPP, std::int32_t ColorSpace);
    bool LeggeBMP(std::span<const std::uint8_t> Bmp, std::vector<std::uint8_t>& ImgBuf,
                  std::vector<std::uint8_t>& ImgColor, std::int32_t& ImgWidth, std::int32_t& ImgHeight,
                  std::uint8_t& ImgBPP, std::int32_t ColorSpace);

    // Replace the clock and the random digit of generated names (tests).
    void SetClock(std::function<LocalTime()> clock) { clock_ = std::move(clock); }
    void SetRandomDigit(std::function<int()> digit) { randomDigit_ = std::move(digit); }

    struct FontMetric {
        std::string baseFontName;
        std::uint8_t firstChar = 0;
        std::uint8_t lastChar = 0;
        std::string descriptor;
        std::array<std::int32_t, 256> widths{};  // by character code; 1 to 255 used
        std::int32_t missingWidth = 0;
    };

private:
    struct FormObject {
        std::string name;
        std::int32_t options = 0;
    };
    enum class Stream { None, Page, Form };

    // Objects and lines.
    std::int16_t BeginObj(std::int16_t number);
    void EndObj();
    void WriteLine(std::string_view text);
    float ToPoints(float value) const;
    float FromPoints(float value) const;

    // Output with an exact byte count.
    void put(std::string_view text);
    void put(char c);
    void putNum(double value);
    void putInt(long long value);
    void putAnsiEscaped(std::string_view utf8);
    void putAnsi(std::string_view utf8);
    void eol();
    void flush();
    void requireFile() const;
    void requireStream() const;
    void closeStream();
    void closeFileQuietly();
    // Drops the document after a failed write and reports the failure.
    [[noreturn]] void writeFailed();
    void clearDocument();
    // Refuses a resource name already used in the same resource dictionary.
    void requireNewName(std::set<std::string>& used, const std::string& ansiName) const;
    std::string generatedName() const;

    void PaintPath(std::int32_t Options);
    void writeColor(std::int32_t rgb, const char* rgbOperator, const char* grayOperator);
    void DrawPageObjects();
    void writeStreamData(const std::vector<std::uint8_t>& data);

    static FontMetric LoadMetricsArial(std::int32_t style);
    static FontMetric LoadMetricsTimesNewRoman(std::int32_t style);
    static FontMetric LoadMetricsCourierNew(std::int32_t style);
    static FontMetric LoadMetricsSymbol(std::int32_t style);

    // Settings.
    bool encodeASCII85_ = false;
    float margin_ = 0;
    float paperWidth_ = 595.2f;
    float paperHeight_ = 842;
    std::int32_t scaleMode_ = 1;
    std::int32_t paperSize_ = 0;
    std::int32_t orientation_ = 1;
    std::string title_ = "(senza titolo)";

    // State.
    std::int16_t fileNumber_ = 0;
    std::FILE* file_ = nullptr;
    // The file being written next to the target; null when a device is written in place.
    std::unique_ptr<core::FileReplacement> replacement_;
    std::vector<char> buffer_;
    std::uint64_t offset_ = 0;  // bytes written so far
    std::int16_t pageCount_ = 0;
    std::int32_t openPages_ = 0;
    std::int32_t maxObject_ = 0;
    std::vector<std::uint64_t> xrefOffsets_;  // by object number; index 0 unused
    std::uint64_t streamStart_ = 0;
    Stream stream_ = Stream::None;
    std::int16_t resourcesObject_ = 4;
    std::int16_t pagesObject_ = 3;
    std::string pageKids_;
    std::string fontResources_;
    std::string fontIndex_;
    std::vector<FontMetric> fontMetrics_;
    std::string imageResources_;
    std::string formResources_;
    std::vector<FormObject> formObjects_;
    std::set<std::string> fontNames_;     // names in the /Font resources
    std::set<std::string> xobjectNames_;  // names of images and form objects in the /XObject resources
    float charSpacing_ = 0;
    float wordSpacing_ = 0;
    float horizontalScaling_ = 100;

    std::function<LocalTime()> clock_;
    std::function<int()> randomDigit_;
};
