#pragma once
// A demo handheld package: the program folder and, beside it, tarvo/ with the handheld main
// database and per comune its database, map project, vector layers and orthophoto tiles.
#include <filesystem>
#include <string>
#include <vector>

namespace demo {

struct Comune {
    std::string code, name, province;
    double x0, y0;        // south-west corner of the parcel grid (Gauss-Boaga metres)
    int columns, rows;    // parcels of 50 x 50 m
};

struct Package {
    std::vector<Comune> comuni;
    int tiles = 4;  // level-0 tiles per side (256 x 256 pixels, 1 m each)
};

// Three comuni of a few hundred parcels each, the first around lon 9.0, lat 45.007.
Package DefaultPackage();

// Writes the package under `cardRoot`: cardRoot/Pelagrino/ (the program folder) and
// cardRoot/tarvo/. Agronomists AG001 "Rossi Mario" (password 1234) and AG002 "Verdi Anna" (846).
void WritePackage(const std::filesystem::path& cardRoot, const Package& package);

// The ID_PART of parcel (column, row) of a comune: sheet 1 + row / 10 as four digits, parcel
// number from 1 as five ("00001"), "_" for no sub; e.g. "A001000100001_".
std::string ParcelId(const Comune& c, int column, int row);

}  // namespace demo
