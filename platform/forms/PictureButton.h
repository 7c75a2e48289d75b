#pragma once
// A command button that shows one of its pictures instead of a caption (the graphic style).
// Pictures are given as icons; setPicture(i) shows the i-th (1-based) and -1 none.
#include <vector>

#include <QIcon>

#include "platform/forms/Controls.h"

namespace forms {

class PictureButton : public CommandButton {
public:
    PictureButton(Form& form, std::string name, CommandButtonDesign design, std::vector<QIcon> pictures);
    void setPicture(int index);
    int picture() const { return picture_; }

private:
    std::vector<QIcon> pictures_;
    int picture_ = 0;
};

}  // namespace forms
