/*
 * Checks a cache of map sheets that is loaded one municipality at a time from the server table
 * KEBOFGLC into the local table FOGLI. A successful first load takes the next import number, which
 * InitFogliComune returns and FogliComuneOk repeats later, while -1 stands for not loaded. The
 * tests seed server rows with sheets(), load through the cache, then compare import numbers, row
 * counts and keys. The server table is emptied before login, so a test meets just the rows it
 * inserted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tables/clsListaFogli.h"
#include "foundation/tables/mdbUtil.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

using localdb::Database;

namespace {

class clsListaFogliTest : public testing_support::StandinStartupTest {
protected:
    void SetUp() override {
        StandinStartupTest::SetUp();
        serverSql("DELETE FROM KEBOFGLC");
        logIn("DEMO", "demo", file("transit"));
        AppContext().PreparaKebo();
        // Fetched after PreparaKebo, since that call leaves a cache with nothing loaded, as the
        // last test shows. Clearing the log afterwards keeps the fixture's own reads out of
        // blockReads().
        cache = AppContext().TabelleListaFogli();
        server->resetLog();
    }
    // The server's sheets: `count` rows for the municipality, sheets 1 to count, every second one
    // of annex A, on map tables from 100.
    static void sheets(const std::string& code, int count) {
        if (count == 0) return;
        serverSql("WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                  std::to_string(count - 1) +
                  ") INSERT INTO KEBOFGLC (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO, TIPO, TAVOLA) SELECT '" + code +
                  "', I + 1, CASE WHEN I % 2 = 1 THEN 'A' END, NULL, 'N', 100 + I FROM N");
    }
    std::int32_t rows() { return mdbUtil::GetFirstLong(AppContext().DbDichiara, "SELECT COUNT(*) FROM FOGLI"); }

    clsListaFogli* cache = nullptr;
};

TEST_F(clsListaFogliTest, LoadsNumbersImportsAndBuildsKeys) {
    sheets("L682", 3);
    EXPECT_EQ(cache->FogliComuneOk("L682"), -1);
    EXPECT_EQ(cache->GetKey("L682", 1, "", ""), "");
    EXPECT_EQ(cache->InitFogliComune("L682"), 0);
    EXPECT_EQ(blockReads(), std::vector<std::string>{"KEBOFGLC|*COD_NAZIONALE|COD_NAZIONALE,FOGLIO,ALLEGATO,SVILUPPO,"
                                                     "TIPO,TAVOLA|COD_NAZIONALE='L682'"});
    EXPECT_EQ(cache->InitFogliComune("C933"), 1);  // no rows: loaded all the same
    EXPECT_EQ(cache->FogliComuneOk("C933"), 1);
    EXPECT_EQ(cache->rowCount(), 3);
    const std::string id = mdbUtil::GetFirstValue(AppContext().DbDichiara, "SELECT ID FROM FOGLI WHERE FOGLIO=2");
    // An empty annex does not narrow the search: sheet 2 has annex A and is found with either ""
    // or "A", but not with "B".
    EXPECT_EQ(cache->GetKey("L682", 2, "", ""), "G0_" + id);
    EXPECT_EQ(cache->GetKey("L682", 2, "A", ""), "G0_" + id);
    EXPECT_EQ(cache->GetKey("L682", 2, "B", ""), "");
    EXPECT_EQ(cache->GetFoglioFromTavola("L682", 102), 3);
    EXPECT_EQ(cache->GetFoglioFromTavola("L682", 999), 0);
}

TEST_F(clsListaFogliTest, FailedReadStaysUnloadedAndStoresNothing) {
    sheets("L682", 2);
    sheets("B300", 1);
    server->fault("error", "ORA-01013: user requested cancel of current operation");
    testing_support::ScriptedPrompter p;
    p.expectMessage("re:^Errore lettura SDO: ORA-01013.*");
    EXPECT_EQ(cache->InitFogliComune("L682"), -1);
    EXPECT_EQ(cache->FogliComuneOk("L682"), -1);
    // A failed load uses up no import number, so B300 takes 0 and the retried L682 takes 1.
    // Together they store 1 + 2 = 3 rows.
    EXPECT_EQ(cache->nextImport(), 0);
    EXPECT_EQ(cache->InitFogliComune("B300"), 0);
    EXPECT_EQ(mdbUtil::GetFirstLong(AppContext().DbDichiara, "SELECT COUNT(*) FROM FOGLI WHERE NUMIMPORT=0"), 1);
    EXPECT_EQ(cache->InitFogliComune("L682"), 1);
    EXPECT_EQ(rows(), 3);
}

TEST_F(clsListaFogliTest, EvictsOneOldestImportPerLoadAboveTheBound) {
    for (auto [code, count] : {std::pair<const char*, int>{"A001", 2000}, {"A002", 2000}, {"A003", 1}, {"A004", 1}})
        sheets(code, count);
    cache->InitFogliComune("A001");
    cache->InitFogliComune("A002");
    EXPECT_EQ(cache->rowCount(), 4000);
    cache->InitFogliComune("A003");  // exactly 4000: nothing is dropped
    EXPECT_EQ(cache->FogliComuneOk("A001"), 0);
    EXPECT_EQ(cache->rowCount(), 4001);
    cache->InitFogliComune("A004");  // 4001: the oldest import goes
    EXPECT_EQ(cache->FogliComuneOk("A001"), -1);
    EXPECT_EQ(cache->oldestImport(), 1);
    // 4001 rows, less the 2000 of import 0, plus the one of A004.
    EXPECT_EQ(cache->rowCount(), 2002);
    EXPECT_EQ(cache->FogliComuneOk("A002"), 1);
}

TEST_F(clsListaFogliTest, EmptyImportEvictedKeepsItsMunicipalityLoaded) {
    sheets("A001", 4001);
    sheets("A002", 1);
    cache->InitFogliComune("E000");
    cache->InitFogliComune("A001");
    cache->InitFogliComune("A002");  // drops import 0, which has no row
    // The bound counts rows but eviction goes by import number, so dropping the empty import 0
    // frees nothing and E000 still answers with its number.
    EXPECT_EQ(cache->FogliComuneOk("E000"), 0);
    EXPECT_EQ(cache->oldestImport(), 1);
    AppContext().PreparaKebo();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(AppContext().TabelleListaFogli()->FogliComuneOk("A001"), -1);
}

}  // namespace
