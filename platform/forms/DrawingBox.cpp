#include "platform/forms/DrawingBox.h"

#include <QFrame>
#include <QPainter>
#include <QWidget>

namespace forms {

namespace {

// Paints the background, then every kept segment, at each paint: the picture never depends on
// what was on the screen before.
class DrawingWidget : public QFrame {
public:
    explicit DrawingWidget(QWidget* parent) : QFrame(parent) {}
    const std::vector<DrawingBox::Segment>* segments = nullptr;
    QColor back = Qt::white;

protected:
    void paintEvent(QPaintEvent* e) override {
        {
            QPainter p(this);
            p.fillRect(rect(), back);
            if (segments)
                for (const auto& s : *segments) {
                    // A system colour (high bit set) is the style's window-text colour.
                    p.setPen(QPen(s.color < 0 ? palette().color(QPalette::WindowText) : fromVbColor(s.color), 1));
                    p.drawLine(QPointF(s.x1 / double(TwipsPerPixel), s.y1 / double(TwipsPerPixel)),
                               QPointF(s.x2 / double(TwipsPerPixel), s.y2 / double(TwipsPerPixel)));
                }
        }
        QFrame::paintEvent(e);  // the border over the picture
    }
};

}  // namespace

DrawingBox::DrawingBox(Form& form, std::string name, DrawingBoxDesign design)
    : Control(form, std::move(name), new DrawingWidget(&form.window()), {design.at, true, design.visible, {}}),
      design_(design) {
    auto& w = static_cast<DrawingWidget&>(widget());
    w.segments = &segments_;
    w.back = fromVbColor(design_.backColor);
    if (design_.border) w.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    formUnloaded();
}

void DrawingBox::formUnloaded() {
    Control::formUnloaded();
    segments_.clear();
    fore_ = design_.foreColor;
    widget().update();
}

void DrawingBox::cls() {
    segments_.clear();
    widget().update();
}

void DrawingBox::line(int x1, int y1, int x2, int y2) {
    segments_.push_back({x1, y1, x2, y2, fore_});
    widget().update();
}

void DrawingBox::hold(Control& control) { control.placeIn(*this); }

}  // namespace forms
