/*
 * Keeps the view as a centre in map units, a scale in pixels per map unit and a client size, along
 * with the cursor, the GPS position and the highlighted record. Changes of the view clear valid_
 * to ask for the layers to be drawn again, while moving the cursor or the GPS position leaves it
 * alone. Values that are not finite are kept out of the centre and the scale.
 */
#include "handheld/map/MapEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/Layer.h"

namespace {
double clampScale(double s) {
    if (!(s > CMapEngine::kMinScale)) return CMapEngine::kMinScale;  // also NaN
    return std::min(s, CMapEngine::kMaxScale);
}
bool finite4(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}
}  // namespace

CMapEngine::CMapEngine() : clock_(&CMapEngine::SystemClock) {}

CMapEngine::~CMapEngine() = default;

std::uint32_t CMapEngine::SystemClock() {
    // Minutes, seconds and milliseconds of the clock: the milliseconds within the hour.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // Starts again at 0 after 3599999, so a later reading can be smaller than an earlier one.
    return std::uint32_t(ms % 3600000);
}

void CMapEngine::SetClientSize(int width, int height) {
    // The limit is the largest value of the 16-bit fields, so the casts below lose nothing.
    width = std::clamp(width, 0, 32767);
    height = std::clamp(height, 0, 32767);
    if (width == width_ && height == height_) return;
    width_ = std::int16_t(width);
    height_ = std::int16_t(height);
    valid_ = false;
    // Four zeros mean that no extent is waiting.
    if (pendingExtent_[0] != 0 || pendingExtent_[1] != 0 || pendingExtent_[2] != 0 || pendingExtent_[3] != 0) {
        auto e = pendingExtent_;
        ZoomToExtent(e[0], e[1], e[2], e[3]);
    }
    pendingExtent_ = {};
}

void CMapEngine::ZoomToExtent(double x1, double y1, double x2, double y2) {
    // Without a size only the scale has to wait; the centre is still set below.
    if (width_ == 0 || height_ == 0) pendingExtent_ = {x1, y1, x2, y2};
    const double w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // The corners may come in either order. A box without width or height, such as that of a
    // single point, changes neither centre nor scale. The differences are tested as well, since
    // two finite values can lie too far apart for a double.
    if (finite4(x1, y1, x2, y2) && w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) {
        centreX_ = (x1 + x2) * 0.5;
        centreY_ = (y1 + y2) * 0.5;
        // With no size yet this would be 0; the pending extent repairs it on the first size.
        if (width_ != 0 && height_ != 0) scale_ = clampScale(std::min(width_ / w, height_ / h));
    }
    valid_ = false;
}

void CMapEngine::SetDefaultView() {
    ZoomToExtent(projectExtent_[0], projectExtent_[1], projectExtent_[2], projectExtent_[3]);
}

void CMapEngine::ZoomIn() {
    scale_ = clampScale(scale_ * 2.0);
    valid_ = false;
}

void CMapEngine::ZoomOut() {
    scale_ = clampScale(scale_ * 0.5);
    valid_ = false;
}

void CMapEngine::Pan(double dx, double dy) {
    if (dx == 0 && dy == 0) return;
    // A move that would overflow either coordinate is dropped whole, not for one axis only.
    if (std::isfinite(centreX_ + dx) && std::isfinite(centreY_ + dy)) {
        centreX_ += dx;
        centreY_ += dy;
    }
    valid_ = false;
}

void CMapEngine::CenterOn(double x, double y) {
    if (std::isfinite(x) && std::isfinite(y)) {
        centreX_ = x;
        centreY_ = y;
    }
    valid_ = false;
}

void CMapEngine::ZoomHilited() {
    if (hiliteRecord_.empty()) return;
    auto b = ShapeRecord::Bounds(hiliteRecord_.data());
    ZoomToExtent(b.xmin, b.ymin, b.xmax, b.ymax);
}

void CMapEngine::CenterHilited() {
    if (hiliteRecord_.empty()) return;
    auto b = ShapeRecord::Bounds(hiliteRecord_.data());
    CenterOn((b.xmin + b.xmax) * 0.5, (b.ymin + b.ymax) * 0.5);
}

void CMapEngine::SetGpsPosition(double x, double y) {
    gpsX_ = x;
    gpsY_ = y;
}

// While a shape is being drawn, each new cursor position also becomes a vertex of it.
void CMapEngine::SetCursorPosition(double x, double y) {
    ClearHilite();
    cursorX_ = x;
    cursorY_ = y;
    if (drawnGeometry_) drawnGeometry_->AddVertex(x, y);
}

void CMapEngine::ComputeViewBox() {
    // The bottom left and top right pixels, in the order in which the box takes its corners; the
    // last pixel is one less than the size.
    double x1 = 0, y1 = height_ - 1, x2 = width_ - 1, y2 = 0;
    ScreenToMap(x1, y1);
    ScreenToMap(x2, y2);
    viewBox_ = {x1, y1, x2, y2};
}

double CMapEngine::SnapUnitsPerPixel(double u) {
    if (u < 1.5) return 1;
    // Each limit lies midway between two levels: 2.9 gives 2, 3 gives 4, 5.9 gives 4 and 6 gives
    // 8. The last limit is 192, for level 128.
    double limit = 3, level = 2;
    for (; level <= 128; level *= 2, limit *= 2)
        if (u < limit) return level;
    return u;
}

void CMapEngine::SetDrawnGeometry(std::unique_ptr<CDrawnGeometry> geometry) { drawnGeometry_ = std::move(geometry); }

void CMapEngine::ClearHilite() {
    hiliteLayer_ = nullptr;
    hiliteRecord_.clear();
    hiliteOffset_ = 0;
}

void CMapEngine::SetHilite(CLayer* layer, const std::uint8_t* record, std::uint32_t offset) {
    hiliteLayer_ = layer;
    // The size is read from the record, so it must be well formed, and it must not point into
    // hiliteRecord_, which is being overwritten. The layer is only pointed to and has to outlive
    // the highlight.
    hiliteRecord_.assign(record, record + ShapeRecord::Size(record));
    hiliteOffset_ = offset;
}
