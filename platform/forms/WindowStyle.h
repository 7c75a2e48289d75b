#pragma once
// Window styles and placement of dialogs that the plain form does not give:
// - fixedDialog: fixed border, no minimise or maximise button, no task-bar button; with
//   closeBox false also no window menu and so no close box (Esc or a button is the only way out);
// - toolWindow: the fixed tool-window border of small pick lists;
// - borderless: no border and no caption (a strip docked in a main window);
// - placeAtCursor: the top-left corner at the mouse pointer, pulled back inside the screen.
//
// Where a window opens (Form::show applies it at the first show after a load): a form that its
// design or its own code places (a non-zero Left or Top, a move) keeps that place; any other opens
// centred on its owner (the form active when a modal show starts) or on the screen. A dialog that
// would lie exactly over its owner moves down and right by the owner's title bar, and every window
// is pulled wholly onto the screen, its frame included.
#include <optional>

#include <QMargins>
#include <QPoint>
#include <QRect>

#include "platform/forms/Form.h"

namespace forms {

void fixedDialog(Form& form, bool closeBox = true);
void toolWindow(Form& form);
void borderless(Form& form);
void placeAtCursor(Form& form);

// The client area of a window of `size` (pixels): at `at` when given, else centred on `owner`
// (its frame) when given, else on `screen` (the screen's free area); then pulled wholly onto the
// screen with its `frame` (a window larger than the screen keeps its top-left frame corner on it).
QRect openingPlace(QSize size, std::optional<QPoint> at, std::optional<QRect> owner, const QRect& screen,
                   const QMargins& frame);

}  // namespace forms
