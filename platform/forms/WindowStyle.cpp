/*
 * Sets the window flags of dialogs, tool windows and borderless forms, and works out where a
 * window goes. openingPlace is pure arithmetic in pixels on the outer frame, while placeAtCursor
 * moves the form in twips. Qt hides a visible window when its flags change, so a style belongs
 * before the first show.
 */
#include "platform/forms/WindowStyle.h"

#include <QCursor>
#include <algorithm>
#include <QWidget>

#include "platform/forms/Screen.h"

namespace forms {

void fixedDialog(Form& form, bool closeBox) {
    QWidget& w = form.window();
    // CustomizeWindowHint turns off the default title bar buttons, so only those listed appear.
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (closeBox) f |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    w.setWindowFlags(f);
    form.setFixedBorder(true);
}

void toolWindow(Form& form) {
    form.window().setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                 Qt::MSWindowsFixedSizeDialogHint);
    form.setFixedBorder(true);
}

void borderless(Form& form) { form.window().setWindowFlags(Qt::Widget | Qt::FramelessWindowHint); }

QRect openingPlace(QSize size, std::optional<QPoint> at, std::optional<QRect> owner, const QRect& screen,
                   const QMargins& frame) {
    const QSize outer = size.grownBy(frame);
    QPoint corner;  // the frame's top-left
    if (at) {
        corner = *at - QPoint(frame.left(), frame.top());
    } else if (owner) {
        // QRect::center rounds down, hence the added 1: an owner from 0 with width 100 has its
        // centre at 49, and a window 40 wide starts at 49 - 20 + 1 = 30.
        corner = owner->center() - QPoint(outer.width() / 2, outer.height() / 2) + QPoint(1, 1);
        // Exactly over the owner: its caption stays in sight.
        if (corner == owner->topLeft()) corner += QPoint(frame.top(), frame.top());
    } else {
        corner = screen.center() - QPoint(outer.width() / 2, outer.height() / 2) + QPoint(1, 1);
    }
    // The left and top limits are applied last, so they win for an oversized window.
    corner.setX(std::max(screen.left(), std::min(corner.x(), screen.right() + 1 - outer.width())));
    corner.setY(std::max(screen.top(), std::min(corner.y(), screen.bottom() + 1 - outer.height())));
    return QRect(corner + QPoint(frame.left(), frame.top()), size);
}

void placeAtCursor(Form& form) {
    const QPoint p = QCursor::pos();
    const Geometry g = form.geometry();
    int left = pixelsToTwips(p.x()), top = pixelsToTwips(p.y());
    const int sw = Screen::widthTwips(), sh = Screen::heightTwips();
    if (left + g.width > sw) left = sw - g.width;
    if (top + g.height > sh) top = sh - g.height;
    form.move(left, top);
}

}  // namespace forms
