// The upload of pending upload databases against the stand-in: the attribute list of each phase,
// the rows the server holds, marks only for stored rows, a refused row sent alone next time, two
// databases with the first failing, province not found, download 0, an empty folder starting the
// uploader, a cut connection followed by "already stored", and a receipt that fails keeping its
// database for the next run.
#include "exchange/returns/ReturnUpload.h"
#include "tests/exchange/returns/ReturnUploadFixture.h"
#include "tests/platform/core/FileSizeLimit.h"

namespace returns_test {
namespace {

constexpr const char* kDone = "Recupero dati terminato, senza avveritmenti.";
constexpr const char* kErrors = "re:^Recupero dati terminato con errori\\.\r\rUtilizzare il comando";

// One row of every phase (and a parcel never worked) in a pending database of download `download`;
// for 0 the parcels carry no number (a Null reads as download 0, and the server issues no 0).
void fill(PendingDb& p, int download, const std::string& note = "vigneto | filari; nuovi") {
    const std::string number = download ? std::to_string(download) : "NULL";
    p.db.execute("INSERT INTO PART_DICH (ID_PART, COD_NAZIONALE, COORDX, COORDY, TIPO_LAVO, NUME_SCAR, NUME_FOTO_RICH, "
                 "FLAG_LAVO, COD_AGRONOMO, DATA_LAV) VALUES ('L682000700045_', 'L682', 512345.123, 4512345.5, 'A', " +
                 number + ", 1, 'S', 'AG001', '20060303140509')");
    p.db.execute("INSERT INTO PART_DICH (ID_PART, FLAG_LAVO, NUME_SCAR, DATA_LAV) VALUES ('L682000700046_', 'N', " +
                 number + ", '20060303140509')");
    p.db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, [NOTE], DATA_LAV) VALUES ('L682000700045_', "
                 "'VIT', '01', '" + note + "', '20060303140509')");
    p.db.execute("INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE, DATA_LAV) VALUES ('L682000700045_', 'N01', 1, "
                 "'20060303140509')");
    p.db.execute("INSERT INTO FAG_RILE (ID_PART, PROG_POLI, SEST_REGO, NUME_NOCC, DATA_LAV) VALUES ('L682000700045_', 1, "
                 "'S', 12, '20060303140509')");
    p.db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FILENAME, DATA_LAV, COORDX, COORDY, ANGOLO, FOTOEFF) VALUES "
                 "('L682000700045_', 1, 'L68212campo1', '20060303140509', 512345.123, 4512345.5, 1234, 1)");
}

// CARICATO of every row of the five tables, in phase order.
std::string marks(const fs::path& path) {
    localdb::Database db = localdb::Database::open(path, localdb::OpenMode::ReadOnly);
    std::string out;
    for (const char* t : {"PART_DICH", "UTIL_RILE", "NORME_RILE", "FAG_RILE", "FOTO_RILE"}) {
        auto rs = db.openRecordset(std::string("SELECT CARICATO FROM ") + t, localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) out += rs.field(0).isNull() ? "-" : rs.field(0).toString();
        out += " ";
    }
    db.close();
    return out;
}

TEST(ReturnAttributes, ExactListOfEachPhase) {
    testing_support::TempDir dir;
    PendingDb p(dir.path() / "1dbcomu.mdb");
    fill(p, 41);
    p.db.execute("INSERT INTO PART_DICH (ID_PART) VALUES ('L682000700047_')");
    p.db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, [NOTE], COORDX, DATA_LAV) VALUES "
                 "('L682000700047_', 'SEM', NULL, '', 7.5, '20060303140509')");
    p.db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, COORDX, COORDY) VALUES ('X', 'A', 'B', 1, 2.25)");
    p.db.execute("INSERT INTO NORME_RILE (ID_PART, CODI_NORMA) VALUES ('L682000700047_', 'N02')");
    p.db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FILENAME, DATA_LAV) VALUES ('L682000700047_', 7, 'f', NULL)");
    p.db.execute("UPDATE FAG_RILE SET DIST_TRA_FILA = 5, NUME_ALTR = 0, FLAG_ERBA = 'N'");
    const std::vector<std::vector<std::string>> expected = {
        {"id_part|L682000700045_|coordx|512345.123|coordy|4512345.5|tipo_lavo|A|nume_scar|41|nume_foto_rich|1|"
         "flag_lavo|S|cod_agronomo|AG001|data_lav|20060303140509",
         "id_part|L682000700046_|nume_scar|41|flag_lavo|N|data_lav|20060303140509", "id_part|L682000700047_|"},
        {"id_part|L682000700045_|codi_util|VIT|stat_colt|01|data_lav|20060303140509|note|vigneto - filari; nuovi|",
         "id_part|L682000700047_|codi_util|SEM|stat_colt||data_lav|20060303140509|coordx|7.5|",
         "id_part|X|codi_util|A|stat_colt|B|coordx|1|coordy|2.25"},
        {"id_part|L682000700045_|codi_norma|N01|data_lav|20060303140509|violazione|1", "id_part|L682000700047_|codi_norma|N02|"},
        {"id_part|L682000700045_|prog_poli|1|data_lav|20060303140509|sest_rego|S|dist_tra_fila|5|nume_nocc|12|"
         "nume_altr|0|flag_erba|N"},
        {"id_part|L682000700045_|PROG_FOTO|1|FILENAME|L68212campo1|DATA_LAV|20060303140509|coordx|512345.123|"
         "coordy|4512345.5|ANGOLO|1234|",
         "id_part|L682000700047_|PROG_FOTO|7|FILENAME|f|DATA_LAV||"},
    };
    ASSERT_EQ(ReturnUpload::Phases().size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const ReturnUpload::Phase& phase = ReturnUpload::Phases()[k];
        SCOPED_TRACE(phase.table);
        auto rs = p.db.openRecordset(std::string("SELECT * FROM ") + phase.table);
        std::vector<std::string> lists;
        for (; !rs.eof(); rs.moveNext()) lists.push_back(ReturnUpload::Attributes(phase, rs));
        EXPECT_EQ(lists, expected[k]);
    }
    EXPECT_STREQ(ReturnUpload::Phases()[2].serverTable, "palmr_norme_rile");
}

TEST(ReturnAttributes, ProvinceLookUps) {
    EXPECT_EQ(ReturnUpload::ProvinceOfDownloadSql(41),
              "SELECT PROV_RIF FROM KEBOLISTALAV WHERE id_lav IN (SELECT ID_LAV FROM KEBOPLAV WHERE NUME_SCAR_PALM=41 "
              "AND ROWNUM=1) AND ROWNUM=1");
    EXPECT_EQ(ReturnUpload::ProvinceOfParcelSql("A0850003O'12A_"),
              "SELECT PROV_RIF FROM KEBOLISTALAV WHERE id_lav = (SELECT MAX(ID_LAV) FROM KEBOPLAV WHERE "
              "COD_NAZIONALE='A085' AND FOGLIO=3 AND PARTICELLA='O''12A' AND SUB=' ') AND ROWNUM=1");
    for (const char* bad : {"", "A08500030001", "C9330x0300012_", "C93;0003000120"})
        EXPECT_EQ(ReturnUpload::ProvinceOfParcelSql(bad), "") << bad;
}

class ReturnUploadTest : public StationReturnTest {
protected:
    // The server holds the inspection of L682000700045_ in download 41 (as a return writes it
    // before its pending database): the rows of a database whose parcels name no download, or
    // lost their date, belong to it.
    static void inspectedBefore() {
        serverSql("INSERT INTO PALMR_ISPEZIONI VALUES ('L682000700045_', 41, '20060303140509')");
    }
    // The server holds L682000700045_'s inspection in download 41; a pending database of it adds a
    // photo of the open parcel L682000700046_, whose row keeps its date when `dated`.
    void openParcelPhoto(bool dated) {
        serverSql("INSERT INTO PALMR_ISPEZIONI VALUES ('L682000700045_', 41, '20060303120000')");
        {
            PendingDb p(toload() / "12dbcomu.mdb");
            fill(p, 41);
            if (!dated) p.db.execute("UPDATE PART_DICH SET DATA_LAV = NULL WHERE ID_PART = 'L682000700046_'");
            p.db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FILENAME, DATA_LAV) VALUES ('L682000700046_', 1, "
                         "'L68246campo1', '20060303130000')");
        }
        expectReceipt("ricevuta41\\.pdf");
    }
};

TEST_F(ReturnUploadTest, SendsEveryPhaseMarksAndDeletes) {
    {
        PendingDb p(toload() / "12dbcomu.mdb");
        fill(p, 41);
    }
    expectReceipt("ricevuta41\\.pdf");
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 0);
    EXPECT_FALSE(fs::exists(toload() / "12dbcomu.mdb"));
    EXPECT_TRUE(fs::exists(palmare() / "ricevuta41.pdf"));
    EXPECT_EQ(writeRequests(), 5u) << "one write per row, the parcel never worked left out";
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART, COORDX, COORDY, TIPO_LAVO, NUME_SCAR, NUME_FOTO_RICH, FLAG_LAVO, "
                                            "COD_AGRONOMO, DATA_LAV"),
              (std::vector<std::string>{"L682000700045_|512345.123|4512345.5|A|41|1|S|AG001|20060303140509"}));
    EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL, STAT_COLT, DATA_LAV, NOTE, COORDX, COORDY"),
              (std::vector<std::string>{"L682000700045_|VIT|01|20060303140509|vigneto - filari; nuovi||"}));
    EXPECT_EQ(serverRows("PALMR_NORME_RILE", "ID_PART, CODI_NORMA, DATA_LAV, VIOLAZIONE"),
              (std::vector<std::string>{"L682000700045_|N01|20060303140509|1"}));
    EXPECT_EQ(serverRows("PALMR_FAG_RILE", "ID_PART, PROG_POLI, SEST_REGO, NUME_NOCC, NUME_NOCE"),
              (std::vector<std::string>{"L682000700045_|1|S|12|"}));
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART, PROG_FOTO, FILENAME, DATA_LAV, COORDX, COORDY, ANGOLO"),
              (std::vector<std::string>{"L682000700045_|1|L68212campo1|20060303140509|512345.123|4512345.5|1234"}));
}

TEST_F(ReturnUploadTest, ARefusedRowStaysUnmarkedAndIsTheOnlyOneSentNextTime) {
    {
        PendingDb p(toload() / "12dbcomu.mdb");
        fill(p, 0);  // download 0: no look-up, so the first request is the first row
    }
    inspectedBefore();
    server->fault("error", "ORA-01400: cannot insert NULL");
    expectReceipt("ricevuta0\\.pdf");
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 1);
    EXPECT_EQ(marks(toload() / "12dbcomu.mdb"), "-- 1 1 1 1 ");
    EXPECT_TRUE(fs::exists(palmare() / "ricevuta0.pdf")) << "the receipt is written whether rows failed or not";
    EXPECT_TRUE(selects().empty());
    EXPECT_TRUE(serverRows("PALMR_PART_DICH", "ID_PART").empty());

    server->resetLog();
    expectReceipt("ricevuta0_1\\.pdf");
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 0);
    EXPECT_EQ(writeRequests(), 1u);
    EXPECT_EQ(requestsWith(" rows first ")[0].find("PALMR_PART_DICH") != std::string::npos, true);
    EXPECT_FALSE(fs::exists(toload() / "12dbcomu.mdb"));
    EXPECT_TRUE(fs::exists(palmare() / "ricevuta0_1.pdf"));
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 1u);
}

// A database of a station from before the inspection dates whose inspection the server holds at
// another date (the same card's return at another station wrote it first): its rows go in under
// the server's date, once. A photo of a parcel left open is of an inspection too: its date is
// written, so the photo goes in as the parcel's.
TEST_F(ReturnUploadTest, PendingRowsTakeTheDateTheServerHoldsOfTheirInspection) {
    openParcelPhoto(true);
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 0);
    EXPECT_FALSE(fs::exists(toload() / "12dbcomu.mdb"));
    EXPECT_EQ(serverRows("PALMR_ISPEZIONI", "ID_PART, NUME_SCAR, DATA_LAV"),
              (std::vector<std::string>{"L682000700045_|41|20060303120000", "L682000700046_|41|20060303140509"}));
    for (const char* table : {"PALMR_PART_DICH", "PALMR_UTIL_RILE", "PALMR_NORME_RILE", "PALMR_FAG_RILE"})
        EXPECT_EQ(serverRows(table, "ID_PART, DATA_LAV"), (std::vector<std::string>{"L682000700045_|20060303120000"}))
            << table;
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART, FILENAME"),
              (std::vector<std::string>{"L682000700045_|L68212campo1", "L682000700046_|L68246campo1"}));
}

// A pending database of a station that gave a parcel with photos only no date (the parcel open):
// its inspection takes its date as a return gives it (the latest photo's time), so that the server
// takes the photos, once, and the database is done.
TEST_F(ReturnUploadTest, APhotoOnlyParcelLeftWithoutADateGetsItsInspection) {
    openParcelPhoto(false);
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 0);
    EXPECT_FALSE(fs::exists(toload() / "12dbcomu.mdb"));
    EXPECT_EQ(serverRows("PALMR_ISPEZIONI", "ID_PART, NUME_SCAR, DATA_LAV"),
              (std::vector<std::string>{"L682000700045_|41|20060303120000", "L682000700046_|41|20060303130000"}));
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART, FILENAME"),
              (std::vector<std::string>{"L682000700045_|L68212campo1", "L682000700046_|L68246campo1"}));
}

TEST_F(ReturnUploadTest, TwoDatabasesTheFirstWithoutProvince) {
    {
        PendingDb first(toload() / "1dbcomu.mdb");
        fill(first, 99);  // no work list on the server: neither look-up gives a province
        first.db.execute("UPDATE PART_DICH SET ID_PART = 'H501000100001_'");
        PendingDb second(toload() / "2dbcomu.mdb");
        fill(second, 41);
    }
    expectReceipt("ricevuta41\\.pdf");
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 1);
    EXPECT_TRUE(fs::exists(toload() / "1dbcomu.mdb"));
    EXPECT_FALSE(fs::exists(toload() / "2dbcomu.mdb"));
    EXPECT_EQ(marks(toload() / "1dbcomu.mdb"), "-- - - - - ");
    EXPECT_FALSE(fs::exists(palmare() / "ricevuta99.pdf"));
    EXPECT_TRUE(fs::exists(palmare() / "ricevuta41.pdf"));
    EXPECT_EQ(writeRequests(), 5u) << "all of them from the second database";
    std::vector<std::string> s;  // the province look-ups, among the inspection dates' read-backs
    for (const std::string& q : selects())
        if (q.find("PROV_RIF") != std::string::npos) s.push_back(q);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NE(s[0].find("NUME_SCAR_PALM=99"), std::string::npos);
    EXPECT_NE(s[1].find("COD_NAZIONALE='H501' AND FOGLIO=1 AND PARTICELLA='00001' AND SUB=' '"), std::string::npos);
    EXPECT_NE(s[2].find("NUME_SCAR_PALM=41"), std::string::npos);

    // The province through the parcel's work list when the download has none.
    server->resetLog();
    {
        PendingDb third(toload() / "3dbcomu.mdb");
        fill(third, 77);
        third.db.execute("UPDATE PART_DICH SET ID_PART = 'A085000300012A'");
    }
    fs::remove(toload() / "1dbcomu.mdb");
    expectReceipt("ricevuta77\\.pdf");
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 0);
    EXPECT_TRUE(fs::exists(palmare() / "ricevuta77.pdf"));
}

TEST_F(ReturnUploadTest, EmptyFolderStillStartsTheUploaderWithThePasswordOnItsInput) {
    CurrentPassword = "pa ss|word";
    boxes.expectMessage(kDone);
    RientraDatiForm().Command2.click();
    EXPECT_EQ(writeRequests(), 0u);
    EXPECT_EQ(uploaderFile("uploader.args"), server->base() + "\xC3\x9E" "DEMO\xC3\x9E\n");
    EXPECT_EQ(uploaderFile("uploader.stdin"), "pa ss|word\n");
    EXPECT_FALSE(RientraDatiForm().Label2.visible());
    EXPECT_TRUE(RientraDatiForm().Command2.enabled());
}

// The row writer takes neither "|" nor U+00DE inside a value: a note holding them goes with "-"
// in their place, and the box names the row, under the warning icon.
TEST_F(ReturnUploadTest, AValueSentWithCharactersReplacedIsNamedInTheBox) {
    {
        PendingDb p(toload() / "12dbcomu.mdb");
        fill(p, 41, "vigneto | filari\xC3\x9Enuovi");
    }
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage("Recupero dati terminato con avvertimenti.\r\rCaratteri non accettati dal server (\"|\" e \"\xC3\x9E\") "
                        "inviati come \"-\":\rL682000700045_ (UTIL_RILE.NOTE)");
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "NOTE"), (std::vector<std::string>{"vigneto - filari-nuovi"}));

    // The same rows again (the card returned again): the server adds nothing, the box names nothing.
    {
        PendingDb p(toload() / "13dbcomu.mdb");
        fill(p, 41, "vigneto | filari\xC3\x9Enuovi");
    }
    expectReceipt("ricevuta41_1\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato, senza avveritmenti\\.((?!Caratteri)[\\s\\S])*$");
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "NOTE"), (std::vector<std::string>{"vigneto - filari-nuovi"}));
}

TEST_F(ReturnUploadTest, ErrorsSendTheUserBackToTheCommand) {
    {
        PendingDb p(toload() / "5dbcomu.mdb");
        fill(p, 99);
    }
    boxes.expectMessage(kErrors);
    RientraDatiForm().Command2.click();
    EXPECT_TRUE(fs::exists(toload() / "5dbcomu.mdb"));
    // A file that is no database stays and is counted, and the others go on.
    std::ofstream(toload() / "6dbcomu.mdb") << "not a database";
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 2);
    EXPECT_TRUE(fs::exists(toload() / "6dbcomu.mdb"));
}

TEST_F(ReturnUploadTest, ACutReplyThenAlreadyStoredMarksTheRowAndTheServerHoldsOne) {
    {
        PendingDb p(toload() / "12dbcomu.mdb");
        fill(p, 0);
    }
    inspectedBefore();
    server->fault("cut");
    expectReceipt("ricevuta0\\.pdf");
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 1);
    EXPECT_EQ(marks(toload() / "12dbcomu.mdb"), "-- 1 1 1 1 ");
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 1u) << "stored, though its reply was lost";
    expectReceipt("ricevuta0_1\\.pdf");
    EXPECT_EQ(RientraDatiForm().UploadPendingDatabases(), 0);
    EXPECT_FALSE(fs::exists(toload() / "12dbcomu.mdb"));
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 1u);
}

// A receipt that cannot be made keeps its pending database (rows marked, so nothing is sent
// again) and the errors box; the next "Chiudi scarichi precedenti" makes the receipt.
TEST_F(ReturnUploadTest, AFailedReceiptKeepsItsDatabaseUntilTheReceiptIsMade) {
    inspectedBefore();  // the return dated the inspection before its parcel's date was lost
    const fs::path db = toload() / "12dbcomu.mdb";
    const std::string receiptFailed = "re:^La ricevuta non \xC3\xA8 stata generata:\r.*/tmp/palmare/ricevuta41\\.pdf";
    struct Case {
        const char* name;
        std::function<void()> fail;  // runs the failing upload
        std::function<void()> repair;
    };
    const std::vector<Case> cases = {
        {"a parcel without its work date",
         [&] {
             {
                 localdb::Database d = localdb::Database::open(db);
                 d.execute("UPDATE PART_DICH SET DATA_LAV = NULL WHERE FLAG_LAVO = 'S'");
                 d.close();
             }
             boxes.expectMessage(receiptFailed)
                 .expectMessage("re:^Recupero dati terminato con errori\\.[\\s\\S]*\r\rRicevute non generate: 1\\. ");
             RientraDatiForm().Command2.click();
         },
         [&] {
             localdb::Database d = localdb::Database::open(db);
             d.execute("UPDATE PART_DICH SET DATA_LAV = '20060303140509'");
             d.close();
         }},
        {"a write refused by a file-size limit",
         [&] {
             const auto limit = static_cast<rlim_t>(fs::file_size(db) + 16 * 1024);
             const int left = testing_support::inChildWithFileLimit(limit, [&] {
                 boxes.acceptAll();
                 return RientraDatiForm().UploadPendingDatabases();
             });
             EXPECT_EQ(left, 1);
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            PendingDb p(db);
            fill(p, 41);
        }
        server->resetLog();
        c.fail();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(fs::exists(db)) << "kept for its receipt";
        EXPECT_EQ(marks(db), "1- 1 1 1 1 ") << "every row stored and marked";
        EXPECT_FALSE(fs::exists(palmare() / "ricevuta41.pdf")) << "no half-written receipt";
        EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 1u);

        c.repair();
        server->resetLog();
        expectReceipt("ricevuta41\\.pdf");
        boxes.expectMessage(kDone);
        RientraDatiForm().Command2.click();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(writeRequests(), 0u) << "nothing sent twice";
        EXPECT_FALSE(fs::exists(db));
        EXPECT_TRUE(fs::exists(palmare() / "ricevuta41.pdf"));
        fs::remove(palmare() / "ricevuta41.pdf");
        clearReturnTables();
    }
}

}  // namespace
}  // namespace returns_test
