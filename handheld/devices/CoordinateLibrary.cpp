/*
 * Converts positions between decimal degrees, degree/minute texts and projected metre texts.
 * degreeMinuteText writes the form that parseDegreeMinuteText reads back, and convertfunc takes
 * two such texts, checks them against the chosen zone, projects them and writes easting and
 * northing into the caller's buffers. module wraps convertfunc in an export table so that it is
 * found by name like a library's export.
 */
#include "handheld/devices/CoordinateLibrary.h"

#include <cmath>
#include <cstring>

#include "handheld/devices/GaussBoagaMath.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"

namespace devices::coordinate_library {

namespace {

// printf's zero padding to `width`: zeros go after the sign.
std::string zeroPadded(std::string text, std::size_t width) {
    bool negative = !text.empty() && text[0] == '-';
    std::size_t digits = text.size() - (negative ? 1 : 0);
    // The width counts the sign, as in printf: "-5" at width 3 becomes "-05". Width 0 is tested
    // below because the subtraction would wrap around for a negative number.
    std::size_t target = width - (negative ? 1 : 0);
    if (width > 0 && digits < target) text.insert(negative ? 1 : 0, target - digits, '0');
    return text;
}

void putText(char16_t* buffer, const std::string& text) {
    // Longer text is cut to 63 characters so that the terminating zero fits.
    std::size_t n = std::min(text.size(), kTextSize - 1);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
    buffer[n] = 0;
}

std::u16string_view bufferText(const char16_t* buffer) {
    // Stops at kTextSize even when no zero was found, so a buffer without a terminator is not read
    // past its end.
    std::size_t n = 0;
    while (n < kTextSize && buffer[n]) ++n;
    return {buffer, n};
}

}  // namespace

std::u16string degreeMinuteText(double degrees, int degreeDigits, char16_t hemisphere) {
    // Written as a negated <= so that NaN, for which every comparison is false, is refused too.
    if (!(std::fabs(degrees) <= 360)) return std::u16string();  // the cast below needs a small number
    long whole = static_cast<long>(degrees);  // toward zero
    // For a negative value the minutes carry the sign as well: -9.5 gives -9 and -30.0000. The
    // parser adds both parts, which gives -9.5 again, and -0.5 keeps its sign although its whole
    // degrees are 0.
    std::string minutes = core::formatFixed((degrees - static_cast<double>(whole)) * 60, 4);
    // The test is made on the rounded text: 9.9999999 has 59.999994 minutes, which prints as
    // "60.0000" and becomes 10 degrees and "0.0000".
    if (minutes == "60.0000" || minutes == "-60.0000") {
        whole += degrees < 0 ? -1 : 1;
        minutes = "0.0000";
    }
    std::string text = zeroPadded(std::to_string(whole), std::size_t(degreeDigits)) + "\xC2\xB0" +
                       zeroPadded(minutes, 7) + "'";
    std::u16string result = core::utf8::toUtf16(text);
    result += hemisphere;
    return result;
}

std::optional<double> parseDegreeMinuteText(std::u16string_view text) {
    std::size_t degreeSign = text.find(u'\u00B0');
    std::size_t quote = text.find(u'\'');
    // Exactly one character, the hemisphere letter, must follow the quote. Which letter it is gets
    // checked by the caller.
    if (degreeSign == std::u16string_view::npos || quote == std::u16string_view::npos || quote < degreeSign ||
        quote + 2 != text.size())
        return std::nullopt;
    auto ascii = [](std::u16string_view part) -> std::optional<std::string> {
        std::string out;
        for (char16_t c : part) {
            if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')) return std::nullopt;
            out += static_cast<char>(c);
        }
        if (out.empty() || out == "-") return std::nullopt;
        return out;
    };
    auto deg = ascii(text.substr(0, degreeSign));
    auto min = ascii(text.substr(degreeSign + 1, quote - degreeSign - 1));
    // The degrees must be whole, as the fraction belongs in the minutes.
    if (!deg || !min || deg->find('.') != std::string::npos) return std::nullopt;
    double minutes = core::leadingFiniteDecimal(*min);
    if (std::fabs(minutes) > 60) return std::nullopt;
    return core::leadingFiniteDecimal(*deg) + minutes / 60;
}

// Returns 1 for a null text buffer, 2 for an unknown zone flag, 3 for a text that cannot be read,
// a wrong hemisphere or a position outside the zone, and 4 when the projection gives no finite
// result. The X and Y buffers are written only on success.
std::int32_t convertfunc(char16_t* longitudeText, char16_t* latitudeText, char16_t* xText, char16_t* yText,
                         void* workArea, std::int16_t zoneFlag) {
    if (!longitudeText || !latitudeText || !xText || !yText) return 1;
    if (zoneFlag != 0 && zoneFlag != 1) return 2;
    std::u16string_view lonText = bufferText(longitudeText), latText = bufferText(latitudeText);
    auto lon = parseDegreeMinuteText(lonText);
    auto lat = parseDegreeMinuteText(latText);
    // back() needs a text that is not empty; the successful parses tested before it guarantee
    // that.
    if (!lon || !lat || lonText.back() != u'E' || latText.back() != u'N') return 3;
    const gauss_boaga::Zone& zone = zoneFlag == 1 ? gauss_boaga::kEastZone : gauss_boaga::kWestZone;
    if (!gauss_boaga::inZone(zone, *lat * gauss_boaga::kDegToRad, *lon * gauss_boaga::kDegToRad)) return 3;
    // The work area is optional and only cleared; the projection does not use it.
    if (workArea) std::memset(workArea, 0, kWorkAreaSize);
    gauss_boaga::Point p = gauss_boaga::transverseMercator(
        *lat * gauss_boaga::kDegToRad, *lon * gauss_boaga::kDegToRad, gauss_boaga::kSemiMajorAxis,
        gauss_boaga::kInverseFlattening, 0, zone.centralMeridian, gauss_boaga::kScale, zone.falseEasting,
        zone.falseNorthing);
    if (!std::isfinite(p.easting) || !std::isfinite(p.northing)) return 4;
    putText(xText, core::formatFixed(p.easting, 6));
    putText(yText, core::formatFixed(p.northing, 6));
    return 0;
}

std::unique_ptr<Module> module() {
    // The cast drops the signature, so callers must cast the symbol back to ConvertFunc before
    // calling it.
    return std::make_unique<ExportTable>(
        std::map<std::string, Proc, std::less<>>{{"convertfunc", reinterpret_cast<Proc>(&convertfunc)}});
}

}  // namespace devices::coordinate_library
