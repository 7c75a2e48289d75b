#pragma once
// A prompter that answers every box by a rule and records each one, for tests that drive long
// runs whose boxes are not known in advance (a seeded simulation). Installed for its life; the
// prompter it replaced comes back at the end.
//
//     testing_support::AnsweringPrompter p([](const prompt::Message&) { return prompt::Yes; });
//     ...;  for (const auto& m : p.messages) ...
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/prompt/Prompter.h"

namespace testing_support {

class AnsweringPrompter : public prompt::Prompter {
public:
    using Rule = std::function<prompt::Answer(const prompt::Message&)>;
    explicit AnsweringPrompter(Rule rule) : rule_(std::move(rule)), previous_(prompt::install(this)) {}
    ~AnsweringPrompter() override { prompt::install(previous_); }
    AnsweringPrompter(const AnsweringPrompter&) = delete;
    AnsweringPrompter& operator=(const AnsweringPrompter&) = delete;

    void setRule(Rule rule) { rule_ = std::move(rule); }
    prompt::Answer message(const prompt::Message& m) override {
        messages.push_back(m);
        return rule_(m);
    }
    // Input boxes are cancelled: nothing in the runs it drives types a text.
    std::optional<std::string> input(const prompt::Input& in) override {
        inputs.push_back(in);
        return std::nullopt;
    }
    void beep() override {}

    std::vector<prompt::Message> messages;
    std::vector<prompt::Input> inputs;

private:
    Rule rule_;
    prompt::Prompter* previous_;
};

}  // namespace testing_support
