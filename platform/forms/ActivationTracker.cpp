#include "platform/forms/ActivationTracker.h"

#include <algorithm>

#include "platform/forms/Form.h"

namespace forms {

void ActivationTracker::toTop(Form& f) {
    remove(f);
    order_.push_back(&f);
}

void ActivationTracker::remove(Form& f) { order_.erase(std::remove(order_.begin(), order_.end(), &f), order_.end()); }

void ActivationTracker::activate(Form* next) {
    if (next == active_) return;
    Form* old = active_;
    active_ = nullptr;
    if (old) old->fireDeactivate();
    if (active_ != nullptr) return;  // a Deactivate handler moved activation itself
    if (next && next->visible()) {
        active_ = next;
        next->fireActivate();
    }
}

void ActivationTracker::activateTop() {
    if (!modal_.empty()) {
        // While a modal form is shown only it can be active; while it closes, nothing is until
        // its show has returned.
        Form* top = modal_.back();
        activate(top->visible() ? top : nullptr);
        return;
    }
    activate(order_.empty() ? nullptr : order_.back());
}

bool ActivationTracker::userSwitch(Form& form) {
    if (!form.loaded() || !form.visible()) return false;
    if (!modal_.empty() && modal_.back() != &form) return false;
    toTop(form);
    activate(&form);
    return true;
}

void ActivationTracker::shown(Form& f) {
    toTop(f);
    activate(&f);
}

void ActivationTracker::modalStarted(Form& f) {
    modal_.push_back(&f);
    toTop(f);
    activate(&f);
}

void ActivationTracker::modalEnded(Form& f) {
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
    if (active_ == nullptr || active_ == &f) activateTop();
}

void ActivationTracker::hidden(Form& f, bool deactivate) {
    remove(f);
    if (active_ != &f) return;
    active_ = nullptr;
    if (deactivate) f.fireDeactivate();
    if (active_ == nullptr) activateTop();
}

void ActivationTracker::forget(Form& f) {
    remove(f);
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
    if (active_ == &f) active_ = nullptr;
}

}  // namespace forms
