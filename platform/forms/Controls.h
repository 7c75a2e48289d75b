#pragma once
// The controls forms are built from, each a thin wrapper over its Qt widget that keeps the
// toolkit's rules where they differ from Qt's:
// - a text box raises Change whenever its text really changes, by typing or by code, and never for
//   an identical assignment; MaxLength also cuts text assigned by code;
// - a check box raises Click when its Value changes by code as well as by a click;
// - a combo box stays at index -1 after items are added; setting ListIndex to another index by code
//   raises Click (the same index again raises nothing);
// - a timer with interval 0 never fires.
// Setters on an unloaded form change the widget and are undone at the next unload; an unload puts
// every control back to its design without raising events.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Clock.h"
#include "platform/forms/Control.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Errors.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace forms {

// ---- TextBox

struct TextBoxDesign {
    Geometry at{};
    std::string text{};
    int maxLength = 0;  // 0: no limit
    bool limitTypingOnly = false;  // MaxLength limits what is typed; a text set by code stays whole
    bool locked = false;
    bool password = false;  // shows "*" for every character
    bool enabled = true;
    bool visible = true;
    std::string tag{};
};

class TextBox : public Control {
public:
    TextBox(Form& form, std::string name, TextBoxDesign design = {});

    std::string text() const;
    // Cut to MaxLength (unless the limit is on typing only); raises Change once when the text
    // differs from the current one.
    void setText(const std::string& text);
    int maxLength() const { return maxLength_; }
    void setMaxLength(int maxLength);
    bool locked() const;
    void setLocked(bool locked);
    // Caret and selection in characters.
    int selStart() const;
    void setSelStart(int start);
    int selLength() const;
    void setSelLength(int length);
    std::string selText() const;

    // The person types `keys` into the box: it takes the focus, then every character goes through
    // KeyPress (which may change it or cancel it with 0) and into the text at the caret, as a key
    // would; "\b" is Backspace. "\r" and "\x1b" go to the default and cancel buttons when the form
    // has them (the box then sees no KeyPress for them). A locked box takes no text.
    // "\x7f" is Delete. Backspace and Delete go through KeyDown first (8 and 46), as keys do.
    void type(const std::string& keys);

    std::function<void()> Change;
    std::function<void(int& keyAscii)> KeyPress;
    // Backspace (8) and Delete (46) before they take effect; setting the code to 0 cancels the key.
    std::function<void(int& keyCode)> KeyDown;

    QLineEdit& edit() const { return *edit_; }

private:
    friend class TextKeyFilter;
    void formUnloaded() override;
    void textChangedInQt();
    // A typed character after KeyPress; false when KeyPress cancelled it.
    bool keyTyped(int& key);
    void insertTyped(int key);
    // KeyDown for Backspace or Delete; false when it cancelled the key.
    bool keyDown(int code);
    QLineEdit* edit_;
    TextBoxDesign design_;
    std::string last_;
    int maxLength_ = 0;
    bool quiet_ = false;
    CodeCalls calls_;  // changes of the text by code
};

// ---- Label

struct LabelDesign {
    Geometry at{};
    std::string caption{};
    std::int32_t foreColor = -1;  // VB colour; -1 keeps the style's
    std::int32_t backColor = -1;
    bool enabled = true;
    bool visible = true;
    std::string tag{};
};

class Label : public Control {
public:
    Label(Form& form, std::string name, LabelDesign design = {});
    std::string caption() const { return caption_; }
    void setCaption(const std::string& caption);
    std::int32_t foreColor() const { return fore_; }
    void setForeColor(std::int32_t bbggrr);
    std::int32_t backColor() const { return back_; }
    void setBackColor(std::int32_t bbggrr);

private:
    void formUnloaded() override;
    void applyColours();
    QLabel* label_;
    LabelDesign design_;
    std::string caption_;
    std::int32_t fore_, back_;
};

// ---- CommandButton

struct CommandButtonDesign {
    Geometry at{};
    std::string caption{};
    bool isDefault = false;  // Enter clicks it
    bool isCancel = false;   // Esc clicks it
    bool enabled = true;
    bool visible = true;
    std::string tag{};
};

class CommandButton : public Control {
public:
    CommandButton(Form& form, std::string name, CommandButtonDesign design = {});
    ~CommandButton() override;

    std::string caption() const;
    void setCaption(const std::string& caption);
    bool isDefault() const;
    void setDefault(bool on);
    bool isCancel() const;
    void setCancel(bool on);

    // The person clicks the button: it takes the focus (LostFocus of the control that had it),
    // then Click. Nothing happens, and false comes back, when the button cannot be reached.
    bool click();

    std::function<void()> Click;

private:
    friend class Form;
    void formUnloaded() override;
    void raiseClick();
    QPushButton* button_;
    CommandButtonDesign design_;
};

// ---- CheckBox

struct CheckBoxDesign {
    Geometry at{};
    std::string caption{};
    int value = 0;  // 0 unchecked, 1 checked, 2 grayed
    bool enabled = true;
    bool visible = true;
    std::string tag{};
};

class CheckBox : public Control {
public:
    CheckBox(Form& form, std::string name, CheckBoxDesign design = {});
    int value() const;
    // Raises Click when the value changes. A value other than 0, 1, 2 is InvalidPropertyValue.
    void setValue(int value);
    std::string caption() const;
    void setCaption(const std::string& caption);
    // The person clicks the box: checked becomes unchecked, anything else checked; then Click.
    bool click();

    std::function<void()> Click;

private:
    void formUnloaded() override;
    void show(int value);
    QCheckBox* box_;
    CheckBoxDesign design_;
};

// ---- ComboBox (drop-down list)

struct ComboBoxDesign {
    Geometry at{};
    bool sorted = false;
    bool enabled = true;
    bool visible = true;
    std::string tag{};
};

class ComboBox : public Control {
public:
    ComboBox(Form& form, std::string name, ComboBoxDesign design = {});

    // Adds at `index` (or at the end, or at the sorted place when the box is sorted); NewIndex
    // tells where. The selection stays where it was; no Click.
    void addItem(const std::string& text, int index = -1);
    // InvalidProcedureCall for an index out of range. Removing the selected item leaves -1.
    void removeItem(int index);
    void clear();
    int listCount() const;
    // The item's text; "" out of range.
    std::string list(int index) const;
    int listIndex() const;
    // -1 .. ListCount-1, else InvalidPropertyValue. Raises Click when the index changes.
    void setListIndex(int index);
    // InvalidPropertyArrayIndex out of range.
    std::int32_t itemData(int index) const;
    void setItemData(int index, std::int32_t data);
    int newIndex() const { return newIndex_; }
    // The selected item's text, "" with nothing selected.
    std::string text() const;
    bool sorted() const { return design_.sorted; }

    // The person picks item `index` from the list: Click, also for the item already selected.
    bool choose(int index);

    std::function<void()> Click;

    QComboBox& combo() const { return *combo_; }

private:
    void formUnloaded() override;
    void checkIndex(int index, Error error) const;
    QComboBox* combo_;
    ComboBoxDesign design_;
    int newIndex_ = -1;
};

// Where a sorted list places a new item: after every item that does not sort after it, comparing
// without regard to case. The one comparison of sorted lists and combos.
int sortedPosition(const std::vector<std::string>& items, const std::string& text);

// ---- Timer

struct TimerDesign {
    int interval = 0;  // milliseconds; 0 never fires
    bool enabled = true;
};

// Raises Tick (the toolkit's Timer event) every Interval while the form is loaded and the timer is
// enabled. Changing the
// interval, or enabling it, starts the count again. Ticks come from the installed clock.
class Timer : public FormMember {
public:
    Timer(Form& form, std::string name, TimerDesign design = {});
    ~Timer() override;

    const std::string& name() const { return name_; }
    int interval() const { return interval_; }
    // A negative interval is InvalidPropertyValue.
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool running() const { return id_ != 0; }

    std::function<void()> Tick;

private:
    void formLoaded() override;
    void formUnloaded() override;
    void restart();
    void stop();
    std::string name_;
    TimerDesign design_;
    int interval_;
    bool enabled_;
    Clock* clock_ = nullptr;
    std::weak_ptr<void> clockLife_;
    Clock::TimerId id_ = 0;
};

}  // namespace forms
