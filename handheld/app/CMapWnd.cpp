/*
 * Draws the map into an off-screen image, feeds stylus, timer and menu input to the map engine,
 * and keeps the current parcel on which the work commands act. Handlers change engine state first
 * and then call RedrawMap, which renders into surface_; a paint copies that image and renders by
 * itself only after a size change or without a back buffer. Menu commands enter through OnCommand,
 * which looks up a handler table and asks OnUpdateCommand whether drawing mode blocks the id. The
 * GPS and compass reach the engine only through OnTimer. Create must run before any timer ticks,
 * and SetCurrentParcel must have accepted a parcel before the survey commands open their dialogs.
 */
#include "handheld/app/CMapWnd.h"

#include <algorithm>
#include <charconv>

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "handheld/app/CPelandraApp.h"
#include "handheld/app/CommandIds.h"
#include "handheld/app/LayersDlg.h"
#include "handheld/app/ShapeInfoDlg.h"
#include "handheld/devices/CCompass.h"
#include "handheld/devices/CCompassCalibrationDlg.h"
#include "handheld/devices/CGaussBoagaConverter.h"
#include "handheld/devices/CGpsReceiver.h"
#include "handheld/inspection/CFagDlg.h"
#include "handheld/inspection/CLandUseDlg.h"
#include "handheld/inspection/CNormsDlg.h"
#include "handheld/inspection/CParcelInfoDlg.h"
#include "handheld/inspection/CParcelSelectDlg.h"
#include "handheld/inspection/CPhotoDlg.h"
#include "handheld/inspection/CSearchDlg.h"
#include "handheld/inspection/CShapeAttributesDlg.h"
#include "handheld/inspection/ParcelWork.h"
#include "handheld/map/Layer.h"
#include "platform/forms/Dispatch.h"
#include "platform/prompt/Prompter.h"

namespace {

constexpr const char* kWarning = "Warning";

// Six decimals with a point whatever the locale, so 11.25 becomes "11.250000". The buffer is ample
// for degrees: "-180.000000" takes 11 of its 64 characters.
std::string fixed6(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

// Stylus positions outside the window (the press grabs the stylus) stay at its edge.
int stylus(double v) { return static_cast<int>(std::clamp(v, 0.0, 65535.0)); }

// Both strings go through QString as UTF-8, so the comparison also folds the case of letters
// outside ASCII.
bool sameNoCase(const std::string& a, const char* b) {
    return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

void warn(const std::string& text) { prompt::MsgBox(text, prompt::OKOnly, kWarning); }

}  // namespace

// The timer ids report to OnTimer through the lambda. The dialog functions set here are defaults
// that a caller may replace; they capture this and read ctx_ when a command runs, not now.
CMapWnd::CMapWnd(MapContext context, QWidget* parent)
    : QWidget(parent), ctx_(std::move(context)), timers_([this](unsigned id) { OnTimer(id); }) {
    m_gps = std::make_unique<CGpsReceiver>();
    m_compass = std::make_unique<CCompass>();
    runDialog = [](QDialog& d) { return d.exec(); };
    // idPart is written only after OK, so a cancelled list leaves the caller's string as it was.
    dialogs.selectParcel = [this](std::string& idPart) {
        CParcelSelectDlg dlg(ctx_.db, m_engine);
        if (dlg.DoModal() != mfc::IDOK) return false;
        idPart = dlg.m_strIdPart;
        return true;
    };
    dialogs.parcelInfo = [this](const std::string& idPart) {
        CParcelInfoDlg dlg(ctx_.db, idPart, ctx_.codAgronomo);
        dlg.DoModal();
    };
    // The dialog gets a function rather than a number for the heading, so each call reads the
    // compass at that moment. The program folder too is read from theApp when the dialog opens,
    // because it is filled in after this window has been created.
    dialogs.photo = [this](const std::string& codAgronomo, const std::filesystem::path& photoFolder,
                           const std::string& prefix, CCompass& compass, CMapEngine& engine) {
        CPhotoDlg dlg(codAgronomo, photoFolder, prefix, [&compass] { return compass.GetHeading(); }, engine, ctx_.db,
                      theApp.m_strProgramFolder);
        dlg.DoModal();
    };
    dialogs.landUse = [this](const std::string& id) { CLandUseDlg(ctx_.db, id).DoModal(); };
    dialogs.fag = [this](const std::string& id) { CFagDlg(ctx_.db, id).DoModal(); };
    dialogs.norms = [this](const std::string& id) { CNormsDlg(ctx_.db, id).DoModal(); };
    // Qt then skips erasing the background before a paint. This holds only as long as OnPaint
    // covers the whole window with surface_.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // setTitle is still empty at this point, so this clears the parcel fields and touches no
    // title.
    SetCurrentParcel(std::string(), false);
}

// The body has to stand here, where CCompass and CGpsReceiver are complete types; the header only
// declares them, and unique_ptr cannot delete an incomplete type.
CMapWnd::~CMapWnd() {
    m_compass.reset();
    m_gps.reset();  // stops the worker and closes the port
}

// The order counts: the project is named without a path, so the folder goes in before the load,
// and the default view is taken once the project is there.
bool CMapWnd::PreCreateWindow() {
    m_engine.SetProjectFolder(ctx_.comuneFolder);
    m_engine.LoadProject("default.tarvo_project");
    m_engine.SetDefaultView();
    return true;
}

bool CMapWnd::Create() {
    PreCreateWindow();
    // The engine may call this in the middle of a redraw. repaint() paints at once, and Qt does
    // not allow that from within a paint event, hence the test of inPaint_.
    m_engine.SetLoadingShownHook([this] {
        if (!inPaint_) repaint();
    });
    m_gpsTimer = timers_.setTimer(kGpsTimer, 7000);
    // Fires once: OnTimer raises the window and then kills this timer itself.
    timers_.setTimer(kFrontTimer, 500);
    return true;
}

// Without a fix the other arguments are ignored. With one, 5 satellites at 11.25, 43.5 give
// "Satelliti: 5", "Long: 11.250000" and "Lat: 43.500000" on three lines.
std::string CMapWnd::TraceText(bool fix, int satellites, double longitude, double latitude) {
    if (!fix) return "GPS FAILED";
    return "Satelliti: " + std::to_string(satellites) + "\nLong: " + fixed6(longitude) + "\nLat: " + fixed6(latitude);
}

// Keeps surface_ as large as the window, with at least one pixel each way so that the image is
// never null. The engine hears of a size only here, when the image is replaced. Call it before
// making a DeviceContext on surface_, since a new image would leave an older context pointing at
// the wrong one.
void CMapWnd::ensureSurface() {
    const int w = std::max(1, width()), h = std::max(1, height());
    if (surface_.width() != w || surface_.height() != h) {
        surface_ = QImage(w, h, QImage::Format_RGB32);
        surface_.fill(Qt::white);
        m_engine.SetClientSize(static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    }
}

// update() only queues a paint, so the new image appears when control returns to the event loop,
// or while the box below runs its own.
void CMapWnd::RedrawMap() {
    ensureSurface();
    DeviceContext dc(surface_);
    m_engine.Redraw(dc, 0, 0, false);
    update();
    showTileRefusal();
}

void CMapWnd::showTileRefusal() {
    if (const std::string text = m_engine.TakeTileRefusal(); !text.empty()) prompt::MsgBox(text);
}

// Compares sizes before ensureSurface, which would make them equal and hide the resize. A resized
// image starts out white, so it must be redrawn before it is shown.
void CMapWnd::OnPaint() {
    // Set for the whole paint so that the loading hook does not ask for a repaint while the engine
    // redraws below.
    inPaint_ = true;
    const bool resized = surface_.width() != std::max(1, width()) || surface_.height() != std::max(1, height());
    if (resized || !m_engine.HasBackBuffer()) {
        ensureSurface();
        DeviceContext dc(surface_);
        m_engine.Redraw(dc, 0, 0, false);
        // No box inside a paint: its own event loop would paint again.
        QTimer::singleShot(0, this, [this] { forms::dispatch([this] { showTileRefusal(); }); });
    }
    QPainter painter(this);
    painter.drawImage(0, 0, surface_);
    inPaint_ = false;
}

void CMapWnd::OnLButtonDown(int x, int y) {
    ensureSurface();
    DeviceContext dc(surface_);
    m_engine.OnStylusDown(dc, x, y);
}

void CMapWnd::OnMouseMove(int x, int y) {
    ensureSurface();
    DeviceContext dc(surface_);
    m_engine.OnStylusMove(dc, x, y);
}

void CMapWnd::OnLButtonUp(int x, int y) {
    ensureSurface();
    DeviceContext dc(surface_);
    m_engine.OnStylusUp(dc, x, y);
    showTileRefusal();  // a pan or a zoom by the stylus draws again
}

// The next paint picks the new size up.
void CMapWnd::OnSize() {}

void CMapWnd::paintEvent(QPaintEvent*) { OnPaint(); }

void CMapWnd::mousePressEvent(QMouseEvent* e) {
    forms::dispatch([&] { OnLButtonDown(stylus(e->position().x()), stylus(e->position().y())); });
    update();
}

// Without mouse tracking Qt sends moves only while a button is down, so these are drags between a
// press and a release.
void CMapWnd::mouseMoveEvent(QMouseEvent* e) {
    forms::dispatch([&] { OnMouseMove(stylus(e->position().x()), stylus(e->position().y())); });
    update();
}

void CMapWnd::mouseReleaseEvent(QMouseEvent* e) {
    forms::dispatch([&] { OnLButtonUp(stylus(e->position().x()), stylus(e->position().y())); });
    update();
}

void CMapWnd::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    OnSize();
}

// In debug mode the receiver's raw text is shown and no fix is read, so the position on the map
// stays still. Otherwise a tick reads the fix, converts it and moves the GPS position. Status text
// and heading are set before RedrawMap so that the same tick shows them.
void CMapWnd::OnTimer(unsigned id) {
    if (id == kGpsTimer) {
        std::string status;
        if (m_gpsDebug) {
            m_gps->GetDebugText(status);
        } else {
            double lon = 0, lat = 0;
            std::int32_t sats = 0;
            const bool fix = m_gps->GetFix(lon, lat, sats);
            bool outside = false;
            // A coordinate of exactly zero or a satellite count of zero counts as no position,
            // even when GetFix returns true. The old position then stays on the map.
            if (fix && sats > 0 && lon != 0.0 && lat != 0.0) {
                CGaussBoagaConverter conv(lat, lon);
                // A fix outside the zone keeps the cursor where it was and says so.
                if (m_fuse == 1 ? conv.ToEastZone() : conv.ToWestZone())
                    m_engine.SetGpsPosition(conv.m_easting, conv.m_northing);
                else
                    outside = true;
            }
            if (m_gpsTrace) status = TraceText(fix, sats, lon, lat);
            // In trace mode the zone text goes on a line of its own below the trace; otherwise it
            // is the whole status. With neither, the empty status set below replaces the one from
            // the tick before.
            if (outside) status += (status.empty() ? "" : "\n") + std::string(kOutsideZoneText);
        }
        m_engine.SetStatusText(status);
        RedrawMap();
    } else if (id == kCompassTimer) {
        m_engine.SetHeading(m_compass->GetHeading());
        RedrawMap();
    } else if (id == kFrontTimer) {
        if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
        }
        // Killing the timer by its own id makes it a one-shot; left running, it would keep pulling
        // the window to the front.
        timers_.killTimer(kFrontTimer);
    }
}

// Replaces the running timer, so the wait starts afresh. The period is 1000 while trace or debug
// is on and 7000 when both are off.
void CMapWnd::resetGpsTimer() {
    if (m_gpsTimer) timers_.killTimer(m_gpsTimer);
    m_gpsTimer = timers_.setTimer(kGpsTimer, (m_gpsTrace || m_gpsDebug) ? 1000 : 7000);
}

// For an id without a case enabled keeps the caller's value, and the false result says that no
// state applies. While a shape is being drawn, searching, identifying, deleting and starting
// another shape are off and only EndDraw is on; otherwise it is the reverse.
bool CMapWnd::OnUpdateCommand(unsigned id, bool& enabled, bool& checked) const {
    checked = false;
    switch (id) {
    case cmd::ShowInformation:
    case cmd::Search:
    case cmd::SearchNext:
    case cmd::Draw:
    case cmd::DeleteHilited: enabled = !m_drawing; return true;
    case cmd::EndDraw: enabled = m_drawing; return true;
    case cmd::GpsTrace: enabled = true, checked = m_gpsTrace; return true;
    case cmd::GpsDebug: enabled = true, checked = m_gpsDebug; return true;
    default: return false;
    }
}

// Success is read from the highlighted record, not from a return value of the search. The map is
// redrawn in both cases.
void CMapWnd::onSearchResult() {
    if (!m_engine.HilitedRecord().empty())
        m_engine.ZoomHilited();
    else
        prompt::MsgBox("No result found!", prompt::Exclamation, kWarning);
    RedrawMap();
}

// Callers return at once on false; the warning has been shown by then.
bool CMapWnd::requireParcel() {
    if (!m_strIdPart.empty()) return true;
    warn("E' prima necessario impostare una particella corrente");
    return false;
}

namespace {

// The command handlers of menu 128, by command id.
using Handler = void (CMapWnd::*)();
// OnCommand finds handlers only here, so a new command needs a row. If it also depends on drawing
// mode or carries a check mark, it needs a case in OnUpdateCommand as well.
const std::pair<unsigned, Handler> kHandlers[] = {
    {cmd::DefaultView, &CMapWnd::OnDefaultView},
    {cmd::Layers, &CMapWnd::OnLayers},
    {cmd::CenterGpsPos, &CMapWnd::OnCenterGpsPos},
    {cmd::CenterCursorPos, &CMapWnd::OnCenterCursorPos},
    {cmd::ZoomHilited, &CMapWnd::OnZoomHilited},
    {cmd::CenterHilited, &CMapWnd::OnCenterHilited},
    {cmd::ZoomIn, &CMapWnd::OnZoomIn},
    {cmd::ZoomOut, &CMapWnd::OnZoomOut},
    {cmd::ZoomInAlt, &CMapWnd::OnZoomInAlt},
    {cmd::ZoomOutAlt, &CMapWnd::OnZoomOutAlt},
    {cmd::CursorOnGps, &CMapWnd::OnCursorOnGps},
    {cmd::ShowInformation, &CMapWnd::OnShowInformation},
    {cmd::Search, &CMapWnd::OnSearch},
    {cmd::SearchNext, &CMapWnd::OnSearchNext},
    {cmd::Draw, &CMapWnd::OnDrawShape},
    {cmd::DeleteHilited, &CMapWnd::OnDeleteHilited},
    {cmd::EndDraw, &CMapWnd::OnEndDraw},
    {cmd::GpsTrace, &CMapWnd::OnGpsTrace},
    {cmd::GpsDebug, &CMapWnd::OnGpsDebug},
    {cmd::ChangeFuse, &CMapWnd::OnChangeFuse},
    {cmd::CompassCalib, &CMapWnd::OnCompassCalib},
    {cmd::CompassOnOff, &CMapWnd::OnCompassOnOff},
    {cmd::CurrentParcelByPoint, &CMapWnd::OnCurrentParcelByPoint},
    {cmd::CurrentParcelFromList, &CMapWnd::OnCurrentParcelFromList},
    {cmd::CurrentParcelInfo, &CMapWnd::OnCurrentParcelInfo},
    {cmd::SurveyEligibility, &CMapWnd::OnSurveyEligibility},
    {cmd::SurveyFag, &CMapWnd::OnSurveyFag},
    {cmd::SurveyCompliance, &CMapWnd::OnSurveyCompliance},
    {cmd::FieldPhoto, &CMapWnd::OnFieldPhoto},
    {cmd::FinishParcelWork, &CMapWnd::OnFinishParcelWork},
    {cmd::Statistics, &CMapWnd::OnStatistics},
};

}  // namespace

// False means the id has no row and the caller may try it elsewhere. A disabled command returns
// true, so it counts as handled and goes no further. An id for which OnUpdateCommand returns false
// keeps enabled = true and runs.
bool CMapWnd::OnCommand(unsigned id) {
    const auto* entry =
        std::find_if(std::begin(kHandlers), std::end(kHandlers), [id](const auto& e) { return e.first == id; });
    if (entry == std::end(kHandlers)) return false;
    bool enabled = true, checked = false;
    if (OnUpdateCommand(id, enabled, checked) && !enabled) return true;  // a disabled command does nothing
    (this->*entry->second)();
    return true;
}

// --- "View" ---

void CMapWnd::OnDefaultView() {
    m_engine.SetDefaultView();
    RedrawMap();
}

// The dialog's result is not looked at: the layers are invalidated and redrawn even after a
// cancel.
void CMapWnd::OnLayers() {
    CLayersDlg dlg(m_engine, true, this);
    runDialog(dlg);
    m_engine.InvalidateLayers();
    RedrawMap();
}

// The pair (0, 0) stands for no position, the value callers start from before asking the engine.
// Both must be zero: (0, 5) still moves the map.
void CMapWnd::centreOn(double x, double y) {
    if (x == 0 && y == 0) return;
    m_engine.CenterOn(x, y);
    RedrawMap();
}

void CMapWnd::OnCenterGpsPos() {
    double x = 0, y = 0;
    m_engine.GetGpsPosition(x, y);
    centreOn(x, y);
}

void CMapWnd::OnCenterCursorPos() {
    double x = 0, y = 0;
    m_engine.GetCursorPosition(x, y);
    centreOn(x, y);
}

void CMapWnd::OnZoomHilited() {
    m_engine.ZoomHilited();
    RedrawMap();
}

void CMapWnd::OnCenterHilited() {
    m_engine.CenterHilited();
    RedrawMap();
}

void CMapWnd::OnZoomIn() {
    m_engine.ZoomIn();
    RedrawMap();
}

void CMapWnd::OnZoomOut() {
    m_engine.ZoomOut();
    RedrawMap();
}

void CMapWnd::OnZoomInAlt() { OnZoomIn(); }

void CMapWnd::OnZoomOutAlt() { OnZoomOut(); }

// --- "&Commands" ---

void CMapWnd::OnCursorOnGps() {
    double x = 0, y = 0;
    m_engine.GetGpsPosition(x, y);
    if (x == 0 && y == 0) return;
    m_engine.SetCursorPosition(x, y);
    RedrawMap();
}

// Redraws before any dialog opens, so the highlight is visible behind it. With nothing highlighted
// the command ends there.
void CMapWnd::OnShowInformation() {
    m_engine.IdentifyAtCursor();
    RedrawMap();
    CLayer* layer = m_engine.HilitedLayer();
    if (!layer) return;
    const std::string attrs = m_engine.GetHilitedAttributes("|");
    if (sameNoCase(layer->Name(), "Particelle")) {
        // The first attribute is taken as the parcel id: "812|A|3" gives "812". With no separator
        // find returns npos and the whole string is used.
        ShowParcelInfo(attrs.substr(0, attrs.find('|')));
    } else {
        CShapeInfoDlg dlg(*layer, attrs, this);
        runDialog(dlg);
    }
}

void CMapWnd::OnSearch() {
    CSearchDlg dlg(m_engine);
    if (dlg.DoModal() == mfc::IDOK) onSearchResult();
}

void CMapWnd::OnSearchNext() {
    m_engine.SearchNext();
    onSearchResult();
}

// Drawing mode starts only if the engine accepts the chosen layer. Values kept from an earlier
// shape are dropped first, so they cannot turn up in the form of a new one.
void CMapWnd::OnDrawShape() {
    CLayersDlg dlg(m_engine, false, this);
    if (runDialog(dlg) != QDialog::Accepted) return;
    m_drawLayer = dlg.chosenIndex;
    m_unsavedValues.clear();
    if (m_engine.BeginDrawing(m_drawLayer)) m_drawing = true;
}

// With nothing highlighted no question is asked. Any answer but Yes leaves the object in place.
void CMapWnd::OnDeleteHilited() {
    if (m_engine.HilitedRecord().empty() ||
        prompt::MsgBox("Are you sure you want to delete the selected object?", prompt::YesNo | prompt::Exclamation,
                       kWarning) != prompt::Yes)
        return;
    m_engine.DeleteHilited();
    RedrawMap();
}

// An invalid geometry never reaches the attribute form: Yes gives the shape up, while any other
// answer keeps drawing mode on so that the user can go on with it.
void CMapWnd::OnEndDraw() {
    if (!m_engine.IsDrawnGeometryValid()) {
        if (prompt::MsgBox("The drawn geometry is incorrect. Do you want to abort?", prompt::YesNo | prompt::Exclamation,
                           kWarning) == prompt::Yes) {
            m_engine.EndDrawing();
            m_drawing = false;
        }
    } else if (CLayer* layer = m_engine.Layer(m_drawLayer)) {
        CShapeAttributesDlg dlg(*layer);
        // Kept values go back into the form only if their number matches the layer's fields; after
        // OnDrawShape the list is empty, so a layer with fields starts with the form's own values.
        if (m_unsavedValues.size() == dlg.m_values.size()) dlg.m_values = m_unsavedValues;
        const int r = dlg.DoModal();
        if (r == mfc::IDOK || r == mfc::IDYES) {
            // A shape the file did not take (its error already shown) stays drawn with the values
            // given: "End Draw" can save it again.
            if (m_engine.SaveDrawnShape(m_drawLayer, dlg.m_values)) {
                m_unsavedValues = dlg.m_values;
            } else {
                m_engine.EndDrawing();
                m_drawing = false;
            }
        } else if (r == mfc::IDNO) {
            // No discards the shape without saving. A result handled by none of these branches,
            // such as a cancel, leaves the shape and drawing mode as they are.
            m_engine.EndDrawing();
            m_drawing = false;
        }
    }
    RedrawMap();
}

// Trace and debug share the one status text, so turning either on turns the other off. The timer
// is reset afterwards because its period depends on both flags.
void CMapWnd::OnGpsTrace() {
    m_gpsTrace = !m_gpsTrace;
    if (m_gpsTrace) m_gpsDebug = false;
    resetGpsTimer();
}

void CMapWnd::OnGpsDebug() {
    m_gpsDebug = !m_gpsDebug;
    if (m_gpsDebug) m_gpsTrace = false;
    resetGpsTimer();
}

// Only flips the number between 1 and 2. The GPS position is converted with the new zone at the
// next tick that has a fix.
void CMapWnd::OnChangeFuse() { m_fuse = m_fuse == 1 ? 2 : 1; }

void CMapWnd::OnCompassCalib() {
    CCompassCalibrationDlg dlg(m_compass.get(), this);
    runDialog(dlg);
}

// A nonzero m_compassTimer is the on state, so it has to be zeroed after the kill or the next call
// would try to stop a timer that is gone.
void CMapWnd::OnCompassOnOff() {
    if (m_compassTimer) {
        timers_.killTimer(m_compassTimer);
        m_compassTimer = 0;
    } else {
        m_compassTimer = timers_.setTimer(kCompassTimer, 500);
    }
}

// --- "Work" ---

void CMapWnd::OnCurrentParcelByPoint() {
    SetCurrentParcel(std::string(), false);
    const int layer = FindParcelLayer(m_engine);
    if (layer < 0) {
        warn("Impossibile trovare layer Particelle");
        return;
    }
    m_engine.IdentifyOnLayer(layer);
    if (m_engine.HilitedRecord().empty()) {
        warn("Nessuna particella trovata");
        return;
    }
    m_engine.ZoomHilited();
    RedrawMap();
    const std::string attrs = m_engine.GetHilitedAttributes("|");
    SetCurrentParcel(attrs.substr(0, attrs.find('|')), false);
}

// A cancelled list leaves the current parcel unchanged.
void CMapWnd::OnCurrentParcelFromList() {
    std::string chosen;
    if (dialogs.selectParcel && dialogs.selectParcel(chosen)) SetCurrentParcel(chosen, true);
}

// A parcel missing from the map gives no warning here; its information opens all the same.
void CMapWnd::OnCurrentParcelInfo() {
    if (!requireParcel()) return;
    zoomToParcel(m_strIdPart, false);
    ShowParcelInfo(m_strIdPart);
}

// Type "E" fits every survey, "C" compliance only and "A" the other two. A mismatch warns but does
// not stop: with type "A" the compliance command shows the warning and then opens its dialog.
void CMapWnd::survey(bool compliance, const std::function<void(const std::string&)>& dialog) {
    if (!requireParcel()) return;
    const bool belongs = m_strTipoLavo == "E" || m_strTipoLavo == (compliance ? "C" : "A");
    if (!belongs) warn("Lavorazione non richiesta per la particella corrente");
    if (dialog) dialog(m_strIdPart);
}

void CMapWnd::OnSurveyEligibility() { survey(false, dialogs.landUse); }

void CMapWnd::OnSurveyFag() { survey(false, dialogs.fag); }

void CMapWnd::OnSurveyCompliance() { survey(true, dialogs.norms); }

// Tests the photo prefix rather than the parcel id, since the prefix is what the dialog is given.
// SetCurrentParcel fills and clears the two together.
void CMapWnd::OnFieldPhoto() {
    if (m_strPhotoPrefix.empty()) {
        warn("E' prima necessario impostare una particella corrente");
        return;
    }
    if (dialogs.photo) dialogs.photo(ctx_.codAgronomo, ctx_.photoFolder, m_strPhotoPrefix, *m_compass, m_engine);
}

void CMapWnd::OnFinishParcelWork() {
    ParcelWork::FinishParcel(ctx_.db, {m_strIdPart, m_strTipoLavo, m_strPhotoPrefix, {}}, ctx_.photoFolder,
                             ctx_.codAgronomo);
}

void CMapWnd::OnStatistics() { prompt::MsgBox(ParcelWork::StatisticsText(ctx_.db)); }

// Searches the parcel layer for idPart in field 0 and reads the outcome from the highlighted
// record. When nothing matches, the view stays where it was.
void CMapWnd::zoomToParcel(const std::string& idPart, bool warnMissing) {
    const int layer = FindParcelLayer(m_engine);
    if (layer < 0) {
        if (warnMissing) warn("Impossibile trovare layer Particelle");
        return;
    }
    m_engine.Search(layer, {{0, idPart, true}});
    if (!m_engine.HilitedRecord().empty()) {
        m_engine.ZoomHilited();
        RedrawMap();
    } else if (warnMissing) {
        warn("Nessuna particella trovata in grafica");
    }
}

// Everything is cleared before the lookup, so an empty or unknown id leaves no current parcel and
// the plain title. The three fields thus always belong to the same parcel. Do not pass m_strIdPart
// itself: idPart is a reference and would be emptied by the clear before it is read.
void CMapWnd::SetCurrentParcel(const std::string& idPart, bool zoom) {
    if (setTitle) setTitle("Tarvo");
    m_strPhotoPrefix.clear();
    m_strIdPart.clear();
    m_strTipoLavo.clear();
    if (idPart.empty()) return;
    const auto parcel = ParcelWork::Lookup(ctx_.db, idPart);
    if (!parcel) return;
    m_strPhotoPrefix = parcel->photoPrefix;
    m_strIdPart = idPart;
    m_strTipoLavo = parcel->tipoLavo;
    if (setTitle) setTitle(parcel->title);
    if (zoom) zoomToParcel(idPart, true);
}

void CMapWnd::ShowParcelInfo(const std::string& idPart) {
    if (dialogs.parcelInfo) dialogs.parcelInfo(idPart);
}
