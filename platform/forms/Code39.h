#pragma once
// Code 39 symbols (through libzint), for the canvases that print in the "Code 39" font.
//
//     std::vector<bool> m = forms::code39Modules("51234567892");  // start and stop added
//     forms::drawCode39(image, {x, y, width, height}, "*51234567892*");
#include <string>
#include <vector>

class QImage;
class QRect;

namespace forms {

// The symbol of `text` as modules, true for a bar: the start and stop characters around the text,
// no check character. A lower-case letter encodes as its capital. Empty when the text is empty or
// holds a character Code 39 has no symbol for.
std::vector<bool> code39Modules(const std::string& text);

// The text as a Code 39 font shows it: between two "*" (the start and stop characters, which the
// symbol draws itself); a text without them is encoded as it stands. Draws black bars of the
// area's height at its left, after a quiet zone of ten modules, with the widest whole number of
// pixels per module that keeps the symbol and both quiet zones inside the area.
// False, drawing nothing, when the text has no symbol or the symbol does not fit.
bool drawCode39(QImage& image, const QRect& area, const std::string& fontText);

}  // namespace forms
