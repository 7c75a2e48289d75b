/*
 * Keeps the order in which forms were last active and fires Deactivate and Activate as the active
 * one changes. Top-level forms go through activate(), guided by order_ and modal_; MDI children go
 * through childShown() and childHidden(), with the same kind of state kept per frame in children_.
 * Handlers run in the middle of these calls and may move activation themselves, so the active
 * pointer is cleared before a Deactivate and looked at again after it.
 */
#include "platform/forms/ActivationTracker.h"

#include <algorithm>

#include "platform/forms/Form.h"
#include "platform/forms/MdiForm.h"

namespace forms {

void ActivationTracker::toTop(Form& f) {
    // Removing the form first keeps it in the list only once.
    remove(f);
    order_.push_back(&f);
}

void ActivationTracker::remove(Form& f) { order_.erase(std::remove(order_.begin(), order_.end(), &f), order_.end()); }

void ActivationTracker::activate(Form* next) {
    if (next == active_) return;
    Form* old = active_;
    // No form is active while the old one's handler runs, so a nested activate() does not
    // deactivate the old form a second time.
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

Form* ActivationTracker::activeChild(const Form& frame) const {
    auto it = children_.find(&frame);
    return it == children_.end() ? nullptr : it->second.active;
}

void ActivationTracker::childShown(Form& child) {
    Children& c = children_[child.mdiParent()];
    c.order.erase(std::remove(c.order.begin(), c.order.end(), &child), c.order.end());
    c.order.push_back(&child);
    if (c.active == &child) return;
    Form* old = c.active;
    c.active = nullptr;
    if (old) old->fireDeactivate();
    // The handler may have activated another child or hidden this one; in both cases this child
    // must not become active.
    if (c.active != nullptr || !child.visible()) return;
    c.active = &child;
    child.fireActivate();
}

void ActivationTracker::childHidden(Form& child, bool deactivate) {
    Children& c = children_[child.mdiParent()];
    c.order.erase(std::remove(c.order.begin(), c.order.end(), &child), c.order.end());
    if (c.active != &child) return;
    c.active = nullptr;
    if (deactivate) child.fireDeactivate();
    // The role passes to the child last active before this one, unless a handler has filled it
    // already or the frame is closing its children.
    if (c.active == nullptr && !c.order.empty() && !child.mdiParent()->closingChildren()) {
        Form* next = c.order.back();
        c.active = next;
        next->fireActivate();
    }
}

bool ActivationTracker::userSwitch(Form& form) {
    if (!form.loaded() || !form.visible()) return false;
    if (form.mdiParent()) {
        if (!modal_.empty()) return false;
        Form& frame = *form.mdiParent();
        // The frame has to become active first; if that is refused, its active child stays as it
        // was.
        if (active_ != &frame && !userSwitch(frame)) return false;
        childShown(form);
        return true;
    }
    if (!modal_.empty() && modal_.back() != &form) return false;
    toTop(form);
    activate(&form);
    return true;
}

void ActivationTracker::shown(Form& f) {
    if (f.mdiParent()) {
        childShown(f);
        return;
    }
    toTop(f);
    activate(&f);
}

void ActivationTracker::modalStarted(Form& f) {
    modal_.push_back(&f);
    toTop(f);
    activate(&f);
}

void ActivationTracker::modalEnded(Form& f) {
    // Erased by value, not popped, so a show that is not the innermost can end too.
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
    // If another form has become active meanwhile, it keeps the role.
    if (active_ == nullptr || active_ == &f) activateTop();
}

void ActivationTracker::hidden(Form& f, bool deactivate) {
    if (f.mdiParent()) {
        childHidden(f, deactivate);
        return;
    }
    // Taken out before the handler runs, so that activateTop() finds the form below it.
    remove(f);
    if (active_ != &f) return;
    active_ = nullptr;
    if (deactivate) f.fireDeactivate();
    if (active_ == nullptr) activateTop();
}

// Drops the form from every list, both as a frame and as a child. No event fires and no other form
// takes its place.
void ActivationTracker::forget(Form& f) {
    children_.erase(&f);
    for (auto& [frame, c] : children_) {
        c.order.erase(std::remove(c.order.begin(), c.order.end(), &f), c.order.end());
        if (c.active == &f) c.active = nullptr;
    }
    remove(f);
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
    if (active_ == &f) active_ = nullptr;
}

}  // namespace forms
