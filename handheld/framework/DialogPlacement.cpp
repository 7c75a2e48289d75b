/*
 * Works out opening positions by passing sizes and rectangles to forms::openingPlace.
 * placementOverOwner is the full path: dialogOwner picks the window, its screen gives the limits,
 * and placeOver combines the two. Nothing is moved here; the caller applies the returned
 * rectangle.
 */
#include "handheld/framework/DialogPlacement.h"

#include <optional>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "platform/forms/WindowStyle.h"

namespace mfc {

// The forms' one placement rule, on the window's client area: the handheld's windows are placed
// by their geometry, so no frame is added.
QRect keptInside(QRect r, const QRect& area) { return forms::openingPlace(r.size(), r.topLeft(), std::nullopt, area, {}); }

QRect placeOver(QSize size, const QRect& owner, const QRect& screen) {
    // An invalid owner rectangle is passed on as no owner at all.
    std::optional<QRect> over;
    if (owner.isValid()) over = owner;
    return forms::openingPlace(size, std::nullopt, over, screen, {});
}

QWidget* dialogOwner(const QWidget* except) {
    auto usable = [except](QWidget* w) {
        // Hidden windows, popups and tool tips do not qualify as owners.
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
    // Without a usable screen the owner's own rectangle serves as the limit.
    return placeOver(window.size(), ownerRect, screenRect.isValid() ? screenRect : ownerRect);
}

}  // namespace mfc
