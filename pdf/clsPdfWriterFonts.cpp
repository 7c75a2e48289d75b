// Fonts of clsPdfWriter: the built-in metrics, the font objects and the text measure.
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "pdf/PdfText.h"
#include "pdf/clsPdfWriter.h"
#include "platform/core/RuntimeError.h"

namespace {

#include "pdf/PdfWidthTables.inc"

// Descriptor values of one style. Bold styles carry the ForceBold flag (262144).
struct Descriptor {
    // Appended as is to the base name by makeMetric, so the regular row holds an empty string.
    const char* suffix;
    // Bold rows add 262144 to the regular value (Arial: 32 + 262144 = 262176) and italic rows add
    // 64 (32 + 64 = 96); bold italic adds both, giving 262240.
    std::int32_t flags;
    const char* bbox;
    // In thousandths of the font size, like the character widths. stem serves for both StemV and
    // StemH, and missingWidth goes into the descriptor text as well as into the measure made by
    // Length.
    std::int32_t missingWidth, stem, italicAngle, capHeight, xHeight, ascent, descent, leading, maxWidth, avgWidth;
};

// Rows stand in the order of the style numbers 1 to 4 (regular, bold, italic, bold italic) and are
// read as style - 1. The three tables below keep the same order.
constexpr Descriptor kArial[4] = {
    {"", 32, "-250 -221 1190 1000", 272, 80, 0, 905, 453, 905, -212, 150, 992, 441},
    {",Bold", 262176, "-250 -212 1120 1000", 311, 153, 0, 905, 453, 905, -212, 150, 933, 479},
    {",Italic", 96, "-250 -212 1134 1000", 259, 80, -11, 905, 453, 905, -212, 150, 945, 441},
    {",BoldItalic", 262240, "-250 -212 1120 1000", 311, 153, -11, 905, 453, 905, -212, 150, 933, 479},
};
constexpr Descriptor kTimes[4] = {
    {"", 34, "-250 -216 1200 1000", 333, 73, 0, 891, 446, 891, -216, 149, 1000, 401},
    {",Bold", 262178, "-250 -216 1201 1000", 333, 136, 0, 891, 446, 891, -216, 149, 1001, 401},
    {",Italic", 98, "-250 -216 1200 1000", 333, 73, -11, 891, 446, 891, -216, 149, 1000, 402},
    {",BoldItalic", 262242, "-250 -216 1200 1000", 333, 131, -11, 891, 446, 891, -216, 149, 1000, 412},
};
constexpr Descriptor kCourier[4] = {
    {"", 34, "-250 -300 720 1000", 600, 109, 0, 833, 417, 833, -300, 133, 600, 600},
    {",Bold", 262178, "-250 -300 720 1000", 600, 191, 0, 833, 417, 833, -300, 133, 600, 600},
    {",Italic", 98, "-250 -300 720 1000", 600, 109, -11, 833, 417, 833, -300, 133, 600, 600},
    {",BoldItalic", 262242, "-250 -300 720 1000", 600, 191, -11, 833, 417, 833, -300, 133, 600, 600},
};
constexpr Descriptor kSymbolStyles[4] = {
    {"", 6, "-250 -220 1246 1005", 332, 109, 0, 1005, 503, 1005, -220, 225, 1038, 601},
    {",Bold", 262150, "-250 -220 1246 1005", 332, 191, 0, 1005, 503, 1005, -220, 225, 1038, 600},
    {",Italic", 70, "-250 -220 1246 1005", 332, 109, -11, 1005, 503, 1005, -220, 225, 1038, 600},
    {",BoldItalic", 262214, "-250 -220 1246 1005", 332, 191, -11, 1005, 503, 1005, -220, 225, 1038, 600},
};

// Builds one font record: the name, the ready descriptor text and the widths by character code.
// The list in widths must hold 256 - first entries, as its first entry belongs to code first; with
// first = 32, code 65 takes widths[33]. A null list means a fixed pitch of 600.
clsPdfWriter::FontMetric makeMetric(const char* base, std::uint8_t first, const Descriptor& d,
                                    const std::int16_t* widths) {
    clsPdfWriter::FontMetric m;
    m.baseFontName = std::string(base) + d.suffix;
    m.firstChar = first;
    m.lastChar = 255;
    auto num = [](std::int32_t v) { return std::to_string(v); };
    // Only the body of the descriptor dictionary; LoadFont adds the type, the font name and the
    // brackets around it.
    m.descriptor = "/Flags " + num(d.flags) + " /FontBBox [" + d.bbox + "] /MissingWidth " + num(d.missingWidth) +
                   " /StemV " + num(d.stem) + " /StemH " + num(d.stem) + " /ItalicAngle " + num(d.italicAngle) +
                   " /CapHeight " + num(d.capHeight) + " /XHeight " + num(d.xHeight) + " /Ascent " + num(d.ascent) +
                   " /Descent " + num(d.descent) + " /Leading " + num(d.leading) + " /MaxWidth " + num(d.maxWidth) +
                   " /AvgWidth " + num(d.avgWidth);
    m.missingWidth = d.missingWidth;
    // code is an int because a std::uint8_t could never pass 255 and the loop would not end. Codes
    // below first keep width 0 here, and Length uses missingWidth for them instead.
    for (int code = first; code <= 255; ++code) m.widths[code] = widths ? widths[code - first] : 600;
    return m;
}

// Guards the style - 1 index of the metric loaders, which do not check the style themselves.
bool knownStyle(std::int32_t style) { return style >= 1 && style <= 4; }

}  // namespace

clsPdfWriter::FontMetric clsPdfWriter::LoadMetricsArial(std::int32_t style) {
    // The italic styles share the widths of their upright forms, so two lists serve four styles;
    // the descriptor row still differs for each style.
    const std::int16_t* widths = style == 2 || style == 4 ? kArialBold : kArialRegular;
    return makeMetric("Arial", 32, kArial[style - 1], widths);
}

clsPdfWriter::FontMetric clsPdfWriter::LoadMetricsTimesNewRoman(std::int32_t style) {
    static const std::int16_t* const lists[4] = {kTimesRegular, kTimesBold, kTimesItalic, kTimesBoldItalic};
    return makeMetric("TimesNewRoman", 32, kTimes[style - 1], lists[style - 1]);
}

clsPdfWriter::FontMetric clsPdfWriter::LoadMetricsCourierNew(std::int32_t style) {
    // The null list gives every code from 32 to 255 the width 600.
    return makeMetric("CourierNew", 32, kCourier[style - 1], nullptr);
}

clsPdfWriter::FontMetric clsPdfWriter::LoadMetricsSymbol(std::int32_t style) {
    // Starts at code 30, not 32, so its list needs 226 entries. All four styles share it and
    // differ only in the descriptor.
    return makeMetric("Symbol", 30, kSymbolStyles[style - 1], kSymbol);
}

// For a constant or literal base name: the reduced form lands in a local copy and is dropped.
void clsPdfWriter::LoadFontStandard(const std::string& Name, const std::string& BaseFont, std::int32_t Options) {
    std::string base = BaseFont;
    LoadFontStandard(Name, base, Options);
}

// Writes a single Type1 font object without widths or descriptor. The font gets no entry in
// fontIndex_ or fontMetrics_, which is why Length returns 0 for it. Options other than 2, 3 and 4
// select the regular style.
void clsPdfWriter::LoadFontStandard(const std::string& Name, std::string& BaseFont, std::int32_t Options) {
    requireFile();
    std::string reduced = BaseFont;
    reduced.erase(std::remove(reduced.begin(), reduced.end(), ' '), reduced.end());
    const char* suffix = Options == 2 ? ",Bold" : Options == 3 ? ",Italic" : Options == 4 ? ",BoldItalic" : "";
    std::string ansiName = PdfText::ToWin1252(Name);
    // Checked before BeginObj, so that a repeated name is refused before an object has been
    // started.
    requireNewName(fontNames_, ansiName);
    std::int16_t n = BeginObj(0);
    // The name and the caller's BaseFont change only once BeginObj has succeeded; if it throws,
    // the name stays free for another try.
    fontNames_.insert(ansiName);
    BaseFont = reduced;
    put("<< /Type /Font /Subtype /Type1 /Name /");
    putAnsi(Name);
    put(" /BaseFont /");
    putAnsi(reduced);
    put(suffix);
    put(" /Encoding /WinAnsiEncoding >>");
    eol();
    EndObj();
    // Collects the resource entry, such as "/F1 7 0 R" for object 7. The name must be the same
    // Windows-1252 bytes that requireNewName compared.
    fontResources_ += '/';
    fontResources_ += ansiName;
    fontResources_ += ' ';
    fontResources_ += std::to_string(n);
    fontResources_ += " 0 R \r";
}

void clsPdfWriter::LoadFont(const std::string& Name, const std::string& BaseFont, std::int32_t Options) {
    std::string base = BaseFont;
    LoadFont(Name, base, Options);
}

// Writes two objects, the TrueType font and then its descriptor, and keeps the metrics in memory
// for Length. All refusals come before the first BeginObj. A base name other than the three tested
// below gets the Arial metrics and is written as Arial, while BaseFont still returns the reduced
// name that was asked for.
void clsPdfWriter::LoadFont(const std::string& Name, std::string& BaseFont, std::int32_t Options) {
    requireFile();
    if (!knownStyle(Options))
        throw core::RuntimeError(core::ErrorCode::InvalidProcedureCall, "Gli stili del carattere vanno da 1 a 4");
    // These characters delimit the entries of fontIndex_; inside a name they would break the
    // lookup in Length.
    if (Name.find_first_of("<>;") != std::string::npos)
        throw core::RuntimeError(core::ErrorCode::InvalidProcedureCall, "Il nome di un carattere non pu\xC3\xB2 contenere <, > o ;");
    // The font index stores the position in exactly four digits.
    if (fontMetrics_.size() >= 9999) throw core::RuntimeError(core::ErrorCode::Overflow);
    std::string ansiName = PdfText::ToWin1252(Name);
    requireNewName(fontNames_, ansiName);

    std::string reduced = BaseFont;
    reduced.erase(std::remove(reduced.begin(), reduced.end(), ' '), reduced.end());
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which bytes above 127 have where char is signed.
    for (char& c : reduced) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    FontMetric metric = reduced == "TIMESNEWROMAN" ? LoadMetricsTimesNewRoman(Options)
                        : reduced == "COURIERNEW"  ? LoadMetricsCourierNew(Options)
                        : reduced == "SYMBOL"      ? LoadMetricsSymbol(Options)
                                                   : LoadMetricsArial(Options);

    std::int16_t n = BeginObj(0);
    fontNames_.insert(ansiName);
    BaseFont = reduced;
    put("<< /Type /Font \r/Subtype /TrueType\r/Name /");
    putAnsi(Name);
    put("\r/BaseFont /");
    put(metric.baseFontName);
    put("\r/FirstChar ");
    putInt(metric.firstChar);
    put("\r/LastChar ");
    putInt(metric.lastChar);
    put("\r/FontDescriptor ");
    // Refers ahead to the descriptor, so that must be the very next object begun; another object
    // started in between would make this reference wrong.
    putInt(n + 1);
    put(" 0 R\r/Encoding /WinAnsiEncoding\r/Widths [");
    eol();
    int count = 0;
    for (int code = metric.firstChar; code <= metric.lastChar; ++code) {
        putNum(metric.widths[code]);
        put(' ');
        // Sixteen widths to a line, with the last line closed even when short: Symbol's 226 widths
        // make fourteen full lines and one of two.
        if (++count % 16 == 0 || code == metric.lastChar) eol();
    }
    WriteLine("] >>");
    EndObj();

    fontMetrics_.push_back(std::move(metric));
    // metric has been moved from, so the descriptor below is written from the stored record. The
    // reference holds because nothing more is appended in this call.
    const FontMetric& stored = fontMetrics_.back();
    fontResources_ += '/';
    fontResources_ += ansiName;
    fontResources_ += ' ';
    fontResources_ += std::to_string(n);
    fontResources_ += " 0 R \r";
    char digits[5];
    // The position counted from 1, taken after the push; Length subtracts 1 again.
    std::size_t k = fontMetrics_.size();
    // Fills from the right with leading zeros: 12 becomes "0012". The first font, if named F1,
    // gives the index entry "<F1>0001;".
    for (int i = 3; i >= 0; --i, k /= 10) digits[i] = static_cast<char>('0' + k % 10);
    digits[4] = 0;
    fontIndex_ += '<';
    fontIndex_ += ansiName;
    fontIndex_ += '>';
    fontIndex_ += digits;
    fontIndex_ += ';';

    // This takes number n + 1, which the font object already refers to.
    BeginObj(0);
    put("<<\r/Type /FontDescriptor\r/FontName /");
    put(stored.baseFontName);
    put('\r');
    put(stored.descriptor);
    put("\r>>");
    eol();
    EndObj();
}

// Finds the metrics through fontIndex_, adds up the character widths and applies the spacing and
// scaling in force at the time of the call, so the same text can measure differently after those
// settings change.
float clsPdfWriter::Length(const std::string& Phrase, const std::string& FontName, float Fontsize) const {
    // "<" name ">" looked up in the font index without regard to case.
    std::string key(1, '<');
    // Converted as in LoadFont, so that the same bytes are compared. The brackets make the whole
    // name match: "<F1>" is not found in "<F10>".
    key += PdfText::ToWin1252(FontName);
    key += '>';
    auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    auto it = std::search(fontIndex_.begin(), fontIndex_.end(), key.begin(), key.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    if (it == fontIndex_.end()) return 0;
    std::size_t at = static_cast<std::size_t>(it - fontIndex_.begin()) + key.size();
    std::size_t k = 0;
    // The four digits follow the closing bracket directly.
    for (std::size_t i = at; i < at + 4 && i < fontIndex_.size(); ++i) k = k * 10 + (fontIndex_[i] - '0');
    if (k < 1 || k > fontMetrics_.size()) return 0;
    const FontMetric& m = fontMetrics_[k - 1];

    std::int64_t sum = 0;
    std::int64_t spaces = 0, characters = 0;
    for (std::size_t pos = 0; pos < Phrase.size();) {
        // The call moves pos past the character it reads; the loop has no step of its own.
        std::uint8_t code = PdfText::NextWin1252(Phrase, pos);
        sum += code >= m.firstChar && code <= m.lastChar ? m.widths[code] : m.missingWidth;
        if (code == 32) ++spaces;
        ++characters;
    }
    // With CourierNew at size 10, "ab c" sums to 2400 and gives 24 points. A word spacing of 1
    // adds 1 for the blank, a character spacing of 0.5 adds 2 for four characters, and a scaling
    // of 50 halves the 27 to 13.5.
    float width = (static_cast<float>(sum) * Fontsize / 1000 + static_cast<float>(spaces) * wordSpacing_ +
                   static_cast<float>(characters) * charSpacing_) *
                  horizontalScaling_ / 100;
    return FromPoints(width);
}
