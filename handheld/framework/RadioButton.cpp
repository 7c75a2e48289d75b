/*
 * Wraps a QRadioButton as a form control and ties it to the others of its window through one
 * shared QButtonGroup. The first button creates the group and later ones find it by object name. A
 * tap on the widget and a call of click() both end in Click, while setValue changes the state
 * silently.
 */
#include "handheld/framework/RadioButton.h"

#include <QButtonGroup>
#include <QRadioButton>

#include "platform/forms/Dispatch.h"

namespace mfc {

namespace {

// The one exclusive group of a dialog's window, made with its first option button.
QButtonGroup* groupOf(QWidget& window) {
    auto* group = window.findChild<QButtonGroup*>(QStringLiteral("optionGroup"), Qt::FindDirectChildrenOnly);
    if (!group) {
        // The window is the parent, so it deletes the group along with itself.
        group = new QButtonGroup(&window);
        group->setObjectName(QStringLiteral("optionGroup"));
    }
    return group;
}

}  // namespace

RadioButton::RadioButton(forms::Form& form, std::string name, RadioButtonDesign design)
    : Control(form, std::move(name), new QRadioButton(&form.window()),
              {.at = design.at, .enabled = design.enabled, .visible = design.visible}),
      button_(static_cast<QRadioButton*>(&widget())),
      group_(groupOf(form.window())),
      design_(std::move(design)) {
    group_->addButton(button_);
    // Qt emits clicked for a tap but not for setChecked, so setValue cannot set off Click.
    QObject::connect(button_, &QRadioButton::clicked, button_, [this] {
        forms::dispatch([this] {
            if (Click) Click();
        });
    });
    // Sets the starting caption and unchecked state; button_, group_ and design_ must be ready by
    // now.
    formUnloaded();
}

void RadioButton::formUnloaded() {
    Control::formUnloaded();
    button_->setText(QString::fromStdString(design_.caption));
    setValue(0);
}

int RadioButton::value() const { return button_->isChecked() ? 1 : 0; }

void RadioButton::setValue(int value) {
    QSignalBlocker block(button_);
    if (value) {
        button_->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its checked button by itself.
    group_->setExclusive(false);
    // Afterwards the group may have no checked button at all.
    button_->setChecked(false);
    group_->setExclusive(true);
}

std::string RadioButton::caption() const { return button_->text().toStdString(); }

bool RadioButton::click() {
    if (!usable()) return false;
    setFocus();
    setValue(1);
    if (Click) Click();
    return true;
}

}  // namespace mfc
