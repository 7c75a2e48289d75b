/*
 * Drives the municipality search form through its boxes and buttons, and checks what it shows,
 * what it keeps in the PREFS section of defaults.ini and which tree node it ends on. Modal runs
 * need their script queued before show, because the script does the typing and clicking while show
 * is still running. GetOnlyEstremi or TreeRef is set after load and before the modal show, and
 * decides what Command1 does with the search found. Searches are remembered from one form to the
 * next, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include "foundation/files/IniFiles.h"
#include "foundation/forms/frmTrova.h"
#include "platform/forms/ModalRunner.h"
#include "platform/forms/TreeView.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

namespace {

class TreeHost : public forms::Form {
public:
    TreeHost() : Form("frmItalia") {}
    forms::TreeView tree{*this, "TreeView1"};
};

struct Shell : ShellHooks {
    int notImplemented = 0;
    void ShowMainForm() override {}
    void EndSession() override {}
    // The count shows that the form went through the shell hook. The call still goes on to
    // ShowNotImplemented, so a test that gets here must also have its message box expected.
    std::string NotImplemented(std::string&, std::int32_t&, std::string, std::string) override {
        ++notImplemented;
        return ShowNotImplemented();
    }
};

class frmTrovaTest : public testing_support::StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        AppContext();
        // The shell is installed by address, so the count stays readable in the fixture after the
        // form has closed.
        InstallShell(&shell);
    }
    std::string pref(const char* key) { return IniFiles::ReadIniString("PREFS", key, "<none>", file("defaults.ini")); }
    void setPref(const char* key, const std::string& v) { IniFiles::WriteIniString("PREFS", key, v, file("defaults.ini")); }

    Shell shell;
    testing_support::ScriptedPrompter boxes;
    forms::ScriptedModalRunner modal;
};

TEST_F(frmTrovaTest, DescriptionIstatAndCodeSearches) {
    frmTrova f;
    f.load();
    EXPECT_FALSE(f.Lastseek.visible());  // nothing remembered
    f.show();
    f.Prov.type("VAR");
    EXPECT_EQ(f.ISTP.text(), "012");
    EXPECT_EQ(f.lblProv.caption(), "012-VARESE");
    // The province found before limits this search: BU is matched by its beginning within 012 and
    // gives code 026.
    f.Comu.type("BU");
    EXPECT_EQ(f.CF.text(), "B300");
    EXPECT_EQ(f.ISTC.text(), "026");
    EXPECT_EQ(f.lblComu.caption(), "026-BUSTO ARSIZIO");
    f.Comu.setText("COMO");  // restricted to the province found: nothing changes
    EXPECT_EQ(f.CF.text(), "B300");
    f.Prov.setText("");  // emptying the province widens the municipality search
    EXPECT_EQ(f.CF.text(), "C933");
    EXPECT_EQ(f.ISTP.text(), "013");
    EXPECT_EQ(f.lblProv.caption(), "013-COMO");

    // An apostrophe becomes "?" and matches any character.
    f.Comu.setText("SANT'");
    EXPECT_EQ(f.Comu.text(), "SANT?");
    EXPECT_EQ(f.CF.text(), "A123");

    // ISTAT codes when a box loses the focus.
    f.ISTP.setText("58");
    f.ISTC.setText("91");
    // Focus enters ISTC only so that the move to CF makes it lose it again. Province 58 with
    // municipality 91 then gives H501, and the province box is padded to 058.
    f.ISTC.setFocus();
    f.CF.setFocus();
    EXPECT_EQ(f.ISTP.text(), "058");
    EXPECT_EQ(f.CF.text(), "H501");

    // A code of four characters runs the code search; one that TABCOM lacks changes nothing.
    f.CF.setText("");
    f.CF.type("L682");
    EXPECT_EQ(f.lblComu.caption(), "133-VARESE");
    f.CF.setText("ZZZZ");
    EXPECT_EQ(f.ISTP.text(), "012");
    EXPECT_EQ(f.lblComu.caption(), "133-VARESE");
    f.unload();
}

TEST_F(frmTrovaTest, CodesOnlySetupReturnsTheCodesAndRemembersTheSearch) {
    frmTrova f;
    f.load();
    f.GetOnlyEstremi = true;
    modal.expect<frmTrova>([](frmTrova& d) {
        d.CF.type("c933");
        d.txtFoglio.type("0012");
        d.Command1.click();
    });
    f.show(forms::ShowMode::Modal);
    EXPECT_FALSE(f.aborted);
    EXPECT_EQ(f.txtFoglio.text(), "12");
    // The first letter tells the kind of search and the rest is its value: C followed by C933, in
    // capitals although c933 was typed. The sheet gets an F in the same way, without the leading
    // zeros of 0012.
    EXPECT_EQ(pref("LASTSEEK"), "CC933");
    EXPECT_EQ(pref("LASTSEEKF"), "F12");
    f.unload();

    frmTrova g;
    g.load();
    EXPECT_TRUE(g.Lastseek.visible());
    g.GetOnlyEstremi = true;
    modal.expect<frmTrova>([](frmTrova& d) {
        d.Lastseek.click();
        EXPECT_EQ(d.CF.text(), "C933");
        EXPECT_EQ(d.lblComu.caption(), "075-COMO");
        EXPECT_EQ(d.txtFoglio.text(), "12");
        // With the code emptied, only the province is left to remember, so the entry becomes P and
        // 58 as set here, not padded.
        d.CF.setText("");
        d.ISTP.setText("58");
        d.txtFoglio.setText("7");
        d.Command1.click();
    });
    g.show(forms::ShowMode::Modal);
    EXPECT_EQ(pref("LASTSEEK"), "P58");
    EXPECT_EQ(pref("LASTSEEKF"), "F12");  // unchanged without a code
    g.unload();

    frmTrova h;
    h.load();
    h.GetOnlyEstremi = true;
    modal.expect<frmTrova>([](frmTrova& d) {
        d.Lastseek.click();  // by province: its name and code come back
        EXPECT_EQ(d.Prov.text(), "ROMA");
        EXPECT_EQ(d.ISTP.text(), "058");
        d.Command2.click();
    });
    h.show(forms::ShowMode::Modal);
    EXPECT_TRUE(h.aborted);
    h.unload();
}

TEST_F(frmTrovaTest, TreeSetupOpensTheNodesOrSaysNotFound) {
    TreeHost host;
    host.show();
    auto& t = host.tree;
    t.add("R", "Italia");
    t.add("R", forms::Relationship::Child, "P012", "VARESE");
    std::vector<std::string> expanded;
    t.Expand = [&](forms::Node& n) {
        expanded.push_back(n.key());
        // The municipality node exists only after its province has been expanded, so the form must
        // open the parents before it looks for CL682. The find keeps a repeated expansion from
        // adding the same key twice.
        if (n.key() == "P012" && !t.find("CL682")) t.add("P012", forms::Relationship::Child, "CL682", "VARESE");
    };

    frmTrova f;
    f.load();
    f.TreeRef = &t;
    modal.expect<frmTrova>([](frmTrova& d) {
        d.CF.type("C933");  // province 013 is not in the tree
        d.Command1.click();
        EXPECT_TRUE(d.NonTrovato.visible());
        EXPECT_TRUE(d.loaded());
        d.CF.setText("L682");
        d.txtFoglio.type("3");
        d.Command1.click();
    });
    boxes.expectMessage("Funzione non implementata!");
    f.show(forms::ShowMode::Modal);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(shell.notImplemented, 1);
    // With a tree the form unloads itself once the node is found, whereas the codes-only runs
    // above leave the unload to the caller.
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(t.selectedItem()->key(), "CL682");
    // Root, province, municipality: each is expanded once over both searches, from the top down.
    EXPECT_EQ(expanded, (std::vector<std::string>{"R", "P012", "CL682"}));
    EXPECT_EQ(pref("LASTSEEK"), "CL682");
    EXPECT_EQ(pref("LASTSEEKF"), "F0");
    host.unload();
}

}  // namespace
