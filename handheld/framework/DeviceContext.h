#pragma once
// A small device context on a QImage that keeps the drawing rules the map relies on: a line leaves
// out its end pixel, a rectangle leaves out its right and bottom edge, pen and brush are selected
// into the context, and rectangles can be drawn in XOR mix mode.
#include <cstdint>
#include <string_view>

#include <QFont>
#include <QImage>
#include <QSize>

// A colour as &HBBGGRR: red in the low byte.
using COLORREF = std::uint32_t;
constexpr COLORREF MakeColour(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;

class DeviceContext {
public:
    enum class Mix { CopyPen, XorPen };

    // Draws on `target`, which must stay alive and is converted to 32-bit RGB when needed.
    explicit DeviceContext(QImage& target);

    QImage& image() { return *image_; }
    int width() const { return image_->width(); }
    int height() const { return image_->height(); }

    // The previous one is returned, so it can be selected again. Defaults: black pen, white brush.
    COLORREF SelectPen(COLORREF colour);
    COLORREF SelectBrush(COLORREF colour);
    Mix SetMix(Mix mix);
    COLORREF Pen() const { return pen_; }

    // Pixels from (x1, y1) towards (x2, y2); (x2, y2) itself is not drawn.
    void Line(int x1, int y1, int x2, int y2);
    void SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;
    // Outline in the pen and inside in the brush; covers left..right-1 and top..bottom-1.
    void Rectangle(int left, int top, int right, int bottom);
    // Fills left..right-1 and top..bottom-1 with the colour, ignoring the mix mode.
    void FillRect(int left, int top, int right, int bottom, COLORREF colour);
    // Copies w x h pixels of `source` from (sx, sy) to (x, y), clipped to both images.
    void BitBlt(int x, int y, int w, int h, const QImage& source, int sx, int sy);

    // Size of the text as one line in the default font.
    QSize MeasureText(std::string_view utf8) const;
    // Draws the text in the default font and black from (left, top), lines broken at LF, not clipped;
    // centred between left and right when asked.
    void DrawText(std::string_view utf8, int left, int top, int right, bool centred = false);

    // The one font of every context, so tests measure what is drawn.
    static QFont DefaultFont();

private:
    void plot(int x, int y, COLORREF colour);
    // Pixels from..to-1 of a row of the image, clipped to its width.
    void fillSpan(QRgb* row, int from, int to, QRgb colour, bool xorMix) const;

    QImage* image_;
    COLORREF pen_ = kBlack;
    COLORREF brush_ = kWhite;
    Mix mix_ = Mix::CopyPen;
};
