#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/ProgramFolders.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/mdbUtil.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

using localdb::Database;

namespace {

class GestTabelleTest : public testing_support::StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        AppContext();
    }
    // The server's reads into the staging tables, through a connection of their own.
    void serverAnswers(std::int32_t comuniResult, std::int32_t provinceResult) {
        ServerAccess::Calls c;
        c.SelectToMdbTable = [=, this](const std::string& user, const std::string& sql, std::int32_t columns,
                                       const std::string& database, const std::string& table, const std::string&,
                                       bool quiet) {
            calls.push_back(user + "|" + sql + "|" + std::to_string(columns) + "|" + table + (quiet ? "|q" : ""));
            Database own = Database::open(database);
            if (table == "COMUNITMP") {
                own.execute("INSERT INTO COMUNITMP VALUES ('Z999', 99, 1, NULL, 'NUOVO', 0)");
                own.close();
                return comuniResult;
            }
            own.execute("INSERT INTO PROVINCIETMP VALUES (99, 'NUOVA', 'NU', 3)");
            own.close();
            return provinceResult;
        };
        ServerAccess::Bind(c);
    }
    std::vector<std::string> calls;
};

TEST_F(GestTabelleTest, LookupsAnswerFromTheTablesAndRememberMisses) {
    std::string p, c, s;
    GestTabelle::LeggiIstat("C933", p, c, s);
    EXPECT_EQ(p + "/" + c + "/" + s, "013/075/2");
    GestTabelle::LeggiIstat("ZZZZ", p, c, s);
    EXPECT_EQ(p + "/" + c + "/" + s, "000/000/");
    EXPECT_EQ(GestTabelle::LeggiFlagCata("H501"), 2);
    EXPECT_EQ(GestTabelle::LeggiFlagCata("ZZZZ"), 0);
    EXPECT_EQ(GestTabelle::LeggiIstatProvincia("L682"), "012");
    EXPECT_EQ(GestTabelle::LeggiIstatProvincia("ZZZZ"), "000");
    EXPECT_EQ(GestTabelle::LeggiNomeComune("A123"), "SANT'ANGELO");
    EXPECT_EQ(GestTabelle::LeggiNomeComune("l682"), "VARESE");  // seeks compare without case
    EXPECT_EQ(GestTabelle::LeggiNomeComune("ZZZZ"), "");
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
    EXPECT_EQ(GestTabelle::LeggiDenoProvincia(" 58x"), "ROMA");
    EXPECT_EQ(GestTabelle::LeggiDenoProvincia("abc"), "");
    EXPECT_EQ(GestTabelle::LeggiDenoRegione(12), "LAZIO");
    EXPECT_EQ(GestTabelle::LeggiDenoRegione(77), "N.D.");
    // Opening again from the same folder spelt otherwise keeps the open database.
    localdb::Database before = GestTabelle::Database();
    std::string upper = DataFolder + "/";
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    GestTabelle::ApriTabelle(upper);
    EXPECT_TRUE(before.isOpen());
}

TEST_F(GestTabelleTest, RefreshReplacesBothTablesAndLeavesTheFileReadOnly) {
    serverAnswers(0, 0);
    CurrentUser = "demo";
    testing_support::ScriptedPrompter p;
    p.expectMessage("L'aggiornamento della tabella dei comuni \xC3\xA8 andato a buon fine.");
    EXPECT_EQ(GestTabelle::AggiornaComuni(), 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "demo|select COD_NAZIONALE,to_number(ISTATP),to_number(ISTATC),ID_SEZC,NOME,FLAG_CATA from "
                        "V_COMUNI|6|COMUNITMP");
    EXPECT_EQ(calls[1], "demo|select ISTATP,DENO_PROV,SIGLA_PROV,ISTATR from V_COMUNI GROUP BY "
                        "ISTATP,DENO_PROV,SIGLA_PROV,ISTATR|4|PROVINCIETMP");
    Database& db = GestTabelle::Database();
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM COMUNI"), 1);
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM PROVINCIE"), 1);
    EXPECT_FALSE(mdbUtil::TableExists(db, "COMUNITMP"));
    EXPECT_EQ(GestTabelle::LeggiNomeComune("Z999"), "NUOVO");
    EXPECT_EQ(p.messages.at(0).icon, prompt::Icon::Information);
}

TEST_F(GestTabelleTest, FailedReadsLeaveTheTablesAsTheyWere) {
    struct Case {
        std::int32_t comuni, province;
        std::size_t reads;
    };
    for (Case c : {Case{-1, 0, 1}, Case{0, 5, 2}}) {
        calls.clear();
        serverAnswers(c.comuni, c.province);
        testing_support::ScriptedPrompter p;
        p.expectMessage("L'aggiornamento della tabella dei comuni non \xC3\xA8 andato a buon fine.\rRiprovare "
                        "l'operazione");
        EXPECT_EQ(GestTabelle::AggiornaComuni(), 1);
        EXPECT_EQ(calls.size(), c.reads);
        Database& db = GestTabelle::Database();
        EXPECT_TRUE(db.isReadOnly());
        EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM COMUNI"), 5);
        EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM PROVINCIE"), 3);
        EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM COMUNITMP"), 1);  // the staging rows stay
    }
}

}  // namespace
