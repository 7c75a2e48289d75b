/*
 * Turns one shape record into lines and pixels on the target, converting each point from map to
 * screen coordinates first. The record is checked as a whole before its arrays are located, so a
 * malformed one leaves no partial drawing.
 */
#include "handheld/map/MapDrawContext.h"

#include "handheld/framework/DeviceContext.h"
#include "handheld/map/ShapeRecord.h"

void MapDrawContext::DrawShape(const std::uint8_t* record) const {
    DeviceContext* dc = target;
    // The length to check against comes from the record itself, so the caller must pass a pointer
    // to at least a readable record header.
    if (!dc || !record || !ShapeRecord::IsWellFormed(record, ShapeRecord::Size(record))) return;
    const std::int32_t type = ShapeRecord::Type(record);
    if (type < 1 || type > 3) return;
    const std::uint8_t *groups, *parts, *points, *attributes;
    ShapeRecord::LocateArrays(record, groups, parts, points, attributes);
    auto pixel = [&](std::uint32_t i, int& X, int& Y) {
        double x, y;
        ShapeRecord::PointAt(points, i, x, y);
        transform.MapToScreen(x, y);
        X = MapTransform::RoundPixel(x);
        Y = MapTransform::RoundPixel(y);
    };
    if (type == 1) {
        const std::uint32_t n = ShapeRecord::PointCount(record);
        for (std::uint32_t i = 0; i < n; ++i) {
            int X, Y;
            pixel(i, X, Y);
            // The four sides run from 2 pixels before the point to 2 pixels after it, with the
            // point in the middle.
            dc->Line(X - 2, Y - 2, X + 2, Y - 2);
            dc->Line(X + 2, Y - 2, X + 2, Y + 2);
            dc->Line(X + 2, Y + 2, X - 2, Y + 2);
            dc->Line(X - 2, Y + 2, X - 2, Y - 2);
        }
        return;
    }
    const std::uint32_t partCount = ShapeRecord::PartCount(record);
    for (std::uint32_t k = 0; k < partCount; ++k) {
        std::uint32_t first, end;
        ShapeRecord::PartRange(record, k, first, end);
        // An empty part has no first point to start from.
        if (first >= end) continue;
        int px, py;
        pixel(first, px, py);
        bool drew = false;
        for (std::uint32_t i = first + 1; i < end; ++i) {
            int X, Y;
            pixel(i, X, Y);
            // Vertices that fall on the pixel last drawn to are skipped, which saves calls when a
            // detailed shape is seen from far out.
            if (X == px && Y == py) continue;
            dc->Line(px, py, X, Y);
            px = X, py = Y;
            drew = true;
        }
        // A part that fits in one pixel: the line from that pixel to itself shows as the pixel.
        if (!drew) dc->SetPixel(px, py, dc->Pen());
    }
}
