#include "platform/forms/PictureBox.h"

#include <QFont>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "platform/forms/Code39.h"

namespace forms {

namespace {

constexpr double kCmPerInch = 2.54;
constexpr double kTwipsPerCm = 1440.0 / kCmPerInch;

// Shows the picture of its box when the box is visible.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent) : QWidget(parent) {}
    const QImage* image = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!image) return;
        QPainter p(this);
        p.drawImage(rect(), *image);
    }
};

Geometry placeOf(const PictureBoxDesign& d) {
    return {d.left, d.top, static_cast<int>(std::lround(d.widthCm * kTwipsPerCm)),
            static_cast<int>(std::lround(d.heightCm * kTwipsPerCm))};
}

}  // namespace

PictureBox::PictureBox(Form& form, std::string name, PictureBoxDesign design)
    : Control(form, std::move(name), new PictureWidget(&form.window()), {placeOf(design), true, design.visible, {}}),
      design_(std::move(design)) {
    canvas_ =
        QImage(std::max(1, toPixels(design_.widthCm)), std::max(1, toPixels(design_.heightCm)), QImage::Format_RGB888);
    const int dotsPerMetre = static_cast<int>(std::lround(design_.dotsPerInch / kCmPerInch * 100));
    canvas_.setDotsPerMeterX(dotsPerMetre);
    canvas_.setDotsPerMeterY(dotsPerMetre);
    static_cast<PictureWidget&>(widget()).image = &canvas_;
    formUnloaded();
}

int PictureBox::toPixels(double cm) const {
    return static_cast<int>(std::lround(cm * design_.dotsPerInch / kCmPerInch));
}

void PictureBox::formUnloaded() {
    Control::formUnloaded();
    fontName_ = design_.fontName;
    fontSize_ = design_.fontSize;
    persistent_ = design_.persistent;
    cls();
}

void PictureBox::cls() {
    canvas_.fill(fromVbColor(design_.backColor));
    blank_ = canvas_.copy();
    x_ = y_ = 0;
    widget().update();
}

bool PictureBox::print(const std::string& text) {
    const int left = toPixels(x_), top = toPixels(y_);
    const int emPixels = std::max(1, static_cast<int>(std::lround(fontSize_ * design_.dotsPerInch / 72.0)));
    int lineHeight = emPixels;
    bool drawn = true;
    if (fontName_ == kCode39Font) {
        // The symbol's bars are as high as the font's em.
        const QRect area(left, top, canvas_.width() - left, std::min(emPixels, canvas_.height() - top));
        drawn = drawCode39(canvas_, area, text);
    } else {
        QFont font(QString::fromStdString(fontName_));
        font.setPixelSize(emPixels);
        const QFontMetrics metrics(font);
        lineHeight = metrics.height();
        if (!text.empty()) {
            QPainter p(&canvas_);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(left, top + metrics.ascent(), QString::fromStdString(text));
        }
    }
    x_ = 0;
    y_ += lineHeight * kCmPerInch / design_.dotsPerInch;
    widget().update();
    return drawn;
}

bool PictureBox::savePicture(const std::string& path) const {
    QImageWriter writer(QString::fromStdString(path), "bmp");
    return writer.write(picture().convertToFormat(QImage::Format_RGB32));
}

}  // namespace forms
