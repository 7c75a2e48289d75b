/*
 * Answers message and input boxes from a script that the test writes beforehand, and fails the
 * test when the boxes differ from it. The expect calls queue steps; message() and input() compare
 * each box with the front step only, so order matters. Mismatches are reported as non-fatal
 * failures and still get an answer, so the code under test runs on.
 */
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <regex>

namespace testing_support {

namespace {
// After "re:" the pattern may match anywhere in the text, so "re:foto" accepts "3 foto"; without
// it the whole text must be equal.
bool matches(const std::string& pattern, const std::string& text) {
    if (pattern.rfind("re:", 0) == 0) return std::regex_search(text, std::regex(pattern.substr(3)));
    return pattern == text;
}
}  // namespace

ScriptedPrompter::ScriptedPrompter() : previous_(prompt::install(this)) {}

// Puts back the prompter found at construction, so nested ones must end in reverse order.
ScriptedPrompter::~ScriptedPrompter() {
    prompt::install(previous_);
    for (const auto& s : script_) ADD_FAILURE() << "expected prompt never shown: " << s.match;
}

ScriptedPrompter& ScriptedPrompter::expectMessage(const std::string& text, prompt::Answer answer,
                                                  std::optional<std::string> title) {
    script_.push_back({false, text, std::move(title), answer, std::nullopt, {}});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectInput(const std::string& promptText, std::optional<std::string> reply) {
    script_.push_back({true, promptText, std::nullopt, prompt::OK, std::move(reply), {}});
    return *this;
}

// Attaches to the step queued last, so it must follow its expect call directly; a second call
// replaces the first action.
ScriptedPrompter& ScriptedPrompter::whileShown(std::function<void()> action) {
    if (script_.empty()) {
        ADD_FAILURE() << "whileShown without an expected prompt";
        return *this;
    }
    script_.back().during = std::move(action);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::acceptAll(prompt::Answer answer) {
    acceptAll_ = answer;
    return *this;
}

ScriptedPrompter& ScriptedPrompter::allow(const std::string& text) {
    allowed_.push_back(text);
    return *this;
}

prompt::Answer ScriptedPrompter::message(const prompt::Message& m) {
    const bool expected = !script_.empty() && !script_.front().isInput && matches(script_.front().match, m.text);
    // An allowed box is answered before it is recorded, so it does not appear in `messages`. One
    // that is also the expected step uses up that step instead.
    if (!expected)
        for (const std::string& a : allowed_)
            if (matches(a, m.text)) return prompt::OK;
    messages.push_back(m);
    if (expected) {
        // The step is copied and removed before its action runs, so a box opened by the action
        // meets the next step.
        Step s = script_.front();
        script_.pop_front();
        if (s.during) s.during();
        if (s.title) {
            EXPECT_EQ(*s.title, m.title) << "title of message: " << m.text;
        }
        return s.answer;
    }
    // With acceptAll a box out of turn raises no failure here, but the step it did not match stays
    // queued and the destructor reports it.
    if (acceptAll_) return *acceptAll_;
    ADD_FAILURE() << "unexpected message box: \"" << m.text << "\" (title \"" << m.title << "\")"
                  << (script_.empty() ? std::string() : "; expected: " + script_.front().match);
    return m.buttons == prompt::Buttons::YesNo || m.buttons == prompt::Buttons::YesNoCancel ? prompt::No
                                                                                            : prompt::OK;
}

std::optional<std::string> ScriptedPrompter::input(const prompt::Input& in) {
    inputs.push_back(in);
    if (!script_.empty() && script_.front().isInput && matches(script_.front().match, in.prompt)) {
        Step s = script_.front();
        script_.pop_front();
        return s.reply;
    }
    ADD_FAILURE() << "unexpected input box: \"" << in.prompt << "\"";
    return std::nullopt;
}

}  // namespace testing_support
