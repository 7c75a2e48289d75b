/*
 * Checks the conversion of latitude and longitude to metres in the west and east zones, once
 * through a loadable coordinate library and once through the projection built into
 * CGaussBoagaConverter. Both paths are held against worked examples and against an independent
 * series, kruger(). Tests swap the library through the process-wide module loader; the Libraries
 * guard does this and also clears the flag that limits the library message to one showing. The
 * remaining tests cover the degree and minute texts passed to the library, and what happens when
 * it is missing, fails or refuses a position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "handheld/devices/CGaussBoagaConverter.h"
#include "handheld/devices/CoordinateLibrary.h"
#include "handheld/devices/DeviceModules.h"
#include "platform/core/Utf8.h"
#include "tests/support/ScriptedPrompter.h"

using testing_support::ScriptedPrompter;

namespace {

// Installs a coordinate library for one test and starts a new run of the message flag.
class Libraries {
public:
    // setModuleLoader hands back the loader it replaces, which is kept for the destructor. The
    // flag is cleared as well, since a message already shown in an earlier test would be
    // suppressed in this one.
    explicit Libraries(devices::ModuleLoader loader) : previous_(devices::setModuleLoader(std::move(loader))) {
        CGaussBoagaConverter::ResetLibraryMessage();
    }
    ~Libraries() {
        devices::setModuleLoader(previous_);
        CGaussBoagaConverter::ResetLibraryMessage();
    }

private:
    devices::ModuleLoader previous_;
};

// The module exports just the one name the converter looks up. The function's type is lost in the
// cast, so `f` has to have the exact signature of ConvertFunc, which the parameter type enforces.
std::unique_ptr<devices::Module> withConvert(devices::coordinate_library::ConvertFunc f) {
    return std::make_unique<devices::ExportTable>(
        std::map<std::string, devices::Proc, std::less<>>{{"convertfunc", reinterpret_cast<devices::Proc>(f)}});
}

struct Point {
    double easting, northing;
};

// The result of the zone call is not looked at: after a refusal the returned point would hold the
// radians the constructor stored, not metres.
Point convert(double latitude, double longitude, bool east) {
    CGaussBoagaConverter c(latitude, longitude);
    if (east)
        c.ToEastZone();
    else
        c.ToWestZone();
    return {c.m_easting, c.m_northing};
}

// Transverse Mercator by the Krüger series to sixth order in n, exact to well under a millimetre:
// an independent reference for the handheld's own series.
Point kruger(double latDeg, double lonDeg, double centralDeg, double falseEasting) {
    // The axis and flattening of the International ellipsoid, with the scale on the central
    // meridian.
    const double a = 6378388.0, f = 1 / 297.0, k0 = 0.9996;
    // `n` is the third flattening and `A` the radius of the sphere whose meridian is as long as
    // the ellipsoid's. The series are in powers of `n`, about 0.0017 here, so the terms shrink
    // quickly.
    const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    const double A = a / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
    const double alpha[6] = {
        n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800,
        13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360,
        61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440,
        49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600,
        34729 * n5 / 80640 - 3418889 * n6 / 1995840,
        212378941 * n6 / 319334400,
    };
    const double e = std::sqrt(f * (2 - f));
    const double phi = latDeg * M_PI / 180, lambda = (lonDeg - centralDeg) * M_PI / 180;
    // `t` is the tangent of the conformal latitude, which carries the ellipsoid's point to a
    // sphere. The next two lines are the plain transverse Mercator projection of that sphere.
    const double t = std::sinh(std::atanh(std::sin(phi)) - e * std::atanh(e * std::sin(phi)));
    const double xi1 = std::atan2(t, std::cos(lambda));
    const double eta1 = std::atanh(std::sin(lambda) / std::sqrt(1 + t * t));
    double xi = xi1, eta = eta1;
    // Each term is worked out from the spherical values xi1 and eta1, not from the running sums;
    // feeding the sums back in would give a different series.
    for (int j = 1; j <= 6; ++j) {
        xi += alpha[j - 1] * std::sin(2 * j * xi1) * std::cosh(2 * j * eta1);
        eta += alpha[j - 1] * std::cos(2 * j * xi1) * std::sinh(2 * j * eta1);
    }
    // On the central meridian lambda is 0, so eta is 0 and the easting is exactly the false
    // easting.
    return {falseEasting + k0 * A * eta, k0 * A * xi};
}

struct Example {
    double latitude, longitude;
    bool east;
    double easting, northing;  // to the centimetre
};
const std::vector<Example> kExamples = {
    {45, 9, false, 1500000.00, 4983043.12},
    {45, 10, false, 1578818.96, 4983529.51},
    {44, 11, false, 1660356.82, 4873906.61},
    {41.9, 12.5, true, 2312615.40, 4641778.06},
};

}  // namespace

TEST(GaussBoagaConverter, WorkedExamplesWithTheBuiltInProjection) {
    Libraries none([](std::string_view) { return std::unique_ptr<devices::Module>(); });
    ScriptedPrompter prompter;
    prompter.expectMessage("VEVORARI.dll load failed!!");  // once for the whole run
    for (const Example& e : kExamples) {
        SCOPED_TRACE(testing::Message() << e.latitude << " " << e.longitude);
        Point p = convert(e.latitude, e.longitude, e.east);
        // Half a centimetre is the rounding of the table's figures; the comparison with the series
        // below can be held to a millimetre.
        EXPECT_NEAR(p.easting, e.easting, 0.005);
        EXPECT_NEAR(p.northing, e.northing, 0.005);
        Point ref = kruger(e.latitude, e.longitude, e.east ? 15 : 9, e.east ? 2520000 : 1500000);
        EXPECT_NEAR(p.easting, ref.easting, 0.001);
        EXPECT_NEAR(p.northing, ref.northing, 0.001);
    }
    EXPECT_EQ(convert(45, 9, false).easting, 1500000.0);  // on the central meridian exactly
    Point equator = convert(0, 9, false);
    EXPECT_EQ(equator.easting, 1500000.0);
    EXPECT_NEAR(equator.northing, 0, 1e-9);
    Point pole = convert(90, 12, true);
    EXPECT_EQ(pole.easting, 2520000.0);
    // Meridians meet at the pole, so longitude 12 gives the false easting although it lies 3
    // degrees from the central one. The reference is asked just short of the pole, where its atanh
    // is still finite; 1e-9 degrees is about a tenth of a millimetre on the ground.
    EXPECT_NEAR(pole.northing, kruger(90 - 1e-9, 15, 15, 2520000).northing, 0.001);
    EXPECT_EQ(convert(-90, 3, false).easting, 1500000.0);
}

TEST(GaussBoagaConverter, ZoneEdgesAgreeWithTheReference) {
    Libraries none([](std::string_view) { return std::unique_ptr<devices::Module>(); });
    ScriptedPrompter prompter;
    prompter.acceptAll();
    for (double lat : {36.5, 42.0, 47.1}) {
        for (double lon : {6.0, 12.0}) {
            SCOPED_TRACE(testing::Message() << "west " << lat << " " << lon);
            Point p = convert(lat, lon, false), ref = kruger(lat, lon, 9, 1500000);
            EXPECT_NEAR(p.easting, ref.easting, 0.001);
            EXPECT_NEAR(p.northing, ref.northing, 0.001);
        }
        for (double lon : {12.0, 18.5}) {
            SCOPED_TRACE(testing::Message() << "east " << lat << " " << lon);
            Point p = convert(lat, lon, true), ref = kruger(lat, lon, 15, 2520000);
            EXPECT_NEAR(p.easting, ref.easting, 0.001);
            EXPECT_NEAR(p.northing, ref.northing, 0.001);
        }
        // Mirror images about the central meridian.
        Point w = convert(lat, 6, false), e = convert(lat, 12, false);
        EXPECT_NEAR(w.easting - 1500000, 1500000 - e.easting, 1e-6);
        EXPECT_NEAR(w.northing, e.northing, 1e-6);
        // The same point in both zones at their common edge: same northing scale, other false easting.
        Point west = convert(lat, 12, false), east = convert(lat, 12, true);
        // Longitude 12 lies 3 degrees east of meridian 9 and 3 degrees west of meridian 15, so the
        // offsets from the two false eastings are equal and opposite.
        EXPECT_NEAR(west.easting - 1500000, -(east.easting - 2520000), 1e-6);
        EXPECT_NEAR(west.northing, east.northing, 1e-6);
    }
}

TEST(GaussBoagaConverter, TheLibraryGivesTheSameMetres) {
    ScriptedPrompter prompter;  // the library is there: no message
    // No Libraries guard here: the loader in force is the default one. The flag is cleared by hand
    // so that the check at the end speaks for this test alone.
    CGaussBoagaConverter::ResetLibraryMessage();
    for (const Example& e : kExamples) {
        SCOPED_TRACE(testing::Message() << e.latitude << " " << e.longitude);
        Point p = convert(e.latitude, e.longitude, e.east);
        EXPECT_NEAR(p.easting, e.easting, 0.005);
        EXPECT_NEAR(p.northing, e.northing, 0.005);
    }
    // A GPS fix carries four decimals of minutes, which the texts keep.
    double lat = 45 + 12.3456 / 60, lon = 9 + 54.3211 / 60;
    Point viaTexts = convert(lat, lon, false);
    Point reference = kruger(lat, lon, 9, 1500000);
    EXPECT_NEAR(viaTexts.easting, reference.easting, 0.001);
    EXPECT_NEAR(viaTexts.northing, reference.northing, 0.001);
    EXPECT_FALSE(CGaussBoagaConverter::LibraryMessageShown());
}

TEST(GaussBoagaConverter, DegreeMinuteTexts) {
    struct Case {
        double latitude, longitude;
        const char* latitudeText;
        const char* longitudeText;
    };
    // Minutes are rounded to four decimals before the degrees are settled. For 44.99999999 they
    // are 59.9999994, which rounds to 60 and carries to 45 degrees; for 44.999999 they are
    // 59.99994, which rounds to 59.9999 and stays at 44.
    const std::vector<Case> cases = {
        {45.5, 9.25, "45\xC2\xB0" "30.0000'N", "009\xC2\xB0" "15.0000'E"},
        // 15 degrees come back from radians as 14.999999999999998: the minutes round to 60 and carry.
        {41, 15, "41\xC2\xB0" "00.0000'N", "015\xC2\xB0" "00.0000'E"},
        {44.99999999, 11.999999999, "45\xC2\xB0" "00.0000'N", "012\xC2\xB0" "00.0000'E"},
        {44.999999, 12.0000001, "44\xC2\xB0" "59.9999'N", "012\xC2\xB0" "00.0000'E"},
        {7.1, 123.75, "07\xC2\xB0" "06.0000'N", "123\xC2\xB0" "45.0000'E"},
    };
    for (const Case& c : cases) {
        CGaussBoagaConverter conv(c.latitude, c.longitude);
        EXPECT_EQ(conv.LatitudeText(), c.latitudeText);
        EXPECT_EQ(conv.LongitudeText(), c.longitudeText);
    }
    namespace cl = devices::coordinate_library;
    EXPECT_EQ(cl::parseDegreeMinuteText(cl::degreeMinuteText(14.999999999999998, 3, u'E')), 15.0);
    EXPECT_FALSE(cl::parseDegreeMinuteText(u"abc"));
    // Minutes of 60 or more are not a valid text, even though 9 degrees 75 minutes could be worked
    // out.
    EXPECT_FALSE(cl::parseDegreeMinuteText(core::utf8::toUtf16("009\xC2\xB0" "75.0000'E")));
}

namespace {
// Zero means success to the converter, so a nonzero result stands for a failed call.
std::int32_t failingConvert(char16_t*, char16_t*, char16_t*, char16_t*, void*, std::int16_t) { return 5; }
// Fills the whole buffers, without a terminating zero.
std::int32_t overfullConvert(char16_t*, char16_t*, char16_t* x, char16_t* y, void*, std::int16_t) {
    const char* value = "1234.5";
    // The reader has to stop at the end of the buffer by itself, and has to take 1234.5 from the
    // front although letters follow it directly.
    for (std::size_t i = 0; i < devices::coordinate_library::kTextSize; ++i) {
        x[i] = i < 6 ? char16_t(value[i]) : u'x';
        y[i] = i < 6 ? char16_t(value[i]) : u'x';
    }
    return 0;
}
}  // namespace

TEST(GaussBoagaConverter, LibraryFailures) {
    // The built-in result for the same point, which the fallbacks below have to match exactly.
    Point builtIn;
    {
        Libraries none([](std::string_view) { return std::unique_ptr<devices::Module>(); });
        ScriptedPrompter prompter;
        prompter.acceptAll();
        builtIn = convert(44, 11, false);
    }
    {
        // An export missing: told once, then the built-in projection without a word.
        Libraries corrupted([](std::string_view) {
            return std::unique_ptr<devices::Module>(new devices::ExportTable({}));
        });
        ScriptedPrompter prompter;
        prompter.expectMessage("VEVORARI.dll corrupted!!");
        Point p = convert(44, 11, false);
        EXPECT_EQ(p.easting, builtIn.easting);
        EXPECT_EQ(p.northing, builtIn.northing);
        convert(44, 11, false);
        EXPECT_EQ(prompter.messages.size(), 1u);
    }
    {
        // A failed call never leaves radians behind as metres.
        Libraries failing([](std::string_view) { return withConvert(&failingConvert); });
        ScriptedPrompter prompter;
        CGaussBoagaConverter c(44, 11);
        EXPECT_FALSE(c.ConvertWithDll(0));
        // The failed call leaves the constructor's radians, 44 degrees being about 0.768.
        // ToWestZone must then still start from them and deliver metres through the built-in
        // projection.
        EXPECT_DOUBLE_EQ(c.m_northing, 44 * 0.017453292519943295);
        c.ToWestZone();
        EXPECT_EQ(c.m_easting, builtIn.easting);
        EXPECT_EQ(c.m_northing, builtIn.northing);
    }
    {
        Libraries overfull([](std::string_view) { return withConvert(&overfullConvert); });
        ScriptedPrompter prompter;
        Point p = convert(44, 11, true);
        EXPECT_EQ(p.easting, 1234.5);
        EXPECT_EQ(p.northing, 1234.5);
    }
}

TEST(CoordinateLibrary, RefusesWhatItCannotRead) {
    namespace cl = devices::coordinate_library;
    auto fill = [](char16_t* buffer, const std::string& utf8) {
        std::u16string t = core::utf8::toUtf16(utf8);
        // One place is held back because copy() writes no terminating zero; that comes from the
        // buffers being zeroed when declared.
        t.copy(buffer, cl::kTextSize - 1);
    };
    char16_t lon[cl::kTextSize] = {}, lat[cl::kTextSize] = {}, x[cl::kTextSize] = {}, y[cl::kTextSize] = {};
    unsigned char work[cl::kWorkAreaSize];
    fill(lon, "009\xC2\xB0" "00.0000'E");
    fill(lat, "45\xC2\xB0" "00.0000'N");
    ASSERT_EQ(cl::convertfunc(lon, lat, x, y, work, 0), 0);
    EXPECT_EQ(core::utf8::fromUtf16(x), "1500000.000000");
    // Zone 0 is west and 1 is east, as ConvertWithDll is called elsewhere in these tests; 2 names
    // no zone.
    EXPECT_NE(cl::convertfunc(lon, lat, x, y, work, 2), 0);
    fill(lat, "45 degrees");
    EXPECT_NE(cl::convertfunc(lon, lat, x, y, work, 0), 0);
}

TEST(GaussBoagaConverter, PositionsOutsideTheZonesAreRefusedAsWithoutTheLibrary) {
    struct Case {
        double latitude, longitude;
        bool east;
    } cases[] = {
        {std::nan(""), 9, false}, {45, std::nan(""), true}, {INFINITY, 9, false}, {95, 9, false},
        {-90.5, 15, true},        {45, 180, false},         {45, 180, true},      {45, 2.9, false},
        {45, 21.1, true},         {45, 8.9, true},
    };
    // Both ways have to refuse the same positions, so that having the library or not does not
    // change which points are accepted.
    for (bool library : {true, false}) {
        Libraries libraries([library](std::string_view) {
            return library ? devices::coordinate_library::module() : std::unique_ptr<devices::Module>();
        });
        ScriptedPrompter prompter;
        prompter.acceptAll();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.latitude << " " << c.longitude << (c.east ? " east" : " west")
                                            << (library ? " with" : " without") << " the library");
            CGaussBoagaConverter conv(c.latitude, c.longitude);
            const double northing = conv.m_northing, easting = conv.m_easting;
            EXPECT_FALSE(c.east ? conv.ToEastZone() : conv.ToWestZone());
            EXPECT_FALSE(conv.ConvertWithDll(c.east ? 1 : 0));
            // NaN is not equal to itself, so an unchanged NaN needs isnan; other values are
            // compared exactly, as a refusal must leave both members as they were.
            EXPECT_TRUE(std::isnan(northing) ? std::isnan(conv.m_northing) : conv.m_northing == northing);
            EXPECT_TRUE(std::isnan(easting) ? std::isnan(conv.m_easting) : conv.m_easting == easting);
            for (const std::string& text : {conv.LatitudeText(), conv.LongitudeText()})
                EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        }
        // The zone edges themselves still convert.
        CGaussBoagaConverter edge(45, 3);
        // Longitude 3 is 6 degrees from the west zone's meridian and is accepted, while 2.9 in the
        // table above is refused.
        EXPECT_TRUE(edge.ToWestZone());
    }
    EXPECT_EQ(devices::coordinate_library::degreeMinuteText(std::nan(""), 2, u'N'), u"");
    char16_t lon[64] = u"180\u00B000.0000'E", lat[64] = u"45\u00B000.0000'N", x[64] = {}, y[64] = {};
    // Calls the library directly, past the converter's own checks, to show that it refuses a
    // far-off longitude itself.
    EXPECT_NE(devices::coordinate_library::convertfunc(lon, lat, x, y, nullptr, 0), 0);
}
