// The photos of a return and the work dates: the info-file name table, the scramble against the
// handheld's writer, the import of a fixture folder (two photos of one parcel, an info file alone,
// a duplicate, a photo alone, a hostile line, a move that fails, photos named from the handheld demo
// package's parcels), and the date stamping.
#include <algorithm>
#include <fstream>
#include <set>

#include "exchange/demo/DemoPackage.h"
#include "exchange/returns/FieldPhotoFiles.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/returns/UtilityVariePhoto.h"
#include "foundation/text/UtilityVarie.h"
#include "handheld/inspection/FieldPhotos.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/package/PhotoRecord.h"
#include "handheld/inspection/ParcelWork.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/package/PhotoInfo.h"
#include "tests/exchange/returns/ReceiptFixture.h"

namespace returns_test {
namespace {

using FieldPhotoFiles::InfoName;

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.insert(it->path().filename().string());
    return out;
}

TEST(FieldPhotoNames, ReadByPosition) {
    struct Case {
        std::string name;
        bool ok;
        std::string idPart;
        int number;
    };
    const std::string key = "A123" "0007" "00045";
    const std::vector<Case> cases = {
        {key + "001.dat", true, key + "_", 1},        // 16: no sub
        {key + "_002.DAT", true, key + "_", 2},       // 17 with "_"
        {key + "AB007.dat", true, key + "AB", 7},     // 18: two-character sub, "007" is 7
        {key + "ABC999.Dat", true, key + "ABC", 999},  // 19
        {key + "A010.dat", true, key + "A", 10},
        {key + "ABCD001.dat", true, key + "ABCD", 1},    // 20: the widest subs a download carries
        {key + "AB_CD002.dat", true, key + "AB_CD", 2},  // 21
        {key + "ABCDEF001.dat", false, "", 0},           // a sub of six
        {"A123000745001.dat", false, "", 0},           // an unpadded parcel no package names: too short
        {key + "00A.dat", false, "", 0},               // number not three digits
        {key + "001.jpg", false, "", 0},
        {"..\\x" "0007" "00045001.dat", false, "", 0},
        {"A1/3" "0007" "00045001.dat", false, "", 0},
        {"A123" "00x7" "00045001.dat", false, "", 0},
        {"A123" "0007" "00-45001.dat", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoName n;
        ASSERT_EQ(FieldPhotoFiles::ParseInfoName(c.name, n), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(n.idPart, c.idPart);
        EXPECT_EQ(n.number, c.number);
        EXPECT_EQ(n.code, "A123");
        EXPECT_EQ(n.stem, c.name.substr(0, c.name.size() - 4));
    }
}

// The parcels of the package name their photos whatever the widths of parcel and sub; a name of
// no parcel of the package is read by position.
TEST(FieldPhotoNames, ParcelsOfThePackageGiveTheirKeys) {
    FieldPhotoFiles::ParcelPrefixes known;
    FieldPhotoFiles::AddParcel(known, "A1230007045_", "");      // an unpadded parcel, no sub
    FieldPhotoFiles::AddParcel(known, "A1230007045A", "A");     // the same with a sub
    FieldPhotoFiles::AddParcel(known, "A123000700045_", " ");  // a blank sub
    FieldPhotoFiles::AddParcel(known, "A1230007000451234", "1234");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A1230007045001.dat", "A1230007045_"},
        {"a1230007045a002.DAT", "A1230007045A"},
        {"A123000700045003.dat", "A123000700045_"},
        {"A1230007000451234004.dat", "A1230007000451234"},
        {"A123000700046XY005.dat", "A123000700046XY"},  // not in the package: by position
    };
    for (const auto& [name, idPart] : cases) {
        SCOPED_TRACE(name);
        InfoName n;
        ASSERT_TRUE(FieldPhotoFiles::ParseInfoName(name, n, &known));
        EXPECT_EQ(n.idPart, idPart);
    }
    InfoName n;
    EXPECT_FALSE(FieldPhotoFiles::ParseInfoName("A1230007045.dat", n, &known)) << "no photo number";
}

TEST(FieldPhotoNames, HandheldInfoFileReadsBack) {
    testing_support::TempDir dir;
    // The X line's end falls on an even position, line 1's on an odd one.
    const fs::path info = dir.path() / "x.dat";
    writeFile(info, FieldPhotos::InfoFileText("20060303140509", 512345.123456, 4512345.5, -10, "AG001"));
    FieldPhotoFiles::InfoValues v;
    std::string why;
    ASSERT_TRUE(FieldPhotoFiles::ReadInfoFile(info.string(), v, why)) << why;
    EXPECT_EQ(v.stamp, "20060303140509");
    EXPECT_DOUBLE_EQ(v.x, 512345.123456);
    EXPECT_DOUBLE_EQ(v.y, 4512345.5);
    EXPECT_EQ(v.heading, -10);

    EXPECT_EQ(UtilityVarie::UnscrambleLine(PhotoInfo::kScrambleKey, ""), "");
    std::string all;
    for (int c = 0x20; c < 0x7f; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(UtilityVarie::UnscrambleLine(PhotoInfo::kScrambleKey, FieldPhotos::ScrambleLine(all)), all);
    EXPECT_EQ(UtilityVarie::UnscrambleLine(PhotoInfo::kScrambleKey, FieldPhotos::ScrambleLine(" " + all)), " " + all);
}

TEST(FieldPhotoNames, DamagedInfoFilesAreRefused) {
    testing_support::TempDir dir;
    const auto lines = [](std::vector<std::string> l) {
        std::string out;
        for (const auto& s : l) out += FieldPhotos::ScrambleLine(s) + "\r\n";
        return out;
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"three lines", lines({"20060303140509", "1", "2"})},
        {"hostile X", lines({"20060303140509", "1,2); DELETE FROM FOTO_RILE; --", "2", "3"})},
        {"short date", lines({"2006030314", "1", "2", "3"})},
        {"letters in the date", lines({"2006O303140509", "1", "2", "3"})},
        {"infinite Y", lines({"20060303140509", "1", "inf", "3"})},
        {"heading past 32 bits", lines({"20060303140509", "1", "2", "99999999999"})},
        {"empty", ""},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        writeFile(dir.path() / "x.dat", text);
        FieldPhotoFiles::InfoValues v;
        std::string why;
        EXPECT_FALSE(FieldPhotoFiles::ReadInfoFile((dir.path() / "x.dat").string(), v, why));
        EXPECT_FALSE(why.empty());
    }
    FieldPhotoFiles::InfoValues v;
    std::string why;
    writeFile(dir.path() / "x.dat", lines({"20060303140509999", "1.5", "-2", "  45 gradi", "AG1"}));
    ASSERT_TRUE(FieldPhotoFiles::ReadInfoFile((dir.path() / "x.dat").string(), v, why)) << why;
    EXPECT_EQ(v.stamp, "20060303140509");
    EXPECT_EQ(v.heading, 45);
    writeFile(dir.path() / "x.dat", lines({"20060303140509", "1", "2", "nord"}));
    ASSERT_TRUE(FieldPhotoFiles::ReadInfoFile((dir.path() / "x.dat").string(), v, why));
    EXPECT_EQ(v.heading, 0);
}

class FieldPhotoImportTest : public ReturnTest {
protected:
    void SetUp() override {
        ReturnTest::SetUp();
        transit = localdb::Database::create(fs::path(TempFolder) / "palmdb.mdb");
        modMain::CreateMainDbTables(0, &transit);
        modMain::CreateComuneDbTables(0, &transit);
        folder = palmare() / "A123" / "photo";
        fs::create_directories(folder);
        upload = home / "tmp" / "fotoc" / "upload";
        RientraDatiForm().numrientro = 45;
    }
    void TearDown() override {
        transit.close();
        ReturnTest::TearDown();
    }
    // A photo as the handheld leaves it: the JPEG (when `jpg`) and its info file.
    void photo(const std::string& stem, const std::string& stamp, double x, long heading, bool jpg = true) {
        if (jpg) writeFile(folder / (stem + ".jpg"), "jpeg " + stem);
        writeFile(folder / (stem + ".dat"), FieldPhotos::InfoFileText(stamp, x, x + 1, heading, "AG001"));
    }
    std::vector<std::vector<std::string>> fotoRows() {
        std::vector<std::vector<std::string>> out;
        auto rs = transit.openRecordset("SELECT ID_PART, PROG_FOTO, FILENAME, DATA_LAV, COORDX, COORDY, ANGOLO, FOTOEFF, "
                                        "CARICATO FROM FOTO_RILE ORDER BY FILENAME",
                                        localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) {
            std::vector<std::string> r;
            for (int i = 0; i < rs.fieldCount(); ++i) r.push_back(rs.field(i).isNull() ? "<null>" : rs.field(i).toString());
            out.push_back(r);
        }
        return out;
    }
    localdb::Database transit;
    fs::path folder, upload;
};

TEST_F(FieldPhotoImportTest, RecordsMovesAndLeavesWhatItMust) {
    photo("A123000700045001", "20060303140509", 512345.123456, 123);
    photo("A123000700045002", "20060303150000", 10, 0);
    photo("A123000800012003", "20060304090000", 20, -10, false);  // an info file without its photo
    photo("A123000900001_004", "20060305090000", 30, 1);           // recorded already
    transit.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FILENAME) VALUES ('A123000900001_', 4, 'old')");
    photo("A123001000002005", "20060306090000", 40, 2);
    writeFile(folder / "A123001100003006.jpg", "alone");  // a photo without info file
    writeFile(folder / "A123001200004007.jpg", "hostile");
    writeFile(folder / "A123001200004007.dat",
              FieldPhotos::ScrambleLine("20060307090000") + "\r\n" + FieldPhotos::ScrambleLine("1,2); DELETE FROM FOTO_RILE; --") +
                  "\r\n" + FieldPhotos::ScrambleLine("2") + "\r\n" + FieldPhotos::ScrambleLine("3") + "\r\n");

    EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/"), 1);

    const std::vector<std::vector<std::string>> expected = {
        {"A123000700045_", "1", "A12345campo1", "20060303140509", "512345.123456", "512346.123456", "123", "1", "<null>"},
        {"A123000700045_", "2", "A12345campo2", "20060303150000", "10", "11", "0", "1", "<null>"},
        {"A123000800012_", "3", "A12345campo3", "20060304090000", "20", "21", "-10", "0", "<null>"},
        {"A123001000002_", "5", "A12345campo4", "20060306090000", "40", "41", "2", "1", "<null>"},
        {"A123000900001_", "4", "old", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
    };
    EXPECT_EQ(fotoRows(), expected);
    EXPECT_FALSE(fs::exists(upload / "A12345campo1.jpg")) << "nothing moves before the pending database holds the rows";
    EXPECT_EQ(frmRientraDati::MoveImportedPhotos(transit), 0);
    EXPECT_EQ(frmRientraDati::MoveImportedPhotos(transit), 0) << "a second call finds every move done";
    EXPECT_EQ(names(upload), (std::set<std::string>{"A12345campo1.jpg", "A12345campo1.DAT", "A12345campo2.jpg",
                                                    "A12345campo2.DAT", "A12345campo4.jpg", "A12345campo4.DAT"}));
    EXPECT_EQ(readFile(upload / "A12345campo2.jpg"), "jpeg A123000700045002");
    EXPECT_EQ(names(folder), (std::set<std::string>{"A123000900001_004.jpg", "A123000900001_004.dat",
                                                    "A123001100003006.jpg", "A123001200004007.jpg",
                                                    "A123001200004007.dat"}));

    // A second pass over what stayed records nothing more.
    EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/"), 1);
    EXPECT_EQ(fotoRows().size(), expected.size());
}

TEST_F(FieldPhotoImportTest, PhotosOfDemoPackageParcelsAreRecorded) {
    testing_support::TempDir card;
    demo::Package package = demo::DefaultPackage();
    package.comuni.resize(1);
    package.tiles = 1;
    demo::WritePackage(card.path(), package);
    const demo::Comune& c = package.comuni[0];
    sqlite3* db = HandheldSql::Open(card.path() / "tarvo" / c.code / "db_comu.db", HandheldSql::OpenMode::ReadOnly);
    ASSERT_NE(db, nullptr);
    // The first parcel, one of sheet 1 and the last of sheet 2, named as the handheld names their photos.
    std::vector<std::vector<std::string>> expected;
    for (const auto& [column, row] : std::vector<std::pair<int, int>>{{0, 0}, {8, 0}, {c.columns - 1, c.rows - 1}}) {
        const std::string id = demo::ParcelId(c, column, row);
        const auto parcel = ParcelWork::Lookup(db, id);
        ASSERT_TRUE(parcel) << id;
        photo(parcel->photoPrefix + FieldPhotos::NumberText(FieldPhotos::FreeNumber(folder, parcel->photoPrefix)),
              "20060303140509", 10, 0);
        expected.push_back({id, "1"});
    }
    HandheldSql::Close(db);

    EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/"), 0);  // none left as damaged
    EXPECT_EQ(frmRientraDati::MoveImportedPhotos(transit), 0);
    std::vector<std::vector<std::string>> got;
    for (const auto& r : fotoRows()) got.push_back({r[0], r[1]});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(names(folder).empty());
}

// A card reused for the next package: the photos the record the handheld kept names (in any
// case) are the return's; the last package's, still in the folder, stay there, neither taken nor
// counted as damaged. Without a record the handheld kept (an earlier handheld program, a table an
// earlier station made empty, a database that cannot be read) every photo of the package's
// parcels counts; a photo of a parcel the package does not hold never does.
TEST_F(FieldPhotoImportTest, OnlyThePhotosThePackageTookAreTaken) {
    transit.execute("INSERT INTO PART_DICH (ID_PART, NUME_SCAR) VALUES ('A123000700045_', 41), ('A123000700047_', 41)");
    photo("A123000700045001", "20060303140509", 10, 0);  // the last package's
    photo("A123000700045002", "20070303140509", 20, 0);  // this package's
    photo("A123000700047001", "20060303150000", 30, 0);  // the last package's, of another parcel
    photo("A123000700049001", "20060303160000", 40, 0);  // of a parcel this package does not hold
    const fs::path comuneDb = folder.parent_path() / "db_comu.db";
    struct Case {
        const char* what;
        std::vector<std::string> statements;  // on a new comune database; none: a file that is no database
        std::set<std::string> taken;          // ID_PART + PROG_FOTO
    };
    const std::set<std::string> all = {"A123000700045_1", "A123000700045_2", "A123000700047_1"};
    const std::vector<Case> cases = {
        {"kept, naming its photo", {"kept", "INSERT INTO FOTO_SCATTATE VALUES ('a123000700045002')"}, {"A123000700045_2"}},
        {"kept, no photo taken", {"kept"}, {}},
        {"an earlier handheld's rows in the station's table",
         {PhotoRecord::kCreate, "INSERT INTO FOTO_SCATTATE VALUES ('a123000700045002')"},
         {"A123000700045_2"}},
        {"the station's empty table", {PhotoRecord::kCreate}, all},
        {"no record", {"CREATE TABLE PART_DICH (ID_PART TEXT)"}, all},
        {"no database", {}, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(comuneDb);
        if (c.statements.empty()) {
            writeFile(comuneDb, "no database");
        } else {
            sqlite3* card = HandheldSql::Open(comuneDb, HandheldSql::OpenMode::Create);
            ASSERT_NE(card, nullptr);
            for (const std::string& sql : c.statements)
                ASSERT_EQ(sql == "kept" ? PackagePhotos::Prepare(card) : HandheldSql::Execute(card, sql), "") << sql;
            HandheldSql::Close(card);
        }
        transit.execute("DELETE FROM FOTO_RILE");
        if (transit.tableDefs().exists("FOTO_ORIG")) transit.execute("DELETE FROM FOTO_ORIG");
        RientraDatiForm().numrientro += 1;  // names the upload folder does not hold yet
        EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/", comuneDb.string()), 0);
        std::set<std::string> got;
        for (const auto& r : fotoRows()) got.insert(r[0] + r[1]);
        EXPECT_EQ(got, c.taken);
    }
}

// A ledger of before the photos' prints gets them: its entries keep matching by name, new ones
// match by the photo's bytes whatever its name.
TEST_F(FieldPhotoImportTest, AnEarlierLedgerMatchesByNameAndLearnsPrints) {
    {
        fs::create_directories(ReturnLedger::Path().parent_path());
        localdb::Database old = localdb::Database::create(ReturnLedger::Path());
        old.execute("CREATE TABLE FOTO_IMPORTATE (NUME_SCAR LONG, COD_NAZIONALE TEXT(4), NOME TEXT(64), FILENAME TEXT(25))");
        old.execute("CREATE UNIQUE INDEX FOTO_IMPORTATE_KEY ON FOTO_IMPORTATE (NUME_SCAR, COD_NAZIONALE, NOME)");
        old.execute("CREATE TABLE RIGHE_RIENTRATE (NUME_SCAR LONG, TABELLA TEXT(12), VALORI LONGTEXT, DATA_LAV TEXT(14))");
        old.execute("CREATE UNIQUE INDEX RIGHE_RIENTRATE_KEY ON RIGHE_RIENTRATE (NUME_SCAR, TABELLA, VALORI)");
        old.execute("INSERT INTO FOTO_IMPORTATE VALUES (0, 'A123', 'a123000700045001', 'A12344campo1')");
        old.close();
    }
    photo("A123000700045001", "20060303140509", 1, 1);  // the name the old ledger knows
    photo("A123000700045002", "20060303150000", 2, 2);
    EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/"), 0);
    EXPECT_EQ(fotoRows().size(), 1u);
    EXPECT_EQ(fotoRows()[0][0] + fotoRows()[0][1], "A123000700045_2");
    {
        const std::string print = ReturnLedger::PhotoPrint((folder / "A123000700045002.jpg").string(), "20060303150000");
        localdb::Database ledger = ReturnLedger::Open();
        ReturnLedger::Record(ledger, transit);
        EXPECT_FALSE(ReturnLedger::PhotoImported(ledger, 7, "A123", "other", print)) << "not before it waits to be sent";
        frmRientraDati::MoveImportedPhotos(transit);
        ReturnLedger::Record(ledger, transit);
        EXPECT_TRUE(ReturnLedger::PhotoImported(ledger, 7, "A123", "other", print))
            << "by its bytes, under any name and download";
        EXPECT_FALSE(ReturnLedger::PhotoImported(ledger, 0, "A123", "A123000700045002", "another print"));
        EXPECT_TRUE(ReturnLedger::PhotoImported(ledger, 0, "A123", "A123000700045001", "another print")) << "an old entry, by name";
        ledger.close();
    }
    // The same bytes again under a name of another parcel, beside another photo with them twice.
    fs::remove_all(folder);
    fs::create_directories(folder);
    transit.execute("DELETE FROM FOTO_RILE");
    transit.execute("DELETE FROM FOTO_ORIG");
    photo("A123000700046001", "20060303150000", 2, 2);
    writeFile(folder / "A123000700046001.jpg", "jpeg A123000700045002");
    photo("A123000700047001", "20060303160000", 3, 3);
    photo("A123000700048001", "20060303160000", 3, 3);
    writeFile(folder / "A123000700048001.jpg", "jpeg A123000700047001");
    RientraDatiForm().numrientro += 1;  // names the upload folder does not hold yet
    EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/"), 0);
    EXPECT_EQ(fotoRows().size(), 1u) << "a photo returned before and a copy of one on the card come once";
    EXPECT_THAT(fotoRows()[0][0], testing::AnyOf("A123000700047_", "A123000700048_")) << "the first of the two listed";
}

// A transit database whose photo sources were made without the index of their prints gets it; each
// source names its parcel's download (0 for a parcel the package does not hold), and a copy of a
// photo under another name comes once.
TEST_F(FieldPhotoImportTest, OlderPhotoSourcesGetTheirIndexAndEachPhotoItsDownload) {
    transit.execute(ReturnLedger::kPhotoSourcesTable);
    ASSERT_FALSE(transit.tableDefs().hasIndex("FOTO_ORIG", "FOTO_ORIG_IMPRONTA"));
    transit.execute("INSERT INTO PART_DICH (ID_PART, NUME_SCAR) VALUES ('A123000700045_', 41), ('A123000700047_', 51)");
    photo("A123000700045001", "20060303140509", 1, 1);
    photo("A123000700045002", "20060303150000", 2, 2);
    photo("A123000700046001", "20060303160000", 3, 3);
    photo("A123000700047001", "20060303140509", 1, 1);
    writeFile(folder / "A123000700047001.jpg", "jpeg A123000700045001");  // the same photo again
    EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/"), 0);
    EXPECT_TRUE(transit.tableDefs().hasIndex("FOTO_ORIG", "FOTO_ORIG_IMPRONTA"));
    std::vector<std::vector<std::string>> sources;
    auto rs = transit.openRecordset("SELECT INFO, NUME_SCAR FROM FOTO_ORIG ORDER BY INFO", localdb::RecordsetType::ForwardOnly);
    for (; !rs.eof(); rs.moveNext()) sources.push_back({rs.field(0).toString(), rs.field(1).toString()});
    rs.close();
    EXPECT_EQ(sources.size(), 3u);
    EXPECT_THAT(sources, testing::Contains(std::vector<std::string>{"A123000700045002.dat", "41"}));
    EXPECT_THAT(sources, testing::Contains(std::vector<std::string>{"A123000700046001.dat", "0"}));
    EXPECT_THAT(sources, testing::AnyOf(testing::Contains(std::vector<std::string>{"A123000700045001.dat", "41"}),
                                        testing::Contains(std::vector<std::string>{"A123000700047001.dat", "51"})))
        << "the first of the two copies listed";
}

TEST_F(FieldPhotoImportTest, AMoveThatFailsLeavesNoRowAndBothFiles) {
    photo("A123000700045001", "20060303140509", 1, 1);
    writeFile(upload / "A12345campo1.jpg", "an earlier photo");  // never replaced
    EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/"), 1);
    EXPECT_TRUE(fotoRows().empty());
    EXPECT_EQ(names(folder), (std::set<std::string>{"A123000700045001.jpg", "A123000700045001.dat"}));
    EXPECT_EQ(readFile(upload / "A12345campo1.jpg"), "an earlier photo");
    EXPECT_FALSE(fs::exists(upload / "A12345campo1.DAT"));

    // An empty folder records and moves nothing.
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EQ(RientraDatiForm().ImportFieldPhotos(transit, folder.string() + "/"), 0);
    EXPECT_TRUE(fotoRows().empty());
}

TEST_F(FieldPhotoImportTest, StampsEachRowFromItsParcelsLatestPhoto) {
    const std::string before = UtilityVarie::GetNowStamp();
    for (const char* id : {"P1", "P2", "P3", "P4"})
        transit.execute(std::string("INSERT INTO PART_DICH (ID_PART) VALUES ('") + id + "')");
    transit.execute("UPDATE PART_DICH SET DATA_LAV = '20010101000000' WHERE ID_PART = 'P3'");
    for (const char* id : {"P1", "P2"}) {
        transit.execute(std::string("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT) VALUES ('") + id + "', 'U', 'S')");
        transit.execute(std::string("INSERT INTO FAG_RILE (ID_PART, PROG_POLI) VALUES ('") + id + "', 1)");
        transit.execute(std::string("INSERT INTO NORME_RILE (ID_PART, CODI_NORMA) VALUES ('") + id + "', 'N')");
    }
    transit.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, DATA_LAV, FOTOEFF) VALUES ('P1', 1, '20060303140509', 1)");
    transit.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, DATA_LAV, FOTOEFF) VALUES ('P1', 2, '20060404140509', 1)");
    transit.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, DATA_LAV, FOTOEFF) VALUES ('P4', 1, '20070101000000', 0)");

    const auto dates = [&] {
        std::vector<std::string> out;
        for (const char* t : {"PART_DICH", "UTIL_RILE", "FAG_RILE", "NORME_RILE"}) {
            auto rs = transit.openRecordset(std::string("SELECT ID_PART, DATA_LAV FROM ") + t + " ORDER BY ID_PART",
                                            localdb::RecordsetType::ForwardOnly);
            for (; !rs.eof(); rs.moveNext())
                out.push_back(std::string(t) + " " + rs.field(0).toString() + " " + rs.field(1).toString());
        }
        return out;
    };
    frmRientraDati::StampSurveyDates(transit);
    const std::vector<std::string> first = dates();
    const std::string after = UtilityVarie::GetNowStamp();
    ASSERT_EQ(first.size(), 10u);
    const std::string now = first[1].substr(first[1].rfind(' ') + 1);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_EQ(first, (std::vector<std::string>{
                         "PART_DICH P1 20060404140509", "PART_DICH P2 " + now, "PART_DICH P3 20010101000000",
                         "PART_DICH P4 20070101000000", "UTIL_RILE P1 20060404140509", "UTIL_RILE P2 " + now,
                         "FAG_RILE P1 20060404140509", "FAG_RILE P2 " + now, "NORME_RILE P1 20060404140509",
                         "NORME_RILE P2 " + now}));
    frmRientraDati::StampSurveyDates(transit);
    EXPECT_EQ(dates(), first);
}

}  // namespace
}  // namespace returns_test
