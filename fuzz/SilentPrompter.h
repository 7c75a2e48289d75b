#pragma once
// A prompter for fuzz targets that answers every box with OK and every input with nothing, so
// that code which shows a message runs on instead of failing loudly:
//   fuzzing::installSilentPrompter();   // once, before the first call that may prompt
#include "platform/prompt/Prompter.h"

namespace fuzzing {

class SilentPrompter : public prompt::Prompter {
public:
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
};

inline void installSilentPrompter() {
    static SilentPrompter silent;
    prompt::install(&silent);
}

}  // namespace fuzzing
