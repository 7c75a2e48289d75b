/*
 * Shows a rectangle in one solid colour with a black outline. setFillColor keeps the colour number
 * for reading back, hands the converted colour to the widget and asks for a repaint; unloading the
 * form goes the same way with the design's colour.
 */
#include "platform/forms/Shape.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

namespace forms {

namespace {
class ShapeWidget : public QWidget {
public:
    explicit ShapeWidget(QWidget* parent) : QWidget(parent) {}
    QColor fill;
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), fill);
        p.setPen(Qt::black);
        // Qt's outline reaches one pixel past the given width and height, so without the -1 the
        // right and bottom edges would fall outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};
}  // namespace

Shape::Shape(Form& form, std::string name, ShapeDesign design)
    : Control(form, std::move(name), new ShapeWidget(&form.window()), {design.at, true, design.visible, {}}),
      design_(design),
      fill_(design.fillColor) {
    formUnloaded();
}

void Shape::formUnloaded() {
    Control::formUnloaded();
    setFillColor(design_.fillColor);
}

void Shape::setFillColor(std::int32_t bbggrr) {
    fill_ = bbggrr;
    static_cast<ShapeWidget&>(widget()).fill = fromVbColor(bbggrr);
    widget().update();
}

}  // namespace forms
