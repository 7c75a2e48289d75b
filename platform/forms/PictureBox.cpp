/*
 * Renders text or Code 39 symbols into an in-memory image sized in centimetres, and exports that
 * image as bitmap bytes or a file. print draws on canvas_ at the current position and moves that
 * position down a line; cls refills canvas_ and, the first time, sets aside the empty background
 * in blank_. The export reads picture(), so it takes canvas_ while the box is persistent and
 * blank_ otherwise. The widget only paints canvas_ through a pointer, so drawing and saving do not
 * depend on it being shown. formUnloaded returns font, persistence and canvas to the design, and
 * the constructor uses it for the first setup.
 */
#include "platform/forms/PictureBox.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include "platform/forms/Code39.h"

namespace forms {

namespace {

constexpr double kCmPerInch = 2.54;
constexpr double kTwipsPerCm = 1440.0 / kCmPerInch;

// Shows the picture of its box when the box is visible.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent) : QWidget(parent) {}
    // Points at the canvas_ of the owning box, not at a copy; null until the box's constructor has
    // made the canvas.
    const QImage* image = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!image) return;
        QPainter p(this);
        // Scales the canvas to the widget, because the two differ in pixel size when the design's
        // resolution is not the screen's.
        p.drawImage(rect(), *image);
    }
};

// The form works in twips: 7.12 cm * 566.93 gives 4037 and 0.77 cm gives 437.
Geometry placeOf(const PictureBoxDesign& d) {
    return {d.left, d.top, static_cast<int>(std::lround(d.widthCm * kTwipsPerCm)),
            static_cast<int>(std::lround(d.heightCm * kTwipsPerCm))};
}

}  // namespace

// The base is initialised before design_, so placeOf reads the design before it is moved away.
PictureBox::PictureBox(Form& form, std::string name, PictureBoxDesign design)
    : Control(form, std::move(name), new PictureWidget(&form.window()), {placeOf(design), true, design.visible, {}}),
      design_(std::move(design)) {
    // At 96 dots per inch, 7.12 x 0.77 cm becomes 269 x 29 pixels. The minimum of 1 keeps a tiny
    // size from giving a null image.
    canvas_ =
        QImage(std::max(1, toPixels(design_.widthCm)), std::max(1, toPixels(design_.heightCm)), QImage::Format_RGB888);
    // 96 dots per inch become 3780 dots per metre, which pictureBitmap later copies into the
    // bitmap header.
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
    // Uses the design's colour, which stays fixed after construction; that is what lets blank_ be
    // made once.
    canvas_.fill(fromVbColor(design_.backColor));
    // The background alone never changes: one copy serves every clear.
    if (blank_.isNull()) blank_ = canvas_.copy();
    x_ = y_ = 0;
    widget().update();
}

bool PictureBox::print(const std::string& text) {
    const int left = toPixels(x_), top = toPixels(y_);
    // A point is 1/72 inch, so 18 points at 96 dots per inch are 24 pixels. Qt needs a pixel size
    // above zero, hence the minimum.
    const int emPixels = std::max(1, static_cast<int>(std::lround(fontSize_ * design_.dotsPerInch / 72.0)));
    int lineHeight = emPixels;
    bool drawn = true;
    if (fontName_ == kCode39Font) {
        // The symbol's bars are as high as the font's em.
        const QRect area(left, top, canvas_.width() - left, std::min(emPixels, canvas_.height() - top));
        // The area ends at the canvas's right and lower edges, so a symbol near the bottom gets
        // shorter bars.
        drawn = drawCode39(canvas_, area, text);
    } else {
        QFont font(QString::fromStdString(fontName_));
        font.setPixelSize(emPixels);
        const QFontMetrics metrics(font);
        lineHeight = metrics.height();
        // Empty text draws nothing but still moves down one line and counts as success.
        if (!text.empty()) {
            QPainter p(&canvas_);
            p.setFont(font);
            p.setPen(Qt::black);
            // drawText takes the baseline, so the ascent is added to put the top of the text at
            // the current position.
            p.drawText(left, top + metrics.ascent(), QString::fromStdString(text));
        }
    }
    x_ = 0;
    // The position moves on even when drawing failed. A line of 24 pixels at 96 dots per inch adds
    // 0.635 cm.
    y_ += lineHeight * kCmPerInch / design_.dotsPerInch;
    widget().update();
    return drawn;
}

std::vector<std::uint8_t> PictureBox::pictureBitmap() const {
    const QImage image = picture().format() == QImage::Format_RGB888 ? picture()
                                                                       : picture().convertToFormat(QImage::Format_RGB888);
    const std::uint32_t width = static_cast<std::uint32_t>(image.width());
    const std::uint32_t height = static_cast<std::uint32_t>(image.height());
    // Bitmap rows are padded to a multiple of 4 bytes: 269 pixels need 807 bytes and take 808. The
    // padding keeps the zeros the vector was filled with.
    const std::uint32_t rowSize = (width * 3 + 3) / 4 * 4;
    constexpr std::uint32_t kHeaders = 14 + 40;
    std::vector<std::uint8_t> bmp(kHeaders + std::size_t{rowSize} * height, 0);
    // Writes byte by byte, lowest first, so the result does not depend on the machine's byte
    // order.
    auto put32 = [&bmp](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // File header, then the 40-byte information header: one plane of 24 bits, no compression.
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bmp.size()));
    put32(10, kHeaders);
    put32(14, 40);
    put32(18, width);
    // A positive height declares the rows to be stored bottom up, which the copy loop must match.
    put32(22, height);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, rowSize * height);
    put32(38, static_cast<std::uint32_t>(image.dotsPerMeterX()));
    put32(42, static_cast<std::uint32_t>(image.dotsPerMeterY()));
    // Rows bottom first, blue, green, red.
    for (std::uint32_t y = 0; y < height; ++y) {
        const uchar* in = image.constScanLine(static_cast<int>(height - 1 - y));
        std::uint8_t* out = bmp.data() + kHeaders + std::size_t{y} * rowSize;
        for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return bmp;
}

bool PictureBox::saveBitmap(const std::vector<std::uint8_t>& bmp, const std::string& path) {
    // A file of that name goes first: emptying it instead would make the file system flush it
    // when it is closed, and writing over it would wait for its pages still being written.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    // write may take only part of the data, so the loop goes on from done. An interrupted call is
    // tried again; any other error, or no progress, ends it as a failure.
    for (std::size_t done = 0; ok && done < bmp.size();) {
        const ssize_t n = ::write(fd, bmp.data() + done, bmp.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            ok = n < 0 && errno == EINTR;
    }
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && ok;
}

bool PictureBox::savePicture(const std::string& path) const { return saveBitmap(pictureBitmap(), path); }

}  // namespace forms
