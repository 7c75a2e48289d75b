#pragma once
// The register dialogs against a stand-in with the demo streets: the context object started,
// DEMO signed in, the street search loaded hidden as the main window loads it.
#include <memory>

#include "editor/streets/frmFltStrada.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/forms/frmTrova.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/ServerPerTest.h"
#include "tests/support/StartupFixture.h"

// A server of its own for each test: renames and inserts change the streets the searches list.
class StreetsTest : public testing_support::ServerPerTest<testing_support::StandinStartupTest> {
protected:
    void SetUp() override {
        ServerPerTest::SetUp();
        ASSERT_TRUE(StartAppContext());
        logIn("DEMO", "demo", file("login.dat"));
        CurrentUser = "DEMO";
        ParticellaCorrente = {};
        search = std::make_unique<frmFltStrada>();
        search->load();
    }
    void TearDown() override {
        search->unload();
        search.reset();
        EndFormRegistry();
        ServerPerTest::TearDown();
    }
    // Runs the street search modally as a person picks the street named `name` of `code`.
    void pickStreet(const std::string& code, const std::string& name) {
        ParticellaCorrente.COD_NAZIONALE = code;
        modal.expect<frmFltStrada>([name](frmFltStrada& f) {
            f.txtDesc.setText(name);
            f.cmdFind.click();
            ASSERT_GE(f.ListaStrade.count(), 1);
            f.ListaStrade.doubleClick(&f.ListaStrade.item(1));
        });
    }
    // Runs the municipality finder modally as a person enters the code `code` and confirms.
    void pickMunicipality(const std::string& code) {
        modal.expect<frmTrova>([code](frmTrova& t) {
            t.CF.setText(code);
            t.Command1.click();
        });
    }
    static std::string one(const std::string& sql) { return serverSql(sql); }

    testing_support::ScriptedPrompter boxes;
    forms::ScriptedModalRunner modal;
    std::unique_ptr<frmFltStrada> search;
};
