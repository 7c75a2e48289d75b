#pragma once
// A combo box that also takes typed text (the toolkit's drop-down combo). Text is the typed or
// chosen text; picking an item puts its text there. LostFocus (from Control) fires when the focus
// leaves it, so a form can normalise what was typed.
#include <string>

#include "platform/forms/Control.h"

class QComboBox;

namespace forms {

struct EditComboDesign {
    Geometry at{};
    int maxLength = 0;  // 0: no limit
    bool enabled = true;
    bool visible = true;
};

class EditCombo : public Control {
public:
    EditCombo(Form& form, std::string name, EditComboDesign design = {});

    void addItem(const std::string& text);
    int listCount() const;
    std::string list(int index) const;
    // The item whose text equals the box's text, else -1.
    int listIndex() const;
    // Selects the item and shows its text; -1 leaves the text empty.
    void setListIndex(int index);
    std::string text() const;
    void setText(const std::string& text);
    void clear();

    // The person types `keys` into the box (at its end), taking the focus first.
    void type(const std::string& keys);

    QComboBox& combo() const { return *combo_; }

private:
    void formUnloaded() override;
    QComboBox* combo_;
    EditComboDesign design_;
};

}  // namespace forms
