// The download build against the stand-in: registration in batches, the nine selects into the
// transit database, the handheld stage read back with SQLite, a rebuild, failures and bad data.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "exchange/transfer/DownloadBuild.h"
#include "exchange/transfer/DownloadSql.h"
#include "exchange/transfer/HandheldStage.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "handheld/package/StoredPassword.h"
#include "platform/core/Utf8.h"
#include "platform/localdb/LocalDb.h"
#include "tests/exchange/transfer/TransferFixture.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the tests below: it fills the server with a small known set of rows, takes a fresh
// download number and supplies requests and hooks that record what the build does. The expected
// counts and keys in the tests follow from these rows, so changing one here means tracing every
// test again.
class DownloadBuildTest : public testing_support::TransferTest {
protected:
    // The base SetUp has to come first, because serverSql and server, used right after it, belong
    // to the base fixture.
    void SetUp() override {
        TransferTest::SetUp();
        // List 7 holds three parcels of L682 (two on sheet 12, one on sheet 13) and two of C933 on
        // different sheets; parcel 00200 is alone on list 8. An end date of 99991231000000 marks
        // an open row, a date in 2020 a closed one. The PALM_UTIL_RILE rows give one key with two
        // dates and one parcel of a comune that no list contains.
        serverSql(
            "DELETE FROM KEBOPLAV; DELETE FROM KEBOUTIL; DELETE FROM PALM_UTIL_RILE; DELETE FROM PALM_SCARICHI;"
            "DELETE FROM KEBOTCIN; DELETE FROM PALM_NORME; DELETE FROM KEBOCODS_REGI;"
            "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, MOTI_RICH, LAST) VALUES"
            " ('L682', 12, '00101', ' ', 12, 7, 11, 1), ('L682', 12, '00102', 'A', 12, 7, 12, 1),"
            " ('L682', 13, '00007', ' ', 12, 7, 0, 1), ('C933', 1, '00050', ' ', 13, 7, 0, 1),"
            " ('C933', 2, '00051', ' ', 13, 7, 0, 1), ('L682', 12, '00200', ' ', 12, 8, 0, 1);"
            "INSERT INTO KEBOUTIL VALUES ('L682', 12, '00101', ' ', '99991231000000', '001002', 0.25),"
            " ('L682', 12, '00101', ' ', '99991231000000', '001003', 1),"
            " ('L682', 12, '00101', ' ', '20200101000000', '009009', 5);"
            "INSERT INTO KEBOCODS_REGI VALUES ('001002', 'Seminativo irriguo', 1, 1, 1), ('001003', 'Prato', 1, 1, 1),"
            " ('009009', 'Chiuso', 1, 1, 1);"
            "INSERT INTO KEBOTCIN VALUES ('T0001', 'Tecnico Demo', '19800501000000', '012', '99991231000000'),"
            " ('T0002', 'D''Angelo Pia', NULL, '012', '99991231000000'),"
            " ('T0003', 'Cessato', '19700101000000', '012', '20200101000000'),"
            " ('T0004', 'Altra provincia', '19700101000000', '013', '99991231000000');"
            "INSERT INTO PALM_NORME VALUES ('N01', 'Distanze dai confini'), ('N02', 'Norma dell''acqua');"
            "INSERT INTO PALM_UTIL_RILE VALUES ('L682001200101_', 'U01', 'S1', 1.5, 2.5, 'vecchia', '20200101000000'),"
            " ('L682001200101_', 'U01', 'S1', 1.5, 2.5, 'nuova', '20230101000000'),"
            " ('X999000100001_', 'U01', 'S1', 0, 0, 'altro', '20230101000000');");
        number = AppContext().GetSequence("PALM_SCARICHI_SEQ");
        ASSERT_GT(number, 0);
        // The log starts empty for each test, so requestsWith finds only what the test itself
        // caused.
        server->resetLog();
    }

    DownloadBuild::Request request(std::vector<std::string> lines) const {
        // The defaults match the seed: list 7 and province 012, with a registration that writes to
        // the server. Tests that rebuild an existing number set replica to true on the returned
        // copy.
        return {.lines = std::move(lines), .idLav = 7, .description = "Prova", .number = number, .replica = false,
                .user = "DEMO", .province = "012"};
    }
    // The hooks hold this, so they must not outlive the test. The map hook fetches nothing and
    // reports a whole map, which leaves the outcome to the databases unless a test replaces it.
    HandheldStage::Hooks hooks() {
        return {.progress = [this](const std::string& t) { progress.push_back(t); },
                .maps = [this](const std::string& code) {
                    mapped.push_back(code);
                    return maps::MapPackageResult{.complete = true};
                }};
    }
    // Nothing is created here: a test can also ask for a path it expects to be absent.
    fs::path package(const std::string& rel = "") const { return fs::path(DownloadBuild::PackageFolder()) / rel; }

    std::int64_t number = 0;
    std::vector<std::string> progress, mapped;
};

TEST_F(DownloadBuildTest, PackageOfTwoComuniReadsBack) {
    // The Italian locale writes decimals with a comma. Running the build under it shows that areas
    // and coordinates do not pass through locale-dependent formatting, where 0.25 would become
    // 0,25.
    std::setlocale(LC_ALL, "it_IT.UTF-8");
    const DownloadBuild::Outcome out =
        DownloadBuild::Run(request({"L6820000 Comune - VARESE (VA)", "C9330001 Comune - COMO (CO) Foglio: 1"}), hooks());
    // Restored before the first ASSERT, which returns from the test when it fails and would leave
    // the locale set for the tests after it.
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(out.complete) << ::testing::PrintToString(out.problems);
    EXPECT_TRUE(DownloadBuild::PackageComplete(package().string(), number));
    // The request names L682 first, yet the maps are asked for in code order, once for each
    // comune.
    EXPECT_EQ((std::vector<std::string>{"C933", "L682"}), mapped);

    // Registration: the whole comune L682 of list 7, only sheet 1 of C933; list 8 untouched.
    const std::string n = std::to_string(number);
    // Three parcels of L682 (00101, 00102, 00007) and 00050 of C933. The line for L682 carries
    // sheet 0000, which takes the whole comune; the one for C933 carries 0001.
    EXPECT_EQ("4", serverSql("SELECT COUNT(*) FROM KEBOPLAV WHERE NUME_SCAR_PALM = " + n));
    // 00051 lies on sheet 2 of C933 and 00200 on list 8, so both keep a NULL number, which reads
    // back as an empty text.
    EXPECT_EQ("", serverSql("SELECT NUME_SCAR_PALM FROM KEBOPLAV WHERE PARTICELLA IN ('00051', '00200')"));
    EXPECT_EQ("Prova", serverSql("SELECT DESCRIZIONE FROM PALM_SCARICHI WHERE NUME_SCAR = " + n));

    for (const fs::path& db : {package("Pelagrino_ppc.db"), package("L682/db_comu.db"), package("C933/db_comu.db")})
        EXPECT_EQ("ok", one(db, "PRAGMA integrity_check")) << db;
    const fs::path main = package("Pelagrino_ppc.db");
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"C933", "COMO", "CO"}, {"L682", "VARESE", "VA"}}),
              rows(main, "SELECT * FROM COMUNI ORDER BY 1"));
    // The province's open inspectors; passwords only in the stored form, the default for no birth date.
    const auto inspectors = rows(main, "SELECT COD_AGRONOMO, NOME, PWD FROM AGRONOMI ORDER BY 1");
    // Four inspectors are seeded: T0003 is closed and T0004 belongs to province 013, which leaves
    // T0001 and T0002.
    ASSERT_EQ(2u, inspectors.size());
    EXPECT_EQ("D'Angelo Pia", inspectors[1][1]);
    // The password comes from the birth date as month and year: 19800501000000 gives 05 and 1980.
    // Check compares it with the stored form, and the search further down makes sure the plain
    // digits are not inside that form.
    EXPECT_TRUE(StoredPassword::Check(inspectors[0][2], "051980"));
    EXPECT_TRUE(StoredPassword::Check(inspectors[1][2], "846"));
    EXPECT_EQ(std::string::npos, inspectors[0][2].find("051980"));

    const fs::path l682 = package("L682/db_comu.db");
    // ID_PART joins comune, sheet on four digits, parcel and sub, with an underscore for a blank
    // sub: L682, 0012, 00101 and _ . A blank sub is NULL in its own column. MOTI_RICH 11, 12 and 0
    // come out as TIPO_LAVO C, E and A, and only the C row asks for no photo. Just the first
    // parcel has coordinates; the others get 0.0.
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"L682001200101_", "012", "133", "<null>", "1500.25", "C", "0", "N", "<null>"},
                  {"L682001200102A", "012", "133", "A", "0.0", "E", "1", "N", "<null>"},
                  {"L682001300007_", "012", "133", "<null>", "0.0", "A", "1", "N", "<null>"}}),
              rows(l682, "SELECT ID_PART, PROV, COMU, SUB, COORDX, TIPO_LAVO, NUME_FOTO_RICH, FLAG_LAVO, COD_AGRONOMO "
                         "FROM PART_DICH ORDER BY ID_PART"));
    EXPECT_EQ(n, one(l682, "SELECT DISTINCT NUME_SCAR FROM PART_DICH"));
    // Areas with a point whatever the locale; closed declarations left out.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"L682001200101_", "001", "002", "0.25", "real"},
                                                     {"L682001200101_", "001", "003", "1", "integer"}}),
              rows(l682, "SELECT ID_PART, CODI_UTIL, CODI_VARI, SUPE_DICH, typeof(SUPE_DICH) FROM UTIL_DICH ORDER BY 3"));
    EXPECT_EQ("Norma dell'acqua", one(l682, "SELECT DESCR FROM NORME WHERE CODI_NORMA = 'N02'"));
    // Three codes are seeded and two arrive. The two ELEG values of 1 join to "11", then comes the
    // row count.
    EXPECT_EQ("11|2", one(l682, "SELECT group_concat(ELEG, '') || '|' || COUNT(*) FROM CODI_DICH"));
    // Of the two rows with the same key the later date wins, 2023 over 2020. Joining the notes of
    // the whole table also shows that the X999 row stayed out, since its note would appear in the
    // text.
    EXPECT_EQ("nuova", one(l682, "SELECT group_concat(NOTE) FROM UTIL_RILE"));
    EXPECT_EQ("0", one(l682, "SELECT COUNT(*) FROM CODI_RILE_VARI"));
    // The other comune: its own parcels and declarations, the same code tables and earlier results.
    const fs::path c933 = package("C933/db_comu.db");
    // Only 00050 was registered for C933, so the joined text is a single key; 00051 would show up
    // after a comma.
    EXPECT_EQ("C933000100050_", one(c933, "SELECT group_concat(ID_PART) FROM PART_DICH"));
    EXPECT_EQ("0", one(c933, "SELECT COUNT(*) FROM UTIL_DICH"));
    for (const char* t : {"NORME", "CODI_DICH", "CODI_RILE_UTIL", "UTIL_RILE", "FAG_RILE", "NORME_RILE"})
        EXPECT_EQ(one(l682, std::string("SELECT COUNT(*) FROM ") + t), one(c933, std::string("SELECT COUNT(*) FROM ") + t)) << t;
    EXPECT_TRUE(fs::exists(package("leggimi.txt")));
    EXPECT_TRUE(fs::exists(package("L682/leggimi.txt")));
    // Every step named its progress, each comune's fills with its code.
    EXPECT_NE(progress.end(), std::find(progress.begin(), progress.end(), "Elaboro norme gi\xC3\xA0 rilevate [C933]"));
    EXPECT_NE(progress.end(), std::find(progress.begin(), progress.end(), "Scarico grafica comune [L682]"));
}

// Earlier nut-tree plots and violations come down as the server keeps them, a number or a text as
// typed, and the package keeps them apart as the download's own rows.
TEST_F(DownloadBuildTest, EarlierPlotsAndViolationsComeDownAsStored) {
    // SetUp does not empty these two tables, so the test does it before inserting. The values mix
    // types on purpose: 4.5 beside 5, the text 120P beside the number 7, and 12abc beside 40.
    serverSql("DELETE FROM PALM_FAG_RILE; DELETE FROM PALM_NORME_RILE;"
              "INSERT INTO PALM_FAG_RILE VALUES ('L682001200101_', 1, '20230101000000', 'S', 4.5, 3.5, '120P', 10,"
              " NULL, NULL, NULL, NULL, 'pero', 'S', 'N'),"
              " ('L682001200101_', 2, '20230101000000', 'N', 5, 4, 7, NULL, NULL, NULL, NULL, NULL, NULL, 'N', 'N');"
              "INSERT INTO PALM_NORME_RILE VALUES ('L682001200101_', 'N01', '12abc', '20230101000000'),"
              " ('L682001200101_', 'N02', 40, '20230101000000')");
    const DownloadBuild::Outcome out = DownloadBuild::Run(request({"L6820000"}), hooks());
    ASSERT_TRUE(out.complete) << ::testing::PrintToString(out.problems);
    EXPECT_TRUE(DownloadBuild::PackageComplete(package().string(), number));
    const fs::path l682 = package("L682/db_comu.db");
    // The query ends at FROM so that the same columns can be read from both FAG_RILE and
    // FAG_RILE_PREC. The typeof column tells a stored number from a text that merely looks the
    // same: 4.5 must be real and 5 integer.
    const char* plots = "SELECT PROG_POLI, SEST_REGO, DIST_TRA_FILA, DIST_SU_FILA, NUME_NOCC, NUME_NOCE, NUME_ALTR, "
                        "typeof(DIST_TRA_FILA) FROM ";
    const std::vector<std::vector<std::string>> stored{{"1", "S", "4.5", "3.5", "120P", "10", "pero", "real"},
                                                       {"2", "N", "5", "4", "7", "<null>", "<null>", "integer"}};
    EXPECT_EQ(stored, rows(l682, std::string(plots) + "FAG_RILE ORDER BY 1"));
    EXPECT_EQ(stored, rows(l682, std::string(plots) + "FAG_RILE_PREC ORDER BY 1")) << "kept apart as earlier results";
    const std::vector<std::vector<std::string>> violations{{"N01", "12abc"}, {"N02", "40"}};
    EXPECT_EQ(violations, rows(l682, "SELECT CODI_NORMA, VIOLAZIONE FROM NORME_RILE ORDER BY 1"));
    EXPECT_EQ(violations, rows(l682, "SELECT CODI_NORMA, VIOLAZIONE FROM NORME_RILE_PREC ORDER BY 1"));
    // One row, because only the latest of the two seeded dates for the parcel comes down and is
    // copied.
    EXPECT_EQ("1", one(l682, "SELECT COUNT(*) FROM UTIL_RILE_PREC"));
    EXPECT_EQ("0", one(l682, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'FOTO_SCATTATE'"))
        << "no photo record: only the handheld keeps it";
}

// Keys as wide as the server's columns reach the package whole; a row that still does not fit
// is left out alone and named, and every other row is stored.
TEST_F(DownloadBuildTest, LongKeysAreStoredOrNamedAlone) {
    // Parcel 00103 has a sub of five characters, which makes the key L682, 0012, 00103, 00000 and
    // must fit. Parcel 0010400 has seven characters where PART takes five, so its row is the one
    // refused.
    serverSql("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, MOTI_RICH, LAST) VALUES"
              " ('L682', 12, '00103', '00000', 12, 7, 0, 1), ('L682', 12, '0010400', 'B', 12, 7, 0, 1);"
              "INSERT INTO KEBOUTIL VALUES ('L682', 12, '0010400', 'B', '99991231000000', '001002', 2),"
              " ('L682', 12, '00103', '00000', '99991231000000', '001003', 3)");
    const DownloadBuild::Outcome out = DownloadBuild::Run(request({"L6820000"}), hooks());
    EXPECT_FALSE(out.complete);
    EXPECT_EQ((std::vector<std::string>{
                  "particella \"L68200120010400B\" non memorizzata in PART_DICH: PART di 7 caratteri, al massimo 5"}),
              out.problems);
    // The three seeded parcels and the one with the wide sub are present, so the refused row did
    // not undo or stop the others.
    const fs::path l682 = package("L682/db_comu.db");
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"L682001200101_"}, {"L682001200102A"}, {"L68200120010300000"}, {"L682001300007_"}}),
              rows(l682, "SELECT ID_PART FROM PART_DICH ORDER BY ID_PART"));
    // The declared area hangs on the same wide key; a key cut short in either table would leave
    // this query empty.
    EXPECT_EQ("3", one(l682, "SELECT SUPE_DICH FROM UTIL_DICH WHERE ID_PART = 'L68200120010300000'"));
    EXPECT_FALSE(DownloadBuild::PackageComplete(package().string(), number));
}

TEST_F(DownloadBuildTest, RegistrationTravelsInBatchesOfAHundred) {
    std::vector<std::string> lines;
    // Builds L6820001 to L6820250: the sheet number is padded with zeros to four digits, for
    // example 7 becomes 0007.
    for (int i = 0; i < 250; ++i) lines.push_back("L682" + std::string(4 - std::to_string(i + 1).size(), '0') + std::to_string(i + 1));
    std::vector<std::string> problems;
    DownloadBuild::Register(request(lines), problems);
    EXPECT_TRUE(problems.empty());
    std::vector<std::string> sent;
    // Keeps the part of each log line from "write " to the end of " rows". In "write 100 rows" the
    // text " rows" starts 9 characters in, and adding its own 5 gives the length of 14.
    for (const auto& line : requestsWith(" write "))
        sent.push_back(line.substr(line.find("write "), line.find(" rows") + 5 - line.find("write ")));
    // The rows add up to 251, one more than the 250 lines, so the last batch is a partial one of
    // 51 that must be sent too.
    EXPECT_EQ((std::vector<std::string>{"write 100 rows", "write 100 rows", "write 51 rows"}), sent);
    // Sheets 12 and 13 are among the lines: their items of list 7, not those of list 8.
    EXPECT_EQ("3", serverSql("SELECT COUNT(*) FROM KEBOPLAV WHERE NUME_SCAR_PALM = " + std::to_string(number)));
}

TEST_F(DownloadBuildTest, MarkConditions) {
    // Sheet 0000 stands for the whole comune and adds no FOGLIO condition, while 0012 becomes the
    // number 12. The IS NULL part keeps items that already carry a download number from being
    // taken over by a new one.
    EXPECT_EQ("COD_NAZIONALE = 'L682' AND ID_LAV = 7 AND NUME_SCAR_PALM IS NULL", DownloadSql::MarkCondition("L682", "0000", 7));
    EXPECT_EQ("COD_NAZIONALE = 'L682' AND FOGLIO = 12 AND ID_LAV = 7 AND NUME_SCAR_PALM IS NULL",
              DownloadSql::MarkCondition("L682", "0012", 7));
    // A bar becomes a dash, a comma a space, and both kinds of quote a backtick.
    EXPECT_EQ("a-b c`d`e", DownloadSql::SanitiseDescription("a|b,c'd\"e"));
    // A number is accepted from 1 to 2147483647, the largest signed 32-bit value, with blanks
    // around it allowed. Zero, a sign, trailing letters, an exponent and an empty text are
    // refused, and so is 2147483648, one past the limit.
    struct {
        const char* text;
        bool ok;
        std::int64_t value;
    } numbers[] = {{"12", true, 12}, {" 7 ", true, 7}, {"0", false, 0}, {"-10", false, 0}, {"12a", false, 0},
                   {"", false, 0},   {"1e3", false, 0}, {"9999999999", false, 0},
                   {"2000000000", true, 2000000000}, {"2147483647", true, 2147483647}, {"2147483648", false, 0}};
    for (const auto& c : numbers) {
        // The value is compared only after a success, so the test fixes nothing about what a
        // refused text leaves in v.
        std::int64_t v = 0;
        EXPECT_EQ(c.ok, DownloadSql::ParseNumber(c.text, v)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.value, v) << c.text;
        }
    }
    // The codes are too short, too long or contain a character that could alter a path. The last
    // one is four bytes long, since the accented letter takes two, so a check on length alone
    // would let it pass. Its literal is split because the hex escape would otherwise swallow the
    // digit 2.
    for (const char* bad : {"../x", "L68", "L6821", "L6/2", "l\xC3\xA8" "2"}) EXPECT_FALSE(DownloadSql::IsComuneCode(bad)) << bad;
}

TEST_F(DownloadBuildTest, ReplicaWritesNothingAndRebuildsTheNumberedItems) {
    // The number is put on a parcel of list 8 while the request names list 7. A rebuild that went
    // by list instead of by number would give other parcels.
    serverSql("UPDATE KEBOPLAV SET NUME_SCAR_PALM = " + std::to_string(number) + " WHERE PARTICELLA = '00200'");
    DownloadBuild::Request r = request({"L6820000 Comune - VARESE (VA)"});
    r.replica = true;
    ASSERT_TRUE(DownloadBuild::Run(r, hooks()).complete);
    EXPECT_TRUE(requestsWith(" write ").empty()) << server->requestLog();
    // Only the numbered parcel is in the package, although the request line names the whole
    // comune; 00101 is neither packed nor marked.
    EXPECT_EQ("L682001200200_", one(package("L682/db_comu.db"), "SELECT group_concat(ID_PART) FROM PART_DICH"));
    EXPECT_EQ("", serverSql("SELECT NUME_SCAR_PALM FROM KEBOPLAV WHERE PARTICELLA = '00101'"));
}

TEST_F(DownloadBuildTest, FailedSelectLeavesThePackageFolder) {
    ASSERT_TRUE(DownloadBuild::Run(request({"L6820000"}), hooks()).complete);
    std::ofstream(package("ricevuta_1.pdf")) << "%PDF";
    // Taken before the second build, to compare with the same file after the failure.
    const auto before = one(package("L682/db_comu.db"), "SELECT COUNT(*) FROM PART_DICH");
    HandheldStage::Hooks h = hooks();
    // The fault is set from inside the progress call, which comes before the select it announces,
    // so the selects before NORME succeed and this one fails.
    h.progress = [](const std::string& t) {
        if (t == "Scarico elenco NORME") server->fault("error", "tabella non disponibile");
    };
    boxes.expectMessage("re:tabella non disponibile");
    // No lines are needed: the first build has already put the number on the parcels.
    const DownloadBuild::Outcome out = DownloadBuild::Run(request({}), h);
    EXPECT_FALSE(out.complete);
    ASSERT_EQ(1u, out.problems.size());
    EXPECT_EQ("selezione \"Scarico elenco NORME\" non riuscita", out.problems[0]);
    // The earlier package's files stand as they were; its transit database is gone, so it is no
    // longer recorded as complete and cannot be sent with the comuni of another build.
    EXPECT_EQ(before, one(package("L682/db_comu.db"), "SELECT COUNT(*) FROM PART_DICH"));
    EXPECT_FALSE(DownloadBuild::PackageComplete(package().string(), number));
    DownloadBuild::Sendable sendable;
    EXPECT_FALSE(DownloadBuild::SendablePackage(sendable));
}

// A comune code that cannot name a folder, or a comune whose map is not whole (no parcel layer),
// leaves the package incomplete; tiles the server did not give are only named.
TEST_F(DownloadBuildTest, BadCodesAndMapsWithoutLayersLeaveThePackageIncompleteMissingTilesDoNot) {
    serverSql("INSERT INTO KEBOCOMU VALUES ('../x', 12, 1, NULL, 'FUORI', 0, NULL, NULL);"
              "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, MOTI_RICH, LAST) VALUES"
              " ('../x', 1, '00001', ' ', 12, 7, 0, 1)");
    std::vector<std::string> problems;
    // The bad line is named and the good one after it is still handled, so a single problem is
    // reported.
    DownloadBuild::Register(request({"../x0000 Comune - FUORI", "L6820012"}), problems);
    EXPECT_EQ((std::vector<std::string>{"riga di selezione \"../x0000 Comune - FUORI\" non valida"}), problems);
    // Registration refuses this code, so the number is written directly to make the build itself
    // meet it.
    serverSql("UPDATE KEBOPLAV SET NUME_SCAR_PALM = " + std::to_string(number) + " WHERE COD_NAZIONALE = '../x'");
    const std::string tiles = "Mappe del comune L682: 1 foto di sfondo su 4 non ricevute (tarvo_2.tarvo_jpeg)";
    HandheldStage::Hooks h = hooks();
    // A whole map with a notice: the text must end up among the notes, not among the problems that
    // make the package incomplete.
    h.maps = [&](const std::string& code) { return maps::MapPackageResult{.complete = true, .notice = tiles}; };
    DownloadBuild::Request r = request({});
    r.replica = true;
    DownloadBuild::Outcome out = DownloadBuild::Run(r, h);
    EXPECT_FALSE(out.complete);
    EXPECT_EQ((std::vector<std::string>{"comune \"../x\" saltato: codice non valido"}), out.problems);
    EXPECT_EQ((std::vector<std::string>{tiles}), out.notes);
    // Joined to the package folder, this path would lie beside it, outside the package.
    EXPECT_FALSE(fs::exists(package("../x")));
    EXPECT_FALSE(fs::exists(package(DownloadBuild::kCompleteMarker)));
    // SetUp clears KEBOPLAV but not KEBOCOMU, so this row would stay for the next run below and
    // for later tests.
    serverSql("DELETE FROM KEBOCOMU WHERE COD_NAZIONALE = '../x'");

    // Without the bad code: missing tiles alone leave a package that can be sent; a map without
    // its parcel layer does not.
    out = DownloadBuild::Run(r, h);
    EXPECT_TRUE(out.complete) << ::testing::PrintToString(out.problems);
    // The closing text has the fixed first line, then the notes and a full stop. With problems, as
    // checked further down, the second line opens with a warning instead.
    EXPECT_EQ("Scarico dati terminato!\n" + tiles + ".", DownloadBuild::ClosingText(out));
    DownloadBuild::Sendable sendable;
    ASSERT_TRUE(DownloadBuild::SendablePackage(sendable));
    EXPECT_EQ(number, sendable.number);
    h.maps = [](const std::string&) {
        return maps::MapPackageResult{.complete = false, .problem = "Mappe del comune L682: strato particelle non valido"};
    };
    out = DownloadBuild::Run(r, h);
    EXPECT_FALSE(out.complete);
    EXPECT_EQ("Scarico dati terminato!\nAttenzione, il pacchetto non \xC3\xA8 completo: Mappe del comune L682: strato "
              "particelle non valido.",
              DownloadBuild::ClosingText(out));
    // The run before this one left a package that could be sent under the same number; the failed
    // rebuild must take that state away.
    EXPECT_FALSE(DownloadBuild::SendablePackage(sendable));
}

// Duplicates in the server's own data (two open centroids of a parcel, two earlier land uses tied
// on their date, a norm code twice): the first row of each stands, the second is named with its
// table and parcel or code, and the package is complete and can be sent.
TEST_F(DownloadBuildTest, ServerDuplicatesKeepTheFirstRowAndAreNamed) {
    // Each insert collides with a row already there: a second open centroid for 00101, a land use
    // with the same key and the same 2023 date as "nuova", and a second N01.
    serverSql("INSERT INTO KEBOCENT VALUES ('L682', 12, '00101', ' ', '99991231000000', '1600.5 2600.5');"
              "INSERT INTO PALM_UTIL_RILE VALUES ('L682001200101_', 'U01', 'S1', 9, 9, 'pari data', '20230101000000');"
              "INSERT INTO PALM_NORME VALUES ('N01', 'Distanze, di nuovo')");
    const DownloadBuild::Outcome out = DownloadBuild::Run(request({"L6820000"}), hooks());
    // Done before the ASSERT, so a failed build does not leave the extra centroid behind; SetUp
    // does not clear KEBOCENT.
    serverSql("DELETE FROM KEBOCENT WHERE SHAPE = '1600.5 2600.5'");  // the other tests' parcel has one centroid
    ASSERT_TRUE(out.complete) << ::testing::PrintToString(out.problems);
    const std::vector<std::string> notes{
        "PART_DICH del comune L682, righe doppie nei dati del server (scritta solo la prima): particella L682001200101_",
        "NORME del comune L682, righe doppie nei dati del server (scritta solo la prima): codice N01",
        "UTIL_RILE del comune L682, righe doppie nei dati del server (scritta solo la prima): particella L682001200101_"};
    // The comparison includes the order of the notes: parcels, then norms, then earlier land uses.
    EXPECT_EQ(notes, out.notes);
    EXPECT_EQ("Scarico dati terminato!\n" + notes[0] + "; " + notes[1] + "; " + notes[2] + ".",
              DownloadBuild::ClosingText(out));
    DownloadBuild::Sendable sendable;
    ASSERT_TRUE(DownloadBuild::SendablePackage(sendable));
    EXPECT_EQ(number, sendable.number);

    const fs::path l682 = package("L682/db_comu.db");
    EXPECT_EQ("ok", one(l682, "PRAGMA integrity_check"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"L682001200101_", "1"}, {"L682001200102A", "1"}, {"L682001300007_", "1"}}),
              rows(l682, "SELECT ID_PART, COUNT(*) FROM PART_DICH GROUP BY ID_PART ORDER BY 1"));
    // The declared uses count once, whatever the parcel's centroids; the earlier results and their
    // copies hold the same one row.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"002", "0.25"}, {"003", "1"}}),
              rows(l682, "SELECT CODI_VARI, SUPE_DICH FROM UTIL_DICH WHERE ID_PART = 'L682001200101_' ORDER BY 1"));
    EXPECT_EQ("1", one(l682, "SELECT COUNT(*) FROM UTIL_RILE"));
    EXPECT_EQ("1", one(l682, "SELECT COUNT(*) FROM UTIL_RILE_PREC"));
    EXPECT_EQ("1", one(l682, "SELECT COUNT(*) FROM NORME WHERE CODI_NORMA = 'N01'"));
}

// Texts as long as the server's columns hold (a code description of 255 characters, accents
// counted as characters; an inspector's name of 100) reach the package whole.
TEST_F(DownloadBuildTest, LongTextsReachThePackageWhole) {
    std::string description;
    while (description.size() < 250) description += "Seminativo \xC3\xA0 ";
    // Each round adds 14 bytes but 13 characters, and the loop stops at 252 bytes. The cut at 240
    // falls after 17 rounds and "Se", not inside an accented letter, and leaves 223 characters.
    // The next loop adds 32 letters of two bytes, giving 255 characters in 304 bytes, so a limit
    // counted in bytes would cut the text.
    description = description.substr(0, 240);
    while (core::utf8::length(description) < 255) description += "\xC3\xA8";
    ASSERT_EQ(255u, core::utf8::length(description));
    // 60 letters, a space and 39 letters make the 100 characters.
    const std::string name = std::string(60, 'R') + " " + std::string(39, 'M');
    serverSql("UPDATE KEBOCODS_REGI SET DESCRIZIONE = '" + description + "' WHERE COD_REGI = '001002';"
              "UPDATE KEBOTCIN SET DESCRIZIONE = '" + name + "' WHERE COD_TECNICO = 'T0001';"
              "INSERT INTO KEBOCODS_VARI VALUES (977, '" + description + "', 'SEM')");
    const DownloadBuild::Outcome out = DownloadBuild::Run(request({"L6820000"}), hooks());
    EXPECT_TRUE(out.complete) << ::testing::PrintToString(out.problems);
    const fs::path l682 = package("L682/db_comu.db");
    EXPECT_EQ(description, one(l682, "SELECT DESCR FROM CODI_DICH WHERE CODI_UTIL = '001' AND CODI_VARI = '002'"));
    EXPECT_EQ(description, one(l682, "SELECT DESCR FROM CODI_RILE_UTIL WHERE CODI_UTIL = '977'"));
    EXPECT_EQ(name, one(package("Pelagrino_ppc.db"), "SELECT NOME FROM AGRONOMI WHERE COD_AGRONOMO = 'T0001'"));
    // SetUp does not clear KEBOCODS_VARI. The two updated tables need no such step, because SetUp
    // fills them again.
    serverSql("DELETE FROM KEBOCODS_VARI WHERE COD_VARI = 977");
}

// A full disk while the comune databases are written (a file-size limit in a child process): the
// stage names the file it could not write, so the package is not complete.
TEST_F(DownloadBuildTest, FullDiskWhileWritingAComuneDatabase) {
    // A good build first, so that the transit database exists and the child only has to repeat the
    // handheld stage.
    ASSERT_TRUE(DownloadBuild::Run(request({"L6820000", "C9330000"}), hooks()).complete);
    int channel[2];
    ASSERT_EQ(0, ::pipe(channel));
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // No file the child writes can grow past 12 KiB. With SIGXFSZ ignored, a write beyond that
        // returns an error instead of ending the process. The limit is set in a child because a
        // lowered hard limit cannot be raised again without privileges.
        const rlimit limit{12 * 1024, 12 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string text;
        try {
            // Opened in the child itself, since an SQLite connection must not be carried across a
            // fork.
            localdb::Database transit = localdb::Database::open(DownloadBuild::TransitPath());
            const HandheldStage::Result r = HandheldStage::Run(transit, DownloadBuild::PackageFolder(), {});
            // The problems travel to the parent through the pipe, and the exit status is 1 as soon
            // as there is text. Leaving with _exit skips the exit handlers and static destructors
            // the child inherited from the test program.
            for (const std::string& p : r.problems) text += p + "\n";
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        }
        (void)!::write(channel[1], text.data(), text.size());
        ::_exit(text.empty() ? 0 : 1);
    }
    ::close(channel[1]);
    std::string text;
    char buf[512];
    // The parent has closed its own write end, so read returns 0 once the child is gone. Reading
    // comes before waitpid, because a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = ::read(channel[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Tells a normal exit from death by a signal; the exit status is meaningful only in the first
    // case.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status)) << text;
    // The problem must name the database file, and the stage must report it as a result rather
    // than throw.
    EXPECT_NE(std::string::npos, text.find("db_comu.db")) << text;
    EXPECT_EQ(std::string::npos, text.find("exception")) << text;
}

TEST(PackageFolderTest, PurgeSparesReceipts) {
    mdbUtil::InitFileSystem();  // the context object's, which this test does not make
    testing_support::TempDir dir;
    const fs::path folder = dir.path() / "palmare";
    fs::create_directories(folder / "L682");
    // Receipts are recognised by name and extension together, in either case: ricevuta.txt has the
    // name but is no PDF and goes. The file in the L682 subfolder stays, so the purge removes only
    // files directly in the folder.
    for (const char* f : {"ricevuta_12.pdf", "RICEVUTA_3.PDF", "Pelagrino_ppc.db", "ricevuta.txt", "L682/db_comu.db"})
        std::ofstream(folder / f) << "x";
    HandheldStage::PurgePackageFolder(folder.string());
    // The test never creates leggimi.txt, so finding it shows that the purge writes it.
    for (const char* kept : {"ricevuta_12.pdf", "RICEVUTA_3.PDF", "L682/db_comu.db", "leggimi.txt"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    for (const char* gone : {"Pelagrino_ppc.db", "ricevuta.txt"}) EXPECT_FALSE(fs::exists(folder / gone)) << gone;
}

}  // namespace
