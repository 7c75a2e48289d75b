#pragma once
// Forms with the life of the desktop forms toolkit, on Qt Widgets. The same core carries the
// handheld's dialogs and windows.
//
// Writing a form
// --------------
// A form is a class derived from forms::Form. Its controls are members built with their designed
// properties; their events are std::function members named after the toolkit's events, wired in
// the constructor to plain methods that a test can also call. Public members are what callers set
// before a modal show and read after it.
//
//     class frmAsk : public forms::Form {
//     public:
//         frmAsk() : Form("frmAsk", {.caption = "Valore"}) {
//             cmdOK.Click = [this] { aborted = false; hide(); };
//             cmdCancel.Click = [this] { hide(); };
//         }
//         bool aborted = true;  // read back after the show
//         forms::TextBox txtValue{*this, "txtValue", {.maxLength = 10}};
//         forms::CommandButton cmdOK{*this, "cmdOK", {.caption = "OK", .isDefault = true}};
//         forms::CommandButton cmdCancel{*this, "cmdCancel", {.caption = "Annulla", .isCancel = true}};
//     protected:
//         void onActivate() override { txtValue.setFocus(); }
//         void onQueryUnload(forms::UnloadMode cause, bool& cancel) override {
//             if (cause == forms::UnloadMode::FormControlMenu) { cancel = true; hide(); }
//         }
//         void resetMembers() override { aborted = true; }
//     };
//
//     frmAsk f;                     // caller
//     f.show(forms::ShowMode::Modal);
//     if (!f.aborted) use(f.txtValue.text());
//     f.unload();
//
// Life cycle
// ----------
// - load() runs Load once; the form is loaded and hidden. show() loads when needed and shows; a
//   modal show returns when the form is hidden or unloaded, after the handler that did it returned.
// - hide() keeps every value. unload(cause) runs QueryUnload (which may cancel), then Unload (which
//   may cancel), then puts every control back to its designed state and calls resetMembers(): an
//   unloaded form reads as designed and is never reloaded by being read. A handler may hide or
//   unload its own form; widgets are never destroyed under it (they live as long as the object).
// - A person closing the window is userClose(): QueryUnload sees UnloadMode::FormControlMenu.
// - The first show after a load places the window: centred on the owner of a modal show or on the
//   screen unless the form placed itself, and wholly on the screen (WindowStyle.h).
// - A window (not an MDI child) opens with the focus in its first field of the tab order that
//   takes input, read-only boxes and buttons passed over, unless its focus already is on one.
// - Enter clicks the focused command button, else the default button; Esc the cancel button, else
//   in a modal form it is the close box. Whichever control has the focus, unless that control
//   uses the key itself (a list picking its row, a key preview).
// - Handlers that Qt runs (a click, a key, a tick) go through dispatch() (Dispatch.h): a failure
//   is reported and the program goes on.
// - Activate and Deactivate follow ActivationTracker's rule (see there): they track the active form
//   among the program's own forms only. Deactivate runs after Visible has become false; an unloaded
//   form gets no Deactivate. The owner of a modal form gets its Activate when the modal show returns.
// - Under test a ScriptedModalRunner answers modal shows without blocking, a ManualClock moves the
//   timers, ActivationTracker::userSwitch stands for a click on another window, and
//   testing_support::ScriptedPrompter answers message boxes. Qt runs offscreen.
//
//     forms::ManualClock clock;             // before the forms whose timers it drives
//     forms::ScriptedModalRunner modal;
//     modal.expect<frmAsk>([](frmAsk& f) {  // runs in place of the modal loop
//         f.txtValue.type("12,5");          // KeyPress, then Change, as typing does
//         f.cmdOK.click();                  // LostFocus of the box, then Click
//     });
//     caller.cmdAsk.click();                // the caller's handler shows frmAsk modally
//
// Controls are in Controls.h, ListView.h and TreeView.h; twips and colours in Geometry.h; the
// mouse pointer in Screen.h; error numbers in Errors.h.
#include <functional>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/forms/Geometry.h"

class QObject;
class QWidget;

namespace forms {

class Control;
class CommandButton;
class Form;

// Why a form unloads, as QueryUnload sees it.
enum class UnloadMode : int {
    FormControlMenu = 0,  // the person closed the window
    FormCode = 1,         // unload by code
    AppWindows = 2,       // the session ends
    AppTaskManager = 3,
    FormMDIForm = 4,      // the frame closes its children
    FormOwner = 5,
};

enum class ShowMode { Modeless, Modal };

enum class WindowState : int { Normal = 0, Minimized = 1, Maximized = 2 };

class MdiForm;

// How an MDI child sits in its frame: without border and caption (a docked strip or pane), and
// whether it shows as an icon at its first show.
struct MdiChildStyle {
    bool borderless = false;
    bool startMinimized = false;
};

struct FormDesign {
    std::string caption{};
    Geometry at{};  // twips
};

// A part of a form that follows its life: controls and timers.
class FormMember {
public:
    virtual ~FormMember();
    FormMember(const FormMember&) = delete;
    FormMember& operator=(const FormMember&) = delete;
    Form& form() const { return form_; }

protected:
    explicit FormMember(Form& form);
    friend class Form;
    virtual void formLoaded() {}
    // Back to the designed state, raising no events.
    virtual void formUnloaded() {}

private:
    Form& form_;
};

class Form {
public:
    explicit Form(std::string name, FormDesign design = {});
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& name() const { return name_; }
    // The top-level window; it exists as long as the form object.
    QWidget& window() const { return *window_; }

    bool loaded() const { return loaded_; }
    // The form's own Visible: false while loading, after hide() and once unloaded.
    bool visible() const { return visible_; }
    bool shownModal() const { return modal_; }
    bool isActive() const;

    void load();
    // Modal: error FormAlreadyDisplayed when already shown. Modeless: error CantShowNonModal while
    // a modal form is shown. A form that unloads itself in Load is not shown; a form shown from its
    // own Load is visible at once and activated when Load has ended.
    // Under test, ModalScriptError when the script leaves the form shown (it is hidden first).
    void show(ShowMode mode = ShowMode::Modeless);
    void hide();
    void setVisible(bool v) { v ? show() : hide(); }
    // True when the form is unloaded afterwards; false when QueryUnload or Unload cancelled.
    // An unloaded form does nothing.
    bool unload(UnloadMode cause = UnloadMode::FormCode);
    bool userClose() { return unload(UnloadMode::FormControlMenu); }

    // Enter and Esc as the toolkit handles them: Enter clicks the focused command button or else the
    // default button; Esc clicks the cancel button, and in a modal form without one is the close
    // box (a user close). Neither moves the focus.
    void pressEnter();
    void pressEscape();
    // Whether Enter (Esc) goes to a button of the form; then the focused control never sees the key.
    bool takesEnter() const;
    bool takesEscape() const;

    std::string caption() const;
    void setCaption(const std::string& caption);
    // Repaints the window now and handles the pending input, as a long operation does after each
    // progress text.
    void refresh();
    // Twips. A negative width or height is InvalidPropertyValue and changes nothing.
    Geometry geometry() const { return at_; }
    void move(int left, int top, int width, int height);
    // A fixed border: the person cannot resize the window (the window manager is told its size is
    // fixed, so it offers no resize or maximise); the form's own moves still set its size.
    void setFixedBorder(bool on);
    void move(int left, int top) { move(left, top, at_.width, at_.height); }

    // Makes the form an MDI child of `frame` (before its first load): it loads the frame with it,
    // shows inside the frame's workspace as soon as it is loaded, is placed in twips from the
    // workspace's top-left corner, and is unloaded with the frame (cause FormMDIForm). Its
    // Activate and Deactivate follow the frame's active child: a form shown over the frame leaves
    // the active child as it is.
    void setMdiChild(MdiForm& frame, MdiChildStyle style = {});
    MdiForm* mdiParent() const { return mdiParent_; }

    WindowState windowState() const;
    void setWindowState(WindowState state);

    // The control that has the focus on this form (null before any has).
    Control* activeControl() const { return activeControl_; }

    // Key preview: while on, every key pressed in the window, whichever control has the focus,
    // goes first to KeyDown with its key code (KeyCodes.h) and shift state (1 Shift, 2 Ctrl,
    // 4 Alt); a handler that sets the code to 0 consumes the key.
    void setKeyPreview(bool on);
    bool keyPreview() const { return keyPreview_; }
    std::function<void(int& keyCode, int shift)> KeyDown;
    // What the window does with a key press: true when KeyDown consumed it.
    bool previewKey(int keyCode, int shift);
    // Key preview of typed characters: when set, sees every key typed into a text box of the form
    // before the box's own KeyPress; setting the key to 0 swallows it.
    std::function<void(int& keyAscii)> KeyPress;

protected:
    virtual void onLoad() {}
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    virtual void onQueryUnload(UnloadMode cause, bool& cancel) { (void)cause, (void)cancel; }
    virtual void onUnload(bool& cancel) { (void)cancel; }
    // The window changed size (also by move()).
    virtual void onResize() {}
    // Between QueryUnload and Unload: an MDI frame unloads its children here; false cancels.
    virtual bool unloadChildren() { return true; }
    // Puts the form's own variables back to their designed values (at unload).
    virtual void resetMembers() {}

private:
    friend class FormMember;
    friend class Control;
    friend class CommandButton;
    friend class ActivationTracker;
    friend class Application;
    friend class EventLoopModalRunner;
    friend class MdiForm;
    friend class FormWindow;

    void fireActivate();
    void fireDeactivate();
    void focusControl(Control* c);
    void endModal();
    void setModalEnd(std::function<void()> f) { modalEnd_ = std::move(f); }
    void applyGeometry();
    // Before the first show after a load: the opening place of WindowStyle.h; `owner` is the form
    // a modal show opens over (null: the screen).
    void placeOnScreen(const Form* owner);
    // The widget placed on screen: the window, or for an MDI child the sub-window holding it.
    QWidget& outer() const;
    void showWindow();
    void focusFirstField();

    std::string name_;
    FormDesign design_;
    Geometry at_;
    bool fixedBorder_ = false;
    bool placedByCode_ = false;  // moved to a place of its own since the load
    bool placed_ = false;        // placed on the screen since the load
    QWidget* window_;
    QPointer<QWidget> alive_;  // window_ while it exists (a frame's end may delete it first)
    MdiForm* mdiParent_ = nullptr;
    QPointer<QWidget> mdiHolder_;  // the QMdiSubWindow
    MdiChildStyle mdiStyle_{};
    bool shownOnce_ = false;
    std::vector<FormMember*> members_;
    Control* activeControl_ = nullptr;
    CommandButton* defaultButton_ = nullptr;
    CommandButton* cancelButton_ = nullptr;
    std::function<void()> modalEnd_;
    bool loaded_ = false;
    bool loading_ = false;
    bool visible_ = false;
    bool modal_ = false;
    bool unloading_ = false;
    bool activateAfterLoad_ = false;
    bool keyPreview_ = false;
    QObject* keyFilter_ = nullptr;
};

}  // namespace forms
