#pragma once
// Printing a text on a picture surface (the return window's bar-code canvas).
#include <cstdint>
#include <string>

namespace forms {
class PictureBox;
}

namespace UtilityVarie {

// With Clear 1 the surface is first cleared (its position back to the upper-left corner); then the
// text is printed at the current position in the surface's font. False when nothing could be
// drawn (a text that the "Code 39" font has no symbol for, or one too wide for the surface).
bool PrintOnPicture(forms::PictureBox& picture, const std::string& text, std::uint8_t clear);

}  // namespace UtilityVarie
