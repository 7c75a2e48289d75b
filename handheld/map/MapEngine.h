#pragma once
// The map of the handheld program: the view (centre and scale), the layers of the comune folder,
// the back buffer with the overlays drawn over it, the stylus interaction, the attribute search
// (its state in CMapSearch) and the shape being drawn (the steps in MapDrawing).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "handheld/framework/DeviceContext.h"
#include "handheld/map/MapSearch.h"
#include "handheld/map/MapTransform.h"
#include "handheld/map/ShapeRecord.h"

class CLayer;
class CShapeFile;
class CDrawnGeometry;
struct MapDrawContext;

class CMapEngine {
public:
    static constexpr int kMaxLayers = 9;
    // The scale stays within these bounds (pixels per map unit), so every transform stays finite.
    static constexpr double kMinScale = 1.0 / (1 << 24);
    static constexpr double kMaxScale = double(1 << 24);

    CMapEngine();
    virtual ~CMapEngine();
    CMapEngine(const CMapEngine&) = delete;
    CMapEngine& operator=(const CMapEngine&) = delete;

    // --- view ---
    void SetProjectFolder(const std::filesystem::path& folder) { projectFolder_ = folder; }
    const std::filesystem::path& ProjectFolder() const { return projectFolder_; }
    void SetClientSize(int width, int height);
    void ZoomToExtent(double x1, double y1, double x2, double y2);
    void SetDefaultView();
    void ZoomIn();
    void ZoomOut();
    void Pan(double dx, double dy);
    void CenterOn(double x, double y);
    void ZoomHilited();
    void CenterHilited();
    MapTransform Transform() const { return {centreX_, centreY_, scale_, width_, height_}; }
    void MapToScreen(double& x, double& y) const { Transform().MapToScreen(x, y); }
    void ScreenToMap(double& x, double& y) const { Transform().ScreenToMap(x, y); }
    void SetGpsPosition(double x, double y);
    void GetGpsPosition(double& x, double& y) const { x = gpsX_, y = gpsY_; }
    void SetCursorPosition(double x, double y);
    void GetCursorPosition(double& x, double& y) const { x = cursorX_, y = cursorY_; }
    void SetHeading(double degrees) { heading_ = degrees; }
    double Heading() const { return heading_; }
    void SetStatusText(const std::string& text) { statusText_ = text; }
    const std::string& StatusText() const { return statusText_; }
    void InvalidateLayers() { valid_ = false; }

    double Scale() const { return scale_; }
    double CenterX() const { return centreX_; }
    double CenterY() const { return centreY_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsValid() const { return valid_; }
    // The map rectangle of the client area, as last computed.
    const ShapeRecord::Box& ViewBox() const { return viewBox_; }
    void ComputeViewBox();
    // Map units per pixel snapped to the orthophoto levels: 1, 2, 4 ... 128, or u itself from 192 on.
    static double SnapUnitsPerPixel(double u);

    // --- project file and layers ---
    void LoadProject(const std::string& fileName);
    void AddLayer(std::unique_ptr<CLayer> layer);
    int LayerCount() const { return layerCount_; }
    CLayer* Layer(int index) const { return index >= 0 && index < layerCount_ ? layers_[index].get() : nullptr; }
    bool IsLayerInScale(int index) const;
    bool IsLayerDrawable(int index) const;
    void GetProjectExtent(double& xmin, double& ymin, double& xmax, double& ymax) const {
        xmin = projectExtent_[0], ymin = projectExtent_[1], xmax = projectExtent_[2], ymax = projectExtent_[3];
    }

    // --- drawing ---
    void Redraw(DeviceContext& dc, int dragDx, int dragDy, bool force);
    void ShowLoading();
    void ResetLoadingTime();
    // Draws a shape record into the current target in its pen (MapDrawContext::DrawShape).
    void DrawShape(const std::uint8_t* record);
    bool HasBackBuffer() const { return backBuffer_ != nullptr; }
    const QImage* BackBuffer() const { return backBuffer_.get(); }
    // Milliseconds within the hour; tests replace it.
    void SetClock(std::function<std::uint32_t()> clock) { clock_ = std::move(clock); }
    static std::uint32_t SystemClock();
    // Counts full redraws of the layers, so callers can tell a copy of the back buffer from a redraw.
    int LayerRedrawCount() const { return layerRedraws_; }
    // Called after a partial picture with "Loading..." went to the window's device context, so the
    // window can put it on the screen while the redraw goes on.
    void SetLoadingShownHook(std::function<void()> hook) { loadingShown_ = std::move(hook); }
    // Counts the partial pictures shown with "Loading...".
    int LoadingRefreshCount() const { return loadingRefreshes_; }
    // The box text naming the first map tile found to be no regular file (CRasterLayer), once in
    // the map's life; empty otherwise. For the window to show after a drawing, never inside one.
    std::string TakeTileRefusal();

    // --- stylus and identify ---
    void OnStylusDown(DeviceContext& dc, int x, int y);
    void OnStylusMove(DeviceContext& dc, int x, int y);
    void OnStylusUp(DeviceContext& dc, int x, int y);
    void DrawTapHint(const std::string& text, int x, int y);
    int TapMode() const { return tapMode_; }
    void ClearHilite();
    void IdentifyAtCursor();
    void IdentifyOnLayer(int index);
    // The first record of the file that the hit test accepts, copied, with its offset.
    bool FindAtCursor(CShapeFile& file, std::vector<std::uint8_t>& record, std::uint32_t& offset);
    bool HitTest(const std::uint8_t* record) const;
    std::string GetHilitedAttributes(const std::string& separator) const;
    // Highlights a copy of the record (identify, search).
    void SetHilite(CLayer* layer, const std::uint8_t* record, std::uint32_t offset);
    CLayer* HilitedLayer() const { return hiliteLayer_; }
    const std::vector<std::uint8_t>& HilitedRecord() const { return hiliteRecord_; }
    std::uint32_t HilitedOffset() const { return hiliteOffset_; }

    // --- attribute search: the first matching live record of a vector layer highlighted ---
    void Search(int layerIndex, const std::vector<SearchCondition>& conditions);
    // Continues the last search after its last hit.
    void SearchNext();
    const CMapSearch& LastSearch() const { return search_; }
    // The search's record scan and its test of one record (CMapSearch).
    static std::optional<CMapSearch::Found> FindRecord(CShapeFile& file, int firstIndex,
                                                       const std::vector<SearchCondition>& conditions) {
        return CMapSearch::FindRecord(file, firstIndex, conditions);
    }
    static bool MatchRecord(const std::uint8_t* record, const std::vector<SearchCondition>& conditions) {
        return CMapSearch::MatchRecord(record, conditions);
    }

    // --- the shape being drawn (owned; null when none) ---
    void SetDrawnGeometry(std::unique_ptr<CDrawnGeometry> geometry);
    CDrawnGeometry* DrawnGeometry() const { return drawnGeometry_.get(); }
    // A new geometry of the layer's type; false (and no geometry) for a raster layer.
    bool BeginDrawing(int layerIndex);
    bool IsDrawnGeometryValid();
    // Appends the geometry with the values as its attributes to the layer's file: the error text,
    // or nullptr.
    const char* SaveDrawnShape(int layerIndex, const std::vector<std::string>& values);
    void EndDrawing();
    // Marks the highlighted shape's record deleted: the error text, or nullptr.
    const char* DeleteHilited();

private:
    // The steps of Redraw. The back buffer keeps its picture while the size stays the same.
    void drawLayers();
    void DrawVectorLayer(CShapeFile& file);
    void CreateBackBuffer();
    void DestroyBackBuffer();
    void TargetBackBuffer();
    // Target the window again and copy the back buffer to it.
    void PresentBackBuffer();
    // Copies the whole back buffer to the window at the drag offset.
    void BlitBackBuffer();
    // Drawing into the current target with the current view.
    MapDrawContext drawContext();

    DeviceContext* targetDc_ = nullptr;
    bool valid_ = false;
    std::int16_t width_ = 0, height_ = 0;
    double centreX_ = 0, centreY_ = 0;
    double scale_ = 1.0;
    std::array<double, 4> pendingExtent_{};
    std::array<double, 4> projectExtent_{};
    std::string statusText_;
    std::uint32_t lastLoadingTime_ = 0;
    DeviceContext* windowDc_ = nullptr;
    std::unique_ptr<QImage> backBuffer_;
    std::unique_ptr<DeviceContext> backDc_;
    std::int16_t dragDx_ = 0, dragDy_ = 0;
    ShapeRecord::Box viewBox_;
    std::uint16_t layerCount_ = 0;
    std::unique_ptr<CLayer> layers_[kMaxLayers];
    double gpsX_ = 0, gpsY_ = 0;
    double cursorX_ = 0, cursorY_ = 0;
    CLayer* hiliteLayer_ = nullptr;
    std::vector<std::uint8_t> hiliteRecord_;
    std::uint32_t hiliteOffset_ = 0;
    COLORREF overlayColour_ = MakeColour(255, 0, 0);
    double heading_ = -1.0;
    std::filesystem::path projectFolder_;
    std::uint16_t tapX_ = 0, tapY_ = 0;
    std::int32_t tapMode_ = 0;
    std::unique_ptr<CDrawnGeometry> drawnGeometry_;
    std::function<std::uint32_t()> clock_;
    std::function<void()> loadingShown_;
    int layerRedraws_ = 0;
    int loadingRefreshes_ = 0;
    bool tileRefusalTaken_ = false;
    CMapSearch search_{*this};
};
