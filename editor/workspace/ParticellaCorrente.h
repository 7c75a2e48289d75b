#pragma once
// Cadastral identifiers with their level, the current parcel of the unit workspace, the choice the
// identifiers dialog hands back, and the main window's handle for the HTTP client's dialogs. Only
// the parcel stack sets the current parcel; the street search reads its municipality code.
#include <cstdint>
#include <string>

struct EstremiCatastali {
    std::uint8_t Livello = 0;  // 0 none, 1 province, 2 municipality, 3 sheet, 4 parcel
    std::int32_t ISTATP = 0;
    std::string COD_NAZIONALE;  // empty until a parcel was first made current
    std::int32_t FOGLIO = 0;
    std::string PARTICELLA;  // up to 5 characters, padded with "0" by the dialog and the tree
    std::string SUB;         // up to 3 characters; " " for a parcel without sub
};

extern EstremiCatastali ParticellaCorrente;
extern EstremiCatastali EstremiScelti;

// The window handle the dialogs give back to the HTTP client when they close (0 before the main
// window is loaded).
extern std::intptr_t MainWindowHandle;
