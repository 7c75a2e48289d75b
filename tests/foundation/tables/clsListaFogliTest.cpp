#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/tables/clsListaFogli.h"
#include "foundation/tables/mdbUtil.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

using localdb::Database;

namespace {

class clsListaFogliTest : public testing_support::StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        ServerAccess::Calls c;
        // The server's sheets: `sheets[code]` rows per municipality; `fail` makes a read fail after
        // writing its rows.
        c.AppendSde = [this](const std::string& request, const std::string& destination, const std::string& table,
                             const std::string&, bool quiet) {
            requests.push_back(request);
            EXPECT_FALSE(quiet);
            EXPECT_EQ(table, "FOGLI");
            std::string code = request.substr(request.rfind("=") + 2, 4);
            Database own = Database::open(destination);
            own.beginTrans();
            for (int i = 0; i < sheets[code]; ++i)
                own.execute("INSERT INTO FOGLI (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO, TIPO, TAVOLA) VALUES ('" +
                            code + "', " + std::to_string(i + 1) + ", " + (i % 2 ? "'A'" : "NULL") + ", NULL, 'N', " +
                            std::to_string(100 + i) + ")");
            own.commitTrans();
            own.close();
            return fail.count(code) ? 7 : 0;
        };
        ServerAccess::Bind(c);
        AppContext().PreparaKebo();
        cache = AppContext().TabelleListaFogli();
    }
    std::int32_t rows() { return mdbUtil::GetFirstLong(AppContext().DbDichiara, "SELECT COUNT(*) FROM FOGLI"); }

    std::map<std::string, int> sheets;
    std::map<std::string, bool> fail;
    std::vector<std::string> requests;
    clsListaFogli* cache = nullptr;
};

TEST_F(clsListaFogliTest, LoadsNumbersImportsAndBuildsKeys) {
    sheets = {{"L682", 3}, {"C933", 0}};
    EXPECT_EQ(cache->FogliComuneOk("L682"), -1);
    EXPECT_EQ(cache->GetKey("L682", 1, "", ""), "");
    EXPECT_EQ(cache->InitFogliComune("L682"), 0);
    EXPECT_EQ(requests.at(0),
              "KEBOFGLC|*COD_NAZIONALE|COD_NAZIONALE,FOGLIO,ALLEGATO,SVILUPPO,TIPO,TAVOLA|COD_NAZIONALE='L682'");
    EXPECT_EQ(cache->InitFogliComune("C933"), 1);  // no rows: loaded all the same
    EXPECT_EQ(cache->FogliComuneOk("C933"), 1);
    EXPECT_EQ(cache->rowCount(), 3);
    const std::string id = mdbUtil::GetFirstValue(AppContext().DbDichiara, "SELECT ID FROM FOGLI WHERE FOGLIO=2");
    EXPECT_EQ(cache->GetKey("L682", 2, "", ""), "G0_" + id);
    EXPECT_EQ(cache->GetKey("L682", 2, "A", ""), "G0_" + id);
    EXPECT_EQ(cache->GetKey("L682", 2, "B", ""), "");
    EXPECT_EQ(cache->GetFoglioFromTavola("L682", 102), 3);
    EXPECT_EQ(cache->GetFoglioFromTavola("L682", 999), 0);
}

TEST_F(clsListaFogliTest, FailedReadStaysUnloadedAndItsRowsGoToTheNextImport) {
    sheets = {{"L682", 2}, {"B300", 1}};
    fail["L682"] = true;
    EXPECT_EQ(cache->InitFogliComune("L682"), -1);
    EXPECT_EQ(cache->FogliComuneOk("L682"), -1);
    EXPECT_EQ(cache->nextImport(), 0);
    EXPECT_EQ(cache->InitFogliComune("B300"), 0);
    EXPECT_EQ(mdbUtil::GetFirstLong(AppContext().DbDichiara, "SELECT COUNT(*) FROM FOGLI WHERE NUMIMPORT=0"), 3);
    fail.clear();
    EXPECT_EQ(cache->InitFogliComune("L682"), 1);  // its old rows are deleted by code first
    EXPECT_EQ(rows(), 3);
}

TEST_F(clsListaFogliTest, EvictsOneOldestImportPerLoadAboveTheBound) {
    sheets = {{"A001", 2000}, {"A002", 2000}, {"A003", 1}, {"A004", 1}, {"A005", 1}};
    cache->InitFogliComune("A001");
    cache->InitFogliComune("A002");
    EXPECT_EQ(cache->rowCount(), 4000);
    cache->InitFogliComune("A003");  // exactly 4000: nothing is dropped
    EXPECT_EQ(cache->FogliComuneOk("A001"), 0);
    EXPECT_EQ(cache->rowCount(), 4001);
    cache->InitFogliComune("A004");  // 4001: the oldest import goes
    EXPECT_EQ(cache->FogliComuneOk("A001"), -1);
    EXPECT_EQ(cache->oldestImport(), 1);
    EXPECT_EQ(cache->rowCount(), 2002);
    EXPECT_EQ(cache->FogliComuneOk("A002"), 1);
}

TEST_F(clsListaFogliTest, EmptyImportEvictedKeepsItsMunicipalityLoaded) {
    sheets = {{"E000", 0}, {"A001", 4001}, {"A002", 1}};
    cache->InitFogliComune("E000");
    cache->InitFogliComune("A001");
    cache->InitFogliComune("A002");  // drops import 0, which has no row
    EXPECT_EQ(cache->FogliComuneOk("E000"), 0);
    EXPECT_EQ(cache->oldestImport(), 1);
    AppContext().PreparaKebo();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(AppContext().TabelleListaFogli()->FogliComuneOk("A001"), -1);
}

}  // namespace
