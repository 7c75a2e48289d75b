#pragma once
// Keeps the pop-ups of the command bar on the handheld's screen: a menu that would reach past the
// frame's right or bottom edge opens moved back inside the frame.
//
//     MenuPlacement::keepInside(*menu, frame);  // for each pop-up of the frame
#include <QObject>

class QMenu;
class QWidget;

class MenuPlacement : public QObject {
public:
    static void keepInside(QMenu& menu, QWidget& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuPlacement(QMenu& menu, QWidget& frame);
    QWidget& frame_;
};
