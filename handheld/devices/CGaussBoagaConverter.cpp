/*
 * Projects one GPS position to Gauss-Boaga metres, preferring the coordinate library and falling
 * back to built-in formulas. The constructor stores radians and looks for the library; ToWestZone
 * or ToEastZone then checks the zone and overwrites the same two fields with metres. An object
 * therefore serves for one successful conversion, and the text methods make sense only before it.
 * The library message flag is shared by all converters of the run.
 */
#include "handheld/devices/CGaussBoagaConverter.h"

#include <atomic>

#include "handheld/devices/GaussBoagaMath.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"

namespace gb = devices::gauss_boaga;
namespace cl = devices::coordinate_library;

namespace {

// Set once a library message has been shown: later conversions fall back without a word.
std::atomic<bool> libraryMessageShown{false};

void showLibraryMessageOnce(const char* text) {
    // Set before the box is shown: the GPS timer goes on firing while it is open.
    if (libraryMessageShown.exchange(true)) return;
    prompt::MsgBox(text);
}

std::string asciiOf(const char16_t* buffer) {
    std::string out;
    // Stops at the first zero or at the buffer's end, whichever comes first; a character from 0x80
    // up becomes '?'.
    for (std::size_t i = 0; i < cl::kTextSize && buffer[i]; ++i)
        out += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
    return out;
}

}  // namespace

CGaussBoagaConverter::CGaussBoagaConverter(double latitude, double longitude)
    : m_northing(latitude * gb::kDegToRad), m_easting(longitude * gb::kDegToRad) {
    m_library = devices::loadModule("VEVORARI.dll");
    if (m_library) {
        // A library without this function leaves m_convert null, and the conversions then use the
        // built-in projection just as without a library.
        m_convert = reinterpret_cast<cl::ConvertFunc>(m_library->symbol("convertfunc"));
        if (!m_convert) showLibraryMessageOnce("VEVORARI.dll corrupted!!");
    } else {
        showLibraryMessageOnce("VEVORARI.dll load failed!!");
    }
}

CGaussBoagaConverter::~CGaussBoagaConverter() = default;

// A failed library call leaves radians in the fields; the built-in projection stands in then.
bool CGaussBoagaConverter::ToWestZone() {
    // Checked before either path, so a refused position leaves the fields as they were and is not
    // handed to the fallback.
    if (!gb::inZone(gb::kWestZone, m_northing, m_easting)) return false;
    if (m_library && m_convert && ConvertWithDll(0)) return true;
    TransverseMercator(gb::kSemiMajorAxis, gb::kInverseFlattening, 0, gb::kWestZone.centralMeridian, gb::kScale,
                       gb::kWestZone.falseEasting, gb::kWestZone.falseNorthing);
    return true;
}

bool CGaussBoagaConverter::ToEastZone() {
    if (!gb::inZone(gb::kEastZone, m_northing, m_easting)) return false;
    if (m_library && m_convert && ConvertWithDll(1)) return true;
    TransverseMercator(gb::kSemiMajorAxis, gb::kInverseFlattening, 0, gb::kEastZone.centralMeridian, gb::kScale,
                       gb::kEastZone.falseEasting, gb::kEastZone.falseNorthing);
    return true;
}

std::string CGaussBoagaConverter::LongitudeText() const {
    return core::utf8::fromUtf16(cl::degreeMinuteText(m_easting * gb::kRadToDeg, 3, u'E'));
}

std::string CGaussBoagaConverter::LatitudeText() const {
    return core::utf8::fromUtf16(cl::degreeMinuteText(m_northing * gb::kRadToDeg, 2, u'N'));
}

bool CGaussBoagaConverter::ConvertWithDll(std::int16_t zoneFlag) {
    char16_t lonText[cl::kTextSize] = {};
    char16_t latText[cl::kTextSize] = {};
    char16_t xText[cl::kTextSize] = {};
    char16_t yText[cl::kTextSize] = {};
    unsigned char workArea[cl::kWorkAreaSize] = {};
    // Checked here too, since this method is public and can be called without ToWestZone or
    // ToEastZone. A flag other than 1 is checked against the west zone.
    if (!gb::inZone(zoneFlag == 1 ? gb::kEastZone : gb::kWestZone, m_northing, m_easting)) return false;
    std::u16string lon = cl::degreeMinuteText(m_easting * gb::kRadToDeg, 3, u'E');
    std::u16string lat = cl::degreeMinuteText(m_northing * gb::kRadToDeg, 2, u'N');
    // copy adds no terminator; the zero-filled buffer and the limit of kTextSize - 1 provide it.
    lon.copy(lonText, cl::kTextSize - 1);
    lat.copy(latText, cl::kTextSize - 1);
    if (!m_library || !m_convert) return false;
    // Zero means success. The fields are not touched before this point, so the caller can still
    // project from the radians.
    if (m_convert(lonText, latText, xText, yText, workArea, zoneFlag) != 0) return false;
    // The library fills buffers of a fixed size: never read past them.
    xText[cl::kTextSize - 1] = 0;
    yText[cl::kTextSize - 1] = 0;
    m_easting = core::leadingFiniteDecimal(asciiOf(xText));
    m_northing = core::leadingFiniteDecimal(asciiOf(yText));
    return true;
}

void CGaussBoagaConverter::TransverseMercator(double a, double rf, double phi0, double lambda0, double k0,
                                              double falseEasting, double falseNorthing) {
    // Both fields are inputs as well as outputs, so the whole point is computed before either is
    // overwritten.
    gb::Point p = gb::transverseMercator(m_northing, m_easting, a, rf, phi0, lambda0, k0, falseEasting, falseNorthing);
    m_easting = p.easting;
    m_northing = p.northing;
}

double CGaussBoagaConverter::MeridianSineSeries(double angle, double c2, double c4, double c6, double c8) {
    return gb::meridianSineSeries(angle, c2, c4, c6, c8);
}

bool CGaussBoagaConverter::LibraryMessageShown() { return libraryMessageShown.load(); }
void CGaussBoagaConverter::ResetLibraryMessage() { libraryMessageShown = false; }
