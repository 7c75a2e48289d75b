/*
 * Turns a left press and release on a label into a Click. The filter watches the widget's mouse
 * events and passes a completed click to clicked(), which click() also calls, with the label's
 * centre as the place.
 */
#include "platform/forms/ClickLabel.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/forms/Dispatch.h"

namespace forms {

class ClickLabelFilter : public QObject {
public:
    ClickLabelFilter(ClickLabel& label, QObject* parent) : QObject(parent), label_(label) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            pressed_ = m->button() == Qt::LeftButton;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Qt sends the release to the widget that got the press, even when the pointer has
            // left it; letting go outside cancels the click.
            const bool inside = label_.widget().rect().contains(m->position().toPoint());
            if (pressed_ && m->button() == Qt::LeftButton && inside)
                dispatch([&] { label_.clicked(m->globalPosition().toPoint()); });
            pressed_ = false;
        }
        // The event still goes on to the label itself.
        return false;
    }

private:
    ClickLabel& label_;
    bool pressed_ = false;
};

ClickLabel::ClickLabel(Form& form, std::string name, LabelDesign design) : Label(form, std::move(name), std::move(design)) {
    // The widget is the filter's parent and deletes it.
    widget().installEventFilter(new ClickLabelFilter(*this, &widget()));
    widget().setCursor(Qt::PointingHandCursor);
}

bool ClickLabel::click() {
    if (!usable()) return false;
    clicked(widget().mapToGlobal(widget().rect().center()));
    return true;
}

void ClickLabel::clicked(const QPoint& screen) {
    // Stored first, so the place is already set when the handler runs.
    at_ = screen;
    if (Click) Click();
}

}  // namespace forms
