#pragma once
// A picture box used as an off-screen canvas: its size in centimetres at a resolution of its own,
// a background colour, a font, a current position and a picture that keeps what is printed (the
// toolkit's AutoRedraw). Printing, clearing and saving need no window: the box can be shown and
// hidden on a form that is never displayed. Printing in the font "Code 39" draws the Code 39
// symbol of the text (Code39.h); any other font prints the text itself.
//
//     forms::PictureBox pic{form, "Picture1", {.widthCm = 7.12, .heightCm = 0.77, .fontName = "Code 39",
//                                               .fontSize = 18, .persistent = true, .visible = false}};
//     pic.cls();                          // background, position back to (0, 0)
//     pic.print("*51234567892*");
//     pic.savePicture(tempFolder + "/cb1.bmp");  // 24-bit Windows bitmap
//     const std::vector<std::uint8_t> bmp = pic.pictureBitmap();  // the same bytes, in memory
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "platform/forms/Control.h"

namespace forms {

inline constexpr char kCode39Font[] = "Code 39";

struct PictureBoxDesign {
    int left = 0;  // twips on the form
    int top = 0;
    double widthCm = 1;
    double heightCm = 1;
    int dotsPerInch = 96;
    std::int32_t backColor = 0xFFFFFF;  // VB colour
    std::string fontName = "Arial";
    double fontSize = 8;      // points
    bool persistent = false;  // AutoRedraw: what is printed stays in the picture
    bool visible = true;
};

class PictureBox : public Control {
public:
    PictureBox(Form& form, std::string name, PictureBoxDesign design = {});

    // The canvas in pixels.
    int pixelWidth() const { return canvas_.width(); }
    int pixelHeight() const { return canvas_.height(); }
    // Where the next print starts, in centimetres from the upper-left corner.
    double currentX() const { return x_; }
    double currentY() const { return y_; }
    void setCurrentX(double cm) { x_ = cm; }
    void setCurrentY(double cm) { y_ = cm; }
    const std::string& fontName() const { return fontName_; }
    void setFontName(const std::string& name) { fontName_ = name; }
    double fontSize() const { return fontSize_; }
    void setFontSize(double points) { fontSize_ = points; }
    bool persistent() const { return persistent_; }
    void setPersistent(bool on) { persistent_ = on; }

    // Fills the canvas with the background colour and puts the current position at (0, 0).
    void cls();
    // Prints the text at the current position, its top there, then moves to the start of the
    // next line. False when nothing could be drawn (a text Code 39 has no symbol for, or a
    // symbol wider than the room left).
    bool print(const std::string& text);

    // The persistent picture: everything printed since the last cls (background alone while
    // the box is not persistent).
    const QImage& picture() const { return persistent_ ? canvas_ : blank_; }
    // The picture as the bytes of an uncompressed 24-bit Windows bitmap file.
    std::vector<std::uint8_t> pictureBitmap() const;
    // Saves the picture as an uncompressed 24-bit Windows bitmap; false when the file cannot be
    // written.
    bool savePicture(const std::string& path) const;
    // Writes bitmap bytes made by pictureBitmap to a file.
    static bool saveBitmap(const std::vector<std::uint8_t>& bmp, const std::string& path);

private:
    void formUnloaded() override;
    int toPixels(double cm) const;
    PictureBoxDesign design_;
    QImage canvas_;
    QImage blank_;
    double x_ = 0, y_ = 0;
    std::string fontName_;
    double fontSize_ = 8;
    bool persistent_ = false;
};

}  // namespace forms
