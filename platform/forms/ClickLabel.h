#pragma once
// A label that takes clicks: Click when the person presses and releases the left button on it,
// and the position of the press for a handler that opens a menu there.
//
//     forms::ClickLabel lblTitle{*this, "lblTitle", {.caption = "Controlli"}};
//     lblTitle.Click = [this] { runCheck(); };
//     lblTitle.click();   // what a test does for the person
#include <functional>
#include <string>

#include <QPoint>

#include "platform/forms/Controls.h"

namespace forms {

class ClickLabel : public Label {
public:
    ClickLabel(Form& form, std::string name, LabelDesign design = {});

    // The person clicks the label: Click, unless the label cannot be reached (false then).
    bool click();
    // The screen position of the last click, in pixels.
    QPoint clickPosition() const { return at_; }

    std::function<void()> Click;

private:
    friend class ClickLabelFilter;
    void clicked(const QPoint& screen);
    QPoint at_;
};

}  // namespace forms
