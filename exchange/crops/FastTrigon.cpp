/*
 * Answers sine and cosine requests from tables filled once per reference distance.
 * InitRotazioniDistanze must run first, because the tables start as zeros, and running it again
 * replaces the distance for later calls. The getters reduce an angle to a whole degree and let
 * entryOf turn it into a table position.
 */
#include "exchange/crops/FastTrigon.h"

#include <cmath>
#include <stdexcept>

#include "foundation/server/QlxExt.h"

void FastTrigon::InitRotazioniDistanze(double D) {
    for (int d = 0; d <= 360; ++d) {
        double r = d;
        QlxExt::DegToRad(r);
        const double s = std::sin(r) * D, c = D * std::cos(r);
        // One turn fills three: 30 goes to entries 30, 390 and 750, which stand for -330, 30 and
        // 390 degrees.
        for (int k : {d, d + 360, d + 720}) {
            SinTable[static_cast<std::size_t>(k)] = s;
            CosTable[static_cast<std::size_t>(k)] = c;
        }
    }
}

std::size_t FastTrigon::entryOf(long long degrees) {
    // Shifts -360 to entry 0 and 720 to entry 1080, the last one.
    const long long k = degrees + 360;
    if (k < 0 || k >= kEntries) throw std::out_of_range("FastTrigon: angle outside -360..720 degrees");
    return static_cast<std::size_t>(k);
}

// 180 / 3.14159265, the factor that matches DegToRad; a half rounds up.
long long FastTrigon::nearestDegree(double radians) {
    return static_cast<long long>(std::floor(radians * 57.2957795785523 + 0.5));
}

double FastTrigon::GetSinRad(double Radianti) const { return SinTable[entryOf(nearestDegree(Radianti))]; }
double FastTrigon::GetCosRad(double Radianti) const { return CosTable[entryOf(nearestDegree(Radianti))]; }
double FastTrigon::GetSinGrad(std::int32_t Gradi) const { return SinTable[entryOf(Gradi)]; }
double FastTrigon::GetCosGrad(std::int32_t Gradi) const { return CosTable[entryOf(Gradi)]; }
