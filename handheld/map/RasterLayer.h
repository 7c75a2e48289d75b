#pragma once
// The orthophoto background: a grid of JPEG tiles at two zoom levels, listed in a tile index file
// that stays open for the layer's life. Tiles are decoded at each full redraw, never cached.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

class CMapEngine;

class CRasterLayer {
public:
    // Opens folder / fileName for reading; a failure (or a name that is not a plain file name)
    // shows "Error opening file".
    CRasterLayer(const std::filesystem::path& folder, const std::string& fileName);
    virtual ~CRasterLayer();
    CRasterLayer(const CRasterLayer&) = delete;
    CRasterLayer& operator=(const CRasterLayer&) = delete;

    bool IsOpen() const { return index_ != nullptr; }
    const std::string& Base() const { return base_; }

    // Draws the tiles that meet the view box into the engine's target at `unitsPerPixel`, the
    // snapped map units per screen pixel.
    void Draw(CMapEngine& engine, double xmin, double ymin, double xmax, double ymax, double unitsPerPixel);

private:
    std::FILE* index_ = nullptr;
    std::filesystem::path folder_;
    std::string base_;
};
