#pragma once
// The map window: the only child of the main frame. It owns the map engine, the GPS receiver and
// the compass, holds the current parcel, runs the GPS, one-shot and compass timers and carries
// the handlers of the commands of menu 128.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "handheld/map/MapEngine.h"
#include "platform/forms/Clock.h"

class CCompass;
class CGpsReceiver;
class QDialog;
struct sqlite3;

// What the map window takes from the application object.
struct MapContext {
    sqlite3* db = nullptr;                 // the comune database
    std::filesystem::path comuneFolder;    // data root / tarvo / COD_NAZIONALE
    std::filesystem::path photoFolder;     // comune folder / PHOTO
    std::string codAgronomo;
};

// Dialogs of the parcel work that open on the current parcel; a command whose dialog is not set
// does its checks and opens nothing.
struct ParcelDialogs {
    std::function<bool(std::string& idPart)> selectParcel;  // true after OK, with the chosen ID_PART
    std::function<void(const std::string& idPart)> parcelInfo;
    std::function<void(const std::string& idPart)> landUse;
    std::function<void(const std::string& idPart)> fag;
    std::function<void(const std::string& idPart)> norms;
    std::function<void(const std::string& codAgronomo, const std::filesystem::path& photoFolder,
                       const std::string& prefix, CCompass& compass, CMapEngine& engine)>
        photo;
};

class CMapWnd : public QWidget {
public:
    enum : unsigned { kGpsTimer = 1, kFrontTimer = 969, kCompassTimer = 2 };

    explicit CMapWnd(MapContext context, QWidget* parent = nullptr);
    ~CMapWnd() override;

    // Points the engine at the comune folder, loads its project and takes the default view.
    bool PreCreateWindow();
    // PreCreateWindow, then the GPS timer and the one-shot timer.
    bool Create();

    // Command routing: true when the window handles the id. A disabled command does nothing;
    // every other runs its handler below.
    bool OnCommand(unsigned id);
    // The update handlers: false when the window has none for the id.
    bool OnUpdateCommand(unsigned id, bool& enabled, bool& checked) const;

    // Painting (from paintEvent only), the stylus in client pixels and the size, from Qt's events.
    void OnPaint();
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnSize();
    void OnTimer(unsigned id);

    // "View"
    void OnDefaultView();
    void OnLayers();
    void OnCenterGpsPos();
    void OnCenterCursorPos();
    void OnZoomHilited();
    void OnCenterHilited();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomInAlt();   // no menu item, key or button reaches it
    void OnZoomOutAlt();  // the same
    // "&Commands"
    void OnCursorOnGps();
    void OnShowInformation();
    void OnSearch();
    void OnSearchNext();
    void OnDrawShape();
    void OnDeleteHilited();
    void OnEndDraw();
    void OnGpsTrace();
    void OnGpsDebug();
    void OnChangeFuse();
    void OnCompassCalib();
    void OnCompassOnOff();
    // "Work"
    void OnCurrentParcelByPoint();
    void OnCurrentParcelFromList();
    void OnCurrentParcelInfo();
    void OnSurveyEligibility();
    void OnSurveyFag();
    void OnSurveyCompliance();
    void OnFieldPhoto();
    void OnFinishParcelWork();
    void OnStatistics();

    void SetCurrentParcel(const std::string& idPart, bool zoom);
    void ShowParcelInfo(const std::string& idPart);
    // Redraws the map and asks for a repaint; then the box of a tile found no regular file, once
    // (as after the stylus; a paint that redraws leaves that box for after the paint).
    void RedrawMap();

    CMapEngine m_engine;
    int m_drawLayer = -1;
    bool m_drawing = false;
    std::vector<std::string> m_unsavedValues;  // the attributes of a drawn shape whose save failed
    std::string m_strPhotoPrefix, m_strIdPart, m_strTipoLavo;
    std::unique_ptr<CGpsReceiver> m_gps;
    std::unique_ptr<CCompass> m_compass;
    bool m_gpsDebug = false;
    bool m_gpsTrace = false;
    unsigned m_gpsTimer = 0;
    int m_fuse = 2;
    unsigned m_compassTimer = 0;

    ParcelDialogs dialogs;
    // Runs the map's own Qt dialogs (layers, shape information, compass calibration) modally;
    // tests replace it so that nothing blocks.
    std::function<int(QDialog&)> runDialog;
    // The frame's title.
    std::function<void(const std::string&)> setTitle;

    const QImage& Surface() const { return surface_; }
    bool TimerSet(unsigned id) const { return timers_.isSet(id); }

    // The status text of a GPS tick in trace mode.
    static std::string TraceText(bool fix, int satellites, double longitude, double latitude);
    // The status line of a fix the zone refuses (more than six degrees from its meridian), after
    // the trace text in trace mode.
    static constexpr const char* kOutsideZoneText = "GPS fuori zona";

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void ensureSurface();
    void resetGpsTimer();
    void centreOn(double x, double y);
    void zoomToParcel(const std::string& idPart, bool warnMissing);
    bool requireParcel();
    // The survey commands: the warning when TIPO_LAVO does not ask for it, then its dialog.
    void survey(bool compliance, const std::function<void(const std::string&)>& dialog);
    void onSearchResult();
    // The box naming the first tile that is no regular file, when one is waiting.
    void showTileRefusal();

    MapContext ctx_;
    forms::TimerIds timers_;
    QImage surface_;
    bool inPaint_ = false;
};
