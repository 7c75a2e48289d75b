/*
 * Converts points in place between map units and pixels, and turns pixel positions into ints.
 */
#include "handheld/map/MapTransform.h"

#include <algorithm>
#include <cmath>

namespace {
// Limiting the double first keeps the cast to int defined and leaves room for adding sizes to the
// result.
constexpr double kPixelLimit = double(1 << 28);
}  // namespace

void MapTransform::MapToScreen(double& x, double& y) const {
    x = (x - centreX) * scale + width * 0.5;
    y = height * 0.5 - (y - centreY) * scale;
}

void MapTransform::ScreenToMap(double& x, double& y) const {
    x = centreX + (x - width * 0.5) / scale;
    y = centreY - (y - height * 0.5) / scale;
}

int MapTransform::TruncPixel(double v) {
    if (std::isnan(v)) return 0;
    return int(std::clamp(v, -kPixelLimit, kPixelLimit));
}

int MapTransform::RoundPixel(double v) {
    if (std::isnan(v)) return 0;
    return int(std::clamp(v + 0.5, -kPixelLimit, kPixelLimit));
}
