/*
 * Holds the single instances of the shared parcel identifiers and window handle.
 */
#include "editor/workspace/ParticellaCorrente.h"

EstremiCatastali ParticellaCorrente;
EstremiCatastali EstremiScelti;
std::intptr_t MainWindowHandle = 0;
