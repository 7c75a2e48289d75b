/*
 * Wraps a QRadioButton so that Click is raised when the button becomes chosen, by code or by a
 * click, and not when it loses its mark.
 */
#include "platform/forms/OptionButton.h"

#include <QRadioButton>
#include <QSignalBlocker>

#include "platform/forms/Dispatch.h"

namespace forms {

OptionButton::OptionButton(Form& form, std::string name, OptionButtonDesign design)
    : Control(form, std::move(name), new QRadioButton(&form.window()), {design.at, design.enabled, design.visible, {}}),
      button_(static_cast<QRadioButton*>(&widget())),
      design_(std::move(design)) {
    button_->setText(QString::fromStdString(design_.caption));
    // Set before the signal is connected, so the design value raises no Click.
    button_->setChecked(design_.value);
    QObject::connect(button_, &QRadioButton::toggled, button_, [this](bool on) {
        if (on && Click) {
            auto h = Click;
            dispatchFor(calls_, h);
        }
    });
}

bool OptionButton::value() const { return button_->isChecked(); }

// A cleared button only loses its mark when another of its group is chosen, as the toolkit does.
void OptionButton::setValue(bool value) {
    if (value) {
        byCode(calls_, [&] { button_->setChecked(true); });
        return;
    }
    // Qt does not let the chosen button of an exclusive group be unchecked, so exclusivity is
    // lifted for the change and then restored.
    const bool exclusive = button_->autoExclusive();
    button_->setAutoExclusive(false);
    button_->setChecked(false);
    button_->setAutoExclusive(exclusive);
}

std::string OptionButton::caption() const { return button_->text().toStdString(); }

bool OptionButton::click() {
    if (!usable()) return false;
    byCode(calls_, [&] { button_->click(); });
    return true;
}

void OptionButton::formUnloaded() {
    Control::formUnloaded();
    // Without the block, going back to a design value of true could raise Click during the unload.
    QSignalBlocker block(button_);
    setValue(design_.value);
}

}  // namespace forms
