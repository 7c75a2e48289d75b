#include "platform/forms/WindowStyle.h"

#include <QCursor>
#include <QWidget>

#include "platform/forms/Screen.h"

namespace forms {

void fixedDialog(Form& form, bool closeBox) {
    QWidget& w = form.window();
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
