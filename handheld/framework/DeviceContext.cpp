/*
 * Draws lines, rectangles, image copies and text into the pixels of a QImage the caller owns. The
 * constructor brings that image to RGB32, and the pixel code depends on it by treating each scan
 * line as an array of QRgb. Pen, brush and mix mode are state kept between calls: Line and
 * Rectangle read them when called, while FillRect, BitBlt and DrawText ignore them. Coordinates
 * are clipped before a pixel address is formed, so shapes may reach outside the image.
 */
#include "handheld/framework/DeviceContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <QFontMetrics>
#include <QPainter>
#include <QString>

namespace {
// wchar_t is 32 bits here, so the C library's vectorised wmemset fills pixels at memory speed.
static_assert(sizeof(wchar_t) == sizeof(QRgb));
void fillPixels(QRgb* p, std::size_t n, QRgb colour) {
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(colour), n);
}

// COLORREF has red in the low byte and QRgb has blue there, so the channels swap places: 0x0000FF,
// pure red, becomes 0xFFFF0000. qRgb also sets the alpha byte to 0xFF.
QRgb toRgb(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
COLORREF fromRgb(QRgb p) { return MakeColour(qRed(p), qGreen(p), qBlue(p)); }
}  // namespace

// The conversion is assigned back through the pointer, so the caller's own image changes its
// format.
DeviceContext::DeviceContext(QImage& target) : image_(&target) {
    if (image_->format() != QImage::Format_RGB32) *image_ = image_->convertToFormat(QImage::Format_RGB32);
}

COLORREF DeviceContext::SelectPen(COLORREF colour) { return std::exchange(pen_, colour); }
COLORREF DeviceContext::SelectBrush(COLORREF colour) { return std::exchange(brush_, colour); }
DeviceContext::Mix DeviceContext::SetMix(Mix mix) { return std::exchange(mix_, mix); }

// Does no bounds check; the caller must have tested x and y. XOR touches only the 24 colour bits
// and keeps alpha at 0xFF, so drawing the same thing twice restores the pixel: white XOR red gives
// cyan, and XOR red again gives white.
void DeviceContext::plot(int x, int y, COLORREF colour) {
    auto* row = reinterpret_cast<QRgb*>(image_->scanLine(y));
    if (mix_ == Mix::XorPen)
        row[x] = 0xFF000000u | ((row[x] ^ toRgb(colour)) & 0x00FFFFFFu);
    else
        row[x] = toRgb(colour);
}

void DeviceContext::SetPixel(int x, int y, COLORREF colour) {
    if (x >= 0 && y >= 0 && x < width() && y < height()) plot(x, y, colour);
}

// A position outside the image reads as white instead of failing.
COLORREF DeviceContext::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return kWhite;
    return fromRgb(reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x]);
}

void DeviceContext::Line(int x1, int y1, int x2, int y2) {
    // Pixel i (0 <= i < n) of the line lies at the major coordinate start + i and the minor
    // coordinate rounded from the exact line; only the pixels inside the image are visited.
    const std::int64_t dx = std::int64_t(x2) - x1, dy = std::int64_t(y2) - y1;
    // The differences are 64-bit because two int coordinates can lie farther apart than an int can
    // hold.
    const std::int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const std::int64_t n = std::max(adx, ady);
    // Start and end coincide, and the end pixel is left out, so nothing is drawn.
    if (n == 0) return;
    const bool xMajor = adx >= ady;
    const std::int64_t major0 = xMajor ? x1 : y1, minor0 = xMajor ? y1 : x1;
    const int smajor = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t dminor = xMajor ? dy : dx;
    const int sminor = dminor > 0 ? 1 : dminor < 0 ? -1 : 0;
    const std::int64_t aminor = xMajor ? ady : adx;
    const std::int64_t majorLimit = (xMajor ? width() : height()) - 1;
    const std::int64_t minorLimit = (xMajor ? height() : width()) - 1;
    // Steps whose major coordinate lies inside the image.
    std::int64_t i0, i1;
    // Solves 0 <= major0 + smajor * i <= majorLimit for i. With major0 = -5, a width of 10 and n =
    // 20, i runs from 5 to 14, which is x from 0 to 9.
    if (smajor > 0) {
        i0 = std::max<std::int64_t>(0, -major0);
        i1 = std::min<std::int64_t>(n - 1, majorLimit - major0);
    } else {
        i0 = std::max<std::int64_t>(0, major0 - majorLimit);
        i1 = std::min<std::int64_t>(n - 1, major0);
    }
    if (i0 > i1) return;
    // The non-const bits() detaches an image that shares its data, so the pointer is taken once
    // here and reused for every pixel.
    uchar* const bits = image_->bits();
    const qsizetype stride = image_->bytesPerLine();
    const QRgb colour = toRgb(pen_);
    const bool xorMix = mix_ == Mix::XorPen;
    auto put = [&](int x, int y) {
        QRgb& p = reinterpret_cast<QRgb*>(bits + stride * y)[x];
        p = xorMix ? 0xFF000000u | ((p ^ colour) & 0x00FFFFFFu) : colour;
    };
    // The minor offset at step i is i * aminor / n rounded to nearest, computed as (2 * i * aminor
    // + n) / (2 * n). From (0,0) to (4,2) the four pixels get y = 0, 1, 1, 2. Starting from i0
    // gives the same pixels as an unclipped line would.
    const std::int64_t den = 2 * n;
    std::int64_t num = 2 * i0 * aminor + n;
    std::int64_t minor = minor0 + sminor * (num / den);
    std::int64_t rem = num % den;
    for (std::int64_t i = i0; i <= i1; ++i) {
        // A line still heading towards the image goes on unseen; one that has passed the side it
        // moves to, or runs parallel outside, can never come back, so the loop ends.
        if (minor >= 0 && minor <= minorLimit) {
            std::int64_t major = major0 + smajor * i;
            if (xMajor)
                put(int(major), int(minor));
            else
                put(int(minor), int(major));
        } else if ((sminor > 0 && minor > minorLimit) || (sminor < 0 && minor < 0) || sminor == 0) {
            break;
        }
        rem += 2 * aminor;
        // One subtraction is enough, because aminor <= n means a step adds at most den.
        if (rem >= den) {
            rem -= den;
            minor += sminor;
        }
    }
}

// Expects row to point at column 0. An empty or reversed span draws nothing, which Rectangle uses
// for the inside of narrow shapes.
void DeviceContext::fillSpan(QRgb* row, int from, int to, QRgb colour, bool xorMix) const {
    from = std::max(from, 0);
    to = std::min(to, width());
    if (from >= to) return;
    QRgb* p = row + from;
    QRgb* const end = row + to;
    if (xorMix)
        for (; p != end; ++p) *p = 0xFF000000u | ((*p ^ colour) & 0x00FFFFFFu);
    else
        fillPixels(p, std::size_t(end - p), colour);
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (std::int64_t(right) - left < 1 || std::int64_t(bottom) - top < 1) return;
    const int y0 = std::max(top, 0), y1 = std::min(bottom, height());
    if (y0 >= y1) return;
    uchar* const bits = image_->bits();
    const qsizetype stride = image_->bytesPerLine();
    const QRgb pen = toRgb(pen_), brush = toRgb(brush_);
    const bool xorMix = mix_ == Mix::XorPen;
    for (int y = y0; y < y1; ++y) {
        QRgb* const row = reinterpret_cast<QRgb*>(bits + stride * y);
        // Compared with the unclipped top and bottom, so a rectangle cut off by the image gets no
        // false edge at the border.
        if (y == top || y == bottom - 1) {
            fillSpan(row, left, right, pen, xorMix);
        } else {
            // Every pixel once, also when the left and right edge are one column.
            fillSpan(row, left, left + 1, pen, xorMix);
            // With left = 3 and right = 4 this span is empty and the right edge is skipped. In XOR
            // mode a second pass over column 3 would erase the first.
            fillSpan(row, left + 1, right - 1, brush, xorMix);
            if (right - 1 > left) fillSpan(row, right - 1, right, pen, xorMix);
        }
    }
}

// Unlike Rectangle, corners in reverse order are not swapped: they fill nothing.
void DeviceContext::FillRect(int left, int top, int right, int bottom, COLORREF colour) {
    const int x0 = std::max(left, 0), x1 = std::min(right, width());
    const int y0 = std::max(top, 0), y1 = std::min(bottom, height());
    if (x0 >= x1 || y0 >= y1) return;
    uchar* const bits = image_->bits();
    const qsizetype stride = image_->bytesPerLine();
    for (int y = y0; y < y1; ++y) fillSpan(reinterpret_cast<QRgb*>(bits + stride * y), x0, x1, toRgb(colour), false);
}

void DeviceContext::BitBlt(int x, int y, int w, int h, const QImage& source, int sx, int sy) {
    QImage converted;
    const QImage* src = &source;
    // ARGB32 has the same 32-bit layout and is copied as it is; other formats go through a
    // converted copy that lives until the end of the call.
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32) {
        converted = source.convertToFormat(QImage::Format_RGB32);
        src = &converted;
    }
    // Clip against the source, then against the target.
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    w = std::min(w, src->width() - sx);
    h = std::min(h, src->height() - sy);
    // Cutting the target's left or top moves the source start by the same amount: x = -2, sx = 0,
    // w = 5 becomes x = 0, sx = 2, w = 3.
    if (x < 0) { sx -= x; w += x; x = 0; }
    if (y < 0) { sy -= y; h += y; y = 0; }
    w = std::min(w, width() - x);
    h = std::min(h, height() - y);
    if (w <= 0 || h <= 0) return;
    uchar* const bits = image_->bits();
    const qsizetype stride = image_->bytesPerLine();
    for (int r = 0; r < h; ++r) {
        const auto* from = reinterpret_cast<const QRgb*>(src->constScanLine(sy + r)) + sx;
        auto* to = reinterpret_cast<QRgb*>(bits + stride * (y + r)) + x;
        std::memmove(to, from, std::size_t(w) * sizeof(QRgb));
    }
}

QFont DeviceContext::DefaultFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the text independent of the screen's resolution.
    f.setPixelSize(11);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

QSize DeviceContext::MeasureText(std::string_view utf8) const {
    QFontMetrics fm(DefaultFont());
    QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return QSize(fm.horizontalAdvance(s), fm.height());
}

void DeviceContext::DrawText(std::string_view utf8, int left, int top, int right, bool centred) {
    QPainter p(image_);
    p.setFont(DefaultFont());
    p.setPen(Qt::black);
    QFontMetrics fm(p.font());
    const QStringList lines = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).split(QLatin1Char('\n'));
    int y = top;
    for (const QString& line : lines) {
        int x = left;
        if (centred) x = left + (right - left - fm.horizontalAdvance(line)) / 2;
        // drawText takes the baseline, so the ascent is added to make y the top of the line.
        p.drawText(x, y + fm.ascent(), line);
        y += fm.height();
    }
}
