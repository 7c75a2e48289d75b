/*
 * Writes a PDF document piece by piece to disk. InitPDFFile opens the target and writes objects 1
 * and 2; StartPage and EndPage enclose a content stream to which the drawing methods append
 * operators; ClosePDFFile adds the resources, the page tree, the cross-reference table and the
 * trailer. Output passes through put, whose running offset_ gives the object offsets and stream
 * lengths. stream_ lets one page or form be open at a time, and drawing without one is an error.
 * Coordinates come in ScaleMode units and are written in points.
 */
#include "pdf/clsPdfWriter.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <random>

#include "pdf/PdfText.h"
#include "platform/core/RuntimeError.h"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char CR = '\r';

[[noreturn]] void fail(int number, const char* description) {
    throw core::RuntimeError(static_cast<core::ErrorCode>(number), description);
}

// Reads errno, so nothing that may change it can run first. A full disk, an exceeded quota and a
// file over the size limit share error 61; any other cause gives 75.
[[noreturn]] void failWrite() {
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) fail(61, "Disco pieno");
    fail(75, "Errore di accesso al percorso/file");
}

[[noreturn]] void outOfOrder(const char* what) {
    throw core::RuntimeError(core::ErrorCode::InvalidProcedureCall, what);
}

// std::tm counts years from 1900 and months from 0. The zone offset is in seconds, positive east
// of UTC, and InitPDFFile splits it into hours and minutes.
clsPdfWriter::LocalTime systemLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    clsPdfWriter::LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.utcOffsetSeconds = tm.tm_gmtoff;
    return t;
}

// Seeded once per process, so calls within the same second go on in one sequence instead of
// repeating a digit.
int systemRandomDigit() {
    static std::minstd_rand engine(static_cast<unsigned>(std::time(nullptr)));
    return static_cast<int>(engine() % 10);
}

// Appends the last two decimal digits of v with a leading zero, 7 as "07". v must not be negative,
// or the characters fall below '0'.
void twoDigits(std::string& out, int v) {
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

}  // namespace

clsPdfWriter::clsPdfWriter() : clock_(systemLocalTime), randomDigit_(systemRandomDigit) {
    fileNumber_ = 0;
    encodeASCII85_ = false;
    title_ = "(senza titolo)";
    scaleMode_ = 1;
    PaperSize(0);
    orientation_ = 1;
    margin_ = 0;
    pageCount_ = 0;
}

clsPdfWriter::~clsPdfWriter() { closeFileQuietly(); }

// ---- settings ------------------------------------------------------------------------------

void clsPdfWriter::EncodeASCII85(bool value) { encodeASCII85_ = value; }
// Margin, PaperWidth and PaperHeight are converted with the scale mode of the moment, so ScaleMode
// must be set before them; a later change does not rescale what is stored.
void clsPdfWriter::Margin(float value) { margin_ = ToPoints(value); }
void clsPdfWriter::PaperWidth(float value) { paperWidth_ = ToPoints(value); }
void clsPdfWriter::PaperHeight(float value) { paperHeight_ = ToPoints(value); }
std::int16_t clsPdfWriter::Pages() const { return pageCount_; }
void clsPdfWriter::ScaleMode(std::int32_t value) { scaleMode_ = value; }
void clsPdfWriter::Orientation(std::int32_t value) { orientation_ = value; }
void clsPdfWriter::Title(const std::string& value) { title_ = value; }

// The sizes are in points whatever the scale mode. A value outside 0 to 3 is stored but keeps the
// current width and height.
void clsPdfWriter::PaperSize(std::int32_t value) {
    paperSize_ = value;
    switch (value) {
    case 0: paperWidth_ = 595.2f; paperHeight_ = 842; break;
    case 1: paperWidth_ = 842; paperHeight_ = 1190.5f; break;
    case 2: paperWidth_ = 612; paperHeight_ = 792; break;
    case 3: paperWidth_ = 612; paperHeight_ = 864; break;
    default: break;
    }
}

// Mode 1 is points, 2 inches, 3 millimetres, 4 centimetres: 25.4 in mode 3 and 2.54 in mode 4 both
// give 72. An unknown mode turns every length into 0.
float clsPdfWriter::ToPoints(float value) const {
    double v = value;
    switch (scaleMode_) {
    case 1: return value;
    case 2: return static_cast<float>(v * 72);
    case 3: return static_cast<float>(v * 72 / 25.4);
    case 4: return static_cast<float>(v * 72 / 2.54);
    default: return 0;
    }
}

// The inverse of ToPoints, apart from float rounding: 72 points in mode 3 give 25.4.
float clsPdfWriter::FromPoints(float value) const {
    double v = value;
    switch (scaleMode_) {
    case 1: return value;
    case 2: return static_cast<float>(v / 72);
    case 3: return static_cast<float>(v / 72 * 25.4);
    case 4: return static_cast<float>(v / 72 * 2.54);
    default: return 0;
    }
}

// ---- output --------------------------------------------------------------------------------

void clsPdfWriter::requireFile() const {
    if (file_ == nullptr) fail(52, "Nome o numero di file non valido");
}

void clsPdfWriter::requireStream() const {
    requireFile();
    if (stream_ == Stream::None) outOfOrder("No page or form object is open");
}

void clsPdfWriter::flush() {
    if (file_ == nullptr || buffer_.empty()) return;
    std::size_t n = buffer_.size();
    std::size_t written = std::fwrite(buffer_.data(), 1, n, file_);
    buffer_.clear();
    if (written != n) writeFailed();
}

void clsPdfWriter::writeFailed() {
    // Closing the file may change errno, which failWrite reads to choose the error, so it is kept
    // here and put back below.
    const int error = errno;
    buffer_.clear();
    // The open stream is left to replacement_ when there is one; fclose is only for a file opened
    // directly. With file_ null afterwards, later calls stop at requireFile.
    if (replacement_) replacement_->abandon();
    else if (file_ != nullptr) std::fclose(file_);
    replacement_.reset();
    file_ = nullptr;
    fileNumber_ = 0;
    errno = error;
    failWrite();
}

void clsPdfWriter::put(std::string_view text) {
    // Text that does not fit empties the buffer first, which keeps the bytes in order. A piece
    // larger than the whole buffer then goes straight to the file.
    if (buffer_.size() + text.size() > kBufferSize) {
        flush();
        if (text.size() > kBufferSize) {
            if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) writeFailed();
            offset_ += text.size();
            return;
        }
    }
    buffer_.insert(buffer_.end(), text.begin(), text.end());
    // Counts bytes still waiting in the buffer too, so offset_ is the place in the finished file
    // and not what has reached the disk.
    offset_ += text.size();
}

void clsPdfWriter::put(char c) {
    if (buffer_.size() + 1 > kBufferSize) flush();
    buffer_.push_back(c);
    ++offset_;
}

void clsPdfWriter::putNum(double value) {
    char buf[32];
    put(std::string_view(buf, PdfText::NumToText(buf, value, 3)));
}

// Fills buf from its end, so the digits need no reversing: -12 puts '2', '1' and '-' in the last
// three places and len is 3. Negating as unsigned also holds for the smallest long long.
void clsPdfWriter::putInt(long long value) {
    char buf[24];
    int len = 0;
    bool negative = value < 0;
    unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        buf[sizeof buf - 1 - len++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) buf[sizeof buf - 1 - len++] = '-';
    put(std::string_view(buf + sizeof buf - len, static_cast<std::size_t>(len)));
}

// Plain ASCII needs no conversion and goes out in whole runs; other characters are converted one
// by one.
void clsPdfWriter::putAnsi(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[pos]);
        if (c < 0x80) {
            std::size_t end = pos;
            while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
            put(utf8.substr(pos, end - pos));
            pos = end;
        } else {
            put(static_cast<char>(PdfText::NextWin1252(utf8, pos)));
        }
    }
}

// Escapes after the conversion, so the backslash is put before the byte that really lands in the
// PDF string.
void clsPdfWriter::putAnsiEscaped(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        char c = static_cast<char>(PdfText::NextWin1252(utf8, pos));
        if (c == '\\' || c == '(' || c == ')') put('\\');
        put(c);
    }
}

void clsPdfWriter::eol() { put("\r\n"); }

void clsPdfWriter::WriteLine(std::string_view text) {
    requireFile();
    put(text);
    eol();
}

// Used by the destructor and before a new document. Unlike flush, it ignores a failed write, since
// an exception must not leave a destructor.
void clsPdfWriter::closeFileQuietly() {
    if (file_ == nullptr) return;
    // A document never closed has no trailer: it replaces nothing.
    if (replacement_) {
        replacement_->abandon();
    } else {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        std::fclose(file_);
    }
    replacement_.reset();
    buffer_.clear();
    file_ = nullptr;
}

// Number 0 takes the next free number, any other is used as given. After InitPDFFile maxObject_ is
// 4, so the first object begun with 0 is 5. Callers store numbers in 16 bits, hence the limit of
// 32767.
std::int16_t clsPdfWriter::BeginObj(std::int16_t number) {
    requireFile();
    if (stream_ != Stream::None) outOfOrder("An object cannot begin while a page or form stream is open");
    std::int32_t n = number == 0 ? maxObject_ + 1 : number;
    if (n > 32767) fail(6, "Overflow");
    if (n > maxObject_) maxObject_ = n;
    if (xrefOffsets_.size() < static_cast<std::size_t>(maxObject_) + 1) xrefOffsets_.resize(maxObject_ + 1, 0);
    // Taken before the header is written, because the cross-reference entry must point at the
    // object number itself.
    xrefOffsets_[n] = offset_;
    putInt(n);
    put(" 0 obj\r\n");
    return static_cast<std::int16_t>(n);
}

void clsPdfWriter::EndObj() { WriteLine("endobj"); }

// ---- document ------------------------------------------------------------------------------

void clsPdfWriter::clearDocument() {
    // Title, paper, margin, scale mode and orientation are not reset, so they carry over from one
    // document to the next.
    pageCount_ = 0;
    openPages_ = 0;
    maxObject_ = 0;
    xrefOffsets_.clear();
    streamStart_ = 0;
    stream_ = Stream::None;
    pageKids_.clear();
    fontResources_.clear();
    fontIndex_.clear();
    fontMetrics_.clear();
    imageResources_.clear();
    formResources_.clear();
    formObjects_.clear();
    fontNames_.clear();
    xobjectNames_.clear();
    charSpacing_ = 0;
    wordSpacing_ = 0;
    horizontalScaling_ = 100;
    offset_ = 0;
}

// Names are compared as Windows-1252 bytes, the form they have in the file, so two names that
// differ only in characters turned into "?" count as the same.
void clsPdfWriter::requireNewName(std::set<std::string>& used, const std::string& ansiName) const {
    if (used.count(ansiName) != 0) outOfOrder("The resource name is already in use");
}

// Joins day, time and one random digit into a decimal number and writes it in hexadecimal: day 5,
// 14:30:09 and digit 7 make 51430097, so the name is "~310C2D1.pdf".
std::string clsPdfWriter::generatedName() const {
    LocalTime t = clock_();
    std::string decimal = std::to_string(t.day);
    twoDigits(decimal, t.hour);
    twoDigits(decimal, t.minute);
    twoDigits(decimal, t.second);
    // Brings whatever randomDigit_ returns into 0 to 9, negative values included: -3 becomes 7.
    decimal += static_cast<char>('0' + (randomDigit_() % 10 + 10) % 10);
    unsigned long long number = std::stoull(decimal);
    static const char* hex = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), hex[number % 16]);
        number /= 16;
    } while (number != 0);
    std::error_code ec;
    // The file goes beside the running program, or into the current directory when the link cannot
    // be read.
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) folder = std::filesystem::current_path();
    return (folder / ("~" + digits + ".pdf")).string();
}

// Works on a copy, so a caller that passes an empty name here does not learn the generated one;
// the overload below hands it back through its argument.
void clsPdfWriter::InitPDFFile(const std::string& strFileName) {
    std::string name = strFileName;
    InitPDFFile(name);
}

void clsPdfWriter::InitPDFFile(std::string& strFileName) {
    openPages_ = 0;
    closeFileQuietly();  // an earlier document not closed leaves its file as it was
    // Must come before the first write, since it sets offset_ to 0 and the offsets count from the
    // start of the new file.
    clearDocument();
    if (strFileName.empty()) strFileName = generatedName();
    std::error_code ec;
    const auto status = std::filesystem::status(strFileName, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        file_ = std::fopen(strFileName.c_str(), "wb");  // a device cannot be replaced
    } else {
        replacement_ = std::make_unique<core::FileReplacement>(strFileName);
        file_ = replacement_->open();
        if (file_ == nullptr) replacement_.reset();
    }
    if (file_ == nullptr) {
        fileNumber_ = 0;
        fail(75, "Errore di accesso al percorso/file");
    }
    fileNumber_ = 1;
    std::setvbuf(file_, nullptr, _IONBF, 0);  // our own buffer already gathers the writes
    buffer_.reserve(kBufferSize);

    WriteLine("%PDF-1.3");
    BeginObj(1);
    LocalTime t = clock_();
    std::string date = std::to_string(t.year);
    twoDigits(date, t.month);
    twoDigits(date, t.day);
    twoDigits(date, t.hour);
    twoDigits(date, t.minute);
    twoDigits(date, t.second);
    // The date ends with the zone as hours and minutes: 3600 seconds give +01'00', -12600 give
    // -03'30'. The sign is written before the value is made positive.
    long offsetMinutes = t.utcOffsetSeconds / 60;
    date += offsetMinutes < 0 ? '-' : '+';
    if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
    twoDigits(date, static_cast<int>(offsetMinutes / 60));
    date += '\'';
    twoDigits(date, static_cast<int>(offsetMinutes % 60));
    date += '\'';

    put("<<\r/Title (");
    putAnsiEscaped(title_);
    put(")\r/Author (Brunvik)\r/Creator  (clsPdfWriter)\r/Producer (Cadastre report writer 1.0)\r/CreationDate (D:");
    put(date);
    put(")\r>>");
    eol();
    EndObj();
    BeginObj(2);
    WriteLine("<<\r/Type /Catalog\r/Pages 3 0 R\r/PageLayout /OneColumn\r/PageMode /UseNone\r/Lang (it) \r"
              "/ViewerPreferences << /HideToolbar false /DisplayDocTitle true /HideWindowUI false >>\r>>");
    EndObj();
    // Keeps numbers 3 and 4 for the page tree and the resources, which are written at the close,
    // when the pages and resources are known. The catalog and the pages already refer to 3.
    maxObject_ = 4;
}

void clsPdfWriter::ClosePDFFile() {
    requireFile();
    if (stream_ == Stream::Form) outOfOrder("A form object is still open");
    // A page still open is ended here. An open form is refused above, as it has to be ended by
    // EndObject.
    if (openPages_ > 0) EndPage();

    resourcesObject_ = BeginObj(4);
    put("<<\r");
    if (!fontResources_.empty()) {
        put("/Font <<\r");
        put(fontResources_);
        put(">>\r");
    }
    put("/ProcSet [/PDF /Text");
    if (!imageResources_.empty()) put(" /ImageB /ImageC /ImageI");
    put(" ]\r");
    if (!imageResources_.empty() || !formResources_.empty()) {
        put("/XObject <<\r");
        put(imageResources_);
        put(CR);
        put(formResources_);
        put(">>\r");
    }
    put(">>");
    eol();
    EndObj();

    // Object 3 carries the boxes, the rotation and the resources for all pages, which inherit
    // them. Paper, margin and orientation are therefore read once, as they stand at the close.
    pagesObject_ = BeginObj(3);
    put("<<\r/Type /Pages\r/Count ");
    putInt(pageCount_);
    put("\r/MediaBox [0 0 ");
    putNum(paperWidth_);
    put(' ');
    putNum(paperHeight_);
    put("]\r/CropBox [");
    putNum(margin_);
    put(' ');
    putNum(margin_);
    put(' ');
    putNum(static_cast<float>(paperWidth_ - margin_));
    put(' ');
    putNum(static_cast<float>(paperHeight_ - margin_));
    put("]\r");
    if (orientation_ == 2) put("/Rotate 90");
    put("\r/Kids [");
    put(pageKids_);
    put(" ]\r/Resources ");
    putInt(resourcesObject_);
    put(" 0 R\r>>");
    eol();
    EndObj();

    // Kept before the word "xref" is written, as startxref must give the place where the table
    // begins.
    std::uint64_t xref = offset_;
    WriteLine("xref");
    put("0 ");
    // The count includes entry 0, the head of the free list, so it is one more than the highest
    // object number.
    putInt(maxObject_ + 1);
    eol();
    WriteLine("0000000000 65535 f");
    char entry[20];
    // Each entry must be exactly 20 bytes, as readers reach entry k by multiplication. Object 1
    // follows the 10 bytes of the header line, so its entry starts with "0000000010 00000 n".
    for (std::int32_t k = 1; k <= maxObject_; ++k) {
        std::uint64_t v = xrefOffsets_.size() > static_cast<std::size_t>(k) ? xrefOffsets_[k] % 10000000000ull : 0;
        for (int i = 9; i >= 0; --i) {
            entry[i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        std::char_traits<char>::copy(entry + 10, " 00000 n\r\n", 10);
        put(std::string_view(entry, 20));
    }
    put("trailer\r<<\r/Size ");
    putInt(maxObject_ + 1);
    put("\r/Info 1 0 R\r/Root 2 0 R\r>>");
    eol();
    put("startxref\r");
    putInt(static_cast<long long>(xref));
    eol();
    WriteLine("%%EOF\r");

    flush();
    if (replacement_) {
        // Synced whole, then renamed over the target: a crash leaves the old file or the new one.
        if (!replacement_->commit()) writeFailed();
        replacement_.reset();
        file_ = nullptr;
        return;
    }
    std::FILE* f = file_;
    // Cleared before fclose, so that writeFailed does not close the same stream a second time.
    file_ = nullptr;
    if (std::fclose(f) != 0) writeFailed();
}

std::int16_t clsPdfWriter::StartPage() {
    requireFile();
    if (stream_ != Stream::None) outOfOrder("A page cannot start while a page or form stream is open");
    if (pageCount_ == 32767) fail(6, "Overflow");
    // A page needs three numbers: page, content stream and stream length. Testing for all three
    // here fails before anything of the page is written.
    if (maxObject_ + 3 > 32767) fail(6, "Overflow");
    std::int16_t n = BeginObj(0);
    ++openPages_;
    ++pageCount_;
    put("<<\r/Type /Page\r/Parent 3 0 R\r/Contents ");
    putInt(n + 1);
    put(" 0 R\r>>");
    eol();
    EndObj();
    pageKids_ += std::to_string(n);
    pageKids_ += " 0 R ";
    BeginObj(static_cast<std::int16_t>(n + 1));
    put("<< /Length ");
    // The length is not known yet, so it refers to the object closeStream will write. That one
    // gets n + 2 because BeginObj refuses any other object while the stream is open.
    putInt(n + 2);
    put(" 0 R >>\rstream");
    eol();
    streamStart_ = offset_;
    stream_ = Stream::Page;
    // Needs stream_ and the raised pageCount_ set above. Running first, it puts the repeated forms
    // beneath whatever the page draws later.
    DrawPageObjects();
    charSpacing_ = 0;
    wordSpacing_ = 0;
    horizontalScaling_ = 100;
    return pageCount_;
}

void clsPdfWriter::EndPage() {
    requireFile();
    if (stream_ != Stream::Page) outOfOrder("No page is open");
    --openPages_;
    closeStream();
}

// Ends the open content stream and writes its length object.
void clsPdfWriter::closeStream() {
    // Measured before "endstream" is written, so it covers just the bytes between the two
    // keywords.
    std::uint64_t length = offset_ - streamStart_;
    streamStart_ = length;
    // Must be cleared before BeginObj below, which refuses to start an object while a stream is
    // open.
    stream_ = Stream::None;
    WriteLine("endstream");
    EndObj();
    BeginObj(0);
    putInt(static_cast<long long>(length));
    eol();
    EndObj();
}

// ---- text ----------------------------------------------------------------------------------

void clsPdfWriter::SetWordSpacing(float W) {
    requireStream();
    putNum(W);
    put(" Tw\r\n");
    wordSpacing_ = W;
}

void clsPdfWriter::SetCharSpacing(float W) {
    requireStream();
    putNum(W);
    put(" Tc\r\n");
    charSpacing_ = W;
}

void clsPdfWriter::SetTextHorizontalScaling(float W) {
    requireStream();
    putNum(W);
    put(" Tz\r\n");
    horizontalScaling_ = W;
}

void clsPdfWriter::SetTextRenderingMode(float W) {
    requireStream();
    // A mode outside 0 to 2 is passed over without an error, and the previous one stays in force.
    if (W < 0 || W > 2) return;
    putNum(W);
    put(" Tr\r\n");
}

void clsPdfWriter::DrawText(float& x, float y, const std::string& strTemp, const std::string& FontName,
                            float Fontsize, std::int32_t Align, float Rotate) {
    requireStream();
    // x is the caller's variable and comes back as the start of the text. With x = 100 and a text
    // 30 wide, Align 2 gives 70 (right aligned) and 3 gives 85 (centred); other values leave x
    // alone.
    if (Align == 2) {
        x = x - Length(strTemp, FontName, Fontsize);
    } else if (Align == 3) {
        x = x - Length(strTemp, FontName, Fontsize) / 2;
    }
    put("BT\r\n/");
    putAnsi(FontName);
    put(' ');
    putNum(Fontsize);
    put(" Tf\r\n");
    // Rotate is in degrees, counterclockwise. The matrix is c s -s c x y: 90 gives 0 1 -1 0, text
    // running upwards.
    if (Rotate != 0) {
        float k = 3.141592f / 180;
        float s = static_cast<float>(std::sin(k * Rotate));
        float c = static_cast<float>(std::cos(k * Rotate));
        putNum(c);
        put(' ');
        putNum(s);
        put(' ');
        putNum(-s);
        put(' ');
        putNum(c);
        put(' ');
        putNum(ToPoints(x));
        put(' ');
        putNum(ToPoints(y));
        put(" Tm\r\n");
    } else {
        // BT resets the text position to the origin, so this Td offset is the absolute place on
        // the page.
        putNum(ToPoints(x));
        put(' ');
        putNum(ToPoints(y));
        put(" Td\r\n");
    }
    put('(');
    putAnsiEscaped(strTemp);
    put(") Tj\r\nET\r\n");
}

// ---- colour and line style -----------------------------------------------------------------

void clsPdfWriter::writeColor(std::int32_t rgb, const char* rgbOperator, const char* grayOperator) {
    requireStream();
    // Values from -255 to 0 are gray levels: 0 is black, -255 white, and -128 writes 0.502.
    // Positive values hold red in the low byte, then green and blue, so 255 is pure red and writes
    // "1 0 0".
    if (rgb < -255) fail(6, "Overflow");
    if (rgb <= 0) {
        putNum(static_cast<double>(-rgb) / 255);
        put(grayOperator);
        return;
    }
    putNum(static_cast<double>(rgb % 256) / 255);
    put(' ');
    putNum(static_cast<double>((rgb / 256) % 256) / 255);
    put(' ');
    putNum(static_cast<double>((rgb / 65536) % 256) / 255);
    put(rgbOperator);
}

void clsPdfWriter::SetColorStroke(std::int32_t rgb) { writeColor(rgb, " RG\r\n", " G\r\n"); }
void clsPdfWriter::SetColorFill(std::int32_t rgb) { writeColor(rgb, " rg\r\n", " g\r\n"); }

void clsPdfWriter::SetDash(float dash_on, float dash_off) {
    requireStream();
    // Two zeros mean a solid line, written as an empty dash array.
    if (dash_on == 0 && dash_off == 0) {
        put("[ ] 0 d\r\n");
        return;
    }
    put('[');
    putNum(ToPoints(dash_on));
    put(' ');
    putNum(ToPoints(dash_off));
    put("] 0 d\r\n");
}

void clsPdfWriter::SetLineWidth(float W) {
    requireStream();
    putNum(ToPoints(W));
    put(" w\r\n");
}

void clsPdfWriter::SetLineCap(std::int16_t W) {
    requireStream();
    if (W < 0 || W > 2) return;
    putInt(W);
    put(" J\r\n");
}

void clsPdfWriter::SetLineJoin(std::int16_t W) {
    requireStream();
    if (W < 0 || W > 2) return;
    putInt(W);
    put(" j\r\n");
}

void clsPdfWriter::SetMiterLimit(float W) {
    requireStream();
    // Written as a negation so that NaN is passed over too, along with limits below 1.
    if (!(W >= 1)) return;
    putNum(W);
    put(" M\r\n");
}

// ---- paths ---------------------------------------------------------------------------------

void clsPdfWriter::PaintPath(std::int32_t Options) {
    // Bit 4 fills and wins over the others, bit 2 closes the path and bit 1 strokes it: 3 closes
    // and strokes, 7 only fills. With 0 nothing is written and the path stays open for more
    // segments.
    if (Options & 4) {
        put("f\r\n");
    } else if ((Options & 2) && (Options & 1)) {
        put("h\r\nS\r\n");
    } else if (Options & 2) {
        put("h\r\n");
    } else if (Options & 1) {
        put("S\r\n");
    }
}

void clsPdfWriter::MoveTo(float x, float y) {
    requireStream();
    putNum(ToPoints(x));
    put(' ');
    putNum(ToPoints(y));
    put(" m\r\n");
}

void clsPdfWriter::LineTo(float x, float y, std::int32_t Options) {
    requireStream();
    putNum(ToPoints(x));
    put(' ');
    putNum(ToPoints(y));
    put(" l\r\n");
    PaintPath(Options);
}

void clsPdfWriter::Curve(float x1, float y1, float X2, float Y2, float X3, float Y3, std::int32_t Options) {
    requireStream();
    const float v[6] = {x1, y1, X2, Y2, X3, Y3};
    for (int i = 0; i < 6; ++i) {
        if (i) put(' ');
        putNum(ToPoints(v[i]));
    }
    put(" c\r\n");
    PaintPath(Options);
}

void clsPdfWriter::Rectangle(float x, float y, float xdim, float ydim, std::int32_t Options, float& Ray) {
    requireStream();
    // Drops any path left unpainted, so that it is not painted together with this one.
    put("n\r\n");
    if (Ray <= 0) {
        putNum(ToPoints(x));
        put(' ');
        putNum(ToPoints(y));
        put(' ');
        putNum(ToPoints(xdim));
        put(' ');
        putNum(ToPoints(ydim));
        put(" re\r\n");
    } else {
        // Limits the radius to half the shorter side, and the caller sees the change: sides 10 and
        // 4 with Ray 3 come back with Ray 2.
        if (xdim / 2 < Ray) Ray = xdim / 2;
        if (ydim / 2 < Ray) Ray = ydim / 2;
        float r = Ray;
        // With control points 0.55 of the radius away from its ends, a Bézier curve comes close to
        // a quarter circle.
        float e = r * 0.55f;
        float R = x + xdim;
        float T = y + ydim;
        // Goes counterclockwise from the bottom edge back to its start. The segments pass 0
        // because a painting operator would end the path before the outline is complete.
        MoveTo(x + r, y);
        LineTo(R - r, y, 0);
        Curve(R - r + e, y, R, y + r - e, R, y + r, 0);
        LineTo(R, T - r, 0);
        Curve(R, T - r + e, R - r + e, T, R - r, T, 0);
        LineTo(x + r, T, 0);
        Curve(x + r - e, T, x, T - r + e, x, T - r, 0);
        LineTo(x, y + r, 0);
        Curve(x, y + r - e, x + r - e, y, x + r, y, 0);
    }
    PaintPath(Options);
}

// Four quarter curves, counterclockwise from the lowest point, painted as one path at the end.
void clsPdfWriter::DrawCircle(float x, float y, float Ray, std::int32_t Options) {
    requireStream();
    float r = Ray;
    float e = r * 0.55f;
    MoveTo(x, y - r);
    Curve(x + e, y - r, x + r, y - e, x + r, y, 0);
    Curve(x + r, y + e, x + e, y + r, x, y + r, 0);
    Curve(x - e, y + r, x - r, y + e, x - r, y, 0);
    Curve(x - r, y - e, x - e, y - r, x, y - r, 0);
    PaintPath(Options);
}

void clsPdfWriter::Arc(float x, float y, float Ray, float StartAngle, float EndAngle, float Ratio, bool& Pie,
                       float Rotate, std::int16_t Quality, std::int32_t Options) {
    requireStream();
    // Quality is the step in degrees, and with 0 the loop below would never reach EndAngle.
    if (Quality == 0) outOfOrder("Arc needs a step other than 0");
    put("n\r\n");
    MoveTo(x, y);
    // Filling forces a pie shape, and the caller's Pie changes with it.
    if (Options & 4) Pie = true;
    float k = 3.141592f / 180;
    // The signs cancel out to a counterclockwise turn by Rotate degrees. Ratio stretches the y
    // axis before the turn, so it follows the ellipse and not the page.
    double sr = std::sin(-k * Rotate);
    double cr = std::cos(-k * Rotate);
    float step = Quality;
    // Draws straight chords: 0 to 90 with step 30 visits 0, 30, 60 and 90. A negative step runs
    // downwards, and no point is drawn beyond EndAngle.
    for (float a = StartAngle; step > 0 ? a <= EndAngle : a >= EndAngle; a += step) {
        double px = Ray * std::cos(k * a);
        double py = Ratio * Ray * std::sin(k * a);
        float X = static_cast<float>(cr * px + sr * py);
        float Y = static_cast<float>(-px * sr + cr * py);
        // Without Pie the path starts on the arc, replacing the move to the centre; with Pie the
        // first line runs from the centre outwards.
        if (!Pie && a == StartAngle) MoveTo(x + X, y + Y);
        LineTo(x + X, y + Y, 0);
    }
    if (Pie) LineTo(x, y, 0);
    PaintPath(Options);
}

// ---- form objects --------------------------------------------------------------------------

void clsPdfWriter::StartObject(const std::string& Name, std::int32_t Options) {
    requireFile();
    std::string ansiName = PdfText::ToWin1252(Name);
    requireNewName(xobjectNames_, ansiName);
    // Comes before the name is entered, so a call refused because a stream is open does not use
    // the name up.
    std::int16_t n = BeginObj(0);
    xobjectNames_.insert(ansiName);
    put("<<\r/Type /XObject\r/Subtype /Form\r/FormType 1\r/Name /");
    putAnsi(Name);
    put("\r/BBox [");
    // The box is in points and takes paper and margin as they are now, so both should be set
    // before the form is started.
    putNum(margin_);
    put(' ');
    putNum(margin_);
    put(' ');
    putNum(static_cast<float>(paperWidth_ - margin_));
    put(' ');
    putNum(static_cast<float>(paperHeight_ - margin_));
    put("]\r/Matrix [1 0 0 1 0 0]\r/Length ");
    putInt(n + 1);
    put(" 0 R >>\rstream");
    eol();
    streamStart_ = offset_;
    stream_ = Stream::Form;
    // Holds the name already converted, as ClosePDFFile writes this text with put, unchanged.
    // formObjects_ keeps the UTF-8 name, because DrawObject converts it itself.
    formResources_ += '/';
    formResources_ += ansiName;
    formResources_ += ' ';
    formResources_ += std::to_string(n);
    formResources_ += " 0 R \r";
    formObjects_.push_back({Name, Options});
}

void clsPdfWriter::EndObject() {
    requireFile();
    if (stream_ != Stream::Form) outOfOrder("No form object is open");
    closeStream();
}

void clsPdfWriter::DrawObject(const std::string& Name) {
    requireStream();
    put('/');
    putAnsi(Name);
    put(" Do\r\n");
}

void clsPdfWriter::DrawPageObjects() {
    std::int32_t p = pageCount_;
    // Only forms begun before this page are in the list, so a form meant for every page has to be
    // made before the first StartPage.
    for (const FormObject& form : formObjects_) {
        std::int32_t o = form.options;
        bool even = p % 2 == 0;
        // Bit 2 draws on even pages and bit 4 on odd ones; 8 added to 4 leaves out page 1, so 12
        // draws on 3, 5 and so on. With 1, 2 and 4 all set the form is on every page and 8 has no
        // effect; 1 alone draws nothing.
        if ((o & 7) == 7 || (even && (o & 2)) || (!even && (o & 4) && !((o & 8) && p == 1))) DrawObject(form.name);
    }
}
