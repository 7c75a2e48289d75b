/*
 * Tests the lookups in the local tables of municipalities and provinces, and the refresh that
 * replaces them with rows read from the server. The refresh first stores the server's rows in the
 * work tables COMUNITMP and PROVINCIETMP and replaces the live tables once both reads have
 * succeeded. The tests make either read fail and compare the live tables, the work tables and the
 * server's log of selects. A refresh needs a login and silent mode first, and silent mode has to
 * be ended afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/ProgramFolders.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/mdbUtil.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"
#include "tests/support/TempDir.h"

using localdb::Database;

namespace {

class GestTabelleTest : public testing_support::StandinStartupTest {
protected:
    void SetUp() override {
        StandinStartupTest::SetUp();
        AppContext();
    }
    // The server holds one municipality, Z999 NUOVO, in province 99 NUOVA; its reads go to the
    // staging tables as the login's refresh does: after the authentication, silently.
    void refreshFromTheServer() {
        serverSql("DELETE FROM KEBOCOMU; DELETE FROM KEBOPROV; INSERT INTO KEBOPROV VALUES (99, 'NUOVA', 'NU', 3);"
                  "INSERT INTO KEBOCOMU VALUES ('Z999', 99, 1, NULL, 'NUOVO', 0, 'A', 'Z999')");
        logIn("demo", "demo", file("transit"));
        CurrentUser = "demo";
        // Drops what the login logged, so that selects() returns the reads of the refresh alone.
        server->resetLog();
        // Raises the silent mode by one; a test must call endRefresh() once for each
        // refreshFromTheServer() to bring it back.
        Qlxicli::AdjustSilentMode(1);
    }
    void endRefresh() { Qlxicli::AdjustSilentMode(-1); }
};

TEST_F(GestTabelleTest, LookupsAnswerFromTheTablesAndRememberMisses) {
    std::string p, c, s;
    GestTabelle::LeggiIstat("C933", p, c, s);
    EXPECT_EQ(p + "/" + c + "/" + s, "013/075/2");
    // The same variables are used again on purpose: a miss must overwrite the values of C933, with
    // 000 for the two codes and an empty third value.
    GestTabelle::LeggiIstat("ZZZZ", p, c, s);
    EXPECT_EQ(p + "/" + c + "/" + s, "000/000/");
    EXPECT_EQ(GestTabelle::LeggiFlagCata("H501"), 2);
    EXPECT_EQ(GestTabelle::LeggiFlagCata("ZZZZ"), 0);
    EXPECT_EQ(GestTabelle::LeggiIstatProvincia("L682"), "012");
    EXPECT_EQ(GestTabelle::LeggiIstatProvincia("ZZZZ"), "000");
    EXPECT_EQ(GestTabelle::LeggiNomeComune("A123"), "SANT'ANGELO");
    EXPECT_EQ(GestTabelle::LeggiNomeComune("l682"), "VARESE");  // seeks compare without case
    EXPECT_EQ(GestTabelle::LeggiNomeComune("ZZZZ"), "");
    // The length of the code decides how it is read: four characters are a national code, while
    // "058" is a province number. The argument is passed as a variable because the call can change
    // it, as the empty code that becomes "0" shows.
    std::string code = "C933";
    EXPECT_EQ(GestTabelle::LeggiSiglaProvincia(code), "CO");
    code = "0058";  // four characters: a national code, even when made of digits
    EXPECT_EQ(GestTabelle::LeggiSiglaProvincia(code), "");
    code = "058";
    EXPECT_EQ(GestTabelle::LeggiSiglaProvincia(code), "RM");
    code = "";
    EXPECT_EQ(GestTabelle::LeggiSiglaProvincia(code), "");
    EXPECT_EQ(code, "0");
    EXPECT_EQ(GestTabelle::LeggiDenoProvincia("058"), "ROMA");
    // The number at the start counts: blanks before it and letters after it are ignored, so " 58x"
    // is read as 58. Text without a number, such as "abc", finds nothing.
    EXPECT_EQ(GestTabelle::LeggiDenoProvincia(" 58x"), "ROMA");
    EXPECT_EQ(GestTabelle::LeggiDenoProvincia("abc"), "");
    EXPECT_EQ(GestTabelle::LeggiDenoRegione(12), "LAZIO");
    // An unknown region answers "N.D.", unlike an unknown province, which answers an empty string.
    EXPECT_EQ(GestTabelle::LeggiDenoRegione(77), "N.D.");
    // Opening again from the same folder spelt otherwise keeps the open database.
    localdb::Database before = GestTabelle::Database();
    std::string upper = DataFolder + "/";
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII letters in the path.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    GestTabelle::ApriTabelle(upper);
    // The handle was taken before the second open, so it would show as closed had the database
    // been closed and opened anew.
    EXPECT_TRUE(before.isOpen());
}

TEST_F(GestTabelleTest, ADamagedTablesFileIsRefusedAtTheOpen) {
    // Closed first, because opening from the same folder keeps a database that is already open,
    // and the damage would then go unnoticed.
    GestTabelle::ChiudiTabelle();
    testing_support::spoilMiddle(std::filesystem::path(DataFolder) / GestTabelle::TabelleFileName);
    // Stays 0 if nothing is thrown, so an open that wrongly succeeds also fails the comparison
    // below.
    int error = 0;
    try {
        GestTabelle::ApriTabelle(DataFolder);
    } catch (const localdb::DbError& e) {
        error = e.number();
    }
    EXPECT_EQ(error, localdb::err::Corrupt);
}

TEST_F(GestTabelleTest, RefreshReplacesBothTablesAndLeavesTheFileReadOnly) {
    refreshFromTheServer();
    testing_support::ScriptedPrompter p;
    p.expectMessage("L'aggiornamento della tabella dei comuni \xC3\xA8 andato a buon fine.");
    EXPECT_EQ(GestTabelle::AggiornaComuni(), 0);
    endRefresh();
    const std::vector<std::string> calls = selects();
    // Asserted rather than expected, because the lines below index both entries.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "select COD_NAZIONALE,to_number(ISTATP),to_number(ISTATC),ID_SEZC,NOME,FLAG_CATA from "
                        "V_COMUNI");
    // The provinces are read from the same view as the municipalities; the grouping reduces its
    // rows to one for each distinct province.
    EXPECT_EQ(calls[1], "select ISTATP,DENO_PROV,SIGLA_PROV,ISTATR from V_COMUNI GROUP BY "
                        "ISTATP,DENO_PROV,SIGLA_PROV,ISTATR");
    Database& db = GestTabelle::Database();
    EXPECT_TRUE(db.isReadOnly());
    // The server's single row in each table stands in place of the 5 municipalities and 3
    // provinces the file starts with.
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM COMUNI"), 1);
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM PROVINCIE"), 1);
    EXPECT_FALSE(mdbUtil::TableExists(db, "COMUNITMP"));
    EXPECT_EQ(GestTabelle::LeggiNomeComune("Z999"), "NUOVO");
    EXPECT_EQ(p.messages.at(0).icon, prompt::Icon::Information);
}

TEST_F(GestTabelleTest, FailedReadsLeaveTheTablesAsTheyWere) {
    struct Case {
        bool comuniFails;
        std::size_t reads;
        std::int32_t staged;  // a failed read stores none of its rows
    };
    // In the first case the municipality read fails, so there is one read and nothing staged. In
    // the second that read succeeds and stages its one row, and the province read is the second
    // one, which fails.
    for (Case c : {Case{true, 1, 0}, Case{false, 2, 1}}) {
        refreshFromTheServer();
        // The connection closes halfway through the first read; or the first read passes (a
        // delay of 1 ms) and the server fails the second.
        if (c.comuniFails) {
            server->fault("cut");
        } else {
            server->fault("slow", "1");
            server->fault("error", "ORA-00942: table or view does not exist");
        }
        // Created anew in each round, so the failure message is expected once per refresh.
        testing_support::ScriptedPrompter p;
        p.expectMessage("L'aggiornamento della tabella dei comuni non \xC3\xA8 andato a buon fine.\rRiprovare "
                        "l'operazione");
        EXPECT_EQ(GestTabelle::AggiornaComuni(), 1);
        endRefresh();
        EXPECT_EQ(selects().size(), c.reads);
        Database& db = GestTabelle::Database();
        EXPECT_TRUE(db.isReadOnly());
        // The live tables keep their original 5 and 3 rows in both cases, even when the
        // municipalities had already been staged.
        EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM COMUNI"), 5);
        EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM PROVINCIE"), 3);
        EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM COMUNITMP"), c.staged);  // the staging rows stay
        EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM PROVINCIETMP"), 0);
    }
    // The next refresh that succeeds drops the work tables the failures left.
    refreshFromTheServer();
    testing_support::ScriptedPrompter p;
    p.expectMessage("L'aggiornamento della tabella dei comuni \xC3\xA8 andato a buon fine.");
    EXPECT_EQ(GestTabelle::AggiornaComuni(), 0);
    endRefresh();
    Database& db = GestTabelle::Database();
    // The last failure left one row in COMUNITMP. The count is still 1, so that row was not added
    // to the one read now.
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM COMUNI"), 1);
    EXPECT_FALSE(mdbUtil::TableExists(db, "COMUNITMP"));
    EXPECT_FALSE(mdbUtil::TableExists(db, "PROVINCIETMP"));
}

}  // namespace
