#pragma once
// The transverse Mercator projection with which the handheld turns GPS degrees into Gauss-Boaga
// metres, and the two zones.
#include <cstdint>

namespace devices::gauss_boaga {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kHalfPi = 1.5707963267948966;

// International 1924 ellipsoid, scale 0.9996 on the central meridian, origin on the equator.
constexpr double kSemiMajorAxis = 6378388.0;
constexpr double kInverseFlattening = 297.0;
constexpr double kScale = 0.9996;

struct Zone {
    double centralMeridian;  // radians
    double falseEasting;
    double falseNorthing;
};
// West zone: central meridian 9 degrees; east zone: 15 degrees.
constexpr Zone kWestZone{0.15707963267948966, 1500000.0, 0.0};
constexpr Zone kEastZone{0.2617993877991494, 2520000.0, 0.0};

// Whether a position (radians) lies in the zone: finite, latitude within the poles and longitude
// at most six degrees from the zone's central meridian (the zone and its neighbour's width).
bool inZone(const Zone& zone, double phi, double lambda);

struct Point {
    double easting;
    double northing;
};

// c2 sin 2x + c4 sin 4x + c6 sin 6x + c8 sin 8x.
double meridianSineSeries(double angle, double c2, double c4, double c6, double c8);

// phi, lambda in radians; a and the false origin in metres.
Point transverseMercator(double phi, double lambda, double a, double rf, double phi0, double lambda0, double k0,
                         double falseEasting, double falseNorthing);

}  // namespace devices::gauss_boaga
