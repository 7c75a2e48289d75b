#pragma once
// Vestrum's shell without its entry procedure: a fresh program folder with the small tabelle.mdb,
// the context object started, Vestrum's hooks installed, boxes and modal shows scripted. The main
// window, the stack and the form registry are put back after each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <type_traits>

#include "editor/shell/frmMain.h"
#include "editor/shell/modMain.h"
#include "editor/stack/frmStackUiu.h"
#include "editor/units/frmFltUIU.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/MsgHook.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

template <class Base>
class ShellFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        ::setenv("XDG_RUNTIME_DIR", (this->dir.path() / "run").c_str(), 1);
        std::filesystem::create_directories(this->dir.path() / "run");
        MsgHook::ResetForTests();
        modal.onUnused = [](const std::string& what) { ADD_FAILURE() << what; };
        // The version strip reads the user's work lists when it first becomes active; these tests
        // sign nobody in.
        boxes.allow("Utente non abilitato su alcun elenco!");
        ParticellaCorrente = {};
        EstremiScelti = {};
        modMain::InstallVestrum();
        MainForm();  // the frame first, as the program makes it: the stack is its child
        ASSERT_TRUE(StartAppContext());
        // Without a server the unit workspace finds its package made earlier in the run, so the
        // frame opens without reading the categories.
        if constexpr (!std::is_base_of_v<testing_support::StandinStartupTest, Base>)
            localdb::Database::create(std::filesystem::path(TempFolder) / "uiu.mdb")
                .execute("CREATE TABLE UIU (PKID_UIU LONG)");
    }
    void TearDown() override {
        MainForm().unload();
        ParcelStack().unload();
        ParcelStack().ImpostaEstremiCorrent = nullptr;
        UnitWorkspace().unload();
        modMain::ShowReady();
        EndFormRegistry();
        MsgHook::ResetForTests();
        Base::TearDown();
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Against the stand-in: signs in as DEMO and shows the main window, as a session starts.
    void showSignedIn() {
        this->logIn("DEMO", "demo", this->file("login.dat"));
        CurrentUser = "DEMO";
        MainForm().show();
    }
    // The stack's rows as "N CF FO PA SU" texts, in list order.
    static std::vector<std::string> rows() {
        std::vector<std::string> out;
        forms::ListView& l = ParcelStack().listap;
        for (int i = 1; i <= l.count(); ++i) {
            forms::ListItem& r = l.item(i);
            out.push_back(r.text() + " " + r.subItem("CF") + " " + r.subItem("FO") + " " + r.subItem("PA") + " [" +
                          r.subItem("SU") + "]");
        }
        return out;
    }
    static std::string selectedKey() {
        forms::ListItem* r = ParcelStack().listap.selectedItem();
        return r ? r->key() : "";
    }
    // part.mdb's file change counter (header bytes 24-27): one more for every committed write
    // transaction, as the file keeps a rollback journal.
    static std::uint32_t stackCommits() {
        std::ifstream in(std::filesystem::path(TempFolder) / "part.mdb", std::ios::binary);
        unsigned char b[28] = {};
        in.read(reinterpret_cast<char*>(b), sizeof b);
        return std::uint32_t{b[24]} << 24 | std::uint32_t{b[25]} << 16 | std::uint32_t{b[26]} << 8 | b[27];
    }
    static std::int32_t add(std::string cf, std::int32_t fo, std::string part, std::string sub, std::uint8_t sel = 1) {
        return ParcelStack().AggiungiParticella(cf, fo, part, sub, sel);
    }

    testing_support::ScriptedPrompter boxes;
    forms::ScriptedModalRunner modal;
};

using ShellTest = ShellFixture<testing_support::StartupTest>;
