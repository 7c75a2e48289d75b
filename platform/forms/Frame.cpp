/*
 * Builds a container on a QGroupBox parented to the form's window; a held control carries out its
 * own move through placeIn().
 */
#include "platform/forms/Frame.h"

#include <QGroupBox>
#include <QString>

namespace forms {

Frame::Frame(Form& form, std::string name, FrameDesign design)
    : Control(form, std::move(name), new QGroupBox(QString::fromStdString(design.caption), &form.window()),
              {design.at, true, design.visible, {}}) {
    // The caption already given to the group box is dropped again here.
    if (!design.border) {
        auto& box = static_cast<QGroupBox&>(widget());
        box.setTitle(QString());
        box.setFlat(true);
        box.setStyleSheet("QGroupBox { border: none; margin: 0; padding: 0; }");
    }
}

void Frame::hold(Control& control) { control.placeIn(*this); }

}  // namespace forms
