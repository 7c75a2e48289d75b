/*
 * Converts both ways between QColor and packed colour values.
 */
#include "platform/forms/Geometry.h"

#include <QColor>

namespace forms {

QColor fromVbColor(std::int32_t bbggrr) {
    // 0x0000FF gives red 255; bits above 24 are ignored.
    return QColor(bbggrr & 0xFF, (bbggrr >> 8) & 0xFF, (bbggrr >> 16) & 0xFF);
}

std::int32_t toVbColor(const QColor& colour) { return vbRGB(colour.red(), colour.green(), colour.blue()); }

}  // namespace forms
