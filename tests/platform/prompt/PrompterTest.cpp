/*
 * Checks the message and input boxes without showing a window. A ScriptedPrompter takes the calls
 * made through the prompt functions, answers them from the expectations queued on it and records
 * what it was asked. The last test needs no prompter in place.
 */
#include <gtest/gtest.h>

#include "platform/prompt/Prompter.h"
#include "platform/prompt/QtPrompter.h"
#include "tests/support/ScriptedPrompter.h"

using testing_support::ScriptedPrompter;

TEST(Prompter, StyleBecomesButtonsIconAndDefault) {
    auto m = prompt::makeMessage("x", prompt::YesNo | prompt::Question | prompt::DefaultButton2, "T");
    EXPECT_EQ(m.buttons, prompt::Buttons::YesNo);
    EXPECT_EQ(m.icon, prompt::Icon::Question);
    EXPECT_EQ(m.defaultButton, 2);
    EXPECT_EQ(m.title, "T");
    // With no button flag in the style, the box gets the OK button alone.
    m = prompt::makeMessage("x", prompt::Exclamation, "");
    EXPECT_EQ(m.buttons, prompt::Buttons::OK);
    EXPECT_EQ(m.icon, prompt::Icon::Exclamation);
}

TEST(Prompter, ScriptAnswersAndRecords) {
    prompt::setProgramTitle("Catasto urbano");
    ScriptedPrompter p;
    p.expectMessage("Confermi?", prompt::Yes, "Catasto urbano").expectInput("Valore", std::string("12"));
    EXPECT_EQ(prompt::MsgBox("Confermi?", prompt::YesNo), prompt::Yes);
    EXPECT_EQ(prompt::InputBox("Valore"), "12");
    prompt::Beep();
    prompt::Beep();
    EXPECT_EQ(p.beeps, 2);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].title, "Catasto urbano");
    EXPECT_EQ(p.pending(), 0u);
}

TEST(Prompter, CancelledInputGivesEmptyText) {
    ScriptedPrompter p;
    // The "re:" prefix makes the expected text a pattern, and nullopt stands for a cancelled box,
    // which gives an empty text and not the default "abc".
    p.expectInput("re:^Nome", std::nullopt);
    EXPECT_EQ(prompt::InputBox("Nome utente", "", "abc"), "");
    ASSERT_EQ(p.inputs.size(), 1u);
    EXPECT_EQ(p.inputs[0].defaultText, "abc");
}

TEST(Prompter, LoneCarriageReturnsBecomeLineBreaksForQtOnly) {
    // A CR LF pair gives one line break, not two.
    EXPECT_EQ(prompt::displayText("a\rb\r\nc"), "a\nb\nc");
    ScriptedPrompter p;
    p.acceptAll();
    prompt::MsgBox("riga1\rriga2");
    EXPECT_EQ(p.messages.at(0).text, "riga1\rriga2");
}

TEST(Prompter, WithoutAPrompterAPromptFailsInsteadOfBlocking) {
    EXPECT_THROW(prompt::MsgBox("nobody listens"), std::logic_error);
}
