#pragma once
// The registry of loaded forms: name, open count and visible flag of every form that registered
// itself, so that code can ask whether a form is loaded or shown before touching it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace forms {
class Form;
}

class clsCtrlForms {
public:
    struct Slot {
        std::string FormName;
        std::int32_t OpenCount = 0;
        std::uint8_t VisibleFlag = 0;
    };

    clsCtrlForms() = default;
    // One beep and one "Form attivi!" box per slot still open.
    ~clsCtrlForms();
    clsCtrlForms(const clsCtrlForms&) = delete;
    clsCtrlForms& operator=(const clsCtrlForms&) = delete;

    void RemForm(const forms::Form& aFrm);
    std::int32_t AddForm(const forms::Form& aFrm);
    // The same by name and visibility, for callers that are not forms of this layer.
    void RemForm(const std::string& name);
    std::int32_t AddForm(const std::string& name, bool visible);

    std::int32_t seekform(const std::string& namefrm) const;
    std::uint8_t IsFormActive(const std::string& namefrm) const;
    std::uint8_t IsFormVisible(const std::string& namefrm) const;
    void SetFormVisible(const std::string& namefrm, std::uint8_t flag);

    std::int32_t SlotCount() const { return slotCount_; }
    std::int32_t SlotsAllocated() const { return static_cast<std::int32_t>(slots_.size()); }
    const Slot& slot(std::int32_t i) const { return slots_.at(static_cast<std::size_t>(i)); }

    // Runs the end of the registry now (the boxes), leaving it empty.
    void Terminate();

private:
    std::vector<Slot> slots_;
    std::int32_t slotCount_ = 0;
    std::map<std::string, std::int32_t> formIndex_;
};

// The one registry of the program, created on first use.
clsCtrlForms& FormRegistry();
// Ends the registry (its boxes) before the program's windows go; the next use creates a new one.
void EndFormRegistry();
