/*
 * Lays out numbered steps on a form and marks one of them as current. The numbers are a control
 * array and the instructions are labels owned by the guide; both take their place from the row
 * height kRow, so number i stands beside text i. The street types are one fixed list, built on
 * first use and copied into a combo box on request.
 */
#include "editor/streets/StepGuide.h"

#include <QFont>
#include <QLabel>

StepGuide::StepGuide(forms::Form& form, const std::vector<std::string>& steps, int left, int top, int width)
    : panel(form, "picSteps",
            {.at = {left, top, width, static_cast<int>(steps.size()) * kRow + 120}, .backColor = forms::vbRGB(224, 224, 224)}),
      lblStep(form, "lblStep", static_cast<int>(steps.size()), [&](int i) {
          // With top at 120, the third step (i = 2) starts at 120 + 60 + 2 * 540 = 1260.
          return forms::LabelDesign{.at = {left + 60, top + 60 + i * kRow, 420, kRow - 60},
                                    .caption = std::to_string(i + 1), .foreColor = 0};
      }) {
    QFont big("Arial Black");
    big.setPointSizeF(20.25);
    big.setBold(true);
    for (int i = 0; i < lblStep.count(); ++i) static_cast<QLabel&>(lblStep(i).widget()).setFont(big);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        texts_.push_back(std::make_unique<forms::Label>(
            form, "lblStepText(" + std::to_string(i) + ")",
            forms::LabelDesign{.at = {left + 540, top + 60 + static_cast<int>(i) * kRow, width - 600, kRow - 60},
                               .caption = steps[i]}));
        static_cast<QLabel&>(texts_.back()->widget()).setWordWrap(true);
    }
}

void StepGuide::HighlightStep(int index) {
    // All numbers go black first, so an index outside the guide, such as -1, leaves none blue;
    // highlighted_ takes that index all the same.
    for (int i = 0; i < lblStep.count(); ++i) lblStep(i).setForeColor(forms::vbRGB(0, 0, 0));
    if (index >= 0 && index < lblStep.count()) lblStep(index).setForeColor(forms::vbRGB(0, 0, 255));
    highlighted_ = index;
}

const std::vector<std::string>& StreetTypes() {
    static const std::vector<std::string> types = {
        "SS - Strade Statali",  "SR - Strade Regionali", "SP - Strade Provinciali", "SC - Strade Comunali",
        "SM - Strade Militari", "PR - Strade private",   "AA - Autostada"};
    return types;
}

void FillStreetTypes(forms::ComboBox& combo) {
    for (const std::string& t : StreetTypes()) combo.addItem(t);
}
