/*
 * Gives a command button a set of icons and swaps the one shown by its 1-based number, starting
 * with the first.
 */
#include "platform/forms/PictureButton.h"

#include <QPushButton>

namespace forms {

PictureButton::PictureButton(Form& form, std::string name, CommandButtonDesign design, std::vector<QIcon> pictures)
    : CommandButton(form, std::move(name), std::move(design)), pictures_(std::move(pictures)) {
    setPicture(1);
}

void PictureButton::setPicture(int index) {
    auto& b = static_cast<QPushButton&>(widget());
    // Kept even when no icon has this number, so picture() returns -1 after setPicture(-1).
    picture_ = index;
    if (index >= 1 && index <= static_cast<int>(pictures_.size()))
        b.setIcon(pictures_[static_cast<std::size_t>(index - 1)]);
    else
        b.setIcon(QIcon());
}

}  // namespace forms
