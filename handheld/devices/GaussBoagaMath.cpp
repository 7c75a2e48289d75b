/*
 * Projects latitude and longitude in radians onto a metre grid by a truncated power series around
 * a central meridian. The projection first measures arcs along the meridian with the sine series,
 * then corrects for the distance from it. The zone test stands apart: the projection itself checks
 * no range.
 */
#include "handheld/devices/GaussBoagaMath.h"

#include <cmath>

namespace devices::gauss_boaga {

// Multiple-angle identities leave one sine and one cosine to compute: sin 4x is 2sc and sin 6x is
// s(4c² - 1), which is where c2 - c6 and 4 * c6 come from.
double meridianSineSeries(double angle, double c2, double c4, double c6, double c8) {
    double s = std::sin(2 * angle);
    double c = std::cos(2 * angle);
    return s * ((c2 - c6) + c * ((2 * c4 - 4 * c8) + c * (4 * c6 + 8 * c8 * c)));
}

bool inZone(const Zone& zone, double phi, double lambda) {
    // The slack below admits rounding at the edges. The two zones overlap, so 12 degrees lies in
    // both.
    constexpr double kHalfWidth = 6 * kDegToRad;
    return std::isfinite(phi) && std::isfinite(lambda) && std::fabs(phi) <= kHalfPi + 1e-12 &&
           std::fabs(lambda - zone.centralMeridian) <= kHalfWidth + 1e-12;
}

Point transverseMercator(double phi, double lambda, double a, double rf, double phi0, double lambda0, double k0,
                         double falseEasting, double falseNorthing) {
    double f = 1 / rf;
    double e2 = 2 * f - f * f;
    double ep2 = e2 / (1 - e2);
    double e4 = e2 * e2;
    double e6 = e4 * e2;

    double c0 = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
    double c2 = -(3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024);
    double c4 = 15 * e4 / 256 + 45 * e6 / 1024;
    double c6 = -35 * e6 / 3072;
    double c8 = 0;
    auto meridianArc = [&](double angle) { return a * (c0 * angle + meridianSineSeries(angle, c2, c4, c6, c8)); };
    double m = meridianArc(phi);
    double m0 = meridianArc(phi0);

    // The tangent grows without bound near a pole, so the meridian arc alone gives the northing
    // there.
    if (std::fabs(std::fabs(phi) - kHalfPi) < 0.00001) return {falseEasting, falseNorthing + k0 * (m - m0)};

    double sinPhi = std::sin(phi), cosPhi = std::cos(phi), tanPhi = std::tan(phi);
    double n = a / std::sqrt(1 - e2 * sinPhi * sinPhi);
    double t = tanPhi * tanPhi;
    double c = e2 * cosPhi * cosPhi / (1 - e2);
    double aa = (lambda - lambda0) * cosPhi;
    double a2 = aa * aa;

    double easting =
        falseEasting + k0 * n * aa * (1 + a2 * ((1 - t + c) / 6 + a2 * (5 - 18 * t + t * t + 72 * c - 58 * ep2) / 120));
    double northing =
        falseNorthing +
        k0 * (m - m0 +
              n * tanPhi * a2 *
                  (0.5 + a2 * ((5 - t + 9 * c + 4 * c * c) / 24 + a2 * (61 - 58 * t + t * t + 600 * c - 330 * ep2) / 720)));
    return {easting, northing};
}

}  // namespace devices::gauss_boaga
