// Key preview of a form: an application event filter that hands key presses meant for any widget
// of the form's window to Form::previewKey before the widget sees them.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "platform/forms/Form.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/KeyCodes.h"

namespace forms {

namespace {

class KeyPreviewFilter : public QObject {
public:
    KeyPreviewFilter(Form& form, QObject* parent) : QObject(parent), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() != &form_.window()) return false;
        // Each press reaches the filter once, at the widget it is sent to first: a press that widget
        // left is offered to its parents as the same event, while Qt may build the next press at the
        // same address, so a repeat counts only when it climbs from the last receiver to a parent.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == last_ && lastWidget_ && w != lastWidget_ && w->isAncestorOf(lastWidget_)) return false;
        last_ = key;
        lastWidget_ = w;
        const bool consumed = dispatchTaken([&] { return form_.previewKey(keyCodeOf(*key), shiftStateOf(*key)); });
        if (consumed) last_ = nullptr;
        return consumed;
    }

private:
    Form& form_;
    QKeyEvent* last_ = nullptr;
    QPointer<QWidget> lastWidget_;
};

}  // namespace

int keyCodeOf(const QKeyEvent& e) {
    const int k = e.key();
    if (k == Qt::Key_Less || k == Qt::Key_Greater || e.nativeScanCode() == 94) return vbKeyOem102;
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
    return k;
}

int shiftStateOf(const QKeyEvent& e) {
    int s = 0;
    if (e.modifiers() & Qt::ShiftModifier) s |= vbKeyShiftMask;
    if (e.modifiers() & Qt::ControlModifier) s |= vbKeyCtrlMask;
    if (e.modifiers() & Qt::AltModifier) s |= vbKeyAltMask;
    return s;
}

void Form::setKeyPreview(bool on) {
    keyPreview_ = on;
    if (on && !keyFilter_ && qApp) {
        keyFilter_ = new KeyPreviewFilter(*this, window_);
        qApp->installEventFilter(keyFilter_);
    } else if (!on && keyFilter_) {
        qApp->removeEventFilter(keyFilter_);
        delete keyFilter_;
        keyFilter_ = nullptr;
    }
}

bool Form::previewKey(int keyCode, int shift) {
    if (!keyPreview_ || !KeyDown) return false;
    KeyDown(keyCode, shift);
    return keyCode == 0;
}

}  // namespace forms
