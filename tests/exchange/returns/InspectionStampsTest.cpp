// The work date of an inspection: the order of its sources (the server's inspection date first), a date of another inspection given
// way to, and the dates a ledger of before kept per row taken over per inspection.
#include "exchange/returns/InspectionStamps.h"
#include "exchange/returns/ReturnLedger.h"
#include "tests/exchange/returns/ReceiptFixture.h"

namespace returns_test {
namespace {

TEST(InspectionStamps, ChooseTakesTheFirstSourceAndGivesWayToAnotherInspection) {
    const std::string k = "L682000700045_";
    InspectionStamps::ServerDates server;
    server.parcels[k] = {{41, "20060303150000"}, {41, "20060303160000"}, {41, "20060303155959"}, {51, "20070303150000"}};
    server.parcels["L682000700046_"] = {{41, "20060303150000"}};
    server.inspections[k] = {{41, "20060303150000"}, {81, "20090301000000"}};
    server.downloads = {{41, "20060301080000"}, {51, "20070301080000"}, {61, "20080301080000"}};
    const std::string now = "20090101120000";
    struct Case {
        const char* name;
        std::string idPart;
        std::int32_t download;
        std::string earlier, photo, expected;
    };
    const std::vector<Case> cases = {
        {"the server's, its earliest, over the ledger's and the photo", k, 41, "20060101000000", "20060305000000",
         "20060303150000"},
        {"the inspection's server date over every other source", k, 81, "20060101000000", "20060305000000",
         "20090301000000"},
        {"the ledger's over the photo", k, 61, "20080305000000", "20080306000000", "20080305000000"},
        {"a photo time another inspection's server date holds gives way", k, 61, "", "20090301000000", "20090228235959"},
        {"the latest photo", k, 61, "", "20080306000000", "20080306000000"},
        {"the download's time", k, 61, "", "", "20080301080000"},
        {"now, for a download the server no longer holds", k, 71, "", "", now},
        {"a photo time of another inspection gives way, a second at a time", k, 61, "", "20070303150000",
         "20070303145959"},
        {"past every date of other inspections", k, 61, "", "20060303160000", "20060303155958"},
        {"another parcel's dates are no other inspection's", "L682000700047_", 61, "", "20060303150000",
         "20060303150000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InspectionStamps::Choose(server, c.idPart, c.download, c.earlier, c.photo, now), c.expected);
    }
    // A download time that another inspection of the parcel holds, and no valid photo time.
    server.parcels[k].push_back({71, "20080301080000"});
    server.parcels[k].push_back({71, "bad"});
    EXPECT_EQ(InspectionStamps::Choose(server, k, 61, "", "", now), "20080301075959");
    EXPECT_EQ(InspectionStamps::Choose(server, k, 61, "", "bad", now), now);
}

class InspectionDatesLedgerTest : public ReturnTest {};

// A ledger of before kept each returned row's date by its download, table and values: each
// inspection takes the earliest date its rows were returned with; a pending database then adds
// the dates of its inspections that send something.
TEST_F(InspectionDatesLedgerTest, ALedgerOfBeforeGivesEachInspectionItsEarliestDate) {
    {
        fs::create_directories(ReturnLedger::Path().parent_path());
        localdb::Database old = localdb::Database::create(ReturnLedger::Path());
        old.execute("CREATE TABLE FOTO_IMPORTATE (NUME_SCAR LONG, COD_NAZIONALE TEXT(4), NOME TEXT(64), FILENAME TEXT(25), "
                    "IMPRONTA TEXT(80))");
        old.execute("CREATE TABLE RIGHE_RIENTRATE (NUME_SCAR LONG, TABELLA TEXT(12), VALORI LONGTEXT, DATA_LAV TEXT(14))");
        const char sep = '\x1f';
        for (const auto& [download, table, values, date] :
             std::vector<std::tuple<int, const char*, std::string, const char*>>{
                 {41, "PART_DICH", std::string("ID_PART=L682000700045_") + sep + "FLAG_LAVO=S" + sep, "20060303150000"},
                 {41, "UTIL_RILE", std::string("ID_PART=L682000700045_") + sep + "CODI_UTIL=VIT" + sep, "20060303150000"},
                 {41, "NORME_RILE", std::string("ID_PART=L682000700045_") + sep + "CODI_NORMA=N02" + sep, "20060310000000"},
                 {51, "UTIL_RILE", std::string("ID_PART=L682000700045_") + sep + "CODI_UTIL=VIT" + sep, "20070303150000"},
                 {41, "UTIL_RILE", "garbage", "20050101000000"}}) {
            old.execute("INSERT INTO RIGHE_RIENTRATE VALUES (" + std::to_string(download) + ", '" + table + "', '" + values +
                        "', '" + date + "')");
        }
        old.close();
    }
    localdb::Database ledger = ReturnLedger::Open();
    EXPECT_EQ(ReturnLedger::InspectionDate(ledger, 41, "L682000700045_"), "20060303150000");
    EXPECT_EQ(ReturnLedger::InspectionDate(ledger, 51, "L682000700045_"), "20070303150000");
    EXPECT_EQ(ReturnLedger::InspectionDate(ledger, 61, "L682000700045_"), "");

    PendingDb p(home / "pending.mdb");
    p.parcel("L682000700045_", "'S'", "'20080303150000'");  // the ledger's date of download 41 stays
    p.db.execute("UPDATE PART_DICH SET NUME_SCAR = 41");
    p.db.execute("INSERT INTO PART_DICH (ID_PART, FLAG_LAVO, NUME_SCAR, DATA_LAV) VALUES ('L682000700047_', 'N', 41, "
                 "'20080101000000'), ('L682000700048_', 'N', 41, '20080102000000')");
    p.landUse("L682000700048_", "SEM", "'02'");
    ReturnLedger::Record(ledger, p.db);
    EXPECT_EQ(ReturnLedger::InspectionDate(ledger, 41, "L682000700045_"), "20060303150000");
    EXPECT_EQ(ReturnLedger::InspectionDate(ledger, 41, "L682000700047_"), "") << "an open parcel without rows sends nothing";
    EXPECT_EQ(ReturnLedger::InspectionDate(ledger, 41, "L682000700048_"), "20080102000000") << "an open parcel's own row";
    ledger.close();
}

}  // namespace
}  // namespace returns_test
