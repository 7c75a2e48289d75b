/*
 * Keeps one pointer value for the whole application and mirrors it in Qt's override cursor; also
 * reports the primary screen's size. Setting a pointer checks the value, stores it, then replaces
 * the override cursor.
 */
#include "platform/forms/Screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform/forms/Errors.h"
#include "platform/forms/Geometry.h"

namespace forms {

namespace {

int current = vbDefault;

Qt::CursorShape shapeOf(int pointer) {
    switch (pointer) {
    case vbArrow: return Qt::ArrowCursor;
    case vbCrosshair: return Qt::CrossCursor;
    case vbIbeam: return Qt::IBeamCursor;
    case vbSizeAll: return Qt::SizeAllCursor;
    case vbSizeNESW: return Qt::SizeBDiagCursor;
    case vbSizeNS: return Qt::SizeVerCursor;
    case vbSizeNWSE: return Qt::SizeFDiagCursor;
    case vbSizeWE: return Qt::SizeHorCursor;
    case vbUpArrow: return Qt::UpArrowCursor;
    case vbHourglass: return Qt::WaitCursor;
    case vbNoDrop: return Qt::ForbiddenCursor;
    case vbArrowHourglass: return Qt::BusyCursor;
    case vbArrowQuestion: return Qt::WhatsThisCursor;
    case vbSizePointer: return Qt::SizeAllCursor;
    // Reached by 4 and vbCustom, which setMousePointer accepts but which have no case of their
    // own.
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

int Screen::mousePointer() { return current; }

void Screen::setMousePointer(int pointer) {
    if ((pointer < vbDefault || pointer > vbSizePointer) && pointer != vbCustom) raise(InvalidPropertyValue);
    // Stored before the application check, so mousePointer() gives the value back even without a
    // GUI application.
    current = pointer;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    // For vbDefault no override is left, so the widgets' own cursors show again.
    if (pointer != vbDefault) QGuiApplication::setOverrideCursor(QCursor(shapeOf(pointer)));
}

int Screen::widthTwips() {
    QScreen* s = QGuiApplication::primaryScreen();
    // Zero when there is no primary screen.
    return s ? pixelsToTwips(s->geometry().width()) : 0;
}

int Screen::heightTwips() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? pixelsToTwips(s->geometry().height()) : 0;
}

}  // namespace forms
