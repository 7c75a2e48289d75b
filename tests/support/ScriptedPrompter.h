#pragma once
// A prompter for tests: an ordered script of expected prompts with their answers. An unexpected
// prompt fails the test with its text; prompts left unanswered fail it when the prompter ends.
// Every prompt and beep is recorded.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompt/Prompter.h"

namespace testing_support {

class ScriptedPrompter : public prompt::Prompter {
public:
    ScriptedPrompter();  // installs itself
    ~ScriptedPrompter() override;

    // A message box whose text equals `text` (or matches it as a regular expression when it
    // starts with "re:"), answered with `answer`.
    ScriptedPrompter& expectMessage(const std::string& text, prompt::Answer answer = prompt::OK,
                                    std::optional<std::string> title = std::nullopt);
    // An input box whose prompt matches, answered with `reply` (nothing = cancel).
    ScriptedPrompter& expectInput(const std::string& promptText, std::optional<std::string> reply);
    // Runs `action` while the last expected box is up, as events let through by a real box would.
    ScriptedPrompter& whileShown(std::function<void()> action);
    // Accept any message box with this answer from now on, recording it.
    ScriptedPrompter& acceptAll(prompt::Answer answer = prompt::OK);
    // Answer OK, without recording it, every message box with exactly this text (or matching it
    // after "re:") that the script does not expect at that moment (a box the fixture's windows
    // may show any number of times).
    ScriptedPrompter& allow(const std::string& text);

    prompt::Answer message(const prompt::Message& m) override;
    std::optional<std::string> input(const prompt::Input& in) override;
    void beep() override { ++beeps; }

    std::vector<prompt::Message> messages;
    std::vector<prompt::Input> inputs;
    int beeps = 0;

    std::size_t pending() const { return script_.size(); }

private:
    struct Step {
        bool isInput;
        std::string match;
        std::optional<std::string> title;
        prompt::Answer answer;
        std::optional<std::string> reply;
        std::function<void()> during;
    };
    std::deque<Step> script_;
    std::optional<prompt::Answer> acceptAll_;
    std::vector<std::string> allowed_;
    prompt::Prompter* previous_;
};

}  // namespace testing_support
