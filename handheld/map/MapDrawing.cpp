/*
 * Carries a drawn shape from an empty geometry to a record in the layer's file. BeginDrawing puts
 * the geometry into the engine, the engine's cursor adds the vertices, SaveDrawnShape encodes and
 * appends them, and EndDrawing discards the geometry. The engine's methods of the same names at
 * the end only forward to these functions.
 */
#include "handheld/map/MapDrawing.h"

#include <memory>

#include "handheld/framework/StdioFile.h"
#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/ShapeFile.h"
#include "platform/prompt/Prompter.h"

namespace MapDrawing {

bool BeginDrawing(CMapEngine& engine, int layerIndex) {
    // Dropped first, so a refused layer leaves no geometry of an earlier drawing behind.
    engine.SetDrawnGeometry(nullptr);
    CLayer* layer = engine.Layer(layerIndex);
    if (!layer || !layer->GetShapeFile()) return false;
    engine.SetDrawnGeometry(std::make_unique<CDrawnGeometry>(layer->Type()));
    return true;
}

bool IsDrawnGeometryValid(CMapEngine& engine) {
    return engine.DrawnGeometry() && engine.DrawnGeometry()->Encode(true) != nullptr;
}

const char* SaveDrawnShape(CMapEngine& engine, int layerIndex, const std::vector<std::string>& values) {
    CDrawnGeometry* g = engine.DrawnGeometry();
    CLayer* layer = engine.Layer(layerIndex);
    // With nothing to save the result is nullptr, the same as after a successful append.
    if (!g || !layer || !layer->GetShapeFile()) return nullptr;
    // Validation can refuse here too, for example a line with one vertex, and that shows the same
    // box; IsDrawnGeometryValid tells beforehand. The record belongs to the geometry, which stays
    // in the engine after the append.
    const std::uint8_t* record = g->Encode(true, values);
    if (!record) {  // a value longer than a record can hold
        prompt::MsgBox(stdio_file::kErrIo);
        return stdio_file::kErrIo;
    }
    const char* err = layer->GetShapeFile()->AppendShape(record);
    engine.InvalidateLayers();
    return err;
}

void EndDrawing(CMapEngine& engine) { engine.SetDrawnGeometry(nullptr); }

const char* DeleteHilited(CMapEngine& engine) {
    CLayer* layer = engine.HilitedLayer();
    if (!layer || engine.HilitedRecord().empty()) return nullptr;
    const char* err = layer->GetShapeFile() ? layer->GetShapeFile()->DeleteShape(engine.HilitedOffset()) : nullptr;
    engine.InvalidateLayers();
    // Comes after the deletion, which needs the highlighted offset that this resets. The highlight
    // goes even when the deletion fails.
    engine.ClearHilite();
    return err;
}

}  // namespace MapDrawing

bool CMapEngine::BeginDrawing(int layerIndex) { return MapDrawing::BeginDrawing(*this, layerIndex); }

bool CMapEngine::IsDrawnGeometryValid() { return MapDrawing::IsDrawnGeometryValid(*this); }

const char* CMapEngine::SaveDrawnShape(int layerIndex, const std::vector<std::string>& values) {
    return MapDrawing::SaveDrawnShape(*this, layerIndex, values);
}

void CMapEngine::EndDrawing() { MapDrawing::EndDrawing(*this); }

const char* CMapEngine::DeleteHilited() { return MapDrawing::DeleteHilited(*this); }
