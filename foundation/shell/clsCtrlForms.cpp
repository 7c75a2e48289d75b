/*
 * Counts open forms by name in a vector of slots, with a map from name to slot index for the
 * lookups. AddForm and RemForm keep both in step, and the queries go through seekform, which
 * answers -1 for an unknown name. FormRegistry hands out the shared instance, which
 * EndFormRegistry closes.
 */
#include "foundation/shell/clsCtrlForms.h"

#include <memory>

#include "platform/forms/Form.h"
#include "platform/prompt/Prompter.h"

clsCtrlForms::~clsCtrlForms() {
    try {
        Terminate();
    } catch (...) {
        // no prompter left at the very end: nothing to show
    }
}

// Only reports the slots still open; it closes no form. A second call finds no slots and shows
// nothing.
void clsCtrlForms::Terminate() {
    for (std::int32_t i = 0; i < slotCount_; ++i) {
        if (slots_[static_cast<std::size_t>(i)].OpenCount > 0) {
            prompt::Beep();
            prompt::MsgBox("Form attivi!", prompt::OKOnly);
        }
    }
    slots_.clear();
    slotCount_ = 0;
    formIndex_.clear();
}

std::int32_t clsCtrlForms::seekform(const std::string& namefrm) const {
    auto it = formIndex_.find(namefrm);
    return it == formIndex_.end() ? -1 : it->second;
}

std::int32_t clsCtrlForms::AddForm(const forms::Form& aFrm) { return AddForm(aFrm.name(), aFrm.visible()); }

std::int32_t clsCtrlForms::AddForm(const std::string& name, bool visible) {
    std::int32_t i = seekform(name);
    if (i == -1) {
        i = slotCount_++;
        // Storage grows by ten slots at a time: the 11th slot takes the vector from 10 to 20,
        // while slotCount_ is 11.
        if (static_cast<std::int32_t>(slots_.size()) < slotCount_) slots_.resize(slots_.size() + 10);
        slots_[static_cast<std::size_t>(i)].OpenCount = 0;
        slots_[static_cast<std::size_t>(i)].VisibleFlag = 0;
    }
    // Taken after the resize, which may move the slots and would leave an earlier reference
    // dangling.
    Slot& s = slots_[static_cast<std::size_t>(i)];
    s.FormName = name;
    s.OpenCount += 1;
    s.VisibleFlag = visible ? 1 : 0;
    formIndex_[name] = i;
    return i;
}

void clsCtrlForms::RemForm(const forms::Form& aFrm) { RemForm(aFrm.name()); }

void clsCtrlForms::RemForm(const std::string& name) {
    // A form that is not registered has no slot to lower: nothing happens.
    std::int32_t i = seekform(name);
    if (i < 0) return;
    slots_[static_cast<std::size_t>(i)].OpenCount -= 1;
    // The name leaves the map but the slot stays in the vector, so the indexes of the other forms
    // remain valid.
    formIndex_.erase(name);
}

std::uint8_t clsCtrlForms::IsFormActive(const std::string& namefrm) const {
    std::int32_t i = seekform(namefrm);
    if (i < 0) return 0;
    return static_cast<std::uint8_t>(slots_[static_cast<std::size_t>(i)].OpenCount);
}

std::uint8_t clsCtrlForms::IsFormVisible(const std::string& namefrm) const {
    std::int32_t i = seekform(namefrm);
    return i < 0 ? 0 : slots_[static_cast<std::size_t>(i)].VisibleFlag;
}

void clsCtrlForms::SetFormVisible(const std::string& namefrm, std::uint8_t flag) {
    std::int32_t i = seekform(namefrm);
    if (i >= 0) slots_[static_cast<std::size_t>(i)].VisibleFlag = flag;
}

namespace {
std::unique_ptr<clsCtrlForms>& registryHolder() {
    static std::unique_ptr<clsCtrlForms> holder;
    return holder;
}
}  // namespace

clsCtrlForms& FormRegistry() {
    auto& h = registryHolder();
    if (!h) h = std::make_unique<clsCtrlForms>();
    return *h;
}

void EndFormRegistry() {
    auto& h = registryHolder();
    if (h) {
        // Called directly, so an error from the boxes reaches the caller; the destructor would
        // swallow it. The destructor's own call then finds the registry empty.
        h->Terminate();
        h.reset();
    }
}
