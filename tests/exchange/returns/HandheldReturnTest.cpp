// "Recupera dati dal palmare" on a card made by the test package builder with photos written by
// the handheld's own writer: two comuni through to the server, the receipt and the uploader; the
// refusals before anything starts; the return number naming the pending database; returns that
// must stop cleanly (card removed mid-copy, a file missing, a damaged database, a journal that
// cannot be read, a server that cannot date the inspections, a pending database that cannot be
// written); survey values as typed; earlier results of closed and open parcels; the same card
// returned twice; another inspection of a parcel against the same one returned again; another
// card after what an earlier return left at the station; a card whose handheld stopped inside a
// save; and a return killed at each of its steps, finished by the next one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "exchange/returns/HeldReturns.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/shell/frmLoginStation.h"
#include "exchange/signon/SignOnSession.h"
#include "exchange/signon/SsoClient.h"
#include "exchange/transfer/CardPhotoList.h"
#include "exchange/transfer/CardTransfer.h"
#include "handheld/inspection/FieldPhotos.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/package/EarlierResults.h"
#include "foundation/server/SessionRenewal.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/package/PhotoRecord.h"
#include "platform/remote/HttpClient.h"
#include "tests/handheld/inspection/SurveyFixture.h"
#include "tests/exchange/returns/ReturnUploadFixture.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/RowsInTheLog.h"
#include "tests/support/Undeletable.h"

namespace returns_test {
namespace {

using testing_support::PackageTable;
using testing_support::stopInsideSave;

constexpr const char* kDone = "Recupero dati terminato, senza avveritmenti.";
// The closing box's heading of the card databases whose interrupted save was rolled back, as a pattern.
constexpr const char* kRolledBack =
    "Salvataggi interrotti sul palmare, annullati sulla copia della postazione come fa il programma del palmare al suo "
    "avvio: sono rientrati i dati salvati prima dell'interruzione, non quelli che il palmare stava salvando "
    "\\(controllare sul palmare le ultime particelle lavorate\\):";
constexpr const char* kErrors = "re:^Recupero dati terminato con errori\\.";
constexpr const char* kNoCard = "Selezionare la scheda di memoria da utilizzare.";
constexpr const char* kNoNumber = "Errore in fase di inizializzazione rientro, riprovare in un secondo momento.";

// Every file below a folder with its content.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().lexically_relative(root).string()] = readFile(e.path());
    return out;
}

// Every survey row of a card's comune database the inspector's.
void inspected(const fs::path& comuneDb) {
    sqlite3* db = HandheldSql::Open(comuneDb, HandheldSql::OpenMode::ReadWrite);
    ASSERT_NE(db, nullptr);
    survey_test::rowsAreTheInspectors(db);
    HandheldSql::Close(db);
}

// The count `sql` gives on a copy of `file` alone, without its journal; -1 when it cannot be read.
long long withoutJournal(const fs::path& file, const std::string& sql) {
    const fs::path alone = file.parent_path() / "alone.db";
    fs::copy_file(file, alone, fs::copy_options::overwrite_existing);
    sqlite3* h = nullptr;
    long long n = -1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(alone.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    fs::remove(alone);
    return n;
}

class HandheldReturnTest : public StationReturnTest {
protected:
    void SetUp() override {
        StationReturnTest::SetUp();
        useDevice();
        serverSql("UPDATE STANDIN_SEQUENCES SET VALUE = 122 WHERE NAME = 'KEBOPALMC_SEQ'");
        // Download 41 as the server registered it: the date of a parcel without photos.
        serverSql("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR IN (41, 42, 51); INSERT INTO PALM_SCARICHI (NUME_SCAR, "
                  "UTENTE_SCARICO, DESCRIZIONE, DATA_SCARICO) VALUES (41, 'DEMO', 'Campagna 2006', '20060301080000')");
        makeCard(41);
        useCopyProgram("");
    }
    void TearDown() override {
        ::unsetenv("COLVARA_DEVICE");
        StationReturnTest::TearDown();
    }
    static testing_support::PackageRow parcel(const std::string& code, int sheet, const std::string& part, int download,
                                              const std::string& flag, const std::string& sub = "") {
        auto r = testing_support::partDichRow(code, sheet, part, sub, "A", 1, 512345.123, 4512345.5, flag);
        r[11] = std::to_string(download);
        if (flag != "N") r[14] = "AG001";
        return r;
    }
    // Two comuni: L682 with a closed parcel, its surveys and two photos; A085 with one photo.
    void makeCard(int download) {
        makeDatabases(download);
        photo("L682", "L682000700045001", "20060303140509");
        photo("L682", "L682000700045002", "20060303150000");
        photo("A085", "A085000300012001", "20060304090000");
    }
    // The card's databases as the download `download` writes them; `more` are further L682 parcels,
    // `uses` further land uses of the inspector's.
    void makeDatabases(int download, std::vector<testing_support::PackageRow> more = {},
                       std::vector<testing_support::PackageRow> uses = {}) {
        testing_support::makeMainDb(card / "Pelagrino_ppc.db", {{"L682", "VARESE", "VA"}, {"A085", "AGRA", "VA"}}, {});
        const std::string p1 = testing_support::idPart("L682", 7, "00045", "");
        more.insert(more.begin(), {parcel("L682", 7, "00045", download, "S"), parcel("L682", 7, "00046", download, "N")});
        uses.insert(uses.begin(), {p1, "VIT", "01", testing_support::kNull, testing_support::kNull, "filari nuovi"});
        testing_support::makeComuneDb(
            card / "L682" / "db_comu.db",
            {{"PART_DICH", more},
             {"UTIL_RILE", uses},
             {"NORME_RILE", {{p1, "N01", "1"}}},
             {"FAG_RILE", {{p1, "1", "S", "5", "4", "12", "0", "0", "0", "0", "0", "0", "S", "N"}}}});
        inspected(card / "L682" / "db_comu.db");
        testing_support::makeComuneDb(card / "A085" / "db_comu.db",
                                      {{"PART_DICH", {parcel("A085", 3, "00012", download, "S")}}});
    }
    // L682 keeps its photos in "photo", A085 in "PHOTO" as the handheld names it. The bytes are
    // "jpeg " and the stem unless given.
    void photo(const std::string& code, const std::string& stem, const std::string& stamp, const std::string& bytes = "",
               const std::string& inspector = "AG001") {
        const fs::path folder = photoFolder(code);
        writeFile(folder / (stem + ".jpg"), bytes.empty() ? "jpeg " + stem : bytes);
        writeFile(folder / (stem + ".dat"), FieldPhotos::InfoFileText(stamp, 512000.5, 4512000.25, 45, inspector));
    }
    fs::path photoFolder(const std::string& code) const { return card / code / (code == "L682" ? "photo" : "PHOTO"); }
    // The send of a package whose databases `build` writes on the card as built: the send lists
    // the photos the card holds while it keeps the databases it has (CardPhotoList::Stage), then
    // the package's databases, staged or as built, replace the card's. Sets `staged`.
    void send(const std::function<void()>& build) {
        const fs::path kept = home / "sul palmare", package = home / "pacchetto";
        const std::vector<std::string> comuni = {"L682", "A085"};
        fs::remove_all(kept);
        fs::remove_all(package);
        for (const std::string& code : comuni) {
            fs::create_directories(kept / code);
            fs::copy_file(card / code / "db_comu.db", kept / code / "db_comu.db");
        }
        build();
        for (const std::string& code : comuni) {
            fs::create_directories(package / code);
            fs::copy_file(card / code / "db_comu.db", package / code / "db_comu.db");
            fs::copy_file(kept / code / "db_comu.db", card / code / "db_comu.db", fs::copy_options::overwrite_existing);
        }
        std::string step, why;
        ASSERT_TRUE(CardPhotoList::Stage(CardTransfer::CardRoot(0), package.string(), comuni, [](const std::string&) {},
                                         staged, step, why))
            << why;
        for (const std::string& code : comuni) {
            const auto s = staged.find(code);
            fs::copy_file((s == staged.end() ? package / code : fs::path(s->second)) / "db_comu.db",
                          card / code / "db_comu.db", fs::copy_options::overwrite_existing);
        }
    }
    // DataFolder/RAPIFileCopy: logs its arguments, runs `before`, then the real program.
    void useCopyProgram(const std::string& before) {
        const fs::path p = fs::path(CardTransfer::CopyProgram());
        fs::remove(p);
        std::ofstream(p) << "#!/bin/sh\nprintf '%s|' \"$@\" >>'" << (home / "copies.log").string() << "'\necho >>'"
                         << (home / "copies.log").string() << "'\n" << before << "\nexec '" << RAPIFILECOPY_PATH
                         << "' \"$@\"\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    std::vector<std::string> copies() const {
        std::vector<std::string> out;
        std::ifstream in(home / "copies.log");
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    void returnFrom(int entry = 0) {
        RientraDatiForm().cmbmemoria.setListIndex(entry);
        RientraDatiForm().cmdTrasf.click();
    }
    // A return in a child process, killed once it reaches `phase` (frmRientraDati::PhaseReached);
    // false when it never did.
    bool killedAt(const char* phase) {
        int reached[2];
        if (::pipe(reached) != 0) return false;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(reached[0]);
            frmRientraDati::PhaseReached = [&](const char* p) {
                if (std::strcmp(p, phase) != 0) return;
                (void)!::write(reached[1], "x", 1);
                for (;;) ::pause();
            };
            returnFrom();
            ::_exit(3);  // the step was never reached
        }
        ::close(reached[1]);
        char c = 0;
        const bool stopped = ::read(reached[0], &c, 1) == 1;
        ::close(reached[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        return stopped;
    }
    std::string transit() const { return (fs::path(TempFolder) / "palmdb.mdb").string(); }
    // The station of the program folder `folder` from now on, with its copy program and uploader.
    void useStation(const fs::path& folder) {
        for (const char* f : {"palmare", "fglc", "fotoc/upload"}) fs::create_directories(folder / "tmp" / f);
        DataFolder = folder.string();
        TempFolder = (folder / "tmp" / "fglc").string();
        useCopyProgram("");
        useUploader(sendsPhotos());
    }
    // The card returned again (at the station of `folder`, when given), the box `box`; the server
    // then holds the land uses `uses` (ID_PART|CODI_UTIL|DATA_LAV), in any order.
    void returnAgain(const fs::path* folder, const std::string& box, std::vector<std::string> uses) {
        if (folder) useStation(*folder);
        expectReceipt("ricevuta[0-9]+(_[0-9]+)?\\.pdf");
        boxes.expectMessage(box);
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        std::vector<std::string> held = serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL, DATA_LAV");
        std::sort(held.begin(), held.end());
        std::sort(uses.begin(), uses.end());
        EXPECT_EQ(held, uses);
    }

    std::map<std::string, std::string> staged;  // by the last send()
};

TEST_F(HandheldReturnTest, TwoComuniReachTheServerWithTheirPhotos) {
    const auto before = snapshot(device);
    CurrentPassword = "demo";
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    EXPECT_EQ(RientraDatiForm().numrientro, 123);
    EXPECT_TRUE(fs::is_empty(toload())) << "sent whole and deleted";
    EXPECT_EQ(snapshot(device), before) << "the card is only read";

    const std::string r = "\\Scheda di memoria\\tarvo\\";
    const std::string local = (fs::path(DataFolder) / "tmp" / "palmare").string();
    // The photo copies leave a file larger than the server takes (32 MB) on the card.
    EXPECT_EQ(copies(), (std::vector<std::string>{
                            "/d|/q|/s=65536|" + r + "Pelagrino_ppc.db|" + local + "/|",
                            "/d|/q|/s=65536|" + r + "Pelagrino_ppc.db-*|" + local + "/|",
                            "/d|/q|/s=65536|" + r + "L682\\db_comu.db|" + local + "/L682/|",
                            "/d|/q|/s=65536|" + r + "L682\\db_comu.db-*|" + local + "/L682/|",
                            "/d|/q|/s=65536|/m=33554432|" + r + "L682\\photo\\*.jpg|" + local + "/L682/photo/|",
                            "/d|/q|/s=65536|/m=33554432|" + r + "L682\\photo\\*.dat|" + local + "/L682/photo/|",
                            "/d|/q|/s=65536|" + r + "A085\\db_comu.db|" + local + "/A085/|",
                            "/d|/q|/s=65536|" + r + "A085\\db_comu.db-*|" + local + "/A085/|",
                            "/d|/q|/s=65536|/m=33554432|" + r + "A085\\photo\\*.jpg|" + local + "/A085/photo/|",
                            "/d|/q|/s=65536|/m=33554432|" + r + "A085\\PHOTO\\*.jpg|" + local + "/A085/photo/|",
                            "/d|/q|/s=65536|/m=33554432|" + r + "A085\\PHOTO\\*.dat|" + local + "/A085/photo/|",
                        }))
        << "no software update without aggpalm.zip; each database with its journal, if any";

    EXPECT_EQ(rows(transit(), "SELECT COD_NAZIONALE FROM COMUNI ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"A085"}, {"L682"}}));
    EXPECT_EQ(rows(transit(), "SELECT ID_PART, DATA_LAV, CARICATO FROM PART_DICH ORDER BY 1").size(), 3u);
    EXPECT_EQ(one(transit(), "SELECT DATA_LAV FROM UTIL_RILE"), "20060303150000") << "the parcel's latest photo";
    EXPECT_EQ(rows(transit(), "SELECT ID_PART, PROG_FOTO, FILENAME, FOTOEFF FROM FOTO_RILE ORDER BY 3"),
              (std::vector<std::vector<std::string>>{{"A085000300012_", "1", "A085123campo1", "1"},
                                                     {"L682000700045_", "1", "L682123campo1", "1"},
                                                     {"L682000700045_", "2", "L682123campo2", "1"}}));
    EXPECT_EQ(readFile(sent() / "L682123campo2.jpg"), "jpeg L682000700045002");
    EXPECT_TRUE(fs::exists(sent() / "A085123campo1.DAT"));

    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART, COORDX, FLAG_LAVO, COD_AGRONOMO, DATA_LAV"),
              (std::vector<std::string>{"A085000300012_|512345.123|S|AG001|20060304090000",
                                        "L682000700045_|512345.123|S|AG001|20060303150000"}));
    EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, NOTE"), (std::vector<std::string>{"L682000700045_|filari nuovi"}));
    EXPECT_EQ(serverRows("PALMR_FAG_RILE", "ID_PART, NUME_NOCC").size(), 1u);
    EXPECT_EQ(serverRows("PALMR_NORME_RILE", "ID_PART, VIOLAZIONE").size(), 1u);
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME, ANGOLO"),
              (std::vector<std::string>{"A085123campo1|45", "L682123campo1|45", "L682123campo2|45"}));
    EXPECT_TRUE(fs::exists(palmare() / "ricevuta41.pdf"));
    EXPECT_EQ(uploaderFile("uploader.args"), server->base() + "\xC3\x9E" "DEMO\xC3\x9E\n");
    EXPECT_EQ(uploaderFile("uploader.stdin"), "demo\n");
    EXPECT_FALSE(RientraDatiForm().Label2.visible());
    EXPECT_TRUE(RientraDatiForm().cmdTrasf.enabled());
    EXPECT_EQ(RientraDatiForm().lblcurrop.caption(), "");
}

// Survey values as the handheld keeps them (numbers, texts such as "120P" or "pero", empty as
// '') reach the server as typed and count by their leading whole number on the receipt.
TEST_F(HandheldReturnTest, SurveyValuesReachTheServerAsTyped) {
    const std::string p1 = testing_support::idPart("L682", 7, "00045", "");
    testing_support::makeComuneDb(
        card / "L682" / "db_comu.db",
        {{"PART_DICH", {parcel("L682", 7, "00045", 41, "S")}},
         {"FAG_RILE",
          {{p1, "1", "S", "4.5", "5", "120P", "10.5", "", "", "", "", "pero", "S", "N"},
           {p1, "2", "N", "", "", "9999999", "", "3", "", "", "", "", "N", "N"}}},
         {"NORME_RILE", {{p1, "N01", "12abc"}, {p1, "N02", "1.5"}, {p1, "N03", ""}}}});
    inspected(card / "L682" / "db_comu.db");
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_FAG_RILE",
                         "PROG_POLI, DIST_TRA_FILA, DIST_SU_FILA, NUME_NOCC, NUME_NOCE, NUME_MAND, NUME_ALTR"),
              (std::vector<std::string>{"1|4.5|5.0|120P|10.5||pero", "2|||9999999||3|"}))
        << "the stand-in's distances are REAL columns";
    EXPECT_EQ(serverRows("PALMR_NORME_RILE", "CODI_NORMA, VIOLAZIONE"),
              (std::vector<std::string>{"N01|12abc", "N02|1.5", "N03|"}));
    const std::string receipt = pdftest::pageText(palmare() / "ricevuta41.pdf");
    EXPECT_THAT(receipt, testing::HasSubstr("121 NOCCIOLA")) << "120P counts 120, 9999999 counts 1";
    EXPECT_THAT(receipt, testing::HasSubstr("10 NOCE"));
    EXPECT_THAT(receipt, testing::HasSubstr("3 MANDORLA"));
    EXPECT_THAT(receipt, testing::Not(testing::HasSubstr("ALTRE"))) << "pero counts nothing";
}

// Earlier results (the download writes them whole into every comune database) of a parcel the
// inspector closed are among the rows that closed it: they reach the server once, with the
// inspector's rows, as this inspection's findings (its date), and the receipt lists them; the
// closing of these kind "A" parcels assesses no earlier norm, which stays the server's. Those
// of a parcel nobody closed stay the server's own: neither sent nor listed, while the inspector's
// own rows of it are sent.
TEST_F(HandheldReturnTest, EarlierResultsOfClosedParcelsAreSentAsTheirFindings) {
    const std::string p1 = testing_support::idPart("L682", 7, "00045", "");  // closed, surveyed on the handheld
    const std::string p2 = testing_support::idPart("A085", 3, "00012", "");  // closed on its earlier rows alone
    const std::string p3 = testing_support::idPart("L682", 7, "00046", "");  // nobody closed it
    const std::string p4 = testing_support::idPart("L682", 7, "00047", "");  // open, with a row of the inspector's
    const std::vector<testing_support::PackageTable> earlier = {
        {"UTIL_RILE", {{p1, "X01", "STO", "1.5", "2.5", "vecchia"}, {p3, "U03", "STO", "", "", "altra"},
                       {p4, "U04", "STO", "", "", ""}}},
        {"FAG_RILE", {{p2, "1", "S", "5", "4", "122", "", "", "", "", "", "", "S", "N"}}},
        {"NORME_RILE", {{p2, "N09", "7"}, {p3, "N08", "1"}}}};
    auto with = [&](testing_support::PackageTable partDich) {
        std::vector<testing_support::PackageTable> t = earlier;
        t.insert(t.begin(), std::move(partDich));
        return t;
    };
    const fs::path l682 = card / "L682" / "db_comu.db";
    testing_support::makeComuneDb(l682, with({"PART_DICH", {parcel("L682", 7, "00045", 41, "S"), parcel("L682", 7, "00046", 41, "N"),
                                                            parcel("L682", 7, "00047", 41, "N")}}));
    {
        // L682 was surveyed on the handheld: its earlier results were kept apart, then land uses added.
        sqlite3* db = HandheldSql::Open(l682, HandheldSql::OpenMode::ReadWrite);
        ASSERT_EQ(EarlierResults::Keep(db), "");
        for (const auto& [id, code] : {std::pair{p1, "VIT"}, std::pair{p4, "U05"}})
            ASSERT_EQ(HandheldSql::Execute(db, "INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, NOTE) VALUES (?, ?, "
                                               "'01', 'nuovo')", {id, code}),
                      "");
        HandheldSql::Close(db);
    }
    // A085 was never surveyed on the handheld: every row of it is an earlier result, kept apart
    // by the station when it wrote the package.
    testing_support::makeComuneDb(card / "A085" / "db_comu.db", with({"PART_DICH", {parcel("A085", 3, "00012", 41, "S")}}));
    {
        sqlite3* db = HandheldSql::Open(card / "A085" / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
        ASSERT_EQ(EarlierResults::Keep(db), "");
        HandheldSql::Close(db);
    }
    photo("L682", "L682000700046001", "20060303160000");  // a photo does not close a parcel
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);

    // Each with the date of its own inspection: the parcel's latest photo, else its download's.
    EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL, NOTE, DATA_LAV"),
              (std::vector<std::string>{p1 + "|VIT|nuovo|20060303150000", p1 + "|X01|vecchia|20060303150000",
                                        p4 + "|U05|nuovo|20060301080000"}));
    EXPECT_EQ(serverRows("PALMR_FAG_RILE", "ID_PART, NUME_NOCC, DATA_LAV"),
              (std::vector<std::string>{p2 + "|122|20060304090000"}));
    EXPECT_TRUE(serverRows("PALMR_NORME_RILE", "ID_PART, CODI_NORMA, DATA_LAV").empty())
        << "an eligibility closing assesses no earlier norm";
    // A photo is a finding of an inspection, of an open parcel too: its date on the server, the photo once.
    EXPECT_THAT(serverRows("PALMR_ISPEZIONI", "ID_PART, DATA_LAV"), testing::Contains(p3 + "|20060303160000"));
    const std::vector<std::string> photos = serverRows("PALMR_FOTO_RILE", "ID_PART");
    EXPECT_EQ(std::count(photos.begin(), photos.end(), p3), 1);
    EXPECT_EQ(rows(transit(), "SELECT ID_PART, CODI_UTIL, CARICATO FROM UTIL_RILE ORDER BY 1, 2"),
              (std::vector<std::vector<std::string>>{{p1, "VIT", "<null>"}, {p1, "X01", "<null>"}, {p4, "U05", "<null>"}}))
        << "each earlier result of a closed parcel once; none of an open one";
    EXPECT_EQ(rows(transit(), "SELECT COUNT(*) FROM NORME_RILE"), (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(rows(transit(), "SELECT COUNT(*) FROM FAG_RILE"), (std::vector<std::vector<std::string>>{{"1"}}));
    const std::string receipt = pdftest::pageText(palmare() / "ricevuta41.pdf", 1) + pdftest::pageText(palmare() / "ricevuta41.pdf", 2);
    EXPECT_THAT(receipt, testing::HasSubstr("122 NOCCIOLA"));
    EXPECT_THAT(receipt, testing::Not(testing::HasSubstr("244 NOCCIOLA")));
    for (const char* listed : {"X01 - STO", "VIT - 01"}) EXPECT_THAT(receipt, testing::HasSubstr(listed));
    for (const char* left : {"U03", "N08", "N09", "U04", "U05", "46 ("})
        EXPECT_THAT(receipt, testing::Not(testing::HasSubstr(left))) << left;
}

// Earlier results become findings of this inspection only where the parcel's closing assessed
// them: "Fine Lavoro Particella" ('S') of a kind "A" or "E" parcel assesses its land uses and
// nut-tree plots, of a kind "C" or "E" parcel its norms (an eligibility closing asks a photo for
// an earlier violation but never assesses it); a parcel marked inaccessible ('F') or left open
// assessed none. The rest stay the server's own: neither sent nor on the receipt. A norm the
// inspector added is this inspection's finding whatever the kind.
TEST_F(HandheldReturnTest, EarlierResultsAreFindingsOnlyWhereTheClosingCountedThem) {
    struct Case {
        const char* kind;
        const char* flag;
        bool uses, plots, norms;  // which earlier rows reach the server
    };
    const std::vector<Case> cases = {
        {"A", "S", true, true, false},   {"C", "S", false, false, true},  {"E", "S", true, true, true},
        {"A", "F", false, false, false}, {"C", "F", false, false, false}, {"E", "F", false, false, false},
        {"A", "N", false, false, false}, {"C", "N", false, false, false}, {"E", "N", false, false, false},
        {"X", "S", false, false, false},
    };
    std::vector<testing_support::PackageRow> parcels, uses, plots, norms;
    std::vector<std::string> expectUses, expectPlots, expectNorms, added;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string part = "0006" + std::to_string(i), id = testing_support::idPart("L682", 7, part, "");
        auto row = testing_support::partDichRow("L682", 7, part, "", c.kind, 0, 512345.123, 4512345.5, c.flag);
        row[11] = "41";
        if (std::string(c.flag) != "N") row[14] = "AG001";
        parcels.push_back(row);
        const std::string n = std::to_string(i);
        uses.push_back({id, "U0" + n, "STO", testing_support::kNull, testing_support::kNull, "precedente"});
        plots.push_back({id, "1", "S", "5", "4", std::to_string(100 + i), "", "", "", "", "", "", "S", "N"});
        norms.push_back({id, "N0" + n, "1"});
        if (c.uses) expectUses.push_back(id + "|U0" + n);
        if (c.plots) expectPlots.push_back(id + "|" + std::to_string(100 + i));
        if (c.norms) expectNorms.push_back(id + "|N0" + n);
        // The inspector's own norm on each closed parcel.
        if (std::string(c.flag) == "S") added.push_back(id), expectNorms.push_back(id + "|M0" + n);
    }
    std::sort(expectNorms.begin(), expectNorms.end());
    const fs::path l682 = card / "L682" / "db_comu.db";
    testing_support::makeComuneDb(l682, {{"PART_DICH", parcels}, {"UTIL_RILE", uses}, {"FAG_RILE", plots}, {"NORME_RILE", norms}});
    {
        // The station kept the package's rows apart as earlier results; the inspector then added
        // a norm of each closed parcel.
        sqlite3* db = HandheldSql::Open(l682, HandheldSql::OpenMode::ReadWrite);
        ASSERT_EQ(EarlierResults::Keep(db), "");
        for (const std::string& id : added)
            ASSERT_EQ(HandheldSql::Execute(db, "INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE) VALUES (?, ?, 1)",
                                           {id, "M0" + id.substr(12, 1)}),
                      "");
        HandheldSql::Close(db);
    }
    testing_support::makeComuneDb(card / "A085" / "db_comu.db", {{"PART_DICH", {}}});
    for (const auto& e : fs::directory_iterator(photoFolder("L682"))) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(photoFolder("A085"))) fs::remove(e.path());
    // Photos of closed kind "A", "C" and "X" parcels and of an inaccessible kind "A" one: all on
    // the receipt.
    photo("L682", "L682000700060001", "20060303135000");
    photo("L682", "L682000700061001", "20060303140000");
    photo("L682", "L682000700063001", "20060303141000");
    photo("L682", "L682000700069001", "20060303142000");
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL"), expectUses);
    EXPECT_EQ(serverRows("PALMR_FAG_RILE", "ID_PART, NUME_NOCC"), expectPlots);
    std::vector<std::string> heldNorms = serverRows("PALMR_NORME_RILE", "ID_PART, CODI_NORMA");
    std::sort(heldNorms.begin(), heldNorms.end());
    EXPECT_EQ(heldNorms, expectNorms) << "each finding once";
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 7u) << "every closed and inaccessible parcel's row";
    const std::string receipt = pdftest::pageText(palmare() / "ricevuta41.pdf");
    for (const char* listed : {"60 (", "61 (", "63 (", "69 (", "N01", "M00", "M01", "M09"})
        EXPECT_THAT(receipt, testing::HasSubstr(listed)) << listed;
    for (const char* left : {"N00", "N09", "U01", "101 NOCCIOLA", "U03", "N03", "103 NOCCIOLA", "U09", "109 NOCCIOLA"})
        EXPECT_THAT(receipt, testing::Not(testing::HasSubstr(left))) << left;
}

// A comune database without the copies of its earlier results (a handheld that stored a survey
// where the copies had no room, or a package from before them) cannot tell them apart: every row
// of it is taken as new, so the inspector's land use reaches the server with the rest.
TEST_F(HandheldReturnTest, WithoutTheCopiesEveryRowIsSent) {
    const std::string p1 = testing_support::idPart("L682", 7, "00045", "");
    std::vector<testing_support::PackageRow> util;
    for (int i = 0; i < 3; ++i) util.push_back({p1, "E0" + std::to_string(i), "STO", "1.5", "2.5", "vecchia"});
    const fs::path l682 = card / "L682" / "db_comu.db";
    testing_support::makeComuneDb(l682, {{"PART_DICH", {parcel("L682", 7, "00045", 41, "S")}},
                                         {"UTIL_RILE", util},
                                         {"NORME_RILE", {{p1, "N09", "7"}}}});
    {
        sqlite3* db = HandheldSql::Open(l682, HandheldSql::OpenMode::ReadWrite);
        const long long pages = HandheldSql::Count(db, "PRAGMA page_count").value;
        ASSERT_EQ(HandheldSql::Count(db, "PRAGMA max_page_count = " + std::to_string(pages)).value, pages);
        ASSERT_NE(EarlierResults::Keep(db), "") << "the card has no room for the copies";
        ASSERT_EQ(HandheldSql::Execute(db, "INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, NOTE) VALUES (?, 'VIT', "
                                           "'01', 'nuovo')", {p1}),
                  "");
        HandheldSql::Close(db);
    }
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    std::vector<std::string> sent = serverRows("PALMR_UTIL_RILE", "CODI_UTIL, NOTE");
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"E00|vecchia", "E01|vecchia", "E02|vecchia", "VIT|nuovo"}));
    EXPECT_EQ(serverRows("PALMR_NORME_RILE", "CODI_NORMA, VIOLAZIONE"), std::vector<std::string>{"N09|7"});
}

// A value the station cannot keep stops the return before anything is loaded, naming the comune,
// the table, the parcel and the value, quoted by its start and its length.
TEST_F(HandheldReturnTest, AnUnreadableSurveyRowNamesItsParcelAndValue) {
    const std::string p1 = testing_support::idPart("L682", 7, "00045", "");
    testing_support::makeComuneDb(
        card / "L682" / "db_comu.db",
        {{"PART_DICH", {parcel("L682", 7, "00045", 41, "S")}},
         {"FAG_RILE", {{p1, "1", "S", "", "", std::string(300, '7') + "P", "", "", "", "", "", "", "S", "N"}}}});
    inspected(card / "L682" / "db_comu.db");
    boxes.expectMessage("re:^Recupero dati interrotto al passo \"Elaboro fag rilevate \\[L682\\]\": .*FAG_RILE: .*"
                        "NUME_NOCC = \"7{40}\\.\\.\\.\" \\(301 caratteri\\), ID_PART = \"L682000700045_\"\\]\\)\r");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(writeRequests(), 0u);
    EXPECT_TRUE(fs::is_empty(toload()));
}

// Files of the upload folder but its leggimi.txt.
// The uploader may be removing files while this looks: names only, no error taken as a throw.
std::set<std::string> waitingIn(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (const std::string name = it->path().filename().string(); name != "leggimi.txt") out.insert(name);
    return out;
}

// Whether a process runs the program at `program`.
bool running(const fs::path& program) {
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(program, ec);
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        if (fs::read_symlink(e.path() / "exe", gone) == wanted) return true;
    }
    return false;
}

// The same card twice: the second return takes no photo and adds no row; its box says so.
TEST_F(HandheldReturnTest, TheSameCardReturnedTwiceAddsNothing) {
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    const auto photos = waitingIn(sent());
    ASSERT_EQ(photos.size(), 6u);
    const char* tables[][2] = {{"PALMR_PART_DICH", "ID_PART, DATA_LAV"},
                               {"PALMR_UTIL_RILE", "ID_PART, CODI_UTIL, DATA_LAV"},
                               {"PALMR_NORME_RILE", "ID_PART, CODI_NORMA, DATA_LAV"},
                               {"PALMR_FAG_RILE", "ID_PART, PROG_POLI, DATA_LAV"},
                               {"PALMR_FOTO_RILE", "FILENAME, DATA_LAV"}};
    std::vector<std::vector<std::string>> first;
    for (const auto& t : tables) first.push_back(serverRows(t[0], t[1]));

    expectReceipt("ricevuta41_1\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto e "
                        "[0-9]+ righe erano gi\xC3\xA0 state recuperate");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(boxes.messages.back().icon, prompt::Icon::Information) << "a note, no warning";
    EXPECT_EQ(RientraDatiForm().numrientro, 124);
    // The second receipt lists nothing new and says where the card's parcels are.
    const std::string again = "Scheda gi\xC3\xA0 rientrata: 3 foto gi\xC3\xA0 recuperate da un rientro precedente";
    EXPECT_THAT(pdftest::pageText(palmare() / "ricevuta41_1.pdf"), testing::HasSubstr(again));
    EXPECT_THAT(pdftest::pageText(palmare() / "ricevuta41.pdf"), testing::Not(testing::HasSubstr("rientrata")));
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(serverRows(tables[i][0], tables[i][1]), first[i]) << tables[i][0];
    EXPECT_EQ(waitingIn(sent()), photos) << "each photo sent once";
    EXPECT_TRUE(waitingIn(fs::path(DataFolder) / "tmp" / "fotoc" / "upload").empty());
    EXPECT_TRUE(fs::is_empty(toload()));
}

// The box of a return after which the server held `photos` photos already (the rows may vary):
// with none of the card's photos, only that rows were there (they may be another card's).
std::string storedBefore(int photos) {
    if (photos == 0)
        return "re:^Recupero dati terminato, senza avveritmenti\\.\r\r[1-9][0-9]* righe erano gi\xC3\xA0 sul server, "
               "inviate da un rientro precedente dello stesso scarico[^\r]*$";
    return "re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: " + std::to_string(photos) +
           " foto e [0-9]+ righe[^\r]*$";
}

// The box of a return that left `photos` photos of earlier packages on the card.
std::string earlierLeft(int photos) {
    return "re:^Recupero dati terminato con avvertimenti\\.\r\rFoto di pacchetti precedenti lasciate sul palmare, non "
           "caricate con questo: " + std::to_string(photos) + "\\.$";
}

// A card returned, changed as the field changes it, and returned again: a photo is what its
// bytes are, whatever its name or download, and a parcel key of any width names its photos.
TEST_F(HandheldReturnTest, PhotosKeepTheirIdentityFromCardToServer) {
    const std::string p45 = testing_support::idPart("L682", 7, "00045", "");
    struct Case {
        const char* name;
        std::function<void()> change;    // the card after its first return
        const char* receipt;             // of the second return
        std::vector<std::string> added;  // photo rows the second return adds: ID_PART|PROG_FOTO|DATA_LAV
        int repeated;                    // photos the box counts as returned before
        std::vector<std::string> onReceipt;
        std::string box = {};            // of the second return, when not storedBefore(repeated)
    };
    const std::vector<Case> cases = {
        {"a photo deleted and retaken under its freed name",
         [&] {
             fs::remove(photoFolder("L682") / "L682000700045001.jpg");
             fs::remove(photoFolder("L682") / "L682000700045001.dat");
             photo("L682", "L682000700045001", "20060305100000", "jpeg retaken");
         },
         "ricevuta41_1", {p45 + "|1|20060305100000"}, 2, {"45 (03/03/2006)", "1 FOTO"}},
        {"the same still scene shot again later: the same bytes",
         [&] { photo("L682", "L682000700045003", "20060306100000", "jpeg L682000700045001"); },
         "ricevuta41_1", {p45 + "|3|20060306100000"}, 3, {}},
        {"the card reused for the next download, the last one's photos still on it",
         [&] {
             serverSql("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, NUME_SCAR_PALM) VALUES "
                       "('L682', 7, '00045', NULL, 9001, 42)");
             makeDatabases(42);
         },
         "ricevuta42", {}, 0, {}, earlierLeft(3)},
        {"a second handheld's first photo of the same parcel",
         [&] {
             for (const char* code : {"L682", "A085"})
                 for (const auto& e : fs::directory_iterator(photoFolder(code))) fs::remove(e.path());
             photo("L682", "L682000700045001", "20060303160000", "jpeg of the second handheld", "AG002");
         },
         "ricevuta41_1", {p45 + "|1|20060303160000"}, 0, {}},
        {"parcels whose subs have four and five characters",
         [&] {
             makeDatabases(41, {parcel("L682", 7, "00047", 41, "S", "ABCD"), parcel("L682", 7, "00048", 41, "S", "ABCDE")});
             photo("L682", "L682000700047ABCD001", "20060303170000");
             photo("L682", "L682000700048ABCDE001", "20060303180000");
         },
         "ricevuta41_1",
         {testing_support::idPart("L682", 7, "00047", "ABCD") + "|1|20060303170000",
          testing_support::idPart("L682", 7, "00048", "ABCDE") + "|1|20060303180000"},
         3, {"47/ABCD (03/03/2006)", "48/ABCDE (03/03/2006)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearReturnTables();
        serverSql("DELETE FROM KEBOPLAV WHERE NUME_SCAR_PALM = 42");
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");  // the ledger and the upload folder
        fs::remove_all(sent());
        for (const char* r : {"ricevuta41.pdf", "ricevuta41_1.pdf", "ricevuta42.pdf"}) fs::remove(palmare() / r);
        fs::remove_all(device);
        makeCard(41);
        expectReceipt("ricevuta41\\.pdf");
        boxes.expectMessage(kDone);
        returnFrom();
        auto photos = serverRows("PALMR_FOTO_RILE", "ID_PART, PROG_FOTO, DATA_LAV");
        ASSERT_EQ(photos.size(), 3u);
        const auto before = waitingIn(sent());

        c.change();
        expectReceipt(std::string(c.receipt) + "\\.pdf");
        boxes.expectMessage(c.box.empty() ? storedBefore(c.repeated) : c.box);
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        photos.insert(photos.end(), c.added.begin(), c.added.end());
        std::sort(photos.begin(), photos.end());
        EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART, PROG_FOTO, DATA_LAV"), photos);
        const auto names = serverRows("PALMR_FOTO_RILE", "DISTINCT FILENAME");
        EXPECT_EQ(names.size(), photos.size()) << "each photo under a name of its own";
        // The new photos are sent under names of the second return, after the first one's.
        std::set<std::string> added;
        for (const std::string& n : waitingIn(sent()))
            if (!before.count(n)) added.insert(n);
        EXPECT_EQ(added.size(), 2 * c.added.size());
        const std::string prefix = "L682" + std::to_string(RientraDatiForm().numrientro) + "campo";
        for (const std::string& n : added) EXPECT_EQ(n.rfind(prefix, 0), 0u) << n;
        EXPECT_TRUE(fs::is_empty(toload()));
        const std::string receipt = pdftest::pageText(palmare() / (std::string(c.receipt) + ".pdf"));
        for (const std::string& line : c.onReceipt) EXPECT_THAT(receipt, testing::HasSubstr(line));
    }
}

// Every photo of the package reaches the server once whatever handheld took it: one that keeps no
// photo record (a program from before it), one that kept none in the empty table an earlier
// station made, one that keeps it. The card returned again adds none.
TEST_F(HandheldReturnTest, EveryPhotoOfThePackageReachesTheServerOnceWhateverTheHandheld) {
    using Keep = std::function<std::string(sqlite3*, const std::string& stem)>;
    struct Case {
        const char* name;
        Keep keep;  // what the handheld wrote for each photo it took
    };
    const std::vector<Case> cases = {
        {"no record", [](sqlite3*, const std::string&) { return std::string(); }},
        {"the earlier station's empty table", [](sqlite3* db, const std::string&) { return HandheldSql::Execute(db, PhotoRecord::kCreate); }},
        {"a record the handheld keeps", [](sqlite3* db, const std::string& stem) { return PackagePhotos::Record(db, stem); }},
    };
    const std::vector<std::string> all = {"A085000300012_|1", "L682000700045_|1", "L682000700045_|2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearReturnTables();
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");  // the ledger and the upload folder
        fs::remove_all(device);
        makeCard(41);
        for (const auto& [code, stem] : {std::pair{"L682", "L682000700045001"}, std::pair{"L682", "L682000700045002"},
                                         std::pair{"A085", "A085000300012001"}}) {
            sqlite3* db = HandheldSql::Open(card / code / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
            ASSERT_EQ(c.keep(db, stem), "");
            HandheldSql::Close(db);
        }
        expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
        boxes.expectMessage(kDone);
        returnFrom();
        EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART, PROG_FOTO"), all);
        expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
        boxes.expectMessage(storedBefore(3));
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART, PROG_FOTO"), all);
    }
}

// A card reused for the next package, the last one's photos still on it: the comune the inspector
// opened takes only the photo the handheld's record names; the comune nobody opened, whose new
// package holds the same parcel, none of the photos the send found on the card, whether the last
// package came back at this station, at another one or not at all, and the photo taken after the
// send once (also under a listed name, with other bytes). A card an older station sent lists
// nothing: a photo of a parcel the new package lacks is still left. A list that cannot be read
// leaves nothing out, and the box says so. The box counts the photos left on the card and does
// not call the card one returned before.
TEST_F(HandheldReturnTest, ACardReusedForTheNextPackageTakesNoneOfTheLastPackagesPhotos) {
    enum class Last { Here, Elsewhere, NotAtAll };
    enum class List { Sent, None, Damaged };
    struct Case {
        const char* name;
        Last last;
        const char* parcel;  // of the new package in the comune nobody opened
        List list;
        bool retaken;                    // the last package's photo of it deleted and taken anew under its name
        std::vector<std::string> taken;  // its photos the server gets (ID_PART|PROG_FOTO|DATA_LAV)
        int left;                        // photos the box counts as left on the card
    };
    const std::string p12 = "A085000300012_|", p13 = "A085000300013_|";
    const std::vector<Case> cases = {
        {"returned here", Last::Here, "00012", List::Sent, false, {p12 + "2|20070304100000"}, 3},
        {"returned at another station", Last::Elsewhere, "00012", List::Sent, false, {p12 + "2|20070304100000"}, 3},
        {"never returned", Last::NotAtAll, "00012", List::Sent, false, {p12 + "2|20070304100000"}, 3},
        {"a listed name taken anew", Last::NotAtAll, "00012", List::Sent, true, {p12 + "1|20070304100000"}, 2},
        {"sent by an older station", Last::Elsewhere, "00013", List::None, false, {p13 + "1|20070304100000"}, 3},
        {"its list unreadable", Last::NotAtAll, "00012", List::Damaged, false,
         {p12 + "1|20060304090000", p12 + "2|20070304100000"}, 2},
        // The server's rows tell the last package's photo: left, and the box says why.
        {"its list unreadable, returned at another station", Last::Elsewhere, "00012", List::Damaged, false,
         {p12 + "2|20070304100000"}, 3},
    };
    const fs::path second = home / "seconda postazione";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStation(home);
        clearReturnTables();
        serverSql("DELETE FROM KEBOPLAV WHERE ID_LAV = 9001; INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, "
                  "ID_LAV, NUME_SCAR_PALM) VALUES ('L682', 7, '00045', NULL, 9001, 41), ('L682', 7, '00045', NULL, 9001, 42); "
                  "DELETE FROM PALM_SCARICHI WHERE NUME_SCAR IN (41, 42); INSERT INTO PALM_SCARICHI (NUME_SCAR, "
                  "UTENTE_SCARICO, DESCRIZIONE, DATA_SCARICO) VALUES (41, 'DEMO', 'Campagna 2006', '20060301080000'), "
                  "(42, 'DEMO', 'Campagna 2007', '20070301080000')");
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");
        fs::remove_all(second);
        fs::remove_all(device);
        makeCard(41);
        if (c.last != Last::NotAtAll) {
            if (c.last == Last::Elsewhere) useStation(second);
            expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
            boxes.expectMessage(kDone);
            returnFrom();
            ASSERT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
            useStation(home);
        }
        std::vector<std::string> held = serverRows("PALMR_FOTO_RILE", "ID_PART, PROG_FOTO, DATA_LAV");

        // The send of package 42: its databases, with the list of what the card holds then.
        const auto build = [&] {
            makeDatabases(42);
            testing_support::makeComuneDb(card / "A085" / "db_comu.db",
                                          {{"PART_DICH", {parcel("A085", 3, c.parcel, 42, "N")}}});
        };
        if (c.list == List::None) {
            build();
        } else {
            send(build);
            if (HasFatalFailure()) return;
            ASSERT_EQ(staged.size(), 2u);
        }
        if (c.list == List::Damaged) {
            sqlite3* db = HandheldSql::Open(card / "A085" / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
            ASSERT_EQ(HandheldSql::Execute(db, "UPDATE FOTO_ALL_INVIO SET IMPRONTA_INFO = 'x'"), "");
            HandheldSql::Close(db);
        }
        // L682 opened on the handheld and one photo taken; A085 never opened, a photo of its parcel taken.
        photo("L682", "L682000700045003", "20070303100000");
        {
            sqlite3* db = HandheldSql::Open(card / "L682" / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
            ASSERT_EQ(PackagePhotos::Prepare(db), "");
            ASSERT_EQ(PackagePhotos::Record(db, "L682000700045003"), "");
            HandheldSql::Close(db);
        }
        const std::string after = std::string("A0850003") + c.parcel + (std::string(c.parcel) == "00012" && !c.retaken ? "002" : "001");
        if (c.retaken) {
            fs::remove(photoFolder("A085") / (after + ".jpg"));
            fs::remove(photoFolder("A085") / (after + ".dat"));
        }
        photo("A085", after, "20070304100000", "jpeg taken after the send");
        expectReceipt("ricevuta42(_[0-9]+)?\\.pdf");
        boxes.expectMessage(
            c.list != List::Damaged
                ? earlierLeft(c.left)
                : "re:^Recupero dati terminato con avvertimenti\\.\r\rFoto di pacchetti precedenti lasciate sul palmare, non "
                  "caricate con questo: " + std::to_string(c.left) +
                      "\\.\r\rElenco delle foto presenti sul palmare all'invio non leggibile \\(A085\\): caricate le foto "
                      "delle particelle del pacchetto che n\xC3\xA9 il registro dei rientri della postazione n\xC3\xA9 il "
                      "server danno gi\xC3\xA0 rientrate, anche quelle che fossero di pacchetti precedenti\\.$");
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        held.push_back("L682000700045_|3|20070303100000");
        for (const std::string& t : c.taken)
            if (std::find(held.begin(), held.end(), t) == held.end()) held.push_back(t);
        std::sort(held.begin(), held.end());
        EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART, PROG_FOTO, DATA_LAV"), held);
        EXPECT_EQ(rows(transit(), "SELECT COUNT(*) FROM FOTO_RILE"),
                  (std::vector<std::vector<std::string>>{{std::to_string(1 + c.taken.size())}}))
            << "each photo of the package once";
        EXPECT_TRUE(fs::exists(photoFolder("A085") / "A085000300012001.jpg")) << "left on the card";
    }
    useStation(home);
}

// The same package sent again to the card it is on, returned in between or not: the photos taken
// under its download stay its own (the card's database holds that download), reach the server
// once, and the box calls none of them an earlier package's. A card a station sent listing them
// (as an older one did) has the ledger tell them apart where they were returned here.
TEST_F(HandheldReturnTest, APackageSentAgainToItsCardKeepsItsOwnPhotos) {
    struct Case {
        const char* name;
        bool returned;      // the card returned before the package is sent again
        bool listedAsSent;  // the send listed the card's photos as an earlier package's
        const char* box;
    };
    const std::string already = "re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto e "
                                "[0-9]+ righe[^\r]*$";
    const std::vector<Case> cases = {
        {"not returned in between", false, false, kDone},
        {"returned in between", true, false, already.c_str()},
        {"returned, then sent listing them", true, true, already.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearReturnTables();
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");
        fs::remove_all(device);
        makeCard(41);
        if (c.returned) {
            expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
            boxes.expectMessage(kDone);
            returnFrom();
            ASSERT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
        }
        send([&] { makeDatabases(41); });
        if (HasFatalFailure()) return;
        EXPECT_TRUE(staged.empty()) << "none of the card's photos listed";
        if (c.listedAsSent)
            for (const std::string code : {"L682", "A085"}) {
                std::string why;
                ASSERT_TRUE(CardPhotoList::Write((card / code / "db_comu.db").string(),
                                                 CardPhotoList::Read(photoFolder(code).string() + "/"), why))
                    << why;
            }
        // The handheld opens the package and takes one more photo.
        for (const std::string code : {"L682", "A085"}) {
            sqlite3* db = HandheldSql::Open(card / code / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
            ASSERT_EQ(PackagePhotos::OpenRecord(db, photoFolder(code)), "");
            if (code == "L682") {
                photo("L682", "L682000700045003", "20060305100000");
                ASSERT_EQ(PackagePhotos::Record(db, "L682000700045003"), "");
            }
            HandheldSql::Close(db);
        }
        expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
        boxes.expectMessage(c.box);
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART, PROG_FOTO, DATA_LAV"),
                  (std::vector<std::string>{"A085000300012_|1|20060304090000", "L682000700045_|1|20060303140509",
                                            "L682000700045_|2|20060303150000", "L682000700045_|3|20060305100000"}))
            << "every photo of the download once";
    }
}

// The same card returned from a second program folder (another station, or this one reinstalled)
// against the same server: the server holds every row and photo once, the photos' files go to
// the uploader under the names the server holds (whatever became of the first station's), and
// the box says the card came back before.
TEST_F(HandheldReturnTest, TheSameCardFromASecondProgramFolderAddsNothing) {
    // An inaccessible parcel and an open one with a land use, neither with a photo: their date is
    // their download's. Whatever date the server holds for a parcel's row is the one a return reuses.
    const std::vector<testing_support::PackageRow> open = {
        {testing_support::idPart("L682", 7, "00047", ""), "SEM", "02", testing_support::kNull, testing_support::kNull, ""}};
    makeDatabases(41, {parcel("L682", 7, "00049", 41, "I"), parcel("L682", 7, "00047", 41, "N")}, open);
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    serverSql("UPDATE PALMR_PART_DICH SET DATA_LAV = '20060101080000' WHERE ID_PART LIKE '%00049_'");
    const char* tables[][2] = {{"PALMR_PART_DICH", "ID_PART, NUME_SCAR, FLAG_LAVO, DATA_LAV"},
                               {"PALMR_UTIL_RILE", "ID_PART, CODI_UTIL, NOTE, DATA_LAV"},
                               {"PALMR_NORME_RILE", "ID_PART, CODI_NORMA, DATA_LAV"},
                               {"PALMR_FAG_RILE", "ID_PART, PROG_POLI, DATA_LAV"},
                               {"PALMR_FOTO_RILE", "FILENAME, ID_PART, PROG_FOTO, DATA_LAV"}};
    std::vector<std::vector<std::string>> first;
    for (const auto& t : tables) first.push_back(serverRows(t[0], t[1]));
    ASSERT_EQ(first[0].size(), 3u);
    ASSERT_EQ(first[1].size(), 2u) << "the open parcel's land use too";
    ASSERT_EQ(first.back().size(), 3u);

    const fs::path second = home / "seconda postazione";
    useStation(second);
    fs::remove_all(sent());
    const fs::path upload = second / "tmp" / "fotoc" / "upload";
    // The inspector went on meanwhile: one parcel more, the only row to add.
    makeDatabases(41, {parcel("L682", 7, "00049", 41, "I"), parcel("L682", 7, "00047", 41, "N"), parcel("L682", 7, "00050", 41, "I")},
                  open);
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(storedBefore(3));
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        auto rows = serverRows(tables[i][0], tables[i][1]);
        if (i == 0) {
            const auto added = std::find_if(rows.begin(), rows.end(),
                                            [](const std::string& r) { return r.find("00050_|41|I|") == 8; });
            ASSERT_NE(added, rows.end());
            rows.erase(added);
        }
        EXPECT_EQ(rows, first[i]) << tables[i][0];
    }
    std::set<std::string> held;
    for (const std::string& r : first.back())
        for (const char* ext : {".jpg", ".DAT"}) held.insert(r.substr(0, r.find('|')) + ext);
    EXPECT_EQ(waitingIn(sent()), held) << "sent under the names the server holds, no new name";
    EXPECT_TRUE(waitingIn(upload).empty());
    EXPECT_TRUE(fs::is_empty(toload()));
    fs::remove_all(sent());

    // Once more from there: that station's own ledger knows the card now.
    expectReceipt("ricevuta41_1\\.pdf");
    boxes.expectMessage(storedBefore(3));
    returnFrom();
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", tables[4][1]), first.back());
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 4u);
    EXPECT_TRUE(waitingIn(upload).empty());
    EXPECT_TRUE(waitingIn(sent()).empty()) << "nothing sent again";
}

// A parcel inspected again stays apart from its earlier inspection, whatever alike: the same
// findings a campaign later, the parcel downloaded again after its download was cancelled, the
// last campaign's photos still on the card, a station that never saw the first card. The same
// inspection returned again stays one: from a second program folder, with a photo more, or from a
// second handheld with the same package and photos of its own.
TEST_F(HandheldReturnTest, AnotherInspectionOfTheParcelStaysApartTheSameOneStaysOne) {
    const std::string p45 = testing_support::idPart("L682", 7, "00045", "");
    const std::string p47 = testing_support::idPart("L682", 7, "00047", "");
    // An open parcel with a land use of the inspector's and no photo, on every card of the table.
    const std::vector<testing_support::PackageRow> open = {{p47, "SEM", "02", testing_support::kNull, testing_support::kNull, ""}};
    const auto cardOf = [&](int download) {
        makeDatabases(download, {parcel("L682", 7, "00047", download, "N")}, open);
    };
    // Download `download`, registered on the server at `time` for the same parcels.
    const auto downloaded = [&](int download, const std::string& time) {
        serverSql("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, NUME_SCAR_PALM) VALUES ('L682', 7, "
                  "'00045', NULL, 9001, " + std::to_string(download) + "); INSERT INTO PALM_SCARICHI (NUME_SCAR, "
                  "UTENTE_SCARICO, DESCRIZIONE, DATA_SCARICO) VALUES (" + std::to_string(download) + ", 'DEMO', 'altra', '" +
                  time + "')");
    };
    // The card's photos replaced by the ones of a later campaign or another handheld.
    const auto newPhotos = [&](const std::string& day, const std::string& inspector) {
        for (const char* code : {"L682", "A085"})
            for (const auto& e : fs::directory_iterator(photoFolder(code))) fs::remove(e.path());
        photo("L682", "L682000700045001", day + "140509", "jpeg 45-1 " + day, inspector);
        photo("L682", "L682000700045002", day + "150000", "jpeg 45-2 " + day, inspector);
        photo("A085", "A085000300012001", day + "090000", "jpeg 12-1 " + day, inspector);
    };
    const std::string first45 = "20060303150000", first47 = "20060301080000";  // the first inspection's dates
    struct Case {
        const char* name;
        std::function<void()> again;  // the card and the server before the second return
        bool secondStation;
        std::string box;  // of the second return
        std::vector<std::string> uses;  // PALMR_UTIL_RILE: ID_PART|CODI_UTIL|DATA_LAV
        std::size_t norms, parcelRows, photoRows;
    };
    const std::vector<Case> cases = {
        {"a campaign a year later, the same findings, new photos",
         [&] {
             downloaded(51, "20070301080000");
             cardOf(51);
             newPhotos("20070303", "AG001");
         },
         false, kDone,
         {p45 + "|VIT|" + first45, p45 + "|VIT|20070303150000", p47 + "|SEM|" + first47, p47 + "|SEM|20070301080000"},
         2, 4, 6},
        {"the next download on the same card, the last one's photos still on it",
         [&] {
             downloaded(51, "20070301080000");
             cardOf(51);
         },
         false, earlierLeft(3),
         {p45 + "|VIT|" + first45, p45 + "|VIT|20070301080000", p47 + "|SEM|" + first47, p47 + "|SEM|20070301080000"},
         2, 4, 3},
        {"cancelled, downloaded again onto the card, returned at a station that never saw it",
         [&] {
             serverSql("UPDATE KEBOPLAV SET NUME_SCAR_PALM = NULL WHERE NUME_SCAR_PALM = 41; DELETE FROM PALM_SCARICHI WHERE "
                       "NUME_SCAR = 41");
             downloaded(42, "20060302080000");
             cardOf(42);
         },
         // The old photos are the cancelled download's: the server holds them and an inspection
         // of their parcels in that download only, so they stay on the card as an earlier
         // package's, and the second inspection takes its download's date.
         true, earlierLeft(3),
         {p45 + "|VIT|20060302080000", p45 + "|VIT|" + first45, p47 + "|SEM|" + first47, p47 + "|SEM|20060302080000"},
         2, 4, 3},
        {"the same card from a second program folder", [&] {}, true, "re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto e [1-9][0-9]* righe",
         {p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}, 1, 2, 3},
        {"the same card with a photo more of the closed parcel, from a second program folder",
         [&] { photo("L682", "L682000700045003", "20060305100000"); }, true,
         "re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto e [1-9][0-9]* righe",
         {p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}, 1, 2, 4},
        {"a second handheld with the same package, the same rows and photos of its own",
         [&] { newPhotos("20060306", "AG002"); }, true,
         "re:^Recupero dati terminato, senza avveritmenti\\.\r\r[1-9][0-9]* righe erano gi\xC3\xA0 sul server",
         {p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}, 1, 2, 6},
    };
    const fs::path second = home / "seconda postazione";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder = home.string();
        TempFolder = (home / "tmp" / "fglc").string();
        clearReturnTables();
        serverSql("DELETE FROM KEBOPLAV WHERE ID_LAV = 9001; INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, "
                  "ID_LAV, NUME_SCAR_PALM) VALUES ('L682', 7, '00045', NULL, 9001, 41); DELETE FROM PALM_SCARICHI WHERE "
                  "NUME_SCAR IN (41, 42, 51); INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO, DESCRIZIONE, DATA_SCARICO) "
                  "VALUES (41, 'DEMO', 'Campagna 2006', '" + first47 + "')");
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");  // the ledger and the upload folder
        fs::remove_all(second);
        fs::remove_all(device);
        cardOf(41);
        photo("L682", "L682000700045001", "20060303140509");
        photo("L682", "L682000700045002", first45);
        photo("A085", "A085000300012001", "20060304090000");
        expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
        boxes.expectMessage(kDone);
        returnFrom();
        ASSERT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL, DATA_LAV"),
                  (std::vector<std::string>{p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}));

        c.again();
        returnAgain(c.secondStation ? &second : nullptr, c.box, c.uses);
        EXPECT_EQ(serverRows("PALMR_NORME_RILE", "ID_PART").size(), c.norms);
        EXPECT_EQ(serverRows("PALMR_FAG_RILE", "ID_PART").size(), c.norms) << "the nut-tree plot goes with the norm";
        EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), c.parcelRows);
        EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "ID_PART").size(), c.photoRows);
        EXPECT_TRUE(fs::is_empty(toload()));
    }
    DataFolder = home.string();
    TempFolder = (home / "tmp" / "fglc").string();
}

// An inspection keeps the date its first return wrote on the server whatever comes after: a
// parcel left open at the evening's return, photographed and closed the next day and returned at
// another station, or at this one reinstalled, or a second handheld of the package with its own
// photo of the open parcel: each finding once. A later campaign with the same findings: twice. The same when the first return
// wrote no inspection dates (a station of before them): the dates of its survey rows on the server hold.
TEST_F(HandheldReturnTest, AnInspectionKeepsItsServerDateFromAnyStationAndCard) {
    const std::string p45 = testing_support::idPart("L682", 7, "00045", "");
    const std::string p47 = testing_support::idPart("L682", 7, "00047", "");
    const std::vector<testing_support::PackageRow> open = {{p47, "SEM", "02", testing_support::kNull, testing_support::kNull, ""}};
    const auto cardOf = [&](int download, const std::string& flag47) {
        auto p = parcel("L682", 7, "00047", download, flag47);
        makeDatabases(download, {p}, open);
    };
    const std::string first45 = "20060303150000", first47 = "20060303120000";
    const auto clearPhotos = [&] { fs::remove_all(photoFolder("L682")); };
    const std::string stored = "re:^Recupero dati terminato, senza avveritmenti\\.\r\r[1-9][0-9]* righe erano gi\xC3\xA0 sul server";
    // Download 51 of the same parcels a year later, on the card with the same findings and new photos.
    const auto laterCampaign = [&] {
        serverSql("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, NUME_SCAR_PALM) VALUES ('L682', 7, "
                  "'00045', NULL, 9001, 51); INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO, DESCRIZIONE, DATA_SCARICO) "
                  "VALUES (51, 'DEMO', 'Campagna 2007', '20070301080000')");
        cardOf(51, "N");
        clearPhotos();
        photo("L682", "L682000700045001", "20070303150000", "jpeg 45 2007");
        photo("L682", "L682000700047001", "20070303120000", "jpeg 47 2007");
    };
    struct Case {
        const char* name;
        std::function<void()> again;  // the card and the station before the second return
        bool secondStation;
        const char* box;
        std::vector<std::string> uses;  // PALMR_UTIL_RILE: ID_PART|CODI_UTIL|DATA_LAV
        std::size_t inspections;        // rows of PALMR_ISPEZIONI
    };
    const std::vector<Case> cases = {
        {"photographed and closed the next day, returned at another station",
         [&] {
             cardOf(41, "S");
             photo("L682", "L682000700047002", "20060304100000");
         },
         true, "re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto",
         {p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}, 3},
        {"a photo more at this station reinstalled",
         [&] {
             fs::remove_all(fs::path(DataFolder) / "tmp");
             for (const char* f : {"fglc", "palmare/toload", "fotoc/upload"}) fs::create_directories(fs::path(DataFolder) / "tmp" / f);
             photo("L682", "L682000700047002", "20060304100000");
         },
         false, "re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto",
         {p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}, 3},
        {"a second handheld of the package with its own photo of the open parcel",
         [&] {
             clearPhotos();
             photo("L682", "L682000700047001", "20060305110000", "jpeg of the second handheld", "AG002");
         },
         true, stored.c_str(), {p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}, 3},
        {"a later campaign with the same findings", laterCampaign, false, kDone,
         {p45 + "|VIT|" + first45, p45 + "|VIT|20070303150000", p47 + "|SEM|" + first47, p47 + "|SEM|20070303120000"}, 6},
        // The first return by a station that kept no dates on the server: its survey rows hold them.
        {"returned before the server kept the dates, photographed and closed the next day at another station",
         [&] {
             serverSql("DELETE FROM PALMR_ISPEZIONI");
             cardOf(41, "S");
             photo("L682", "L682000700047002", "20060304100000");
         },
         true, "re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto",
         {p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}, 3},
        {"returned before the server kept the dates, a later campaign with the same findings",
         [&] {
             serverSql("DELETE FROM PALMR_ISPEZIONI");
             laterCampaign();
         },
         false, kDone,
         {p45 + "|VIT|" + first45, p45 + "|VIT|20070303150000", p47 + "|SEM|" + first47, p47 + "|SEM|20070303120000"}, 3},
    };
    const fs::path second = home / "seconda postazione";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder = home.string();
        TempFolder = (home / "tmp" / "fglc").string();
        clearReturnTables();
        serverSql("DELETE FROM KEBOPLAV WHERE NUME_SCAR_PALM = 51; DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = 51");
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");
        fs::remove_all(second);
        fs::remove_all(device);
        useCopyProgram("");
        useUploader(sendsPhotos());
        // The evening's return: 47 open with a land use and a photo.
        cardOf(41, "N");
        photo("L682", "L682000700045001", "20060303140509");
        photo("L682", "L682000700045002", first45);
        photo("L682", "L682000700047001", first47);
        expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
        boxes.expectMessage(kDone);
        returnFrom();
        ASSERT_EQ(boxes.pending(), 0u);
        ASSERT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL, DATA_LAV"),
                  (std::vector<std::string>{p45 + "|VIT|" + first45, p47 + "|SEM|" + first47}));
        ASSERT_EQ(serverRows("PALMR_ISPEZIONI", "ID_PART, NUME_SCAR, DATA_LAV"),
                  (std::vector<std::string>{"A085000300012_|41|20060301080000", p45 + "|41|" + first45, p47 + "|41|" + first47}));

        c.again();
        returnAgain(c.secondStation ? &second : nullptr, c.box, c.uses);
        EXPECT_EQ(serverRows("PALMR_ISPEZIONI", "ID_PART").size(), c.inspections);
        const auto parcels = serverRows("PALMR_PART_DICH", "ID_PART, NUME_SCAR, DATA_LAV");
        for (const std::string& r : parcels) {
            if (r.rfind(p47, 0) == 0) {
                EXPECT_EQ(r, p47 + "|41|" + first47) << "closed under its first date";
            }
        }
        EXPECT_TRUE(fs::is_empty(toload()));
    }
    DataFolder = home.string();
    TempFolder = (home / "tmp" / "fglc").string();
}

// Another card after a return that left photos in the station's photo folders (a repeat, whose
// photos were taken before; a return cut short after the photo copies), or a pending database of
// the first card whose rows the server holds already: that card's return takes only its own
// photos and its box counts only its own; the first card, returned again, brings its photos
// whole, and its receipt lists them.
TEST_F(HandheldReturnTest, AnotherCardTakesAndCountsOnlyItsOwn) {
    const std::string p45 = testing_support::idPart("L682", 7, "00045", "");
    const std::string p48 = testing_support::idPart("L682", 7, "00048", "");
    struct Case {
        const char* name;
        std::function<void()> before;  // what the first card leaves at the station
        bool firstSent;                // whether the first card has reached the server by then
        bool photosLeft = true;        // whether its photos are left in the station's photo folder
    };
    const std::vector<Case> cases = {
        {"after a repeated return",
         [&] {
             expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
             boxes.expectMessage(kDone);
             returnFrom();
             expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
             boxes.expectMessage(storedBefore(3));
             returnFrom();
         },
         true},
        {"after a return cut short once the photos were copied",
         [&] {
             // The seventh copy (A085's database) finds no card.
             useCopyProgram("n=$(grep -c . '" + (home / "copies.log").string() + "'); [ \"$n\" -ge 7 ] && rm -rf '" +
                            device.string() + "'");
             boxes.expectMessage("re:^Recupero dati interrotto al passo \"Scarico db comunale \\[A085\\]\"");
             returnFrom();
             useCopyProgram("");
         },
         false},
        {"with a pending database of the first card whose marks were lost",
         [&] {
             expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
             boxes.expectMessage(kDone);
             returnFrom();
             fs::copy_file(transit(), toload() / "5dbcomu.mdb");  // as it stood before its upload
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearReturnTables();
        serverSql("DELETE FROM KEBOPLAV WHERE NUME_SCAR_PALM = 43; INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, "
                  "SUB, ID_LAV, NUME_SCAR_PALM) VALUES ('L682', 7, '00048', NULL, 9001, 43)");
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");
        fs::remove_all(palmare());
        fs::remove(home / "copies.log");
        fs::remove_all(device);
        makeCard(41);
        c.before();
        if (c.photosLeft) {
            ASSERT_FALSE(waitingIn(palmare() / "L682" / "photo").empty()) << "the first card's photos stay at the station";
        }

        // The other card: one comune, one parcel of another download with one photo.
        fs::remove_all(device);
        testing_support::makeMainDb(card / "Pelagrino_ppc.db", {{"L682", "VARESE", "VA"}}, {});
        testing_support::makeComuneDb(card / "L682" / "db_comu.db",
                                      {{"PART_DICH", {parcel("L682", 7, "00048", 43, "S")}},
                                       {"UTIL_RILE", {{p48, "SEM", "02", testing_support::kNull, testing_support::kNull, ""}}}});
        inspected(card / "L682" / "db_comu.db");
        photo("L682", "L682000700048001", "20060310100000");
        expectReceipt("ricevuta43(_[0-9]+)?\\.pdf");
        // The first card's pending database, listed after this one's, sent again with it.
        if (!c.photosLeft) expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
        boxes.expectMessage(kDone);
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(rows(transit(), "SELECT ID_PART, PROG_FOTO FROM FOTO_RILE"), (std::vector<std::vector<std::string>>{{p48, "1"}}));
        const auto photosOn = [&](const std::string& id) {
            const auto all = serverRows("PALMR_FOTO_RILE", "ID_PART");
            return static_cast<std::size_t>(std::count(all.begin(), all.end(), id));
        };
        EXPECT_EQ(photosOn(p48), 1u);
        EXPECT_EQ(photosOn(p45), c.firstSent ? 2u : 0u) << "none of the first card's photos came with the other card";

        // The first card again: its photos whole, on its receipt.
        fs::remove_all(device);
        makeCard(41);
        fs::remove_all(palmare() / "ricevuta41.pdf");
        expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
        boxes.expectMessage(c.firstSent ? storedBefore(3) : std::string(kDone));
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(photosOn(p45), 2u);
        if (!c.firstSent) {
            const std::string receipt = pdftest::pageText(palmare() / "ricevuta41.pdf");
            EXPECT_THAT(receipt, testing::ContainsRegex("45 \\(03/03/2006\\) +VIT - 01 +N01 +12 NOCCIOLA\n +2 FOTO"));
        }
    }
}

// A photo that cannot move out of the station's photo folder: its return leaves it out of the
// pending database; the next return stops before it reads the card, since the folder cannot take
// only this card's photos, and names the photo; once the photo can go, the return takes it from
// the card again.
TEST_F(HandheldReturnTest, APhotoStillWaitingAtTheStationStopsTheNextReturn) {
    makeCard(99);  // no work list for the download: the pending database stays
    const fs::path stuck = palmare() / "L682" / "photo" / "L682000700045002.jpg";
    bool immutable = false;
    frmRientraDati::PhaseReached = [&](const char* p) {
        if (std::strcmp(p, "pending") == 0 && !immutable) immutable = testing_support::makeUndeletable(stuck, true);
    };
    boxes.acceptAll();
    returnFrom();
    frmRientraDati::PhaseReached = {};
    if (!immutable) GTEST_SKIP() << "no way to make a file immovable here";
    EXPECT_THAT(boxes.messages.back().text, testing::HasSubstr("L682000700045002.jpg (la cartella di invio non accetta file)"));
    ASSERT_TRUE(fs::exists(stuck));
    ASSERT_EQ(snapshot(toload()).size(), 1u);

    const auto card = snapshot(device);
    server->resetLog();
    const std::size_t before = boxes.messages.size();
    returnFrom();
    ASSERT_EQ(boxes.messages.size(), before + 1);
    EXPECT_THAT(boxes.messages.back().text,
                testing::ContainsRegex("^Recupero dati interrotto al passo \"Scarico foto di campo \\(1\\) \\[L682\\]\": "
                                       "cartella delle foto della postazione non svuotata: .*/L682000700045002\\.jpg"));
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_EQ(writeRequests(), 0u);
    EXPECT_EQ(snapshot(device), card);

    testing_support::makeUndeletable(stuck, false);
    returnFrom();
    EXPECT_THAT(boxes.messages.back().text, testing::StartsWith("Recupero dati terminato"));
    std::vector<std::string> taken;
    for (const std::string& name : waitingIn(sent()))
        if (name.ends_with(".jpg") && readFile(sent() / name) == "jpeg L682000700045002") taken.push_back(name);
    EXPECT_EQ(taken.size(), 1u) << "taken from the card again and sent";
}

// A return killed (SIGKILL by pid, the return running in a forked child) at each of its steps,
// then the next return of the same card with the real photo uploader: every photo on the server
// once with its row, the upload folder and the pending folder empty.
TEST_F(HandheldReturnTest, AReturnKilledAtAnyStepIsFinishedByTheNextWithoutDoubles) {
    const fs::path upload = fs::path(DataFolder) / "tmp" / "fotoc" / "upload";
    const fs::path uploader = fs::path(DataFolder) / "loadfoto";
    fs::remove(uploader);
    fs::copy_file(LOADFOTO_PATH, uploader);
    CurrentPassword = "demo";
    boxes.acceptAll();
    for (const char* phase : {"import", "pending", "moving", "upload", "receipt"}) {
        SCOPED_TRACE(phase);
        clearReturnTables();
        fs::remove_all(server->uploadsDir() / "DEMO");
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");
        fs::remove_all(toload());
        fs::create_directories(toload());

        ASSERT_TRUE(killedAt(phase)) << "the return did not reach the step";

        const std::size_t before = boxes.messages.size();
        returnFrom();
        ASSERT_GT(boxes.messages.size(), before);
        EXPECT_THAT(boxes.messages.back().text, testing::StartsWith("Recupero dati terminato, senza avveritmenti."));
        EXPECT_TRUE(fs::is_empty(toload()));
        EXPECT_TRUE(testing_support::waitUntil([&] { return waitingIn(upload).empty() && !running(uploader); }))
            << "the uploader sends every photo";
        const auto rows = serverRows("PALMR_FOTO_RILE", "FILENAME, ID_PART, PROG_FOTO");
        ASSERT_EQ(rows.size(), 3u) << "each photo once";
        std::set<std::string> stored;
        for (const auto& [name, bytes] : snapshot(server->uploadsDir() / "DEMO")) stored.insert(name);
        std::set<std::string> expected;
        for (const std::string& r : rows) {
            const std::string name = r.substr(0, r.find('|'));
            expected.insert(name + ".jpg");
            expected.insert(name + ".DAT");
        }
        EXPECT_EQ(stored, expected) << "every photo on the server once, with its row";
        EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 2u);
        EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART").size(), 1u);
    }
}

// A photo of the package whose info file never reached the card (a power cut between the two
// writes): the rest of the return goes on, the box names it and warns, and the photo stays in the
// station's photo folder; the card is only read.
TEST_F(HandheldReturnTest, APackagePhotoWithoutItsInfoFileIsNamedAndKept) {
    sqlite3* db = HandheldSql::Open(card / "L682" / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    ASSERT_EQ(HandheldSql::InTransaction(db, {{PhotoRecord::kCreate, {}},
                                              {"INSERT INTO FOTO_SCATTATE VALUES ('*'), ('l682000700045001'), "
                                               "('l682000700045002')",
                                               {}}}),
              "");
    HandheldSql::Close(db);
    fs::remove(photoFolder("L682") / "L682000700045002.dat");
    const auto before = snapshot(device);
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato con avvertimenti\\.\r\rFoto senza file di informazioni, non "
                        "caricate:\r.*/L682/photo/L682000700045002\\.jpg \\(senza il suo file di informazioni, non "
                        "caricata\\)$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME"),
              (std::vector<std::string>{"A085123campo1", "L682123campo1"}));
    EXPECT_TRUE(fs::exists(palmare() / "L682" / "photo" / "L682000700045002.jpg"));
    EXPECT_EQ(snapshot(device), before);
}

// Both databases stopped inside a save that deleted their committed rows (and added a violation
// never committed), beside the empty files the send leaves over a journal, log and index: the
// journals come with them, the save is rolled back on the station, and the committed rows reach
// the server; without them no comune and no violation would.
TEST_F(HandheldReturnTest, ASaveCutShortOnTheCardIsRolledBackAndTheCommittedRowsSent) {
    const fs::path l682 = card / "L682" / "db_comu.db", a085 = card / "A085" / "db_comu.db";
    const std::string p1 = testing_support::idPart("L682", 7, "00045", "");
    for (const fs::path& f : {card / "Pelagrino_ppc.db", l682, a085})
        for (const char* suffix : {"-journal", "-wal", "-shm"}) writeFile(f.string() + suffix, "");
    stopInsideSave(card / "Pelagrino_ppc.db", "DELETE FROM COMUNI");
    stopInsideSave(l682, "DELETE FROM NORME_RILE; INSERT INTO NORME_RILE VALUES ('" + p1 + "', 'N99', 1)");
    ASSERT_NE(withoutJournal(card / "Pelagrino_ppc.db", "SELECT COUNT(*) FROM COMUNI"), 2) << "the save reached the file";
    ASSERT_NE(withoutJournal(l682, "SELECT COUNT(*) FROM NORME_RILE WHERE CODI_NORMA = 'N01'"), 1);
    const auto before = snapshot(device);

    expectReceipt("ricevuta41\\.pdf");
    // The box says which saves were rolled back and that what they were saving did not come back.
    boxes.expectMessage(std::string("re:^Recupero dati terminato con avvertimenti\\.\r\r") + kRolledBack +
                        "\r.*\\\\tarvo\\\\Pelagrino_ppc\\.db \\(salvataggio interrotto annullato\\)"
                        "\r.*\\\\L682\\\\db_comu\\.db \\(salvataggio interrotto annullato\\)$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_NORME_RILE", "ID_PART, CODI_NORMA, VIOLAZIONE"), (std::vector<std::string>{p1 + "|N01|1"}));
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART"),
              (std::vector<std::string>{"A085000300012_", p1}))
        << "both comuni";
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
    EXPECT_EQ(snapshot(device), before) << "the card, journals included, is only read";
    for (const fs::path& f : {palmare() / "Pelagrino_ppc.db", palmare() / "L682" / "db_comu.db", palmare() / "A085" / "db_comu.db"})
        for (const char* suffix : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(f.string() + suffix)) << f;
}

// What lies beside a comune database on the card, whether or not the station that sent it marked
// it: the handheld's own save cut short is rolled back on the station and the committed rows come
// back, once: the same card returned again before the handheld ran says it no more; a database
// that keeps a log brings its rows committed to its own log; an earlier package's journal (its
// database one save further on) or another database's log is set aside on the station, named in a
// box, and the database read as it stands. Either way every committed row reaches the server once
// and the card is only read.
struct BesideCase {
    const char* name;
    bool marked;
    enum { OwnSave, EarlierJournal, OtherLog, OwnLog } kind;
    const char* setAside;  // the file named in the box, or null
};

class CardJournalReturnTest : public HandheldReturnTest, public testing::WithParamInterface<BesideCase> {};

TEST_P(CardJournalReturnTest, CommittedRowsComeBackOnceWhateverLiesBeside) {
    const BesideCase& c = GetParam();
    const fs::path l682 = card / "L682" / "db_comu.db", earlier = home / "earlier" / "db_comu.db";
    const std::string p1 = testing_support::idPart("L682", 7, "00045", "");
    const std::string cut = "DELETE FROM UTIL_RILE; DELETE FROM PART_DICH";
    // An older station's database carries no mark.
    if (!c.marked) {
        sqlite3* h = HandheldSql::Open(l682, HandheldSql::OpenMode::ReadWrite);
        ASSERT_EQ(HandheldSql::Execute(h, "PRAGMA application_id = 0"), "");
        HandheldSql::Close(h);
    }
    fs::create_directories(earlier.parent_path());
    fs::copy_file(l682, earlier);
    switch (c.kind) {
    case BesideCase::OwnSave:
        stopInsideSave(l682, cut);
        ASSERT_EQ(withoutJournal(l682, "SELECT COUNT(*) FROM UTIL_RILE"), 0) << "the save reached the file";
        break;
    case BesideCase::EarlierJournal: {
        // The earlier package, one save further on (its violation gone), then a save cut short.
        sqlite3* h = HandheldSql::Open(earlier, HandheldSql::OpenMode::ReadWrite);
        ASSERT_EQ(HandheldSql::Execute(h, "DELETE FROM NORME_RILE"), "");
        HandheldSql::Close(h);
        stopInsideSave(earlier, cut);
        fs::copy_file(earlier.string() + "-journal", l682.string() + "-journal");
        break;
    }
    case BesideCase::OtherLog:
        testing_support::leaveRowsInTheLog(earlier, {"PART_DICH"});
        fs::copy_file(earlier.string() + "-wal", l682.string() + "-wal");
        break;
    case BesideCase::OwnLog:
        testing_support::leaveRowsInTheLog(l682, {"PART_DICH"});
        ASSERT_EQ(withoutJournal(l682, "SELECT COUNT(*) FROM PART_DICH"), 0) << "the rows reached the file";
        break;
    }
    const auto before = snapshot(device);
    if (c.setAside)
        boxes.expectMessage(std::string("re:^Accanto al database del palmare .*\\\\L682\\\\db_comu\\.db c'era un ") +
                            (c.kind == BesideCase::OtherLog ? "registro delle modifiche" : "salvataggio interrotto") +
                            " \\(" + c.setAside + "\\) di un altro database: non \xC3\xA8 stato applicato e una sua copia "
                            "\xC3\xA8 in .*/L682/estranei/" + c.setAside + "\\.\rSono stati recuperati i dati salvati "
                            "nel database\\. Il programma del palmare, al suo avvio, mette quel file da parte nella "
                            "cartella estranei accanto al database, senza applicarlo\\.$");
    expectReceipt("ricevuta41\\.pdf");
    // A file set aside: the closing box warns again, naming it on the card.
    // The own save rolled back: the closing box says so.
    boxes.expectMessage(c.kind == BesideCase::OwnLog ? std::string(kDone)
                        : c.setAside ? "re:^Recupero dati terminato con avvertimenti\\.\r\rFile messi da parte accanto ai "
                                       "database del palmare:\r.*\\\\L682\\\\" +
                                           std::string(c.setAside) + " \\(non applicato; eliminarlo dal palmare\\)$"
                                     : std::string("re:^Recupero dati terminato con avvertimenti\\.\r\r") + kRolledBack +
                                           "\r.*\\\\L682\\\\db_comu\\.db \\(salvataggio interrotto annullato\\)$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART"), (std::vector<std::string>{"A085000300012_", p1}));
    EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL"), (std::vector<std::string>{p1 + "|VIT"}));
    EXPECT_EQ(serverRows("PALMR_NORME_RILE", "ID_PART, CODI_NORMA"), (std::vector<std::string>{p1 + "|N01"}));
    EXPECT_EQ(snapshot(device), before) << "the card is only read";
    const fs::path local = palmare() / "L682";
    for (const char* suffix : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(local / ("db_comu.db" + std::string(suffix))));
    if (c.setAside) {
        EXPECT_EQ(readFile(local / "estranei" / c.setAside), readFile(card / "L682" / c.setAside));
    }
    if (c.kind != BesideCase::OwnSave) return;
    // The card back again, its journal still there: the rows again, and no word of the save.
    expectReceipt("ricevuta[0-9]+(_[0-9]+)?\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato, senza avveritmenti\\.(?![^]*annullat)[^]*$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL"), (std::vector<std::string>{p1 + "|VIT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Beside, CardJournalReturnTest,
    testing::Values(BesideCase{"OwnSaveMarked", true, BesideCase::OwnSave, nullptr},
                    BesideCase{"OwnSaveUnmarked", false, BesideCase::OwnSave, nullptr},
                    BesideCase{"EarlierJournalMarked", true, BesideCase::EarlierJournal, "db_comu.db-journal"},
                    BesideCase{"EarlierJournalUnmarked", false, BesideCase::EarlierJournal, "db_comu.db-journal"},
                    BesideCase{"OtherLogWithFrames", true, BesideCase::OtherLog, "db_comu.db-wal"},
                    BesideCase{"OwnLogWithCommittedRows", true, BesideCase::OwnLog, nullptr}),
    [](const testing::TestParamInfo<BesideCase>& info) { return std::string(info.param.name); });

// A return that rolls the handheld's save back and then stops, or is killed before its closing
// box, says nothing of the save: the next return of the same card tells of it, once.
TEST_F(HandheldReturnTest, ASaveRolledBackByAReturnThatStoppedIsToldByTheNext) {
    // The boxes since `from` that tell of the rolled-back save.
    const auto told = [&](std::size_t from) {
        std::size_t n = 0;
        for (std::size_t i = from; i < boxes.messages.size(); ++i)
            n += boxes.messages[i].text.find("salvataggio interrotto annullato") != std::string::npos;
        return n;
    };
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    const std::vector<Case> cases = {
        {"a server that cannot tell the inspections' dates",
         [&] {
             serverSql("ALTER TABLE PALM_SCARICHI RENAME TO PALM_SCARICHI_VIA");
             const std::size_t before = boxes.messages.size();
             returnFrom();
             ASSERT_EQ(boxes.messages.size(), before + 1);
             EXPECT_THAT(boxes.messages.back().text,
                         testing::StartsWith("Recupero dati interrotto al passo \"Incrocio FOTO-RILEVAZIONI\""));
             EXPECT_EQ(told(before), 0u);
             serverSql("ALTER TABLE PALM_SCARICHI_VIA RENAME TO PALM_SCARICHI");
         }},
        {"killed once its pending database was written", [&] { ASSERT_TRUE(killedAt("pending")); }},
        {"killed during its upload", [&] { ASSERT_TRUE(killedAt("upload")); }},
    };
    boxes.acceptAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearReturnTables();
        fs::remove_all(server->uploadsDir() / "DEMO");
        fs::remove_all(fs::path(DataFolder) / "tmp" / "fotoc");
        fs::remove_all(palmare());  // the station's word of the saves it told of, with the rest
        fs::remove_all(device);
        makeCard(41);
        stopInsideSave(card / "L682" / "db_comu.db", "DELETE FROM UTIL_RILE; DELETE FROM PART_DICH");
        c.stop();
        std::size_t before = boxes.messages.size();
        returnFrom();
        EXPECT_THAT(boxes.messages.back().text, testing::StartsWith("Recupero dati terminato"));
        EXPECT_EQ(told(before), 1u) << "the return that went through tells of the save";
        before = boxes.messages.size();
        returnFrom();
        EXPECT_EQ(told(before), 0u) << "the same save told twice";
        EXPECT_EQ(serverRows("PALMR_UTIL_RILE", "ID_PART, CODI_UTIL"),
                  (std::vector<std::string>{testing_support::idPart("L682", 7, "00045", "") + "|VIT"}));
    }
}

// A journal the station holds beside its copy from an earlier card (a return cut short) belongs
// to another database: it is never rolled into this card's, which is read as it stands.
TEST_F(HandheldReturnTest, AJournalLeftOnTheStationIsNotAppliedToTheNextCard) {
    const fs::path l682 = card / "L682" / "db_comu.db", earlier = home / "earlier" / "db_comu.db";
    const fs::path local = palmare() / "L682";
    fs::create_directories(earlier.parent_path());
    fs::copy_file(l682, earlier);
    stopInsideSave(earlier, "DELETE FROM NORME_RILE");
    fs::create_directories(local);
    fs::copy_file(earlier.string() + "-journal", local / "db_comu.db-journal");
    writeFile(local / "db_comu.db-shm", "the index of another log");
    // This card: the violation deleted and another saved whole.
    sqlite3* db = HandheldSql::Open(l682, HandheldSql::OpenMode::ReadWrite);
    ASSERT_EQ(HandheldSql::Execute(db, "DELETE FROM NORME_RILE"), "");
    ASSERT_EQ(HandheldSql::Execute(db, "INSERT INTO NORME_RILE VALUES (?, 'N02', 1)",
                                   {testing_support::idPart("L682", 7, "00045", "")}),
              "");
    HandheldSql::Close(db);

    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_NORME_RILE", "CODI_NORMA"), (std::vector<std::string>{"N02"}));
    EXPECT_FALSE(fs::exists(local / "db_comu.db-journal"));
    EXPECT_FALSE(fs::exists(local / "db_comu.db-shm"));
}

// A sign-on user's station whose session the server ended (its idle limit, a restart): the
// return signs the user on again through the sign-on server, as the login does, and goes on; a
// wrong password is told as one, and a typed user signs in with the credentials alone.
TEST_F(HandheldReturnTest, ASignOnUserReturnsACardAfterTheServerEndedTheSession) {
    const fs::path servers = fs::path(DataFolder) / "servers.dat";
    writeFile(servers, readFile(servers) + "[SSO]\r\nSSODEMO=" + server->base() + "\r\n");
    serverSql("UPDATE PALM_SCARICHI SET UTENTE_SCARICO = 'VERDI' WHERE NUME_SCAR = 41");
    SessionRenewal::SetSignIn(StationLogin::SignIn);
    std::string why;
    bool refused = false;
    {
        SignOnSession login(server->base(), servers.string());
        ASSERT_TRUE(login.Open("VERDI", "verdi", why, refused)) << why;
    }
    CurrentUser = "VERDI";
    CurrentPassword = "verdi";
    UserRole = 1;
    server->endSessions();

    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 2u);

    EXPECT_FALSE(SessionRenewal::SignIn("VERDI", "verdy", why, refused));
    EXPECT_TRUE(refused) << why;
    // A typed user signs in with the credentials alone.
    server->endSessions();
    EXPECT_TRUE(SessionRenewal::SignIn("DEMO", "demo", why, refused)) << why;
    EXPECT_FALSE(SessionRenewal::SignIn("DEMO", "demi", why, refused));
    EXPECT_TRUE(refused) << why;
    SessionRenewal::SetSignIn({});
}

// A card of DEMO's download returned by ROSSI once another return dated its inspections (a second
// card of DEMO's package): the pending database and its photos wait at the station for DEMO, never
// in ROSSI's upload, until DEMO's upload sends them once at the server's dates.
TEST_F(HandheldReturnTest, ACardOfAnotherUsersDownloadWaitsForItsOwner) {
    logIn("ROSSI", "rossi", (home / "login.dat").string());
    CurrentUser = "ROSSI";
    // The server holds the inspections' dates already (a first return by their owner): the held
    // rows take them.
    serverSql("INSERT INTO PALMR_ISPEZIONI VALUES ('L682000700045_', 41, '20060303150000'), "
              "('A085000300012_', 41, '20060304090000')");
    boxes.expectMessage("re:^Recupero dati terminato con errori\\.[\\s\\S]*\r\rI dati dello scarico 41 sono dell'utente "
                        "DEMO: il server li accetta solo da DEMO\\.");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    const fs::path held = fs::path(HeldReturns::Folder(toload(), "DEMO"));
    const std::string n = std::to_string(RientraDatiForm().numrientro);
    EXPECT_TRUE(fs::exists(held / (n + "dbcomu.mdb")));
    for (const std::string f : {"L682" + n + "campo1.jpg", "L682" + n + "campo2.jpg", "A085" + n + "campo1.jpg"}) {
        EXPECT_TRUE(fs::exists(held / f)) << f;
        EXPECT_FALSE(fs::exists(sent() / f)) << f << " sent as ROSSI's";
    }
    EXPECT_TRUE(serverRows("PALMR_PART_DICH", "ID_PART").empty());
    EXPECT_TRUE(serverRows("PALMR_FOTO_RILE", "ID_PART").empty());

    logIn("DEMO", "demo", (home / "login.dat").string());
    CurrentUser = "DEMO";
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(fs::is_empty(toload()));
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART, DATA_LAV"),
              (std::vector<std::string>{"A085000300012_|20060304090000", "L682000700045_|20060303150000"}));
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
    EXPECT_EQ(readFile(sent() / ("L682" + n + "campo2.jpg")), "jpeg L682000700045002");
}

TEST_F(HandheldReturnTest, RefusalsBeforeAnythingStarts) {
    const auto before = snapshot(device);
    struct Case {
        const char* name;
        int entry;
        std::function<void()> arrange;
        const char* box;
    };
    const std::vector<Case> cases = {
        {"no card chosen", -1, [] {}, kNoCard},
        {"no return number", 0, [] { server->fault("error", "ORA-02289: sequence does not exist"); }, kNoNumber},
        {"an empty reply (-10)", 0, [] { serverSql("DELETE FROM DUAL"); }, kNoNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->resetLog();
        c.arrange();
        boxes.expectMessage(c.box);
        returnFrom(c.entry);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(RientraDatiForm().numrientro, 0);
        EXPECT_TRUE(copies().empty());
        EXPECT_FALSE(fs::exists(transit()));
        EXPECT_FALSE(fs::exists(home / "uploader.args"));
        EXPECT_EQ(snapshot(device), before);
        if (c.entry < 0) {
            EXPECT_TRUE(requestsWith("KEBOPALMC_SEQ").empty()) << "no number drawn";
        }
        serverSql("DELETE FROM DUAL; INSERT INTO DUAL VALUES ('X')");
    }
    EXPECT_FALSE(fs::exists(toload() / "-10dbcomu.mdb"));
}

TEST_F(HandheldReturnTest, TheReturnNumberNamesThePendingDatabase) {
    makeCard(99);  // no work list for the download: the upload leaves the database
    fs::create_directories(toload());
    writeFile(toload() / "123dbcomu.mdb", "an older file of the same name");
    boxes.expectMessage(kErrors);
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(snapshot(toload()).size(), 1u);
    EXPECT_EQ(rows(toload() / "123dbcomu.mdb", "SELECT COUNT(*) FROM COMUNI"), (std::vector<std::vector<std::string>>{{"2"}}));
    EXPECT_EQ(rows(toload() / "123dbcomu.mdb", "SELECT COUNT(*) FROM FOTO_RILE WHERE CARICATO IS NULL"),
              (std::vector<std::vector<std::string>>{{"3"}}));
    EXPECT_EQ(writeRequests(), 0u);
    EXPECT_FALSE(uploaderFile("uploader.args").empty()) << "the uploader starts after every return";
}

TEST_F(HandheldReturnTest, ReturnsThatStopLeaveNoPendingDatabaseAndSendNothing) {
    fs::create_directories(toload());
    {
        PendingDb earlier(toload() / "5dbcomu.mdb");
        earlier.db.execute("INSERT INTO PART_DICH (ID_PART, NUME_SCAR) VALUES ('H501000100001_', 99)");
    }
    const std::string earlier = readFile(toload() / "5dbcomu.mdb");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* box;
        bool cardStays;
    };
    const fs::path l682 = card / "L682" / "db_comu.db";
    const std::vector<Case> cases = {
        {"card removed mid-copy",
         [&] { useCopyProgram("n=$(grep -c . '" + (home / "copies.log").string() + "'); [ \"$n\" -ge 5 ] && rm -rf '" +
                              device.string() + "'"); },
         "re:^Recupero dati interrotto al passo \"Scarico foto di campo \\(1\\) \\[L682\\]\": RAPIFileCopy: dispositivo "
         "non collegato",
         false},
        {"a file missing on the card", [&] { fs::remove(card / "A085" / "db_comu.db"); },
         "re:^Recupero dati interrotto al passo \"Scarico db comunale \\[A085\\]\": RAPIFileCopy: origine inesistente",
         true},
        {"garbage db_comu.db", [&] { writeFile(l682, std::string(4096, 'x')); },
         "re:^Recupero dati interrotto al passo \"Elaboro particelle dichiarate \\[L682\\]\": Database del palmare non "
         "leggibile: .*/tmp/palmare/L682/db_comu\\.db",
         true},
        {"truncated db_comu.db", [&] { fs::resize_file(l682, fs::file_size(l682) / 3); },
         "re:^Recupero dati interrotto al passo \"Elaboro particelle dichiarate \\[L682\\]\": Database del palmare non "
         "leggibile",
         true},
        {"a journal the copy program will not read (a link out of the card)",
         [&] {
             writeFile(home / "outside-journal", "not the card's");
             fs::create_symlink(home / "outside-journal", l682.string() + "-journal");
         },
         "re:^Recupero dati interrotto al passo \"Scarico db comunale \\[L682\\]\": giornale del database non copiato: "
         "RAPIFileCopy: saltato: .*db_comu\\.db-journal \\(collegamento, non seguito\\); avviare il programma sul "
         "palmare e chiuderlo .*, poi ripetere il recupero\r",
         true},
        {"a main database without COMUNI",
         [&] {
             sqlite3* h = nullptr;
             sqlite3_open((card / "Pelagrino_ppc.db").c_str(), &h);
             sqlite3_exec(h, "DROP TABLE COMUNI", nullptr, nullptr, nullptr);
             sqlite3_close(h);
         },
         "re:^Recupero dati interrotto al passo \"Scarico db principale\": Database del palmare non leggibile", true},
        // The last case: the table comes back after the loop.
        {"a server that cannot tell the inspections' dates",
         [&] { serverSql("ALTER TABLE PALM_SCARICHI RENAME TO PALM_SCARICHI_VIA"); },
         "re:^Recupero dati interrotto al passo \"Incrocio FOTO-RILEVAZIONI\": date di lavorazione non lette dal server "
         "\\(.*PALM_SCARICHI",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(device);
        makeCard(41);
        useCopyProgram("");
        fs::remove(home / "copies.log");
        c.arrange();
        const auto before = snapshot(device);
        server->resetLog();
        boxes.expectMessage(c.box);
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(writeRequests(), 0u);
        EXPECT_EQ(snapshot(toload()), (std::map<std::string, std::string>{{"5dbcomu.mdb", earlier}}));
        EXPECT_FALSE(fs::exists(home / "uploader.args"));
        if (c.cardStays) {
            EXPECT_EQ(snapshot(device), before);
        }
        EXPECT_TRUE(serverRows("PALMR_PART_DICH", "ID_PART").empty());
        EXPECT_TRUE(RientraDatiForm().cmdTrasf.enabled());
        EXPECT_FALSE(RientraDatiForm().busy());
    }
    serverSql("ALTER TABLE PALM_SCARICHI_VIA RENAME TO PALM_SCARICHI");
}

TEST_F(HandheldReturnTest, APendingDatabaseThatCannotBeWrittenLeavesNoHalfFile) {
    fs::remove_all(toload());
    writeFile(toload(), "a file where the folder should be");
    boxes.expectMessage("re:^Recupero dati interrotto al passo \"Preparo db per caricamento\": database di caricamento");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(writeRequests(), 0u);
    EXPECT_FALSE(fs::exists(home / "uploader.args"));
    EXPECT_EQ(readFile(toload()), "a file where the folder should be");
    auto waiting = snapshot(fs::path(DataFolder) / "tmp" / "fotoc" / "upload");
    waiting.erase("leggimi.txt");
    EXPECT_TRUE(waiting.empty()) << "the photos went back";
    EXPECT_TRUE(fs::exists(palmare() / "L682" / "photo" / "L682000700045002.jpg"));
    EXPECT_TRUE(fs::exists(palmare() / "L682" / "photo" / "L682000700045002.dat"));
}

// The card's photos on their way to the server: what the server's uploads folder holds for the
// photo rows it has.
// The photos (*.jpg) in `folder`, by name.
std::vector<std::string> photosIn(const fs::path& folder);

class PhotoArrivalTest : public HandheldReturnTest {
protected:
    // The files of each photo row the server holds, as its uploads folder for `user` keeps them;
    // the info files only when missing.
    static std::map<std::string, std::string> photosOnServer(const std::string& user) {
        std::map<std::string, std::string> out;
        for (const std::string& r : serverRows("PALMR_FOTO_RILE", "FILENAME")) {
            const fs::path photo = server->uploadsDir() / user / (r + ".jpg");
            out[r + ".jpg"] = fs::exists(photo) ? readFile(photo) : "<missing>";
            if (!fs::exists(server->uploadsDir() / user / (r + ".DAT"))) out[r + ".DAT"] = "<missing>";
        }
        return out;
    }
    // The photos of the test card (makeCard) as the server should hold them, named as return `n`
    // names them.
    static std::map<std::string, std::string> cardPhotosAs(int n) {
        const std::string r = std::to_string(n);
        return {{"A085" + r + "campo1.jpg", "jpeg A085000300012001"},
                {"L682" + r + "campo1.jpg", "jpeg L682000700045001"},
                {"L682" + r + "campo2.jpg", "jpeg L682000700045002"}};
    }
    // The real uploader in the program folder, for DEMO.
    void useRealUploader() {
        fs::remove(fs::path(DataFolder) / "loadfoto");
        fs::copy_file(LOADFOTO_PATH, fs::path(DataFolder) / "loadfoto");
        CurrentPassword = "demo";
    }
    fs::path upload() const { return fs::path(DataFolder) / "tmp" / "fotoc" / "upload"; }
    // The inspections of the test card on the server, as another user's return finds them: the
    // rows of DEMO's download then wait for DEMO with their photos moved to the upload folder first.
    static void inspectionsOnTheServer() {
        serverSql("INSERT INTO PALMR_ISPEZIONI VALUES ('L682000700045_', 41, '20060303150000'), "
                  "('A085000300012_', 41, '20060304090000')");
    }
    // The card returned by ROSSI once DEMO's inspections are on the server: it waits for DEMO.
    // The photos in DEMO's held folder.
    std::vector<std::string> returnHeldForDemo() {
        inspectionsOnTheServer();
        logIn("ROSSI", "rossi", (home / "login.dat").string());
        CurrentUser = "ROSSI";
        boxes.expectMessage("re:^Recupero dati terminato con errori\\.[\\s\\S]*I dati dello scarico 41 sono dell'utente DEMO");
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        return photosIn(HeldReturns::Folder(toload(), "DEMO"));
    }
    // The card's first return (receipt ricevuta41) with the rows on the server and its 3 photos
    // left waiting by the uploader, `why` (a regular expression) in the box.
    void returnLeavingThePhotos(const std::string& why) {
        expectReceipt("ricevuta41\\.pdf");
        boxes.expectMessage("re:^Recupero dati terminato con errori\\.\r\rUtilizzare il comando --> 'Chiudi scarichi "
                            "precedenti'\r[^\r]*\r\rFoto in attesa di invio al server: 3\\. " + why + "$");
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
    }
};

// A user of the sign-on server: the station signed on as its login does, the real uploader signs
// on the same way and the photos reach the server as that user's; an uploader that fails is told
// in the box with the photos still waiting, and "Chiudi scarichi precedenti" sends them.
TEST_F(PhotoArrivalTest, ASignOnUsersPhotosReachTheServer) {
    const fs::path servers = fs::path(DataFolder) / "servers.dat";
    const std::string settings = readFile(servers);
    writeFile(servers, settings + "[SSO]\r\nSSODEMO=" + server->base() + "\r\n");
    ornik_sso_setsettings(servers.string());
    const std::int32_t h = ornik_sso_fillsrv("SSODEMO", "sso", server->base(), "qlxJsSDO", "");
    ASSERT_EQ(ornik_sso_login(h, "VERDI", "verdi", "BACK OFFICE"), 0) << ornik_sso_lasterror();
    ASSERT_NE(remote::HttpDownloadFile(server->base() + "qlxJsSDO", (home / "login.dat").string(), "",
                                       ornik_sso_taketicket(), remote::Fetch::Login),
              0);
    useRealUploader();
    CurrentUser = "VERDI";
    CurrentPassword = "verdi";
    serverSql("UPDATE PALM_SCARICHI SET UTENTE_SCARICO = 'VERDI' WHERE NUME_SCAR = 41");  // the card is VERDI's download

    // The sign-on server missing from servers.dat when the uploader runs: it cannot sign on.
    writeFile(servers, settings);
    returnLeavingThePhotos("Invio delle foto non riuscito: Server di single sign-on non configurato: SSODEMO");
    EXPECT_EQ(waitingIn(upload()).size(), 6u);

    writeFile(servers, settings + "[SSO]\r\nSSODEMO=" + server->base() + "\r\n");
    boxes.expectMessage(kDone);
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(waitingIn(upload()).empty());
    EXPECT_EQ((photosOnServer("VERDI")), cardPhotosAs(123));
    ornik_sso_closesrv(h);
}

// An upload folder that refuses the photos (a file in its place, a folder the station may not
// write): they are neither sent nor entered in the ledger, the box names them, and the next
// return of the card, once the folder takes them, sends them.
TEST_F(PhotoArrivalTest, PhotosTheUploadFolderRefusesComeWithTheNextReturn) {
    useRealUploader();
    const fs::path upload = this->upload();
    struct Case {
        const char* name;
        std::function<void()> refuse;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a file where the folder should be",
         [&] {
             fs::remove_all(upload);
             writeFile(upload, "not a folder");
         },
         "la cartella di invio non accetta file"},
        {"a folder the station may not write", [&] { fs::permissions(upload, fs::perms::owner_read | fs::perms::owner_exec); },
         "la cartella di invio non accetta file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).find("may not write") != std::string::npos && ::geteuid() == 0) continue;  // root writes anyway
        clearReturnTables();
        fs::remove_all(server->uploadsDir() / "DEMO");
        fs::remove(ReturnLedger::Path());
        fs::remove_all(upload);
        fs::create_directories(upload);
        for (const char* r : {"ricevuta41.pdf", "ricevuta41_1.pdf"}) fs::remove(palmare() / r);
        c.refuse();
        const std::string named = std::string(" \\(") + c.reason + "\\)";
        expectReceipt("ricevuta41\\.pdf");
        boxes.expectMessage("re:^Recupero dati terminato con errori\\.\r\rFoto non spostate nella cartella di invio, "
                            "non caricate \\(il prossimo rientro della scheda le riprende\\):\r"
                            "L682000700045001\\.jpg" + named + "\rL682000700045002\\.jpg" + named +
                            "\rA085000300012001\\.jpg" + named + "$");
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(serverRows("PALMR_FOTO_RILE", "FILENAME").empty()) << "no row of a photo the server will not get";
        EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 2u) << "the rows go";
        EXPECT_TRUE(fs::is_empty(toload()));

        std::error_code ec;
        fs::permissions(upload, fs::perms::owner_all, ec);
        fs::remove_all(upload);
        fs::create_directories(upload);
        expectReceipt("ricevuta41_1\\.pdf");
        boxes.expectMessage(storedBefore(0));
        returnFrom();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(RientraDatiForm().numrientro));
        EXPECT_TRUE(waitingIn(upload).empty());
    }
}

// A station whose waiting photos were lost with its working folders (program folder deleted or
// reinstalled), then the card again: the server holds the photos' rows from the first return,
// and their files now reach it under the names of those rows.
TEST_F(PhotoArrivalTest, PhotosLostWithTheStationReachTheServerWithTheCardAgain) {
    useUploader("exit 1");  // sends nothing
    returnLeavingThePhotos("Il programma di invio delle foto \xC3\xA8 terminato con il codice 1\\.");

    fs::remove_all(fs::path(DataFolder) / "tmp");
    for (const char* f : {"fglc", "palmare/toload", "fotoc/upload"}) fs::create_directories(fs::path(DataFolder) / "tmp" / f);
    useRealUploader();
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(storedBefore(3));
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(123)) << "under the names of the first return";
    EXPECT_TRUE(waitingIn(upload()).empty());
}

// The same, with the server's answer to which name it holds a photo under cut on the card's
// return: the photo waits for that name, and no uploader sends it under a second one; "Chiudi
// scarichi precedenti" then sends each photo under the name of its row.
TEST_F(PhotoArrivalTest, APhotoWhoseStoredNameWasNotAnsweredWaitsForIt) {
    fs::remove_all(server->uploadsDir() / "DEMO");
    useUploader("exit 1");  // sends nothing
    returnLeavingThePhotos("Il programma di invio delle foto \xC3\xA8 terminato con il codice 1\\.");

    fs::remove_all(fs::path(DataFolder) / "tmp");
    for (const char* f : {"fglc", "palmare/toload", "fotoc/upload"}) fs::create_directories(fs::path(DataFolder) / "tmp" / f);
    useRealUploader();
    // After the last row before the photos: the next query asks the first photo's stored name.
    static int rows;
    rows = 0;
    frmRientraDati::PhaseReached = [](const char* step) {
        if (std::string_view(step) == "upload" && ++rows == 5) server->fault("status", "500", "select");
    };
    boxes.acceptAll();
    returnFrom();
    frmRientraDati::PhaseReached = nullptr;
    EXPECT_THAT(boxes.messages.back().text, testing::StartsWith("Recupero dati terminato con errori."));
    const std::string second = std::to_string(RientraDatiForm().numrientro);
    for (const auto& [name, bytes] : snapshot(server->uploadsDir() / "DEMO"))
        EXPECT_EQ(name.find(second + "campo"), std::string::npos) << name << " sent under a name no row has";

    RientraDatiForm().Command2.click();
    EXPECT_THAT(boxes.messages.back().text, testing::StartsWith("Recupero dati terminato, senza avveritmenti."));
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(123));
    EXPECT_EQ(snapshot(server->uploadsDir() / "DEMO").size(), 6u) << "each photo and info file under one name";
    EXPECT_TRUE(fs::is_empty(toload()));
    EXPECT_TRUE(waitingIn(upload()).empty());
}

// `text` as it stands inside a regular expression of the scripted boxes.
std::string literally(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> photosIn(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".jpg") out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A card of DEMO's download returned by ROSSI waits for DEMO; DEMO's upload meets an upload
// folder that refuses its files: the photos leave the database, the ledger and the held folder,
// the box names them, and the next return of the card sends each of them once.
TEST_F(PhotoArrivalTest, HeldPhotosTheOwnersUploadFolderRefusesComeWithTheNextReturn) {
    ASSERT_EQ(returnHeldForDemo().size(), 3u);
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");

    logIn("DEMO", "demo", (home / "login.dat").string());
    CurrentUser = "DEMO";
    useRealUploader();
    fs::remove_all(upload());
    writeFile(upload(), "not a folder");
    const std::string refused = "\\.jpg \\(la cartella di invio non accetta file\\)";
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato con errori\\.[\\s\\S]*Foto non spostate nella cartella di invio, non "
                        "caricate \\(il prossimo rientro della scheda le riprende\\):\r(L682|A085)[0-9]+campo[12]" + refused + "\r");
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(serverRows("PALMR_FOTO_RILE", "FILENAME").empty()) << "no row of a photo the server will not get";
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 2u);
    EXPECT_TRUE(photosIn(held).empty()) << "no copy named by no database";
    EXPECT_TRUE(photosIn(toload()).empty());

    fs::remove(upload());
    fs::create_directories(upload());
    expectReceipt("ricevuta41_1\\.pdf");
    boxes.expectMessage(storedBefore(0));
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(RientraDatiForm().numrientro));
    EXPECT_TRUE(waitingIn(upload()).empty());
}

// A card of DEMO's download returned by ROSSI before the server holds any of its inspections: the
// server takes their dates from DEMO only, so the return is not stopped but waits for DEMO with its
// photos, and DEMO's upload sends every row and photo once.
TEST_F(PhotoArrivalTest, AColleaguesFirstReturnWaitsForTheOwner) {
    logIn("ROSSI", "rossi", (home / "login.dat").string());
    CurrentUser = "ROSSI";
    boxes.expectMessage("re:^Recupero dati terminato con errori\\.[\\s\\S]*I dati dello scarico 41 sono dell'utente DEMO");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(photosIn(HeldReturns::Folder(toload(), "DEMO")).size(), 3u);
    EXPECT_TRUE(serverRows("PALMR_ISPEZIONI", "ID_PART").empty());
    const int returned = RientraDatiForm().numrientro;

    logIn("DEMO", "demo", (home / "login.dat").string());
    CurrentUser = "DEMO";
    useRealUploader();
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 2u);
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(returned));
    EXPECT_TRUE(waitingIn(upload()).empty());
}

// A card of DEMO's download returned by ROSSI waits for DEMO; when DEMO's upload runs, another
// file waits in the upload folder under a held photo's name: that photo is refused and named, the
// server gets neither its row nor that file as it, and the next return of the card sends it once.
TEST_F(PhotoArrivalTest, AnotherFileUnderAHeldPhotosNameIsNotSentAsThatPhoto) {
    const std::vector<std::string> held = returnHeldForDemo();
    ASSERT_EQ(held.size(), 3u);

    logIn("DEMO", "demo", (home / "login.dat").string());
    CurrentUser = "DEMO";
    useRealUploader();
    const std::string taken = held.front();
    writeFile(upload() / taken, "another file");
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato con errori\\.[\\s\\S]*Foto non spostate nella cartella di invio, non "
                        "caricate \\(il prossimo rientro della scheda le riprende\\):\r" + literally(taken) +
                        " \\(un file con lo stesso nome attende gi\xC3\xA0 nella cartella di invio\\)");
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    const std::string stem = fs::path(taken).stem().string();
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 2u);
    for (const std::string& r : serverRows("PALMR_FOTO_RILE", "FILENAME")) EXPECT_NE(r, stem) << "a row of a photo not sent";

    fs::remove(upload() / taken);
    expectReceipt("ricevuta41_1\\.pdf");
    boxes.expectMessage(storedBefore(2));
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);
    for (const auto& [name, bytes] : photosOnServer("DEMO")) EXPECT_NE(bytes, "another file") << name;
    EXPECT_TRUE(waitingIn(upload()).empty());
}

// A file where DEMO's held folder goes: set aside beside itself and named in the box; the
// database and its photos wait for DEMO all the same, ROSSI's uploader sends none of them and
// DEMO's sends them all.
TEST_F(PhotoArrivalTest, AFileInPlaceOfTheHeldFolderIsSetAsideAndThePhotosWaitForTheirOwner) {
    inspectionsOnTheServer();
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");
    writeFile(held, "in the way");
    logIn("ROSSI", "rossi", (home / "login.dat").string());
    CurrentUser = "ROSSI";
    useRealUploader();
    CurrentPassword = "rossi";
    boxes.expectMessage("re:^Recupero dati terminato con errori\\.[\\s\\S]*\r\rCartella dei dati di rientro in attesa di DEMO "
                        "non leggibile, messa da parte come " + literally(held.string()) + "\\.danneggiato\\.[\\s\\S]*I dati "
                        "dello scarico 41 sono dell'utente DEMO");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(readFile(held.string() + ".danneggiato"), "in the way");
    EXPECT_EQ(photosIn(held).size(), 3u);
    EXPECT_TRUE(photosIn(server->uploadsDir() / "ROSSI").empty()) << "sent as ROSSI's";

    logIn("DEMO", "demo", (home / "login.dat").string());
    CurrentUser = "DEMO";
    CurrentPassword = "demo";
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(RientraDatiForm().numrientro));
    EXPECT_TRUE(photosIn(server->uploadsDir() / "ROSSI").empty());
}

// A card of DEMO's download returned by ROSSI twice while its hold fails (another file under a
// photo's name in DEMO's held folder): the second return finds the card's copies of the photos
// in the station's photo folder, and ROSSI's uploader still sends none of them; DEMO's upload
// then sends each once.
TEST_F(PhotoArrivalTest, AHoldThatFailsTwiceKeepsTheOwnersPhotosFromThisUsersUploader) {
    fs::remove_all(server->uploadsDir() / "ROSSI");
    fs::remove_all(server->uploadsDir() / "DEMO");
    inspectionsOnTheServer();
    logIn("ROSSI", "rossi", (home / "login.dat").string());
    CurrentUser = "ROSSI";
    useRealUploader();
    CurrentPassword = "rossi";
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");
    fs::create_directories(held);
    writeFile(held / "L682123campo1.jpg", "another photo");
    boxes.acceptAll();
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        returnFrom();
        EXPECT_THAT(boxes.messages.back().text,
                    testing::HasSubstr("123dbcomu.mdb: il database non \xC3\xA8 stato messo da parte per DEMO"));
        EXPECT_TRUE(testing_support::waitUntil([&] { return !running(fs::path(DataFolder) / "loadfoto"); }));
        EXPECT_TRUE(snapshot(server->uploadsDir() / "ROSSI").empty()) << "sent as ROSSI's";
    }

    fs::remove(held / "L682123campo1.jpg");
    logIn("DEMO", "demo", (home / "login.dat").string());
    CurrentUser = "DEMO";
    CurrentPassword = "demo";
    RientraDatiForm().Command2.click();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !running(fs::path(DataFolder) / "loadfoto"); }));
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(123));
    EXPECT_TRUE(snapshot(server->uploadsDir() / "ROSSI").empty());
}

// A file no return put in the upload folder: the uploader leaves it where it is and the box names
// it, under a warning (no "Chiudi scarichi precedenti" sends it); the return's photos go.
TEST_F(PhotoArrivalTest, AFileNoReturnPutInTheUploadFolderStaysThereNamed) {
    useRealUploader();
    const fs::path foreign = fs::path(DataFolder) / "tmp" / "fotoc" / "upload" / "L682999campo1.jpg";
    writeFile(foreign, "a file no return put here");
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato con avvertimenti\\.\r\rFile nella cartella di invio delle foto che "
                        "il registro dei rientri della postazione non nomina, lasciati dove sono e non inviati \\(" +
                        literally(foreign.parent_path().string()) + "\\): L682999campo1\\.jpg\\.$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(123));
    EXPECT_EQ(readFile(foreign), "a file no return put here");
    EXPECT_FALSE(fs::exists(server->uploadsDir() / "DEMO" / "L682999campo1.jpg"));
}

// The box of a return that stopped names a ledger it set aside, and never says the return went on;
// the photos a card brings again are counted without a count of no rows.
TEST_F(PhotoArrivalTest, TheBoxesSayOnlyWhatTheReturnDid) {
    writeFile(ReturnLedger::Path(), std::string(4096, 'x'));
    serverSql("ALTER TABLE PALM_SCARICHI RENAME TO PALM_SCARICHI_VIA");
    boxes.expectMessage("re:^Recupero dati interrotto al passo \"Incrocio FOTO-RILEVAZIONI\"(?![^]*prosegue)[^]*"
                        "Registro dei rientri della postazione non leggibile, messo da parte come " +
                        literally(ReturnLedger::Path().string()) + "\\.danneggiato\\.$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    serverSql("ALTER TABLE PALM_SCARICHI_VIA RENAME TO PALM_SCARICHI");

    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage(kDone);
    returnFrom();
    clearReturnTables();
    expectReceipt("ricevuta41_1\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto "
                        "erano gi\xC3\xA0 state recuperate da un rientro precedente e non sono state aggiunte di nuovo\\.$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
}

// A ledger that cannot be read: set aside beside itself and named in the box, and the return goes
// on by the server's rows and store; the same card again then adds nothing, and a pending
// database still goes with "Chiudi scarichi precedenti" past a ledger damaged once more.
TEST_F(PhotoArrivalTest, ADamagedLedgerIsSetAsideAndNoReturnWaitsForIt) {
    useRealUploader();
    const std::string junk(4096, 'x');
    writeFile(ReturnLedger::Path(), junk);
    const std::string setAside = "\r\rRegistro dei rientri della postazione non leggibile, messo da parte come " +
                                 literally(ReturnLedger::Path().string()) + "\\.danneggiato";
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato con avvertimenti\\." + setAside +
                        "\\. Il rientro prosegue secondo i dati del server\\.$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(readFile(ReturnLedger::Path().string() + ".danneggiato"), junk);
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(123));

    expectReceipt("ricevuta41_1\\.pdf");
    boxes.expectMessage(storedBefore(3));
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME").size(), 3u);

    // A pending database of a return whose upload was cut, then the ledger damaged again.
    clearReturnTables();
    fs::remove_all(server->uploadsDir() / "DEMO");
    fs::remove(ReturnLedger::Path());
    static bool refused;
    refused = false;
    frmRientraDati::PhaseReached = [](const char* step) {
        if (std::string_view(step) == "upload" && !std::exchange(refused, true)) server->fault("status", "500");
    };
    expectReceipt("ricevuta41_2\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato con errori\\.\r\rUtilizzare il comando --> 'Chiudi scarichi precedenti'");
    returnFrom();
    frmRientraDati::PhaseReached = nullptr;
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_FALSE(fs::is_empty(toload()));
    writeFile(ReturnLedger::Path(), junk);
    expectReceipt("ricevuta41_3\\.pdf");
    boxes.expectMessage("re:^Recupero dati terminato con avvertimenti\\." + setAside + "2\\.");
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(fs::is_empty(toload()));
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART").size(), 2u);
    EXPECT_EQ((photosOnServer("DEMO")), cardPhotosAs(RientraDatiForm().numrientro));
}

// A card of a download its owner cancelled: the server has no province for it, so nothing of
// its rows goes and its database waits; the box says so, and that its photos went.
TEST_F(PhotoArrivalTest, ACardOfACancelledDownloadIsToldInTheBox) {
    fs::remove_all(server->uploadsDir() / "DEMO");  // what earlier tests sent
    useRealUploader();
    fs::remove_all(server->uploadsDir() / "DEMO");  // the server lives across tests: its store holds earlier ones' photos
    serverSql("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = 41; UPDATE KEBOPLAV SET NUME_SCAR_PALM = NULL WHERE "
              "NUME_SCAR_PALM = 41");
    boxes.expectMessage("re:^Recupero dati terminato con errori\\.\r\rUtilizzare il comando[^\r]*\r[^\r]*\r\r123dbcomu\\.mdb: "
                        "lo scarico 41 non ha una provincia di riferimento sul server \\(\xC3\xA8 stato annullato con "
                        "'Annulla uno scarico'\\?\\): i suoi dati non sono stati inviati e restano in attesa su questa "
                        "postazione; le sue foto sono state prese e vanno al server\\.$");
    returnFrom();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(serverRows("PALMR_PART_DICH", "ID_PART").empty());
    EXPECT_TRUE(fs::exists(toload() / "123dbcomu.mdb"));
    EXPECT_EQ(photosIn(server->uploadsDir() / "DEMO").size(), 3u);
}

}  // namespace
}  // namespace returns_test
