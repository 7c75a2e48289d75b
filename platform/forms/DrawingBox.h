#pragma once
// A picture box placed on a form in twips that keeps what is drawn on it (the toolkit's
// AutoRedraw): lines drawn with line() stay in its picture, through covering, uncovering and
// resizing, until cls(). It can hold other controls, placed relative to the box. Unlike
// PictureBox (an off-screen canvas in centimetres for printing), it is sized like any control.
//
//     forms::DrawingBox pict{*this, "pict", {.at = {60, 1800, 4035, 2895}, .backColor = 0xFFFFFF}};
//     pict.hold(lblTitle);            // lblTitle's position is now inside the box
//     pict.line(1275, 622, 2700, 622);
//     pict.cls();                     // the picture is background again
#include <cstdint>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

struct DrawingBoxDesign {
    Geometry at{};
    std::int32_t backColor = 0xFFFFFF;  // VB colour
    std::int32_t foreColor = 0;         // the colour lines are drawn in
    bool border = true;
    bool visible = true;
};

class DrawingBox : public Control {
public:
    struct Segment {
        int x1, y1, x2, y2;  // twips inside the box
        std::int32_t color;
        bool operator==(const Segment&) const = default;
    };

    DrawingBox(Form& form, std::string name, DrawingBoxDesign design = {});

    void cls();
    // A straight line in the foreground colour, kept in the picture.
    void line(int x1, int y1, int x2, int y2);
    // What the picture holds, in the order drawn.
    const std::vector<Segment>& segments() const { return segments_; }

    std::int32_t foreColor() const { return fore_; }
    void setForeColor(std::int32_t bbggrr) { fore_ = bbggrr; }
    // Moves the control inside the box, keeping its own position (now relative to the box).
    void hold(Control& control);

private:
    void formUnloaded() override;
    DrawingBoxDesign design_;
    std::vector<Segment> segments_;
    std::int32_t fore_ = 0;
};

}  // namespace forms
