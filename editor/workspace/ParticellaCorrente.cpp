#include "editor/workspace/ParticellaCorrente.h"

EstremiCatastali ParticellaCorrente;
std::intptr_t MainWindowHandle = 0;
