/*
 * Checks the registry that tracks loaded forms by name, and the splash form that enters itself
 * there. The registry gives a name a slot with an open count and a visible flag; removing a form
 * lowers the count, and a slot still open at the end produces a message box. The scripted prompter
 * answers those boxes, so the expected ones must be queued before the registry ends.
 */
#include <gtest/gtest.h>

#include "foundation/forms/frmSplash.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

TEST(clsCtrlForms, UnknownNamesAnswerNothing) {
    clsCtrlForms r;
    EXPECT_EQ(r.seekform("frmX"), -1);
    EXPECT_EQ(r.IsFormActive("frmX"), 0);
    EXPECT_EQ(r.IsFormVisible("frmX"), 0);
    r.SetFormVisible("frmX", 1);
    EXPECT_EQ(r.SlotCount(), 0);
    r.RemForm("frmX");  // nothing to lower
    EXPECT_EQ(r.SlotCount(), 0);
}

TEST(clsCtrlForms, SlotsGrowByTenAndAreNeverReused) {
    clsCtrlForms r;
    for (int i = 0; i < 11; ++i) r.AddForm("frm" + std::to_string(i), false);
    EXPECT_EQ(r.SlotCount(), 11);
    // Room is added ten slots at a time: the eleventh form takes it from 10 to 20.
    EXPECT_EQ(r.SlotsAllocated(), 20);
    // Lowers the counts back to 0, so that no box is asked for when r goes out of scope.
    for (int i = 0; i < 11; ++i) r.RemForm("frm" + std::to_string(i));

    clsCtrlForms s;
    EXPECT_EQ(s.AddForm("frmA", true), 0);
    s.RemForm("frmA");
    EXPECT_EQ(s.IsFormActive("frmA"), 0);
    EXPECT_EQ(s.AddForm("frmA", false), 1);  // loaded again: a new slot
    EXPECT_EQ(s.seekform("frmA"), 1);
    EXPECT_NE(s.IsFormActive("frmA"), 0);
    EXPECT_EQ(s.slot(0).OpenCount, 0);
    s.RemForm("frmA");
}

TEST(clsCtrlForms, TwiceAddedFormHasOneSlotAndRemGoesAtOnce) {
    clsCtrlForms r;
    EXPECT_EQ(r.AddForm("frmA", false), 0);
    EXPECT_EQ(r.AddForm("frmA", true), 0);
    // The second AddForm raises the count of the same slot and also makes the form visible.
    EXPECT_EQ(r.slot(0).OpenCount, 2);
    EXPECT_EQ(r.IsFormVisible("frmA"), 1);
    r.SetFormVisible("frmA", 0);
    EXPECT_EQ(r.IsFormVisible("frmA"), 0);
    // One removal makes the form inactive although it was added twice; the count only drops from 2
    // to 1.
    r.RemForm("frmA");
    EXPECT_EQ(r.IsFormActive("frmA"), 0);
    // The slot keeps count 1: the end shows one box for it.
    testing_support::ScriptedPrompter p;
    p.expectMessage("Form attivi!");
    r.Terminate();
    EXPECT_EQ(p.beeps, 1);
}

TEST(clsCtrlForms, NamesAreCaseSensitiveAndEachOpenSlotGetsABox) {
    testing_support::ScriptedPrompter p;
    {
        clsCtrlForms r;
        r.AddForm("frmA", false);
        r.AddForm("FRMA", false);
        EXPECT_EQ(r.seekform("FRMA"), 1);
        // Queued inside the block because the boxes appear when r is destroyed at its end, one for
        // frmA and one for FRMA.
        p.expectMessage("Form attivi!").expectMessage("Form attivi!");
    }
    EXPECT_EQ(p.pending(), 0u);
    EXPECT_EQ(p.messages.at(0).buttons, prompt::Buttons::OK);
    EXPECT_EQ(p.messages.at(0).icon, prompt::Icon::None);
}

TEST(frmSplash, RegistersShowsVersionAndGoesAtAKeyOrAClick) {
    testing_support::ScriptedPrompter p;
    // Set before show(), since the label text is built while the form loads: {2, 3, 0} becomes
    // "Version 2.3.0".
    CurrentProgramVersion() = {2, 3, 0};
    frmSplash splash;
    splash.show();
    EXPECT_NE(FormRegistry().IsFormActive("frmSplash"), 0);
    EXPECT_EQ(FormRegistry().IsFormVisible("frmSplash"), 0);  // not yet visible while loading
    EXPECT_EQ(splash.lblVersion.caption(), "Version 2.3.0");
    EXPECT_FALSE(splash.lblWarning.visible());
    splash.Form_KeyPress('a');
    EXPECT_FALSE(splash.loaded());
    EXPECT_EQ(FormRegistry().IsFormActive("frmSplash"), 0);

    // The same object can be shown again after it was unloaded, this time to be closed by a click.
    splash.show();
    splash.PortamiDavanti();
    splash.goon();
    EXPECT_TRUE(splash.lblWarning.visible());
    EXPECT_EQ(splash.progressValue(), 1);
    splash.Frame1_Click();
    EXPECT_FALSE(splash.loaded());
    // The splash registers in the shared registry rather than in a local one, so that registry is
    // ended here while the prompter still exists.
    EndFormRegistry();
}

}  // namespace
