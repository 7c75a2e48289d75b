#pragma once
// Turns one GPS fix (decimal degrees) into Gauss-Boaga easting and northing in the west or east
// zone, through the coordinate library when it loads, else with the built-in projection.
#include <cstdint>
#include <memory>
#include <string>

#include "handheld/devices/CoordinateLibrary.h"
#include "handheld/devices/DeviceModules.h"

class CGaussBoagaConverter {
public:
    // Latitude and longitude in decimal degrees, used as the GPS gives them (no datum shift).
    CGaussBoagaConverter(double latitude, double longitude);
    ~CGaussBoagaConverter();
    CGaussBoagaConverter(const CGaussBoagaConverter&) = delete;
    CGaussBoagaConverter& operator=(const CGaussBoagaConverter&) = delete;

    // Convert in place; afterwards m_easting and m_northing hold metres. A position that is not a
    // number or lies outside the zone is refused as a missing library's call is: false, and the
    // fields keep their radians.
    bool ToWestZone();
    bool ToEastZone();

    // Through the library's convertfunc (zone flag 0 west, 1 east); true on success, the fields
    // unchanged otherwise (also for a position outside the zone).
    bool ConvertWithDll(std::int16_t zoneFlag);
    // The built-in projection: angles in radians, lengths in metres.
    void TransverseMercator(double a, double rf, double phi0, double lambda0, double k0, double falseEasting,
                            double falseNorthing);
    static double MeridianSineSeries(double angle, double c2, double c4, double c6, double c8);

    // The two texts ConvertWithDll hands to the library, as UTF-8.
    std::string LongitudeText() const;
    std::string LatitudeText() const;

    // Whether the once-a-run library message has been shown; tests start a new run with Reset.
    static bool LibraryMessageShown();
    static void ResetLibraryMessage();

    double m_northing;  // latitude in radians from construction; the northing after a conversion
    double m_easting;   // longitude in radians from construction; the easting after a conversion

private:
    std::unique_ptr<devices::Module> m_library;
    devices::coordinate_library::ConvertFunc m_convert = nullptr;
};
