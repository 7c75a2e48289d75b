#pragma once
#include "platform/prompt/Prompter.h"

class QWidget;

namespace prompt {

// Shows real Qt dialogs, parented to the active window.
class QtPrompter : public Prompter {
public:
    Answer message(const Message& m) override;
    std::optional<std::string> input(const Input& in) override;
    void beep() override;
};

// Message text as Qt shows it: lone carriage returns become line breaks.
std::string displayText(const std::string& text);

}  // namespace prompt
