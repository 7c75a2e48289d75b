#pragma once
// An automatic option button of a dialog: every option button of one dialog belongs to the same
// exclusive group, so checking one unchecks the others, and a click on it always checks it.
//
//     mfc::RadioButton byNumber{*this, "1038", {.at = mfc::px(4, 30, 110, 20), .caption = "Per numero"}};
//     byNumber.Click = [this] { OnByNumber(); };
//     byNumber.setValue(1);  // checks it and unchecks its group, raising nothing
#include <functional>
#include <string>

#include "platform/forms/Control.h"

class QButtonGroup;
class QRadioButton;

namespace mfc {

struct RadioButtonDesign {
    forms::Geometry at{};
    std::string caption{};
    bool enabled = true;
    bool visible = true;
};

class RadioButton : public forms::Control {
public:
    RadioButton(forms::Form& form, std::string name, RadioButtonDesign design = {});
    // 1 when checked, else 0.
    int value() const;
    // 1 checks the button (the others of the group are unchecked), 0 unchecks it; raises nothing.
    void setValue(int value);
    std::string caption() const;
    // The person taps the button: it is checked, then Click. False when it cannot be reached.
    bool click();

    std::function<void()> Click;

private:
    void formUnloaded() override;
    QRadioButton* button_;
    QButtonGroup* group_;
    RadioButtonDesign design_;
};

}  // namespace mfc
