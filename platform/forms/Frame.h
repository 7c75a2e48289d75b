#pragma once
// A frame: a bordered container whose controls are placed relative to it. Build the frame before
// the controls it holds, then hold() each one; their positions are then inside the frame.
#include <string>

#include "platform/forms/Control.h"

namespace forms {

struct FrameDesign {
    Geometry at{};
    std::string caption{};
    bool visible = true;
    bool border = true;  // false: no border and no caption
};

class Frame : public Control {
public:
    Frame(Form& form, std::string name, FrameDesign design = {});
    // Moves the control inside the frame, keeping its own position (now relative to the frame).
    void hold(Control& control);
};

}  // namespace forms
