#pragma once
// What the five street and house-number dialogs share: the step guide (a grey panel with the
// step numbers lblStep(0..n-1) beside their instructions; HighlightStep colours one number blue
// and the others black) and the street-type list of the street dialogs.
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/ControlArray.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

class StepGuide {
public:
    // The guide's panel at `left`, `top`, `width` twips on the form, one row per step.
    StepGuide(forms::Form& form, const std::vector<std::string>& steps, int left, int top, int width);
    void HighlightStep(int index);
    // The index shown blue (-1 before the first call).
    int highlighted() const { return highlighted_; }
    int height() const { return static_cast<int>(texts_.size()) * kRow + 120; }

    static constexpr int kRow = 540;

    forms::Label panel;
    forms::ControlArray<forms::Label> lblStep;

private:
    std::vector<std::unique_ptr<forms::Label>> texts_;
    int highlighted_ = -1;
};

// The street types, in order; a street's TIPO is the first two characters of its entry.
const std::vector<std::string>& StreetTypes();
void FillStreetTypes(forms::ComboBox& combo);
