#pragma once
// What a layer draws through: the device context that takes the drawing, the view's transform and
// the call that shows a partial picture with "Loading..." now and then during a long redraw. The
// engine makes one for each drawing pass; the raster layer needs nothing else of the engine.
#include <cstdint>
#include <functional>

#include "handheld/map/MapTransform.h"

class DeviceContext;

struct MapDrawContext {
    DeviceContext* target = nullptr;  // null: nothing is drawn
    MapTransform transform;
    std::function<void()> showLoading;

    void ShowLoading() const {
        if (showLoading) showLoading();
    }
    // Draws a shape record in the target's pen: each point as a small square, each part of a line
    // or polygon as its polyline. A malformed record draws nothing.
    void DrawShape(const std::uint8_t* record) const;
};
