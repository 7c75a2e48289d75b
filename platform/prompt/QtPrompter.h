#pragma once
// The production prompter: real Qt dialogs, parented to the active window. A program on a narrow
// screen gives it a width its boxes must fit and the window they belong to when none is active.
//
//     prompt::QtPrompter prompter({.maxWidth = 240, .owner = [] { return mainWindow; }});
#include <functional>
#include <memory>

#include <QPointer>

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
    // A box that is not modal and never takes the keyboard, over the window that has it; a new
    // notice replaces the one still shown, and a notice goes when the window typed into hides.
    void notice(const Message& m) override;
    std::optional<std::string> input(const Input& in) override;
    void beep() override;

    // The box message() shows for `m`, not shown yet.
    std::unique_ptr<QMessageBox> makeBox(const Message& m) const;

private:
    QWidget* parent() const;
    QtPrompterOptions options_;
    QPointer<QMessageBox> notice_;
};

// Message text as Qt shows it: lone carriage returns become line breaks.
std::string displayText(const std::string& text);

}  // namespace prompt
