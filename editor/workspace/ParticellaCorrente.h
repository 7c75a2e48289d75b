#pragma once
// The current parcel of the unit workspace, and the main window's handle for the HTTP client's
// dialogs. The parcel stack sets the parcel; the street search reads its municipality code.
#include <cstdint>
#include <string>

struct EstremiCatastali {
    std::int32_t Livello = 0;  // 4 = a whole parcel
    std::string COD_NAZIONALE;  // empty until a parcel was first made current
    std::int32_t FOGLIO = 0;
    std::string PARTICELLA;
    std::string SUB;
};

extern EstremiCatastali ParticellaCorrente;

// The window handle the dialogs give back to the HTTP client when they close (0 before the main
// window is loaded).
extern std::intptr_t MainWindowHandle;
