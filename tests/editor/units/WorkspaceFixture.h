#pragma once
// The unit workspace against the stand-in with the demo data, signed in as DEMO with the main
// window shown: the package read back with sqlite3, "corr" on a parcel of sheet 12, the unit list,
// its bold marks and the summary rows as texts.
//
//     class MyTest : public WorkspaceFixture {};
//     TEST_F(MyTest, X) { corr(); EXPECT_EQ("6", local("SELECT COUNT(*) FROM UIU")); }
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "editor/units/frmFltUIU.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/UserSession.h"
#include "tests/editor/shell/ShellFixture.h"

// Rows as "a|b;c|d", NULL for a null field.
inline std::string SqliteRows(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string out;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    char* error = nullptr;
    sqlite3_exec(
        h, sql.c_str(),
        [](void* into, int n, char** v, char**) {
            auto& s = *static_cast<std::string*>(into);
            if (!s.empty()) s += ";";
            for (int i = 0; i < n; ++i) s += std::string(i ? "|" : "") + (v[i] ? v[i] : "NULL");
            return 0;
        },
        &out, &error);
    if (error) out = std::string("error: ") + error;
    sqlite3_free(error);
    sqlite3_close(h);
    return out;
}

// Unmarks the workspace's package, so that a test's unsaved changes go without the question the
// end of the run asks.
inline void DropPackageChanges() {
    frmFltUIU& w = UnitWorkspace();
    if (!w.loaded() || w.DbUiuAperto == 0) return;
    w.DbUiu.execute("UPDATE UIU SET OPERAZIONE=NULL");
    w.DbUiu.execute("UPDATE IMMUIU SET STATO=0 WHERE STATO=1");
}

class WorkspaceFixture : public ShellFixture<testing_support::StandinStartupTest> {
protected:
    static inline const std::string kOpen = "99991231000000";
    static frmFltUIU& W() { return UnitWorkspace(); }
    void SetUp() override {
        ShellFixture::SetUp();
        logIn("DEMO", "demo", file("login.dat"));
        CurrentUser = "DEMO";
        MainForm().show();
        ASSERT_TRUE(W().loaded());
        ASSERT_EQ(1, W().DbUiuAperto) << "the first activation opened the package";
        server->resetLog();
    }
    void TearDown() override {
        W().VersionDate = [] { return kOpen; };
        W().WorkListId = [] { return std::int32_t{0}; };
        DropPackageChanges();
        ShellFixture::TearDown();
    }
    static std::filesystem::path pkg() { return std::filesystem::path(TempFolder) / "uiu.mdb"; }
    static std::string local(const std::string& sql) { return SqliteRows(pkg(), sql); }
    static void corr(const std::string& part = "00101", const std::string& sub = " ", std::int32_t sheet = 12) {
        ParticellaCorrente = {.Livello = 4, .COD_NAZIONALE = "L682", .FOGLIO = sheet, .PARTICELLA = part, .SUB = sub};
        W().ImpostaEstremiCorrent();
    }
    // "key:OP:UU" of each list row, in list order.
    static std::string listRows() {
        std::string out;
        for (int i = 1; i <= W().ListaUIU.count(); ++i) {
            forms::ListItem& r = W().ListaUIU.item(i);
            out += (i > 1 ? " " : "") + r.key() + ":" + r.subItem("OP") + ":" + r.subItem("UU");
        }
        return out;
    }
    static std::string boldRows() {
        std::string out;
        for (int i = 1; i <= W().ListaUIU.count(); ++i)
            if (W().ListaUIU.item(i).subItemBold("UU"))
                out += (out.empty() ? "" : " ") + W().ListaUIU.item(i).key();
        return out;
    }
    // "image text" of a summary row.
    static std::string ctrl(const std::string& key) {
        forms::ListItem* r = W().lstCtrl.find(key);
        return r ? std::to_string(r->smallIcon()) + " " + r->subItem("SS") : "missing";
    }
    static void select(const std::string& key) { W().ListaUIU.item(key).setSelected(true); }
};
