#pragma once
// Vestrum's shell against the stand-in with its demo data: the catalog names the server's tables,
// DEMO is signed in with the provinces of its user rows (Varese, Como), and the main window is
// open with the version strip and the territory window loaded. Helpers expand nodes as the person
// does and read a tree back as "key=text" lines.
#include <string>
#include <vector>

#include "editor/shell/modMain.h"
#include "editor/territory/frmItalia.h"
#include "editor/territory/frmVersioni.h"
#include "foundation/server/UserSession.h"
#include "platform/localdb/LocalDb.h"
#include "tests/editor/shell/ShellFixture.h"

class TerritoryBase : public testing_support::StandinStartupTest {
protected:
    void SetUp() override {
        StandinStartupTest::SetUp();
        localdb::Database db = localdb::Database::open(home / "tabelle.mdb");
        const std::pair<int, const char*> names[] = {{1, "V_PARTICELLE_TAV"}, {2, "V_PARTICELLE_FOGLI"}, {5, "KEBOPLAV"},
                                                     {15, "KEBOLISTALAV"},    {26, "KEBOANOM"},          {35, "KEBOFRAZUI"}};
        for (const auto& [id, name] : names)
            db.execute("UPDATE TEMATISMI SET NOMETABELLA='" + std::string(name) + "' WHERE ID=" + std::to_string(id));
        db.close();
    }
};

class TerritoryTest : public ShellFixture<TerritoryBase> {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        logIn("DEMO", "demo", file("login.dat"));
        CurrentUser = "DEMO";
        UserSector = 1;
        UserProvince = "012";
        UserProvinces = {"012", "013"};
        UserRowCount = 2;
        MainForm().show();
        server->resetLog();
    }
    void TearDown() override {
        EXPECT_EQ(0u, boxes.pending());
        EXPECT_EQ(0, modMain::BusyCount());
        ShellFixture::TearDown();
    }
    static frmItalia& italia() { return TerritoryWindow(); }
    static frmVersioni& strip() { return VersionStrip(); }

    // Picks the work list whose entry reads `text`.
    static void chooseList(const std::string& text) {
        frmVersioni& s = strip();
        for (int i = 0; i < s.cmbElenchi.listCount(); ++i)
            if (s.cmbElenchi.list(i) == text) {
                s.cmbElenchi.choose(i);
                return;
            }
        ADD_FAILURE() << "no work list " << text;
    }
    static forms::Node& expand(forms::TreeView& tree, const std::string& key) {
        forms::Node& n = tree.node(key);
        n.setExpanded(true);
        return n;
    }
    // The children of a node as "key=text" (with "/image" when asked).
    static std::vector<std::string> children(const forms::TreeView& tree, const std::string& key, bool images = false) {
        std::vector<std::string> out;
        for (forms::Node* c = tree.node(key).child(); c; c = c->next())
            out.push_back(c->key() + "=" + c->text() + (images ? "/" + std::to_string(c->image()) : ""));
        return out;
    }
    static std::size_t selectCount() { return selects().size(); }
};
