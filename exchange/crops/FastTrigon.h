#pragma once
// Sine and cosine per whole degree, multiplied by a reference distance, for offsets at a fixed
// distance in a given direction without a trigonometric call. The tables cover -360 to 720
// degrees; an angle outside them is out of range (std::out_of_range).
//
//     FastTrigon t;
//     t.InitRotazioniDistanze(100);
//     double dx = t.GetCosGrad(30), dy = t.GetSinRad(0.5);   // the entries for 30 and 29 degrees
#include <array>
#include <cstdint>

class FastTrigon {
public:
    static constexpr int kEntries = 1081;

    void InitRotazioniDistanze(double DistanzaRiferimento);
    double GetSinRad(double Radianti) const;
    double GetCosRad(double Radianti) const;
    double GetSinGrad(std::int32_t Gradi) const;
    double GetCosGrad(std::int32_t Gradi) const;

    std::array<double, kEntries> SinTable{};
    std::array<double, kEntries> CosTable{};

private:
    static std::size_t entryOf(long long degrees);
    static long long nearestDegree(double radians);
};
