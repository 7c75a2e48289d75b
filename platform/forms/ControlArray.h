#pragma once
// A control array: controls of one kind sharing a name, reached by index (lblStep(0), lblStep(1)...).
// Built once with the form; each element is designed by the maker function from its index.
//
//     forms::ControlArray<forms::Label> lblStep{*this, "lblStep", 3, [](int i) {
//         return forms::LabelDesign{.at = {120, 120 + i * 600, 400, 500}, .caption = std::to_string(i + 1)};
//     }};
//     lblStep(1).setForeColor(forms::vbRGB(0, 0, 255));
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Errors.h"
#include "platform/forms/Form.h"

namespace forms {

template <class C>
class ControlArray {
public:
    template <class Maker>
    ControlArray(Form& form, const std::string& name, int count, Maker design) {
        for (int i = 0; i < count; ++i)
            items_.push_back(std::make_unique<C>(form, name + "(" + std::to_string(i) + ")", design(i)));
    }
    // Control array index out of range is InvalidPropertyArrayIndex.
    C& operator()(int index) const {
        if (index < 0 || index >= count()) raise(InvalidPropertyArrayIndex);
        return *items_[static_cast<std::size_t>(index)];
    }
    int count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<C>> items_;
};

}  // namespace forms
