#pragma once
// A control array: controls of one kind sharing a name, reached by index (lblStep(0), lblStep(1)...).
// Built with the form; each element is designed by the maker function from its index. Elements
// beyond the designed ones are made and removed at run time (the toolkit's Load and Unload of an
// element): a new element is a copy of element 0's design, hidden, and `prepare` (when set) gives
// it what the form gave element 0 after building it (its container, border, font).
//
//     forms::ControlArray<forms::Label> lblStep{*this, "lblStep", 3, [](int i) {
//         return forms::LabelDesign{.at = {120, 120 + i * 600, 400, 500}, .caption = std::to_string(i + 1)};
//     }};
//     lblStep(1).setForeColor(forms::vbRGB(0, 0, 255));
//     lblStep.load(3);   // lblStep(3), hidden, as element 0 was designed
//     lblStep.unload(3);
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
        designed_ = count;
        if (count > 0)
            make_ = [&form, name, template0 = design(0)](int i) {
                return std::make_unique<C>(form, name + "(" + std::to_string(i) + ")", template0);
            };
    }
    // Control array index out of range, or an element not loaded, is InvalidPropertyArrayIndex.
    C& operator()(int index) const {
        if (!exists(index)) raise(InvalidPropertyArrayIndex);
        return *items_[static_cast<std::size_t>(index)];
    }
    // One past the highest index in use.
    int count() const { return static_cast<int>(items_.size()); }
    bool exists(int index) const {
        return index >= 0 && index < count() && items_[static_cast<std::size_t>(index)] != nullptr;
    }

    std::function<void(C&)> prepare;
    // Makes element `index`: ObjectAlreadyLoaded when it exists, InvalidPropertyArrayIndex for a
    // negative index or an array built without elements.
    C& load(int index) {
        if (index < 0 || !make_) raise(InvalidPropertyArrayIndex);
        if (exists(index)) raise(ObjectAlreadyLoaded);
        if (index >= count()) items_.resize(static_cast<std::size_t>(index) + 1);
        auto element = make_(index);
        element->setVisible(false);
        if (prepare) prepare(*element);
        items_[static_cast<std::size_t>(index)] = std::move(element);
        return *items_[static_cast<std::size_t>(index)];
    }
    // Removes a run-time element; a designed or missing one is InvalidPropertyArrayIndex.
    void unload(int index) {
        if (index < designed_ || !exists(index)) raise(InvalidPropertyArrayIndex);
        items_[static_cast<std::size_t>(index)].reset();
        while (count() > designed_ && !items_.back()) items_.pop_back();
    }

private:
    std::vector<std::unique_ptr<C>> items_;
    std::function<std::unique_ptr<C>(int)> make_;
    int designed_ = 0;
};

}  // namespace forms
