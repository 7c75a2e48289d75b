// The trigonometric tables and degree conversion, and the crop-code database rebuilt from the
// stand-in when it is missing or cannot be opened.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "exchange/crops/FastTrigon.h"
#include "exchange/crops/clsColture.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/QlxExt.h"
#include "tests/exchange/transfer/TransferFixture.h"

namespace fs = std::filesystem;

namespace {

TEST(FastTrigonTest, TablesAndLookups) {
    FastTrigon t;
    EXPECT_EQ(0.0, t.GetSinGrad(90));  // empty until filled
    t.InitRotazioniDistanze(100);
    EXPECT_NEAR(100, t.GetSinGrad(90), 1e-6);
    EXPECT_NEAR(100, t.GetCosGrad(0), 1e-12);
    EXPECT_NEAR(-100, t.GetSinGrad(-90), 1e-6);
    EXPECT_EQ(t.SinTable[270], t.GetSinGrad(-90));
    // 720 and -360 hold the values computed for 360 degrees (with pi as 3.14159265, not quite 0).
    double r = 360;
    QlxExt::DegToRad(r);
    EXPECT_EQ(std::sin(r) * 100, t.GetSinGrad(720));
    EXPECT_EQ(t.GetCosGrad(720), t.GetCosGrad(-360));
    EXPECT_NE(0.0, t.GetSinGrad(720));
    // Radians to the nearest whole degree, a half up.
    EXPECT_EQ(t.GetSinGrad(29), t.GetSinRad(0.5));
    EXPECT_EQ(t.GetSinGrad(28), t.GetSinRad(0.4974));
    EXPECT_EQ(t.GetCosGrad(-29), t.GetCosRad(-0.5));
    double half = 0.5 / 57.2957795785523;  // exactly half a degree
    EXPECT_EQ(t.GetSinGrad(1), t.GetSinRad(half));
    double pi = 180;
    QlxExt::DegToRad(pi);
    EXPECT_NEAR(3.14159265, pi, 1e-12);
    EXPECT_NE(M_PI, pi);
    EXPECT_EQ(t.GetSinGrad(180), t.GetSinRad(pi));
    t.InitRotazioniDistanze(2);
    EXPECT_NEAR(2, t.GetSinGrad(450), 1e-9);
    EXPECT_THROW(t.GetSinGrad(721), std::out_of_range);
    EXPECT_THROW(t.GetCosGrad(-361), std::out_of_range);
}

class ColtureTest : public testing_support::TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        serverSql("DELETE FROM KEBOCODS_ELEG; DELETE FROM KEBOCODS_UTIL; DELETE FROM KEBOCODS_VARI;"
                  "INSERT INTO KEBOCODS_ELEG VALUES (12, 'GRANO', 1), (13, 'ORZO', 1);"
                  "INSERT INTO KEBOCODS_UTIL VALUES (5, 'Seminativo');"
                  "INSERT INTO KEBOCODS_VARI VALUES (7, 'Duro', 'DUR')");
        AppContext().VariabiliGis().AggiungiVariabile("DATACOLTURE", "20250101000000");
    }
    fs::path colture() const { return fs::path(DataFolder) / "colture.mdb"; }
};

TEST_F(ColtureTest, MissingFileIsRebuiltOnFirstLookup) {
    ASSERT_FALSE(fs::exists(colture()));
    clsColture c;
    std::string d;
    boxes.expectMessage("Aggiorno db colture");
    EXPECT_EQ(1, c.GetDescEleg(12, d));
    EXPECT_EQ("12 - GRANO", d);
    EXPECT_EQ(1, c.OpenedDbColture);
    EXPECT_EQ(0, c.GetDescEleg(99, d));
    EXPECT_EQ("99 - Non valido", d);
    EXPECT_EQ(1, c.GetDescUtil(5, d));
    EXPECT_EQ("5 - Seminativo", d);
    EXPECT_EQ(1, c.GetDescVari(7, d));
    EXPECT_EQ("7 - Duro", d);
    EXPECT_TRUE(fs::exists(colture()));
    EXPECT_FALSE(fs::exists(fs::path(TempFolder) / "appocolt.mdb"));
    EXPECT_EQ("20250101000000",
              IniFiles::ReadIniString("GISPARAMS", "DATACOLTURE", "", (fs::path(DataFolder) / "defaults.ini").string()));
    // The block reads of the seven tables, with the catalog's names.
    const auto reads = blockReads();
    ASSERT_EQ(7u, reads.size());
    EXPECT_EQ("KEBOCODS_ELEG|*COD_ELE|COD_ELE,DESCRIZIONE,COD_EDIF", reads[0]);
    EXPECT_EQ("KEBOFLAP|*SESSIONE|SESSIONE,COD_EDIF,FLAG_RICH,DESCR1,DESCR2,DESCR3", reads[4]);
    c.ChiudiColture();
    EXPECT_EQ(0, c.OpenedDbColture);
    // A second object opens the file as it is: no rebuild.
    clsColture again;
    EXPECT_EQ(1, again.GetDescEleg(13, d));
    EXPECT_EQ("13 - ORZO", d);
}

TEST_F(ColtureTest, FailedUpdateKeepsTheDamagedFileAndRebuildsOncePerOpen) {
    std::ofstream(colture()) << "not a database";
    clsColture c;
    std::string d;
    boxes.expectMessage("Aggiorno db colture");
    boxes.expectMessage("re:^Errore lettura SDO|^Errore");  // the runner's own box
    boxes.expectMessage("Errore in fase di aggiornamento, riprovare!");
    server->fault("error", "tabella bloccata");
    EXPECT_EQ(0, c.GetDescEleg(12, d));
    EXPECT_EQ("12 - Non valido", d);
    EXPECT_EQ(0, c.OpenedDbColture);
    EXPECT_EQ("not a database", testing_support::readFile(colture()));
    // The next lookup tries once more, and this time the update goes through.
    boxes.expectMessage("Aggiorno db colture");
    EXPECT_EQ(1, c.GetDescEleg(12, d));
    EXPECT_EQ("12 - GRANO", d);
}

}  // namespace
