// The stylus gesture (set the cursor, pan, zoom box) and identify under the cursor.
#include <algorithm>
#include <cmath>

#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/ShapeFile.h"

namespace {
// Keeps a position within the 16 bits of tapX_ and tapY_, so the casts in OnStylusDown lose
// nothing.
int stylusCoordinate(int v) { return std::clamp(v, 0, 65535); }
}  // namespace

// tapMode_ carries the gesture through the three handlers: 1 is undecided, 2 pan, 3 zoom box and 0
// no gesture. While it is not 0, a Redraw without force does nothing.
void CMapEngine::OnStylusDown(DeviceContext& dc, int x, int y) {
    targetDc_ = windowDc_ = &dc;
    tapMode_ = 1;
    tapX_ = std::uint16_t(stylusCoordinate(x));
    tapY_ = std::uint16_t(stylusCoordinate(y));
    DrawTapHint("<-Pan | Set | Zoom->", tapX_, tapY_);
}

void CMapEngine::DrawTapHint(const std::string& text, int x, int y) {
    if (!windowDc_) return;
    const int w = windowDc_->MeasureText(text).width();
    // Centred on x, then pushed inside the window: with w 100 and width_ 240, x 20 gives left 0
    // and x 220 gives 140.
    int left = x - w / 2;
    if (left < 0) left = 0;
    if (left + w >= width_) left = width_ - w;
    windowDc_->DrawText(text, left, y, left + w, true);
}

void CMapEngine::OnStylusMove(DeviceContext& dc, int x, int y) {
    targetDc_ = windowDc_ = &dc;
    x = stylusCoordinate(x);
    y = stylusCoordinate(y);
    // Only sideways movement of more than 3 pixels decides the mode, which then stays until the
    // stylus is lifted: from tapX_ 100, 103 is still a tap, 104 starts the zoom box and 96 the
    // pan.
    if (tapMode_ == 1) {
        if (x > tapX_ + 3)
            tapMode_ = 3;
        else if (x < tapX_ - 3)
            tapMode_ = 2;
    }
    if (tapMode_ == 2) {
        Redraw(dc, std::int16_t(x - tapX_), std::int16_t(y - tapY_), true);
    } else if (tapMode_ == 3) {
        // The plain map is put back first, which removes the rectangle of the previous move.
        Redraw(dc, 0, 0, true);
        const COLORREF pen = dc.SelectPen(kBlack), brush = dc.SelectBrush(kWhite);
        const auto mix = dc.SetMix(DeviceContext::Mix::XorPen);
        dc.Rectangle(std::min<int>(tapX_, x), std::min<int>(tapY_, y), std::max<int>(tapX_, x),
                     std::max<int>(tapY_, y));
        dc.SetMix(mix);
        dc.SelectPen(pen);
        dc.SelectBrush(brush);
    }
}

void CMapEngine::OnStylusUp(DeviceContext& dc, int x, int y) {
    targetDc_ = windowDc_ = &dc;
    // Both points are converted before Pan or ZoomToExtent can change the view they belong to. Pan
    // gets down minus up: at scale 2, a drag from x 100 to 130 passes -15 map units.
    double x0 = tapX_, y0 = tapY_, x1 = stylusCoordinate(x), y1 = stylusCoordinate(y);
    ScreenToMap(x0, y0);
    ScreenToMap(x1, y1);
    const int mode = tapMode_;
    // Cleared before the Redraw below, which would return at once while a mode is set.
    tapMode_ = 0;
    if (mode == 1)
        SetCursorPosition(x1, y1);
    else if (mode == 2)
        Pan(x0 - x1, y0 - y1);
    else if (mode == 3)
        ZoomToExtent(x0, y0, x1, y1);
    if (mode >= 1 && mode <= 3) Redraw(dc, 0, 0, false);
}

void CMapEngine::IdentifyAtCursor() {
    if (!hiliteRecord_.empty()) return;  // a search hit stays highlighted
    ComputeViewBox();
    ClearHilite();
    std::vector<std::uint8_t> record;
    std::uint32_t offset = 0;
    // Goes from the top layer down and ends at the first hit, so the shape found is from the layer
    // drawn last.
    for (int i = layerCount_ - 1; i >= 0 && hiliteRecord_.empty(); --i) {
        CShapeFile* shapes = layers_[i]->GetShapeFile();
        if (shapes && IsLayerDrawable(i) && FindAtCursor(*shapes, record, offset))
            SetHilite(layers_[i].get(), record.data(), offset);
    }
}

void CMapEngine::IdentifyOnLayer(int index) {
    ComputeViewBox();
    ClearHilite();
    CLayer* layer = Layer(index);
    CShapeFile* shapes = layer ? layer->GetShapeFile() : nullptr;
    std::vector<std::uint8_t> record;
    std::uint32_t offset = 0;
    if (shapes && FindAtCursor(*shapes, record, offset)) SetHilite(layer, record.data(), offset);
}

bool CMapEngine::FindAtCursor(CShapeFile& file, std::vector<std::uint8_t>& record, std::uint32_t& offset) {
    file.Rewind();
    // Four pixels in map units: at scale 0.5 this is 8. The box only preselects records; HitTest
    // decides.
    const double tol = 4.0 / scale_;
    const ShapeRecord::Box box{cursorX_ - tol, cursorY_ - tol, cursorX_ + tol, cursorY_ + tol};
    const std::uint8_t* r = nullptr;
    std::uint32_t at = 0;
    while (file.ReadNextShape(&box, r, &at)) {
        if (HitTest(r)) {
            // Copied, so the result does not hang on the pointer the reader handed out.
            record.assign(r, r + ShapeRecord::Size(r));
            offset = at;
            return true;
        }
    }
    return false;
}

bool CMapEngine::HitTest(const std::uint8_t* record) const {
    if (!record || !ShapeRecord::IsWellFormed(record, ShapeRecord::Size(record))) return false;
    const double tol = 4.0 / scale_, cx = cursorX_, cy = cursorY_;
    const std::uint8_t *groups, *parts, *points, *attributes;
    ShapeRecord::LocateArrays(record, groups, parts, points, attributes);
    const std::int32_t type = ShapeRecord::Type(record);
    const std::uint32_t partCount = ShapeRecord::PartCount(record);
    if (type == 2) {
        for (std::uint32_t k = 0; k < partCount; ++k) {
            std::uint32_t first, end;
            ShapeRecord::PartRange(record, k, first, end);
            // Comparing i + 1 with end also covers an empty part, where end - 1 could wrap round.
            for (std::uint32_t i = first; i + 1 < end; ++i) {
                double px, py, qx, qy;
                ShapeRecord::PointAt(points, i, px, py);
                ShapeRecord::PointAt(points, i + 1, qx, qy);
                if (!(std::min(px, qx) - tol <= cx && cx <= std::max(px, qx) + tol && std::min(py, qy) - tol <= cy &&
                      cy <= std::max(py, qy) + tol))
                    continue;
                // The enlarged box of the segment already settles a vertical or horizontal one,
                // and returning here keeps the two divisions below from dividing by zero.
                if (px == qx || py == qy) return true;
                // Measures straight up or down at the cursor's x, and the next line sideways at
                // its y: from 0, 0 to 10, 5 with the cursor at 4, 3, the line is at y 2, so the
                // gap is 1.
                if (std::fabs(py + (cx - px) * (qy - py) / (qx - px) - cy) <= tol) return true;
                if (std::fabs(px + (cy - py) * (qx - px) / (qy - py) - cx) <= tol) return true;
            }
        }
        return false;
    }
    if (type == 3) {
        int crossings = 0;
        for (std::uint32_t k = 0; k < partCount; ++k) {
            std::uint32_t first, end;
            ShapeRecord::PartRange(record, k, first, end);
            for (std::uint32_t i = first; i + 1 < end; ++i) {
                double px, py, qx, qy;
                ShapeRecord::PointAt(points, i, px, py);
                ShapeRecord::PointAt(points, i + 1, qx, qy);
                if (px <= cx && qx <= cx) continue;
                // Counts edges crossed by a ray from the cursor to the right. An end exactly at cy
                // belongs to the upper side, so a shared vertex is not counted twice, and py and
                // qy always differ in the division below.
                if (!((py >= cy && qy < cy) || (py < cy && qy >= cy))) continue;
                if (px + (qx - px) * (cy - py) / (qy - py) > cx) ++crossings;
            }
        }
        // Odd means inside: a square from 0, 0 to 10, 10 with the cursor at 4, 4 gives one
        // crossing, at x 10. A hole around the cursor adds another, so the result is outside.
        return crossings % 2 == 1;
    }
    const std::uint32_t n = ShapeRecord::PointCount(record);
    for (std::uint32_t i = 0; i < n; ++i) {
        double px, py;
        ShapeRecord::PointAt(points, i, px, py);
        if (std::fabs(px - cx) < tol && std::fabs(py - cy) < tol) return true;
    }
    return false;
}

std::string CMapEngine::GetHilitedAttributes(const std::string& separator) const {
    std::string text;
    if (hiliteRecord_.empty()) return text;
    // The separator follows every value, the last one too: a and b with a comma give "a,b,".
    ShapeRecord::ForEachAttribute(hiliteRecord_.data(), [&](const std::string& value) {
        text += value;
        text += separator;
    });
    return text;
}
