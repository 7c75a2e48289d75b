// The work date of an inspection: the order of its sources (the server's inspection date first), a date of another inspection given
// way to, the dates a ledger of before kept per row taken over per inspection, and the dates written while another card's
// return writes them too.
#include "exchange/returns/InspectionStamps.h"
#include "exchange/returns/ReturnLedger.h"
#include "foundation/server/SidSde.h"
#include "tests/exchange/returns/ReceiptFixture.h"
#include "tests/exchange/returns/ReturnUploadFixture.h"

namespace returns_test {
namespace {

// The date Choose gives an inspection: the ledger's date, the latest photo and the date expected.
struct Case {
    const char* name;
    std::string idPart;
    std::int32_t download;
    std::string earlier, photo, expected;
};

void expectChosen(const InspectionStamps::ServerDates& server, const std::vector<Case>& cases, const std::string& now) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InspectionStamps::Choose(server, c.idPart, c.download, c.earlier, c.photo, now), c.expected);
    }
}

TEST(InspectionStamps, ChooseTakesTheFirstSourceAndGivesWayToAnotherInspection) {
    const std::string k = "L682000700045_";
    InspectionStamps::ServerDates server;
    server.parcels[k] = {{41, "20060303150000"}, {41, "20060303160000"}, {41, "20060303155959"}, {51, "20070303150000"}};
    server.parcels["L682000700046_"] = {{41, "20060303150000"}};
    server.inspections[k] = {{41, "20060303150000"}, {81, "20090301000000"}};
    server.downloads = {{41, "20060301080000"}, {51, "20070301080000"}, {61, "20080301080000"}};
    const std::string now = "20090101120000";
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
    expectChosen(server, cases, now);
    // A download time that another inspection of the parcel holds, and no valid photo time.
    server.parcels[k].push_back({71, "20080301080000"});
    server.parcels[k].push_back({71, "bad"});
    EXPECT_EQ(InspectionStamps::Choose(server, k, 61, "", "", now), "20080301075959");
    EXPECT_EQ(InspectionStamps::Choose(server, k, 61, "", "bad", now), now);
}

// Survey rows name no download: the dates a return of before the server's inspection dates gave them belong to the inspection
// of the download built before them, unless another inspection holds them.
TEST(InspectionStamps, ChooseTakesASurveyDateOfNoOtherInspectionSinceTheDownload) {
    const std::string k = "L682000700047_";
    InspectionStamps::ServerDates server;
    server.inspections[k] = {{41, "20060303120000"}};
    server.surveys[k] = {"20060303120000", "20070305000000", "20070306000000", "bad"};
    server.downloads = {{41, "20060301080000"}, {51, "20070301080000"}, {61, "20080301080000"}};
    const std::string now = "20090101120000";
    const std::vector<Case> cases = {
        {"the earliest since the download was built, over the ledger's and the photo", k, 51, "20070310000000",
         "20070311000000", "20070305000000"},
        {"the inspection's server date over its survey rows", k, 41, "", "20060304000000", "20060303120000"},
        {"dates from before the download are another inspection's: a photo time among them gives way", k, 61, "",
         "20070305000000", "20070304235959"},
        {"none for a download the server no longer holds", k, 71, "", "20090101000000", "20090101000000"},
        {"another parcel's survey rows", "L682000700048_", 51, "", "", "20070301080000"},
    };
    expectChosen(server, cases, now);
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

class InspectionDatesServerTest : public StationReturnTest {};

// Two cards of one inspection returned at once: the other card's date was written first and this card's batch failed on the
// key it took. The server's date is taken and the rest of the batch written again; a refused batch that brings no date
// stops with the server's word.
TEST_F(InspectionDatesServerTest, ABatchRefusedWhileAnotherCardWroteTakesTheServersDates) {
    serverSql("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = 41; INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO, "
              "DATA_SCARICO) VALUES (41, 'DEMO', '20060301080000')");
    const std::string p45 = "L682000700045_", p46 = "L682000700046_";
    const std::map<std::string, std::pair<std::int32_t, std::string>> fresh = {{p45, {41, "20060303150000"}},
                                                                              {p46, {41, "20060303160000"}}};
    int sent = 0;
    std::map<std::string, std::string> dates;
    std::string why;
    ASSERT_TRUE(InspectionStamps::WriteDates(
        fresh,
        [&](const std::string& batch) {
            if (sent++ > 0) return SidSde::ExecuteSql(CurrentUser, batch, 1);
            serverSql("INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) VALUES ('" + p45 + "', 41, '20060303140000')");
            return 1;
        },
        dates, why))
        << why;
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(dates, (std::map<std::string, std::string>{{p45, "20060303140000"}, {p46, "20060303160000"}}));
    EXPECT_EQ(serverRows("PALMR_ISPEZIONI", "ID_PART, NUME_SCAR, DATA_LAV"),
              (std::vector<std::string>{p45 + "|41|20060303140000", p46 + "|41|20060303160000"}));

    clearReturnTables();
    dates.clear();
    sent = 0;
    EXPECT_FALSE(InspectionStamps::WriteDates(fresh, [&](const std::string&) { return ++sent, 1; }, dates, why));
    EXPECT_EQ(sent, 1);
    EXPECT_THAT(why, testing::StartsWith("date di lavorazione non scritte sul server"));
    EXPECT_TRUE(dates.empty());
    EXPECT_TRUE(serverRows("PALMR_ISPEZIONI", "ID_PART").empty());
}

}  // namespace
}  // namespace returns_test
