// The stand-in's demo data as the territory trees read it: an ordinary comune's tables are its
// sheets, the one comune kept by tables (FLAG_CATA 1) has tables of its own, and the download demo
// (standin/demo_download.py) brings its own work list and leaves the demo's lists alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/SqliteRows.h"

namespace {

// The first value of the first row.
std::string one(const std::filesystem::path& db, const std::string& sql) {
    const auto rows = testing_support::sqliteRows(db, sql);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

TEST(DemoDataTest, TablesOfOrdinaryComuniAreTheirSheetsAndTheDownloadKeepsToItsOwnList) {
    testing_support::StandinProcess server;
    const auto db = server.dbPath();
    const std::string mismatches =
        "SELECT COUNT(*) FROM KEBOFGLC F JOIN KEBOCOMU C ON C.COD_NAZIONALE = F.COD_NAZIONALE "
        "WHERE C.FLAG_CATA = 0 AND F.TAVOLA <> F.FOGLIO";
    const std::string list20 =
        "SELECT (SELECT DESCRIZIONE FROM KEBOLISTALAV WHERE ID_LAV = 20) || ' ' || COUNT(*) || ' ' || "
        "group_concat(COD_NAZIONALE || FOGLIO || PARTICELLA || IFNULL(UNIMM, '') || IFNULL(DATA_LAV, ''), ',') "
        "FROM (SELECT * FROM KEBOPLAV WHERE ID_LAV = 20 ORDER BY rowid)";
    EXPECT_EQ("0", one(db, mismatches));
    EXPECT_EQ("12", one(db, "SELECT TAVOLA FROM KEBOFGLC WHERE COD_NAZIONALE = 'L682' AND FOGLIO = 12"));
    const std::string before = one(db, list20);
    EXPECT_EQ(0u, before.rfind("Revisione Varese ", 0)) << before;

    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(0, std::system(("python3 '" DEMO_DOWNLOAD_SCRIPT "' --grid 2 | sqlite3 -cmd '.timeout 5000' '" +
                                  db.string() + "'")
                                     .c_str()));
    EXPECT_EQ("0", one(db, mismatches));
    EXPECT_EQ("1", one(db, "SELECT FLAG_CATA FROM KEBOCOMU WHERE COD_NAZIONALE = 'A085'"));
    EXPECT_EQ("21=1,22=2,23=3",
              one(db, "SELECT group_concat(FOGLIO || '=' || TAVOLA, ',') FROM "
                      "(SELECT * FROM KEBOFGLC WHERE COD_NAZIONALE = 'A085' ORDER BY FOGLIO)"));
    EXPECT_EQ(before, one(db, list20));
    EXPECT_EQ("Demo palmare: Varese e Agra 24",
              one(db, "SELECT L.DESCRIZIONE || ' ' || COUNT(*) FROM KEBOLISTALAV L JOIN KEBOPLAV P ON P.ID_LAV = L.ID_LAV "
                      "WHERE L.DESCRIZIONE LIKE 'Demo palmare%' GROUP BY L.ID_LAV"));
}

}  // namespace
