#pragma once
// The one seam for everything that waits on a person: message boxes, input boxes, the beep.
// Programs install the Qt prompter; tests install a scripted one.
#include <optional>
#include <string>

namespace prompt {

// Button sets, icons and default buttons combine into a message-box style, as the callers write them.
enum Style : int {
    OKOnly = 0,
    OKCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64,
    DefaultButton1 = 0,
    DefaultButton2 = 256,
    DefaultButton3 = 512,
};

// The button pressed.
enum Answer : int { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

enum class Buttons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class Icon { None, Critical, Question, Exclamation, Information };

struct Message {
    std::string text;   // as the caller built it; a lone carriage return separates lines
    std::string title;  // never empty here: an empty title has become the program's title
    Buttons buttons = Buttons::OK;
    Icon icon = Icon::None;
    int defaultButton = 1;  // 1-based
};

struct Input {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual Answer message(const Message& m) = 0;
    // A refusal of what was just typed: a modal OK box that takes Enter and Esc for itself, so
    // neither reaches the window typed into. A prompter without a box of its own shows the message.
    virtual void notice(const Message& m) { message(m); }
    // The typed text, or nothing when the person cancelled.
    virtual std::optional<std::string> input(const Input& in) = 0;
    virtual void beep() = 0;
};

// The installed prompter. Without one, every prompt fails loudly rather than block or pass silently.
Prompter& current();
// Installs `p` (not owned) and returns the one it replaces.
Prompter* install(Prompter* p);

// The program's title, shown by boxes that pass none.
void setProgramTitle(const std::string& title);
const std::string& programTitle();

Message makeMessage(const std::string& text, int style, const std::string& title);

// Shows a message box; the style combines buttons, icon and default button.
int MsgBox(const std::string& text, int style = OKOnly, const std::string& title = std::string());
// Refuses a key while the person types: an OK-only modal box beside the box typed into, closed by
// Enter or Esc (neither presses a button of the window beneath); the focus then goes back.
void Notice(const std::string& text, int style = OKOnly, const std::string& title = std::string());
// Shows an input box; an empty text when cancelled.
std::string InputBox(const std::string& promptText, const std::string& title = std::string(),
                     const std::string& defaultText = std::string());
void Beep();

// Installs a prompter for the life of the object.
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter& p) : previous_(install(&p)) {}
    ~ScopedPrompter() { install(previous_); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* previous_;
};

}  // namespace prompt
