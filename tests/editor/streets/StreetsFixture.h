#pragma once
// The register dialogs against a stand-in with the demo streets: the context object started,
// DEMO signed in, the street search loaded hidden as the main window loads it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/streets/frmFltStrada.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/forms/frmTrova.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/text/UtilityVarie.h"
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
    // Waits until the server's clock is past the latest start of the street's rows, as a clerk's
    // next rename comes in a later second.
    static bool serverPastLatestStart(int street) {
        return serverClockPast(one("SELECT MAX(DATA_INIZIO_VAL) FROM KEBODSTR WHERE PKID_STRA=" + std::to_string(street)));
    }
    // The street's names from the first row to the last, joined by ','.
    static std::string names(int street) {
        return one("SELECT group_concat(NOME, ',') FROM (SELECT NOME FROM KEBODSTR WHERE PKID_STRA=" +
                   std::to_string(street) + " ORDER BY DATA_INIZIO_VAL)");
    }
    // What is wrong with the street's history, or "": a row that ends before it starts, one that
    // does not start the second after the row before it ends, an open row that is not the last,
    // a last row that is not open.
    static std::string historyFault(int street) {
        const std::string rows = one("SELECT group_concat(DATA_INIZIO_VAL || ',' || DATA_FINE_VAL, ';') FROM (SELECT * "
                                     "FROM KEBODSTR WHERE PKID_STRA=" + std::to_string(street) +
                                     " ORDER BY DATA_INIZIO_VAL)");
        std::vector<std::pair<std::string, std::string>> spans;
        for (std::size_t at = 0; at < rows.size(); at += 30) spans.emplace_back(rows.substr(at, 14), rows.substr(at + 15, 14));
        if (spans.empty()) return "no rows";
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto& [start, end] = spans[i];
            if (end < start) return rows + ": row " + std::to_string(i + 1) + " ends before it starts";
            if (i > 0 && UtilityVarie::StampMinusOneSecond(start) != spans[i - 1].second)
                return rows + ": row " + std::to_string(i + 1) + " does not start the second after row " +
                       std::to_string(i) + " ends";
            if ((end == "99991231000000") != (i + 1 == spans.size())) return rows + ": not one open row, the last";
        }
        return "";
    }

    testing_support::ScriptedPrompter boxes;
    forms::ScriptedModalRunner modal;
    std::unique_ptr<frmFltStrada> search;
};
