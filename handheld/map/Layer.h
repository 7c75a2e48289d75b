#pragma once
// One map layer of the project: an orthophoto background or a vector layer, with its scale range,
// colour and visibility.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "handheld/framework/DeviceContext.h"
#include "handheld/map/ShapeRecord.h"

class CShapeFile;
class CRasterLayer;

class CLayer {
public:
    // Type 0 opens a raster layer on folder / file, every other type a vector layer file.
    CLayer(const std::filesystem::path& folder, std::int32_t type, std::string name, const std::string& file,
           double minScale, double maxScale, COLORREF colour);
    ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    bool IsValid() const;
    bool IsRaster() const { return raster_ != nullptr; }
    // The names line of the vector layer's properties file; empty for a raster layer.
    std::string GetFieldNames() const;
    CShapeFile* GetShapeFile() const { return shapes_.get(); }
    CRasterLayer* GetRasterLayer() const { return raster_.get(); }

    std::int32_t Type() const { return type_; }
    double MinScale() const { return minScale_; }
    double MaxScale() const { return maxScale_; }
    COLORREF Colour() const { return colour_; }
    const std::string& Name() const { return name_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }

private:
    std::unique_ptr<CShapeFile> shapes_;
    std::unique_ptr<CRasterLayer> raster_;
    std::int32_t type_;
    double minScale_, maxScale_;
    COLORREF colour_;
    bool visible_ = true;
    std::string name_;
};
