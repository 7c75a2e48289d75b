// Drawing the map: the layers into the back buffer, then the back buffer and the overlays on the window.
#include <algorithm>
#include <cmath>

#include "handheld/framework/Util.h"
#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapDrawContext.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/RasterLayer.h"
#include "handheld/map/ShapeFile.h"

namespace {
// Cuts the fraction off instead of rounding, so the ends of the GPS and cursor marks below all
// convert in the same way.
constexpr auto TruncPixel = &MapTransform::TruncPixel;
}  // namespace

void CMapEngine::ResetLoadingTime() { lastLoadingTime_ = clock_(); }

// The drag offset moves only the place of the copy on the window; the source starts at 0, 0, so a
// finished picture can be shifted without drawing a layer again.
void CMapEngine::BlitBackBuffer() {
    if (windowDc_ && backBuffer_) windowDc_->BitBlt(dragDx_, dragDy_, width_, height_, *backBuffer_, 0, 0);
}

void CMapEngine::CreateBackBuffer() {
    // The buffer of the last redraw is drawn over while the size is the same; the context is new,
    // so every redraw starts from the default pen, brush and mix.
    if (!backBuffer_ || backBuffer_->width() != width_ || backBuffer_->height() != height_) {
        DestroyBackBuffer();
        backBuffer_ = std::make_unique<QImage>(width_, height_, QImage::Format_RGB32);
    }
    backDc_ = std::make_unique<DeviceContext>(*backBuffer_);
    backDc_->FillRect(0, 0, width_, height_, kWhite);
}

// The context draws into the image, so it goes first and the image after it.
void CMapEngine::DestroyBackBuffer() {
    backDc_.reset();
    backBuffer_.reset();
}

void CMapEngine::TargetBackBuffer() { targetDc_ = backDc_.get(); }

// The target returns to the window before the copy, so the overlays that Redraw draws next land on
// the window and not in the kept buffer.
void CMapEngine::PresentBackBuffer() {
    targetDc_ = windowDc_;
    BlitBackBuffer();
}

void CMapEngine::ShowLoading() {
    const std::uint32_t now = clock_();
    // Unsigned subtraction stays right when the clock wraps: from 4294967196 to 300 it gives 400,
    // still inside the wait of 500. drawLayers restarts the count, so a quick redraw shows no
    // text.
    if (std::uint32_t(now - lastLoadingTime_) <= 500) return;
    lastLoadingTime_ = now;
    if (!windowDc_) return;
    ++loadingRefreshes_;
    BlitBackBuffer();
    windowDc_->DrawText("Loading...", 0, 0, width_);
    if (loadingShown_) loadingShown_();
}

// A gesture in progress blocks ordinary redraws; calls with force pass, but stop after the status
// text, before the overlays. Layers are drawn only while valid_ is false; otherwise the kept
// buffer is copied at the drag offset.
void CMapEngine::Redraw(DeviceContext& dc, int dragDx, int dragDy, bool force) {
    if (tapMode_ != 0 && !force) return;
    targetDc_ = windowDc_ = &dc;
    dragDx_ = std::int16_t(std::clamp(dragDx, -32768, 32767));
    dragDy_ = std::int16_t(std::clamp(dragDy, -32768, 32767));
    if (valid_) {
        BlitBackBuffer();
    } else {
        if (width_ <= 0 || height_ <= 0) {  // no size yet: nothing can be drawn
            DestroyBackBuffer();
            return;
        }
        drawLayers();
    }
    const int w = width_, h = height_;
    // A shifted picture uncovers a strip on the side it moved away from: with w 240, dragDx_ 30
    // whitens x 0 to 30 and -30 whitens 210 to 240.
    if (dragDx_ > 0) dc.FillRect(0, 0, dragDx_, h, kWhite);
    if (dragDx_ < 0) dc.FillRect(w + dragDx_, 0, w, h, kWhite);
    if (dragDy_ > 0) dc.FillRect(0, 0, w, dragDy_, kWhite);
    if (dragDy_ < 0) dc.FillRect(0, h + dragDy_, w, h, kWhite);
    if (!statusText_.empty()) dc.DrawText(statusText_, 0, 0, w);
    if (force) return;

    const COLORREF previous = dc.SelectPen(overlayColour_);
    if (!hiliteRecord_.empty()) DrawShape(hiliteRecord_.data());
    if (drawnGeometry_)
        if (const std::uint8_t* r = drawnGeometry_->Encode(false)) DrawShape(r);
    // A position of exactly 0, 0 counts as not set, here and for the cursor below; a single zero
    // coordinate still draws.
    if (gpsX_ != 0 || gpsY_ != 0) {
        double sx = gpsX_, sy = gpsY_;
        MapToScreen(sx, sy);
        Util::DrawLine(dc, TruncPixel(sx - 3), TruncPixel(sy - 3), TruncPixel(sx + 3), TruncPixel(sy + 3));
        Util::DrawLine(dc, TruncPixel(sx - 3), TruncPixel(sy + 3), TruncPixel(sx + 3), TruncPixel(sy - 3));
        if (heading_ >= 0 && heading_ <= 360) {
            const double a = heading_ * M_PI / 180;
            Util::DrawLine(dc, TruncPixel(sx), TruncPixel(sy), TruncPixel(sx + 50 * std::sin(a)),
                           TruncPixel(sy + 50 * std::cos(a)));
        }
    }
    if (cursorX_ != 0 || cursorY_ != 0) {
        double sx = cursorX_, sy = cursorY_;
        MapToScreen(sx, sy);
        Util::DrawLine(dc, TruncPixel(sx), TruncPixel(sy - 3), TruncPixel(sx), TruncPixel(sy + 3));
        Util::DrawLine(dc, TruncPixel(sx - 3), TruncPixel(sy), TruncPixel(sx + 3), TruncPixel(sy));
    }
    dc.SelectPen(previous);
}

void CMapEngine::drawLayers() {
    CreateBackBuffer();
    ResetLoadingTime();
    TargetBackBuffer();

    // While an orthophoto background can be drawn, the scale keeps to the tile levels.
    const double snapped = SnapUnitsPerPixel(1.0 / scale_);
    bool rasterDrawable = false;
    for (int i = 0; i < layerCount_; ++i) rasterDrawable |= layers_[i]->IsRaster() && IsLayerDrawable(i);
    // Set before ComputeViewBox, so the box and the tiles go by the same scale. The loop below
    // asks IsLayerDrawable again, as a layer's scale limits may answer differently at the snapped
    // scale.
    if (rasterDrawable) scale_ = 1.0 / snapped;
    ComputeViewBox();

    // Lower indexes are drawn first and later layers cover them; IdentifyAtCursor searches in the
    // opposite order.
    for (int i = 0; i < layerCount_; ++i) {
        if (!IsLayerDrawable(i)) continue;
        CLayer& layer = *layers_[i];
        if (CRasterLayer* raster = layer.GetRasterLayer()) {
            raster->Draw(drawContext(), viewBox_.xmin, viewBox_.ymin, viewBox_.xmax, viewBox_.ymax, snapped);
        } else if (CShapeFile* shapes = layer.GetShapeFile(); shapes && targetDc_) {
            const COLORREF previous = targetDc_->SelectPen(layer.Colour());
            DrawVectorLayer(*shapes);
            targetDc_->SelectPen(previous);
        }
    }
    PresentBackBuffer();
    valid_ = true;
    ++layerRedraws_;
}

std::string CMapEngine::TakeTileRefusal() {
    // While tileRefusalTaken_ is set the loop does not start and the caller gets an empty string,
    // so one refusal is reported and not one for every redraw.
    for (int i = 0; i < layerCount_ && !tileRefusalTaken_; ++i)
        if (CRasterLayer* raster = layers_[i]->GetRasterLayer())
            if (std::string text = raster->TakeTileRefusal(); !text.empty()) {
                tileRefusalTaken_ = true;
                return text;
            }
    return std::string();
}

void CMapEngine::DrawVectorLayer(CShapeFile& file) {
    const MapDrawContext context = drawContext();
    file.Rewind();
    const std::uint8_t* record = nullptr;
    while (file.ReadNextShape(&viewBox_, record, nullptr)) {
        context.DrawShape(record);
        ShowLoading();
    }
}

void CMapEngine::DrawShape(const std::uint8_t* record) { drawContext().DrawShape(record); }

// Made anew for each use, because targetDc_ switches between buffer and window and the transform
// follows the current view. The callback holds this, so a context must not outlive the engine.
MapDrawContext CMapEngine::drawContext() {
    return {targetDc_, Transform(), [this] { ShowLoading(); }};
}
