/*
 * Judges the text as a whole: one invalid sequence sends all of it through the Windows-1252
 * conversion.
 */
#include "handheld/map/LayerText.h"

#include "platform/core/Utf8.h"

namespace ShapeRecord {

std::string LayerText(std::string_view bytes) {
    if (core::utf8::isValid(bytes)) return std::string(bytes);
    return core::utf8::fromWindows1252(bytes);
}

}  // namespace ShapeRecord
