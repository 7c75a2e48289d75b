/*
 * Keeps one pointer to the program's shell hooks and answers with a built-in default shell while
 * that pointer is null.
 */
#include "foundation/shell/ShellHooks.h"

#include "platform/prompt/Prompter.h"

namespace {
class DefaultShell : public ShellHooks {
public:
    void ShowMainForm() override {}
    void EndSession() override {}
    std::string NotImplemented(std::string&, std::int32_t&, std::string, std::string) override {
        return ShowNotImplemented();
    }
};

DefaultShell& defaultShell() {
    static DefaultShell d;
    return d;
}

ShellHooks*& installed() {
    static ShellHooks* h = nullptr;
    return h;
}
}  // namespace

std::string ShowNotImplemented() {
    prompt::MsgBox("Funzione non implementata!", prompt::Information);
    return std::string();
}

ShellHooks& Shell() { return installed() ? *installed() : defaultShell(); }

// Returns the hooks that were installed before, so a caller can put them back; passing null brings
// the defaults back.
ShellHooks* InstallShell(ShellHooks* hooks) {
    ShellHooks* prev = installed();
    installed() = hooks;
    return prev;
}
