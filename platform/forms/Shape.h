#pragma once
// A filled rectangle (the toolkit's Shape with a solid fill), e.g. a coloured lamp. FillColor is a
// VB colour &HBBGGRR; setting it repaints at the next paint (refresh() paints at once).
#include <cstdint>

#include "platform/forms/Control.h"

namespace forms {

struct ShapeDesign {
    Geometry at{};
    std::int32_t fillColor = 0;
    bool visible = true;
};

class Shape : public Control {
public:
    Shape(Form& form, std::string name, ShapeDesign design = {});
    std::int32_t fillColor() const { return fill_; }
    void setFillColor(std::int32_t bbggrr);

private:
    void formUnloaded() override;
    ShapeDesign design_;
    std::int32_t fill_;
};

}  // namespace forms
