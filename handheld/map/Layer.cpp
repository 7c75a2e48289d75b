/*
 * Owns exactly one of two readers, chosen by the type in the constructor, and passes questions on
 * to it.
 */
#include "handheld/map/Layer.h"

#include "handheld/map/RasterLayer.h"
#include "handheld/map/ShapeFile.h"

CLayer::CLayer(const std::filesystem::path& folder, std::int32_t type, std::string name, const std::string& file,
               double minScale, double maxScale, COLORREF colour)
    : type_(type), minScale_(minScale), maxScale_(maxScale), colour_(colour), name_(std::move(name)) {
    if (type == 0)
        raster_ = std::make_unique<CRasterLayer>(folder, file);
    else
        shapes_ = std::make_unique<CShapeFile>(folder, file);
}

// Defined here because the header only declares the two reader classes, and deleting them needs
// their full definitions.
CLayer::~CLayer() = default;

bool CLayer::IsValid() const { return raster_ ? raster_->IsOpen() : shapes_ && shapes_->IsOpen(); }

std::string CLayer::GetFieldNames() const { return shapes_ ? shapes_->FieldNames() : std::string(); }
