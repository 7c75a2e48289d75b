#pragma once
// The production prompter: real Qt dialogs, parented to the active window. A program on a narrow
// screen gives it a width its boxes must fit and the window they belong to when none is active.
//
//     prompt::QtPrompter prompter({.maxWidth = 240, .owner = [] { return mainWindow; }});
#include <functional>
#include <memory>

#include "platform/prompt/Prompter.h"

class QMessageBox;
class QWidget;

namespace prompt {

struct QtPrompterOptions {
    int maxWidth = 0;                    // pixels; 0: Qt's own limits
    std::function<QWidget*()> owner{};  // the parent when no window is active; unset: none
};

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QtPrompterOptions options = {});
    Answer message(const Message& m) override;
    // A modal OK box below the box typed into; Enter and Esc close it alone, and the focus goes
    // back to the box typed into.
    void notice(const Message& m) override;
    std::optional<std::string> input(const Input& in) override;
    void beep() override;

    // The box message() shows for `m`, not shown yet.
    std::unique_ptr<QMessageBox> makeBox(const Message& m) const;

private:
    QWidget* parent() const;
    // Shows `box` modally; the answer of the button pressed.
    Answer run(QMessageBox& box, const Message& m) const;
    QtPrompterOptions options_;
};

// Message text as Qt shows it: lone carriage returns become line breaks.
std::string displayText(const std::string& text);

}  // namespace prompt
