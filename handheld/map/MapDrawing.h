#pragma once
// Drawing a shape on a vector layer of the map engine and deleting the highlighted shape; the
// engine's BeginDrawing, IsDrawnGeometryValid, SaveDrawnShape, EndDrawing and DeleteHilited run
// these steps.
#include <string>
#include <vector>

class CMapEngine;

namespace MapDrawing {

// Starts a new geometry of the layer's type; false (and no geometry) for a raster layer.
bool BeginDrawing(CMapEngine& engine, int layerIndex);
bool IsDrawnGeometryValid(CMapEngine& engine);
// Appends the geometry with the values as its attributes to the layer's file. The error text, or
// nullptr; a failed append leaves the file as it was.
const char* SaveDrawnShape(CMapEngine& engine, int layerIndex, const std::vector<std::string>& values);
void EndDrawing(CMapEngine& engine);
// Marks the highlighted shape's record deleted; the error text, or nullptr.
const char* DeleteHilited(CMapEngine& engine);

}  // namespace MapDrawing
