#pragma once
// Sizes and colours as the forms write them: twips (15 to a pixel) and VB colours &HBBGGRR.
#include <cstdint>

class QColor;

namespace forms {

inline constexpr int TwipsPerPixel = 15;

// Pixels for a twips value, to the nearest pixel.
constexpr int twipsToPixels(int twips) {
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}
constexpr int pixelsToTwips(int pixels) { return pixels * TwipsPerPixel; }

// Position and size in twips. A zero width and height leave the widget's own size.
struct Geometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A colour value &HBBGGRR: red in the low byte, blue in the high one.
constexpr std::int32_t vbRGB(int red, int green, int blue) {
    return static_cast<std::int32_t>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
QColor fromVbColor(std::int32_t bbggrr);
std::int32_t toVbColor(const QColor& colour);

}  // namespace forms
