#pragma once
// An option button: of the option buttons that share a container (the form, a frame or a page of
// a tab control) exactly one is chosen. Choosing one, by a click or by setting Value, clears the
// others and raises its Click; choosing the one already chosen raises nothing.
//
//     forms::OptionButton optGenerate{*this, "optGenerate", {.at = {...}, .caption = "Generate", .value = true}};
//     optGenerate.Click = [this] { InitElenco(2); };
#include <functional>
#include <string>

#include "platform/forms/Control.h"
#include "platform/forms/Dispatch.h"

class QRadioButton;

namespace forms {

struct OptionButtonDesign {
    Geometry at{};
    std::string caption{};
    bool value = false;
    bool enabled = true;
    bool visible = true;
};

class OptionButton : public Control {
public:
    OptionButton(Form& form, std::string name, OptionButtonDesign design = {});
    bool value() const;
    void setValue(bool value);
    std::string caption() const;
    // As the person's click: nothing when the button cannot be reached.
    bool click();

    std::function<void()> Click;

private:
    void formUnloaded() override;
    QRadioButton* button_;
    OptionButtonDesign design_;
    CodeCalls calls_;  // a change by code or a test's click
};

}  // namespace forms
