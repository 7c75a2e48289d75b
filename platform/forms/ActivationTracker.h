#pragma once
// Which of the program's own forms is active, and the Activate and Deactivate that follow from it.
//
// A form becomes active when it is shown, when the person switches to it from another of the
// program's forms, and when a modal form it opened closes back to it. Nothing else moves activation:
// message boxes, input boxes, common dialogs, pickers and other applications are not forms, so
// opening and closing them fires nothing. Qt's window activation is only an input: a change of Qt's
// focus window to another visible form of ours counts as the person's switch; any change to or from
// a window that is not one of our forms is dropped.
//
// MDI children have their own rule: each frame has an active child, and Activate and Deactivate of
// children follow only its changes (a child shown becomes the frame's active child; a child hidden
// or unloaded hands the role to the child active before it). Forms shown over the frame, and
// the frame's own activation, leave the active child as it is.
#include <map>
#include <vector>

namespace forms {

class Form;

class ActivationTracker {
public:
    Form* active() const { return active_; }
    // The frame's active child (null when none is shown).
    Form* activeChild(const Form& frame) const;

    // The person switches to `form` (a click on its window, or a test standing in for one).
    // Refused (false) when the form is not shown, or when a modal form is shown and `form` is not it.
    bool userSwitch(Form& form);

    // Modal shows running, innermost last.
    const std::vector<Form*>& modalStack() const { return modal_; }

private:
    friend class Form;
    friend class Application;
    void shown(Form& f);
    void modalStarted(Form& f);
    void modalEnded(Form& f);
    // `f` is no longer shown: hidden (Deactivate runs) or unloaded (it does not).
    void hidden(Form& f, bool deactivate);
    void forget(Form& f);

    void activate(Form* next);
    void activateTop();
    void toTop(Form& f);
    void remove(Form& f);
    void childShown(Form& child);
    void childHidden(Form& child, bool deactivate);

    std::vector<Form*> order_;  // shown forms, most recently active last
    std::vector<Form*> modal_;
    Form* active_ = nullptr;
    struct Children {
        std::vector<Form*> order;  // shown children, most recently active last
        Form* active = nullptr;
    };
    std::map<const Form*, Children> children_;  // by frame
};

}  // namespace forms
