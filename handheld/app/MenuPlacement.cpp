#include "handheld/app/MenuPlacement.h"

#include <QEvent>
#include <QMenu>

#include "handheld/framework/DialogPlacement.h"
#include "platform/forms/Dispatch.h"

MenuPlacement::MenuPlacement(QMenu& menu, QWidget& frame) : QObject(&menu), frame_(frame) {}

void MenuPlacement::keepInside(QMenu& menu, QWidget& frame) { menu.installEventFilter(new MenuPlacement(menu, frame)); }

bool MenuPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) return false;
    // Placing the menu never takes the event, not even when it fails: the menu still shows.
    forms::dispatch([&] {
        auto* menu = static_cast<QMenu*>(watched);
        const QRect area(frame_.mapToGlobal(QPoint(0, 0)), frame_.size());
        menu->move(mfc::keptInside(menu->geometry(), area).topLeft());
    });
    return false;
}
