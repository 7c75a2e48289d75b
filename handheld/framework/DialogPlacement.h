#pragma once
// Where the handheld's windows open: a dialog or message box is centred over the window it belongs
// to (the program's modal dialog or main window), and kept inside the screen, by the forms' one
// placement rule (forms::openingPlace) applied to the windows' client areas.
//
//     dialog.move(mfc::placementOverOwner(dialog).topLeft());  // before it is shown
#include <QRect>

class QWidget;

namespace mfc {

// `r` moved inside `area` where it reaches out of it (to its top-left corner when larger).
QRect keptInside(QRect r, const QRect& area);

// The rectangle of a window of `size` centred over `owner` (over `screen` without one), moved
// inside `screen` where it would leave it.
QRect placeOver(QSize size, const QRect& owner, const QRect& screen);

// The window a new dialog belongs to: the modal window on top, else the active window, else the
// first shown program window; never `except` itself. Null when none is shown.
QWidget* dialogOwner(const QWidget* except = nullptr);

// Where `window` opens at its present size: over its owner, inside the owner's screen.
QRect placementOverOwner(const QWidget& window);

}  // namespace mfc
