#include "handheld/framework/DialogPlacement.h"

#include <algorithm>

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace mfc {

QRect keptInside(QRect r, const QRect& area) {
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    r.moveLeft(std::max(r.left(), area.left()));
    r.moveTop(std::max(r.top(), area.top()));
    return r;
}

QRect placeOver(QSize size, const QRect& owner, const QRect& screen) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter((owner.isValid() ? owner : screen).center());
    return keptInside(r, screen);
}

QWidget* dialogOwner(const QWidget* except) {
    auto usable = [except](QWidget* w) {
        return w && w != except && w->isVisible() &&
               (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
    };
    if (QWidget* modal = QApplication::activeModalWidget(); usable(modal)) return modal;
    if (QWidget* active = QApplication::activeWindow(); usable(active)) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (usable(w)) return w;
    return nullptr;
}

QRect placementOverOwner(const QWidget& window) {
    QWidget* owner = dialogOwner(&window);
    QScreen* screen = owner && owner->screen() ? owner->screen() : QApplication::primaryScreen();
    const QRect screenRect = screen ? screen->availableGeometry() : QRect();
    const QRect ownerRect = owner ? owner->geometry() : QRect();
    return placeOver(window.size(), ownerRect, screenRect.isValid() ? screenRect : ownerRect);
}

}  // namespace mfc
