/*
 * Routes each prompt to the one installed prompter, or to a fallback that throws when none is
 * installed. The free functions turn text, style number and title into a Message or Input, then
 * hand it to current(). The installed pointer and the program title are process-wide and unlocked.
 */
#include "platform/prompt/Prompter.h"

#include <stdexcept>

namespace prompt {

namespace {

// notice is not overridden: its default calls message, so a Notice throws too. Only the beep,
// which needs no answer, passes quietly.
class RefusingPrompter : public Prompter {
public:
    Answer message(const Message& m) override {
        throw std::logic_error("no prompter installed for message: " + m.text);
    }
    std::optional<std::string> input(const Input& in) override {
        throw std::logic_error("no prompter installed for input: " + in.prompt);
    }
    void beep() override {}
};

RefusingPrompter refusing;
Prompter* installed = nullptr;
std::string& titleStore() {
    // Built on first use, so static initialisers elsewhere may already set a title.
    static std::string title;
    return title;
}

}  // namespace

Prompter& current() { return installed ? *installed : refusing; }

// Null brings the refusing prompter back. `p` must outlive its installation.
Prompter* install(Prompter* p) {
    Prompter* old = installed;
    installed = p;
    return old;
}

void setProgramTitle(const std::string& title) { titleStore() = title; }
const std::string& programTitle() { return titleStore(); }

Message makeMessage(const std::string& text, int style, const std::string& title) {
    Message m;
    m.text = text;
    m.title = title.empty() ? programTitle() : title;
    // Each mask picks one field: 292 (256 + 32 + 4) gives YesNo, Question and default button 2.
    // Unknown values fall back to OK and no icon.
    switch (style & 7) {
    case OKCancel: m.buttons = Buttons::OKCancel; break;
    case AbortRetryIgnore: m.buttons = Buttons::AbortRetryIgnore; break;
    case YesNoCancel: m.buttons = Buttons::YesNoCancel; break;
    case YesNo: m.buttons = Buttons::YesNo; break;
    case RetryCancel: m.buttons = Buttons::RetryCancel; break;
    default: m.buttons = Buttons::OK; break;
    }
    switch (style & 0x70) {
    case Critical: m.icon = Icon::Critical; break;
    case Question: m.icon = Icon::Question; break;
    case Exclamation: m.icon = Icon::Exclamation; break;
    case Information: m.icon = Icon::Information; break;
    default: m.icon = Icon::None; break;
    }
    m.defaultButton = ((style & 0x300) >> 8) + 1;
    return m;
}

int MsgBox(const std::string& text, int style, const std::string& title) {
    return current().message(makeMessage(text, style, title));
}

void Notice(const std::string& text, int style, const std::string& title) {
    current().notice(makeMessage(text, style, title));
}

std::string InputBox(const std::string& promptText, const std::string& title, const std::string& defaultText) {
    Input in{promptText, title.empty() ? programTitle() : title, defaultText};
    // Cancelling and confirming an empty text look the same to the caller.
    return current().input(in).value_or(std::string());
}

void Beep() { current().beep(); }

}  // namespace prompt
