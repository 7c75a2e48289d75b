// The map package of one comune against the stand-in's map servlet: the files written, the
// requests sent, the refusals and failures, and the handheld's map engine reading the result.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "exchange/maps/MapPackage.h"
#include "exchange/maps/MapRequests.h"
#include "foundation/files/mdbUtilFiles.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/ShapeFile.h"
#include "platform/remote/HttpClient.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::ScriptedPrompter;

namespace {

// Every row starts with its own line break and the text ends with one, so the layers can follow
// the extent, follow the foto line, or stand first in the project file when the extent is empty.
const char* kLayers =
    "\r\n3|Fogli|Fogli.tarvo|0.0|0.0|0 0 255\r\n3|particelle|particelle.tarvo|0.3|0.0|0 255 0\r\n";
// Has no line break at its end because kLayers begins with one. This row is expected in the
// project only when tiles were asked for; without them the layers follow the extent directly.
const char* kFotoLine = "\r\n0|foto|tarvo.tarvo_union|0.0|0.0|0 0 0";

class MapPackageTest : public testing_support::StandinStartupTest {
protected:
    static void SetUpTestSuite() {
        StandinStartupTest::SetUpTestSuite();
        // Sheet 1 of Z901 (the extent of the example) is in download 12; sheet 2 is not.
        serverSql(
            "INSERT INTO KEBOFGLC (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO, TIPO, TAVOLA, SHAPE, SE_ROW_ID, "
            "DATA_CAT, FILENAME, FILETYPE, ISTATP, SCALA_ORIG, FLAG_STATO) VALUES "
            "('Z901', 1, '0', '0', 'F', 11, 'POLYGON((1000.4 500, 3100.6 500, 3100.6 1500, 1000.4 1500, 1000.4 500))',"
            " 7, '20200101000000', 'f1.tif', 'TIF', 12, 2000, 1),"
            "('Z901', 2, '0', '0', 'F', 12, 'POLYGON((90000 90000, 91000 90000, 91000 91000, 90000 90000))', 8, NULL,"
            " NULL, NULL, 12, 2000, 1);"
            "INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, DATA_FINE_VAL, SHAPE) VALUES "
            "('Z901', 1, '100', ' ', '99991231000000', 'POLYGON((1100 600, 1400 600, 1400 900, 1100 900, 1100 600))'),"
            "('Z901', 1, '101', 'A', '99991231000000', 'POLYGON((1500 600, 1800 600, 1800 900, 1500 600))'),"
            "('Z901', 1, '101', 'A', '20190101000000', 'POLYGON((1500 600, 1900 600, 1900 900, 1500 600))'),"
            "('Z901', 1, '102', ' ', '99991231000000', 'POLYGON((2000 600, 2100 600, 2100 700, 2000 600))');"
            "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, NUME_SCAR_PALM, LAST) VALUES "
            "('Z901', 1, '100', ' ', 12, 1), ('Z901', 1, '101', 'A', 12, 1), ('Z901', 1, '102', ' ', 11, 1);"
            "INSERT INTO KEBOFGLC (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO, TIPO, TAVOLA, SHAPE, SE_ROW_ID) VALUES "
            "('Z902', 1, '0', '0', 'F', 11, 'POLYGON((-1e9 -1e9, 1e9 -1e9, 1e9 1e9, -1e9 1e9, -1e9 -1e9))', 9);"
            "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, NUME_SCAR_PALM, LAST) VALUES "
            "('Z902', 1, '100', ' ', 2000000000, 1);"
            "INSERT INTO KEBOFOTQ (VOLO, NOME, SHAPE) VALUES ('V1', 'f1.ecw', 'POLYGON((0 0, 20000 0, 20000 20000, 0 20000, 0 0))');");
    }
    void SetUp() override {
        StandinStartupTest::SetUp();
        mdbUtil::InitFileSystem();  // the context object's, which these tests do not make
        transit = file("transit.dat");
        logIn("DEMO", "demo", transit);
        // Comes after the login, so that the requests counted later are those of the test itself.
        server->resetLog();
    }

    // Each call gets a new folder name (q1, q2, ...) but does not create the folder, so a test can
    // tell whether the download made it. The progress texts of successive calls pile up in one
    // list.
    maps::MapPackageResult download(const std::string& quality, const std::string& code = "Z901",
                                    const std::string& numscarico = "12") {
        folder = dir.path() / ("q" + std::to_string(++runs));
        return maps::DownloadComuneMaps({code, numscarico, quality, folder.string(), server->base(), transit},
                                        [this](const std::string& t) { progress.push_back(t); });
    }
    // Matches on the servlet name alone, so it finds the requests with one slash before it as well
    // as those with two.
    static std::vector<std::string> servlet() { return requestsWith("Tarvoservlet"); }
    // Cuts the value after "box=" up to the next blank out of each tile request, in the order the
    // requests were made. The four numbers are x1, x2, y1, y2, not two corner points.
    static std::vector<std::string> tileBoxes() {
        std::vector<std::string> out;
        for (const auto& line : requestsWith("select_jpg_union ")) {
            const std::size_t at = line.find("box=") + 4;
            out.push_back(line.substr(at, line.find(' ', at) - at));
        }
        return out;
    }
    std::string transit;
    fs::path folder;
    int runs = 0;
    std::vector<std::string> progress;
};

TEST(MapRequests, ValuesAreEscapedAndFixedPartsKept) {
    // Letters, digits and . - _ ~ stay, a blank becomes +, and other bytes become % with two
    // upper-case hex digits. The escape works on bytes, so the two UTF-8 bytes of the last case
    // give two escapes.
    const std::pair<const char*, const char*> cases[] = {
        {"A.b-_~09", "A.b-_~09"},
        {"a b", "a+b"},
        {"='(),|", "%3D%27%28%29%2C%7C"},
        {"%&#+", "%25%26%23%2B"},
        {"*/?;\x01", "%2A%2F%3F%3B%01"},
        {"\xC3\xA8", "%C3%A8"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(out, maps::EscapeUrlValue(in)) << in;

    // The location ends in a slash and this request adds another, hence the double slash. The tile
    // request below joins the same location with a single one. Both forms are pinned here.
    EXPECT_EQ("http://h/"
              "/Tarvoservlet?function=select_extension&logid=0&table=kebofglc+A&shapefield=shape&wherecond="
              "A.cod_nazionale+%3D+%27Z901%27+and+%28select+1+from+keboplav+B+where+NUME_SCAR_PALM+%3D+12+and+rownum+"
              "%3D+1+and+B.COD_NAZIONALE+%3D+A.COD_NAZIONALE+and+B.FOGLIO+%3D+A.FOGLIO+and+B.LAST+%3D+1%29+%3D+1",
              maps::ExtentUrl("http://h/", "Z901", 12));
    // Quality 30 goes out as 0.3, and the far corner is the near one plus the side: -1024 + 1024 =
    // 0 and 500 + 1024 = 1524. The * of wherecond stays bare although EscapeUrlValue would make it
    // %2A, so that fixed part does not pass through the escape.
    EXPECT_EQ("http://h/Tarvoservlet?function=select_jpg_union&logid=0&quality=0.3&type=ECW&uniontable=kebofotq+A"
              "&wherecond=*&shapefield=shape&filenamefield=%28SELECT+PATH+FROM+kebofotf+B+WHERE+B.SUB_PATH+%3D+A.VOLO"
              "%29+%7C%7C+nome&width=1024&x1=-1024&x2=0&y1=500&y2=1524",
              maps::TileUrl("http://h/", 30, -1024, 500, 1024));
    // A quote in a code is doubled inside the literal, then escaped like the rest.
    EXPECT_NE(std::string::npos, maps::ParcelLayerUrl("", "A'1", 3).find("%27A%27%271%27"));
}

TEST(MapRequests, ServletReplyCopy) {
    testing_support::TempDir dir;
    // The length is given because the text starts with a zero byte: built from the pointer alone,
    // the string would be empty. The line breaks and the 0xFF byte check that the copy changes
    // nothing in binary content.
    const std::string binary("\x00\r\n\x01KEB\n\r\xFF", 10);
    struct Case {
        std::string reply, tail;
        maps::ReplyCopy outcome;
        std::string stored;
    };
    // A good reply starts with the 16 characters KEB_RETCODE:0|*| and what is stored is the rest
    // plus the tail. The third case lacks just the last bar, and that is enough to make the header
    // wrong.
    const Case cases[] = {
        {"KEB_RETCODE:0|*|" + binary + std::string(3000, 'x'), "", maps::ReplyCopy::Copied, binary + std::string(3000, 'x')},
        {"KEB_RETCODE:0|*|", "\r\nT\r\n", maps::ReplyCopy::Copied, "\r\nT\r\n"},
        {"KEB_RETCODE:0|*", "tail", maps::ReplyCopy::WrongHeader, ""},
        {"KEB_RETCODE:-1|*|ORA-00942", "tail", maps::ReplyCopy::WrongHeader, ""},
    };
    for (const auto& c : cases) {
        ScriptedPrompter prompts;
        // The message quotes at most the first 16 characters of the reply. The third case has 15
        // and is quoted whole; the fourth is cut to KEB_RETCODE:-1|*.
        if (c.outcome == maps::ReplyCopy::WrongHeader) prompts.expectMessage("Errore, " + c.reply.substr(0, 16));
        std::ofstream(dir.path() / "reply", std::ios::binary) << c.reply;
        // Earlier content in the target shows that a copy replaces it and that a wrong header
        // empties it: neither the old text nor the tail may be left. Both streams are temporaries,
        // closed at the end of their statement, so the files are complete before the copy reads
        // them.
        std::ofstream(dir.path() / "target") << "old content";
        EXPECT_EQ(c.outcome, maps::CopyServletReply((dir.path() / "reply").string(), (dir.path() / "target").string(), c.tail));
        EXPECT_EQ(c.stored, readFile(dir.path() / "target")) << c.reply.substr(0, 20);
    }
    // A source that cannot be opened is reported as Failed, apart from WrongHeader, so a caller
    // can tell a missing reply from a wrong one.
    EXPECT_EQ(maps::ReplyCopy::Failed,
              maps::CopyServletReply((dir.path() / "missing").string(), (dir.path() / "target").string(), ""));
}

TEST_F(MapPackageTest, ExtentExampleGivesTheFilesTilesAndBoxes) {
    ScriptedPrompter prompts;
    const maps::MapPackageResult r = download("30");
    ASSERT_TRUE(r.complete) << r.problem;
    EXPECT_EQ("", r.notice);
    EXPECT_EQ(std::string("1000.4|500|3100.6|1500") + kFotoLine + kLayers, readFile(folder / "default.tarvo_project"));
    EXPECT_EQ("se_row_id|COD_NAZIONALE|FOGLIO|ALLEGATO|SVILUPPO|DATA_CAT|TIPO|FILENAME|FILETYPE|SE_ROW_ID|ISTATP|"
              "SCALA_ORIG|FLAG_STATO|TAVOLA",
              readFile(folder / "Fogli.tarvo_props"));
    EXPECT_EQ("ID", readFile(folder / "particelle.tarvo_props"));
    // The first level has one map unit per pixel. Starting at 1000, two tiles of 1024 end at 3048,
    // short of 3100.6, so three columns are needed; one row from 500 to 1524 covers 1500. The
    // second level has 16 units per pixel, so its single tile is 16384 units wide.
    EXPECT_EQ("3|1|1000|500|1024|1024|1\r\n1|1|1000|500|1024|1024|16\r\n", readFile(folder / "tarvo.tarvo_union"));
    std::vector<std::string> tiles;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tarvo_jpeg") tiles.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Once sorted, tarvo_1.tarvo_jpeg comes before
    // tarvo_1_0.tarvo_jpeg, because the dot sorts before the underscore.
    std::sort(tiles.begin(), tiles.end());
    EXPECT_EQ((std::vector<std::string>{"tarvo_0.tarvo_jpeg", "tarvo_1.tarvo_jpeg", "tarvo_1_0.tarvo_jpeg",
                                        "tarvo_2.tarvo_jpeg"}),
              tiles);
    // In request order: the three tiles of the fine level from west to east, then the coarse one,
    // from 1000 to 1000 + 16384 = 17384 and from 500 to 16884.
    EXPECT_EQ((std::vector<std::string>{"1000,2024,500,1524", "2024,3048,500,1524", "3048,4072,500,1524",
                                        "1000,17384,500,16884"}),
              tileBoxes());
    EXPECT_EQ(4, r.tilesStored);
    // The count starts again at 0 for the second level while the total stays that of both levels,
    // so the text "(0/4)" comes twice.
    EXPECT_EQ((std::vector<std::string>{"Scarico foto di sfondo(0/4) [Z901]", "Scarico foto di sfondo(1/4) [Z901]",
                                        "Scarico foto di sfondo(2/4) [Z901]", "Scarico foto di sfondo(0/4) [Z901]"}),
              progress);

    // The first three requests carry the doubled slash of the server location, the tile request none;
    // the conditions arrive as written.
    const auto lines = servlet();
    // One request for the extent, two for the layers and four for the tiles, in that order; the
    // checks below rely on the positions.
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ(0u, lines[0].find("GET //Tarvoservlet function=select_extension ")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find(" where " + maps::SheetCondition("A", "Z901", 12) + " -> 1 rows"));
    EXPECT_NE(std::string::npos, lines[1].find(" where " + maps::SheetCondition("kebofglc", "Z901", 12) + " -> 1 records"));
    // Of the four parcel rows two are sent: the ended copy of 101 and parcel 102 of the other
    // download stay out.
    EXPECT_NE(std::string::npos, lines[2].find(" where " + maps::ParcelCondition("Z901", 12) + " -> 2 records"));
    EXPECT_EQ(0u, lines[3].find("GET /Tarvoservlet function=select_jpg_union ")) << lines[3];

    // The layers as the handheld reads them: 14 values per sheet, the parcel identifier per parcel.
    std::vector<std::vector<std::string>> sheets, parcels;
    for (auto [name, into] : {std::pair{"Fogli.tarvo", &sheets}, std::pair{"particelle.tarvo", &parcels}}) {
        CShapeFile shapes(folder.string() + "/", name);
        const std::uint8_t* rec = nullptr;
        // Each value is copied into a string before the next read moves rec on.
        while (shapes.ReadNextShape(nullptr, rec, nullptr)) {
            into->emplace_back();
            ShapeRecord::ForEachAttribute(rec, [&](const std::string& v) { into->back().push_back(v); });
        }
    }
    // The values stand in the order of the names in Fogli.tarvo_props, where the row identifier
    // appears first and again in tenth place; that is why 7 comes twice.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"7", "Z901", "1", "0", "0", "20200101000000", "F", "f1.tif",
                                                      "TIF", "7", "12", "2000", "1", "11"}}),
              sheets);
    // The identifier joins the comune, the sheet padded to four digits, the parcel number and the
    // sub-parcel, with _ for a blank one: Z901, 0001, 100 and _ give Z9010001100_.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Z9010001100_"}, {"Z9010001101A"}}), parcels);

    // Every tile decodes as a 1024-pixel colour image.
    for (const auto& t : tiles) {
        std::FILE* p = ::popen(("djpeg '" + (folder / t).string() + "'").c_str(), "r");
        ASSERT_NE(nullptr, p);
        char head[16] = {0};
        // Fifteen bytes reach the first two digits of the maximum value 255, enough to prove the
        // format and the size. P6 marks a colour image; a grey one would start with P5.
        const std::size_t n = std::fread(head, 1, 15, p);
        // The rest of the picture is read to the end, so that djpeg can finish writing. Closing
        // the pipe early could end it with a signal, and pclose would then report a failure for a
        // good tile.
        while (std::fgetc(p) != EOF) {
        }
        EXPECT_EQ(0, ::pclose(p)) << t;
        EXPECT_EQ("P6\n1024 1024\n25", std::string(head, n)) << t;
    }

    // The handheld's engine loads the folder and draws the parcels over the tile.
    CMapEngine engine;
    engine.SetProjectFolder(folder);
    engine.SetClientSize(200, 200);
    engine.LoadProject("default.tarvo_project");
    // The foto row and the two vector layers. The foto row stands first in the project, so it is
    // layer 0, the one that must have a raster layer.
    ASSERT_EQ(3, engine.LayerCount());
    ASSERT_NE(nullptr, engine.Layer(0)->GetRasterLayer());
    QImage window(200, 200, QImage::Format_RGB32);
    window.fill(Qt::black);
    DeviceContext dc(window);
    engine.ZoomToExtent(1050, 550, 1250, 750);  // one map unit per pixel, parcel 100's south-west corner inside
    engine.Redraw(dc, 0, 0, false);
    // A COLORREF keeps red in its lowest byte, then green, then blue.
    auto rgb = [&](int x, int y) {
        const COLORREF c = dc.GetPixel(x, y);
        return std::array<int, 3>{int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
    };
    int green = 0;
    // The window starts at x 1050, so the edge at 1100 falls on pixel 50; four pixels either way
    // allow for line width and rounding. Row 100 is y 650, between the parcel's 600 and 900.
    for (int x = 46; x <= 54; ++x) green += rgb(x, 100) == std::array<int, 3>{0, 255, 0};
    EXPECT_LE(1, green) << "the parcel's west edge at x 1100";
    // Pixel 60 is x 1110, already inside the parcel: it must not be green, because the parcel is
    // drawn as an outline and the tile has to show through.
    EXPECT_NE((std::array<int, 3>{0, 255, 0}), rgb(60, 100));
    // Inside the parcel at (1200, 700), the tile's field: crop (196, 178, 92), 90 % of it on a furrow.
    const auto field = rgb(150, 50);
    EXPECT_NEAR(186, field[0], 30);
    EXPECT_NEAR(169, field[1], 30);
    EXPECT_NEAR(87, field[2], 30);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MapPackageTest, QualityTable) {
    struct Case {
        const char* text;
        const char* parameter;  // nothing: no tile requested
    };
    // The number the text begins with: "30.5" is 30.5, "00" and "x9z" are 0.
    const Case cases[] = {{"30", "quality=0.3"}, {" 5", "quality=0.05"}, {"100", "quality=01"}, {"0", nullptr},
                          {"30.5", "quality=0.305"}, {"00", nullptr}, {"x9z", nullptr}};
    for (const auto& c : cases) {
        server->resetLog();
        ScriptedPrompter prompts;
        const maps::MapPackageResult r = download(c.text);
        EXPECT_TRUE(r.complete) << c.text << ": " << r.problem;
        const auto tiles = requestsWith("select_jpg_union ");
        EXPECT_EQ(c.parameter ? 4u : 0u, tiles.size()) << c.text;
        // The blank after the value matters: without it quality=0.3 would also be found in
        // quality=0.305.
        for (const auto& t : tiles) EXPECT_NE(std::string::npos, t.find(std::string(c.parameter) + " ")) << t;
        EXPECT_EQ(1u, requestsWith("select_displist_ext kebopart").size()) << c.text;
        if (!c.parameter) {
            // Without tiles the foto row must be missing too, or the project would name an index
            // that does not exist.
            EXPECT_EQ(std::string("1000.4|500|3100.6|1500") + kLayers, readFile(folder / "default.tarvo_project"));
            EXPECT_FALSE(fs::exists(folder / "tarvo.tarvo_union"));
        }
    }
}

TEST_F(MapPackageTest, RefusedBeforeAnyRequest) {
    struct Case {
        const char *code, *numscarico, *quality, *problem;
    };
    // The download number must be a number throughout, so "12a" is refused, while the quality is
    // read only as far as its digits go, as QualityTable shows. The bounds 0 and 100 are
    // themselves allowed.
    const Case cases[] = {
        {"../x", "12", "30", "codice del comune non valido"}, {"Z90", "12", "30", "codice del comune non valido"},
        {"Z901", "0", "30", "numero scarico non valido"},    {"Z901", "12a", "30", "numero scarico non valido"},
        {"Z901", "12", "-10", "(0-100)"},                     {"Z901", "12", "150", "(0-100)"},
    };
    for (const auto& c : cases) {
        const maps::MapPackageResult r = download(c.quality, c.code, c.numscarico);
        EXPECT_FALSE(r.complete) << c.code;
        EXPECT_NE(std::string::npos, r.problem.find(c.problem)) << r.problem;
    }
    EXPECT_TRUE(servlet().empty());
    // From the folder q1 the code "../x" would lead here, so this catches a code used as part of a
    // path.
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    // q1 is the folder of the first case: a refused call does not even create its folder.
    EXPECT_FALSE(fs::exists(dir.path() / "q1"));
}

TEST_F(MapPackageTest, FailedOrWrongExtentStopsTheComune) {
    // Two ways to lose the extent: an HTTP error, which leaves no project file, and a reply with
    // the wrong header, which is reported to the user and leaves nothing in the project. Either
    // way the single request shows that no layer and no tile was asked for afterwards.
    server->fault("status", "500");
    maps::MapPackageResult r = download("30");
    EXPECT_FALSE(r.complete);
    EXPECT_NE(std::string::npos, r.problem.find("Mappe del comune Z901: estensione non ricevuta")) << r.problem;
    EXPECT_EQ(1u, servlet().size());
    EXPECT_FALSE(fs::exists(folder / "default.tarvo_project"));

    // Without this the request of the first half would be counted again below.
    server->resetLog();
    server->fault("garbage");
    ScriptedPrompter prompts;
    prompts.expectMessage("Errore, <html><body>Serv");
    r = download("30");
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(1u, servlet().size());
    EXPECT_EQ("", readFile(folder / "default.tarvo_project"));
}

// A comune without its parcel layer has no map to work on: not complete. The tiles that answer an
// error text are only counted and named.
TEST_F(MapPackageTest, WrongLayerReplyAndTilesThatAreNotJpegs) {
    // Without the parcel table the parcel layer and every tile answer an error text.
    serverSql("ALTER TABLE KEBOPART RENAME TO KEBOPART_AWAY");
    ScriptedPrompter prompts;
    prompts.expectMessage("Errore, KEB_RETCODE:-1|*");
    const maps::MapPackageResult r = download("30");
    // Put back straight after the download and before the checks, so that a failed check cannot
    // leave the later tests without the table.
    serverSql("ALTER TABLE KEBOPART_AWAY RENAME TO KEBOPART");
    EXPECT_FALSE(r.complete);
    // The layer goes into problem and makes the package incomplete; the tiles go into notice,
    // which by itself does not. The tiles are named in request order, so the coarse one comes
    // last.
    EXPECT_EQ("Mappe del comune Z901: strato particelle non valido", r.problem);
    EXPECT_EQ("Mappe del comune Z901: 4 foto di sfondo su 4 non ricevute (tarvo_0.tarvo_jpeg, tarvo_1.tarvo_jpeg, "
              "tarvo_2.tarvo_jpeg, tarvo_1_0.tarvo_jpeg), vuote sulla mappa del palmare",
              r.notice);
    EXPECT_EQ("", readFile(folder / "particelle.tarvo"));
    EXPECT_LT(0u, readFile(folder / "Fogli.tarvo").size());
    // A layer with wrong content does not stop the step: the tiles are still asked for, and the
    // index is written even if none of them comes.
    EXPECT_EQ(4u, requestsWith("select_jpg_union ").size());
    EXPECT_FALSE(fs::exists(folder / "tarvo_0.tarvo_jpeg"));
    EXPECT_TRUE(fs::exists(folder / "tarvo.tarvo_union"));
}

// Orthophoto coverage has gaps and a reply can be cut: the tiles that do not come are counted and
// named, the map is whole all the same, and the handheld draws the tiles that came.
TEST_F(MapPackageTest, MissingTilesLeaveTheMapWhole) {
    struct Case {
        const char* name;
        const char* footprint;  // of the orthophoto
        const char* cutAt;      // the progress text before the tile whose reply is cut
        const char* missing;
    };
    // With the photograph ending at x 3000, the tile from 3048 lies wholly outside, while the one
    // from 2024 to 3048 and the coarse one still overlap it: one tile is missing. In the second
    // case the progress text counts from 0, so "(1/4)" announces tarvo_1.
    const Case cases[] = {
        {"outside the footprint (404)", "POLYGON((0 0, 3000 0, 3000 20000, 0 20000, 0 0))", nullptr, "tarvo_2.tarvo_jpeg"},
        {"reply cut", "POLYGON((0 0, 20000 0, 20000 20000, 0 20000, 0 0))", "Scarico foto di sfondo(1/4) [Z901]",
         "tarvo_1.tarvo_jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serverSql(std::string("UPDATE KEBOFOTQ SET SHAPE = '") + c.footprint + "'");
        ScriptedPrompter prompts;
        folder = dir.path() / ("missing" + std::to_string(++runs));
        const maps::MapPackageResult r = maps::DownloadComuneMaps(
            {"Z901", "12", "30", folder.string(), server->base(), transit}, [&](const std::string& t) {
                // The progress text is given before its tile is requested, so a fault set here
                // strikes that tile's reply and no earlier one. "(1/4)" comes only once in a run,
                // unlike "(0/4)".
                if (c.cutAt && t == c.cutAt) server->fault("cut");
            });
        EXPECT_TRUE(r.complete) << r.problem;
        EXPECT_EQ(4, r.tilesRequested);
        EXPECT_EQ(3, r.tilesStored);
        EXPECT_EQ(std::vector<std::string>{c.missing}, r.missingTiles);
        EXPECT_EQ(std::string("Mappe del comune Z901: 1 foto di sfondo su 4 non ricevute (") + c.missing +
                      "), vuote sulla mappa del palmare",
                  r.notice);
        EXPECT_FALSE(fs::exists(folder / c.missing));
        int tiles = 0;
        for (const auto& e : fs::directory_iterator(folder)) tiles += e.path().extension() == ".tarvo_jpeg";
        EXPECT_EQ(3, tiles);
        // The index still describes the full grid of three columns; the gap shows only in the
        // missing file and in the notice.
        EXPECT_EQ("3|1|1000|500|1024|1024|1\r\n1|1|1000|500|1024|1024|16\r\n", readFile(folder / "tarvo.tarvo_union"));
        EXPECT_TRUE(prompts.messages.empty());
    }
    // The footprint is shared by the suite. The checks in the loop are EXPECTs, which do not leave
    // the test, so this line is reached even when one fails.
    serverSql("UPDATE KEBOFOTQ SET SHAPE = 'POLYGON((0 0, 20000 0, 20000 20000, 0 20000, 0 0))'");
}

// A tile the disk refuses (a file-size limit in a child process) is a package that is not whole,
// unlike a tile the server does not give; no half tile stays under its name.
TEST_F(MapPackageTest, ATileTheDiskRefusesLeavesTheMapIncomplete) {
    // Set before the child starts, because what the child changes in memory is lost to this
    // process; the checks below go by its text and by the files on disk.
    folder = dir.path() / "refused";
    // The layers and the project fit under the limit, a tile does not.
    const std::string text = testing_support::textFromChildWithFileLimit(16 * 1024, [&] {
        const maps::MapPackageResult r =
            maps::DownloadComuneMaps({"Z901", "12", "30", folder.string(), server->base(), transit}, nullptr);
        return (r.complete ? "complete|" : "incomplete|") + r.problem;
    });
    EXPECT_EQ(0u, text.find("incomplete|Mappe del comune Z901: foto di sfondo non scritte su disco (")) << text;
    EXPECT_LT(0u, readFile(folder / "particelle.tarvo").size());
    // A tile under its name is a whole JPEG (one small enough for the limit may have come).
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tarvo_jpeg") {
            const std::string tile = readFile(e.path());
            // A JPEG ends with the bytes FF D9, so a cut tile would lack them. The length test
            // keeps size() - 2 from wrapping round for a tile shorter than two bytes.
            EXPECT_EQ("\xFF\xD9", tile.substr(tile.size() < 2 ? 0 : tile.size() - 2)) << e.path();
        }
}

// An extent no comune has (-1e9..1e9, of download 2,000,000,000) asks for no tile at all; the
// layers still come.
TEST_F(MapPackageTest, ExtentBeyondAComuneAsksForNoTiles) {
    ScriptedPrompter prompts;
    // A side of 2,000,000,000 units is 1,953,125 tiles of 1024, and the square of that is about
    // 3.8 million million, far beyond 32 bits. The download number itself still fits a signed
    // 32-bit integer.
    const maps::MapPackageResult r = download("30", "Z902", "2000000000");
    EXPECT_FALSE(r.complete);
    EXPECT_NE(std::string::npos, r.problem.find("Mappe del comune Z902: estensione troppo grande")) << r.problem;
    EXPECT_NE(std::string::npos, r.problem.find("al massimo " + std::to_string(maps::kMaxComuneTiles))) << r.problem;
    EXPECT_TRUE(requestsWith("select_jpg_union ").empty());
    EXPECT_EQ(1u, requestsWith("select_displist_ext kebopart").size());
    EXPECT_EQ(std::string::npos, readFile(folder / "default.tarvo_project").find("foto"));
    EXPECT_FALSE(fs::exists(folder / "tarvo.tarvo_union"));
}

// A layer properties file that cannot be written (it leads to a full device) is named, and the
// comune's package is not complete.
TEST_F(MapPackageTest, AFailedPropertiesWriteNamesTheFile) {
    ScriptedPrompter prompts;
    // Foresees the folder name that download() will choose next, so the link is in place before
    // the call; the comparison with folder below confirms it. Change both together.
    const fs::path target = dir.path() / ("q" + std::to_string(runs + 1));
    fs::create_directories(target);
    // /dev/full can be opened like any file but refuses what is written to it, so the failure
    // appears at the write and not at the opening.
    fs::create_symlink("/dev/full", target / "Fogli.tarvo_props");
    const maps::MapPackageResult r = download("0");
    EXPECT_EQ(target, folder);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ("Mappe del comune Z901: file Fogli.tarvo_props non scritto", r.problem);
    // The failure of one properties file does not stop the step: the other is still written.
    EXPECT_EQ("ID", readFile(folder / "particelle.tarvo_props"));
}

// A map server that answers with 2 GiB of body, announced or not, counting what it could send
// before the client hung up: every request, or only those of one servlet function (the others get
// a small extent, an empty layer).
class HugeTileServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname tells which. The
    // socket listens before the thread starts, so a client may connect as soon as the constructor
    // returns. An empty hugeFunction makes every reply huge.
    explicit HugeTileServer(bool announce, std::string hugeFunction = "")
        : announce_(announce), hugeFunction_(std::move(hugeFunction)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // The thread notices stop_ within the 100 ms of its poll or between two chunks. It has to be
    // joined before the socket is closed, because run() still uses it.
    ~HugeTileServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Counts what the system accepted for sending, which may be more than the client read, since
    // socket buffers hold some. The tests therefore compare it with a wide bound and not with the
    // cap.
    std::uint64_t sent() const { return sent_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The wait is limited so that stop_ is looked at again even when no client comes;
            // accept alone would block and the destructor would wait for ever.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            char request[4096];
            const ssize_t got = ::recv(c, request, sizeof request, 0);
            const std::string line(request, got > 0 ? std::size_t(got) : 0u);
            const std::string firstLine = line.substr(0, line.find('\r'));
            if (!hugeFunction_.empty() && firstLine.find("function=" + hugeFunction_) == std::string::npos) {
                // The small extent runs from 0 to 10 on both axes. The layer reply is the bare
                // header, which is a valid layer with no records.
                const std::string body = firstLine.find("select_extension") != std::string::npos
                                             ? "KEB_RETCODE:0|*|0|0|10|10"
                                             : "KEB_RETCODE:0|*|";
                const std::string reply = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body;
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(c);
                continue;
            }
            // Without a Content-Length the body ends when the connection closes, so the client can
            // learn that it is too big only by counting as it reads.
            const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n") +
                                     (announce_ ? "Content-Length: 2147483648\r\n" : "") + "\r\n";
            ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
            const std::string chunk(64 << 10, '\xFF');
            for (std::uint64_t total = 0; total < (2ull << 30) && !stop_;) {
                // MSG_NOSIGNAL turns a client that has hung up into a failed send; without it a
                // SIGPIPE would end the whole test program. A send may also take less than the
                // chunk, so the bytes taken are counted, not the chunks.
                const ssize_t n = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                total += static_cast<std::uint64_t>(n);
                sent_ += static_cast<std::uint64_t>(n);
            }
            ::close(c);
        }
    }
    bool announce_;
    std::string hugeFunction_;
    int fd_ = -1;
    int port_ = 0;
    // Written by the test's thread and read by run(); sent_ goes the other way, read by a test
    // while run() may still be adding to it. Hence both are atomic.
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

TEST_F(MapPackageTest, ATileBeyondTheCapIsRefusedWithoutBeingStoredWhole) {
    for (const bool announce : {true, false}) {
        SCOPED_TRACE(announce ? "length announced" : "length not announced");
        HugeTileServer huge(announce);
        const fs::path out = dir.path() / (announce ? "announced" : "unannounced");
        fs::create_directories(out);
        // An extent of one unit needs one tile on each level, so two are requested. The last
        // argument is the cap, here 1 MiB against a body of 2 GiB.
        const maps::TileOutcome t = maps::DownloadOrthophotoTiles({0, 0, 1, 1}, "Z901", 30, out.string(), huge.base(),
                                                                  transit, nullptr, 1 << 20);
        EXPECT_EQ(2, t.requested);
        EXPECT_EQ(0, t.stored);
        EXPECT_FALSE(fs::exists(out / "tarvo_0.tarvo_jpeg"));
        EXPECT_FALSE(fs::exists(out / "tarvo_1_0.tarvo_jpeg"));
        for (const auto& e : fs::directory_iterator(out))
            EXPECT_LT(fs::file_size(e.path()), 4096u) << e.path();  // the index only
        EXPECT_LT(huge.sent(), 1ull << 30);  // the client hung up long before the end
    }
}

// An extent or a layer reply of 2 GiB: refused at the cap of its kind (set in the settings file),
// named, nothing of it kept, and the comune's step ends as for a failed reply.
TEST_F(MapPackageTest, ExtentAndLayerRepliesBeyondTheirCapsAreRefused) {
    const fs::path ini = dir.path() / "defaults.ini";
    // One cap for each kind of reply, given in bytes; the same figures must appear in the messages
    // expected below.
    std::ofstream(ini) << "[DOWNLOAD]\r\nMAXEXTENTBYTES=65536\r\nMAXLAYERBYTES=1048576\r\n";
    remote::SetDownloadCapsFile(ini.string());
    struct Case {
        const char* function;
        const char* problem;
    };
    const Case cases[] = {
        {"select_extension", "Mappe del comune Z901: estensione non ricevuta (La risposta del server supera il limite "
                             "di 65536 byte per estensione della mappa ([DOWNLOAD] MAXEXTENTBYTES): rifiutata e non "
                             "salvata.)"},
        {"select_displist_ext", "Mappe del comune Z901: strato fogli non ricevuto (La risposta del server supera il "
                                "limite di 1048576 byte per strato vettoriale ([DOWNLOAD] MAXLAYERBYTES): rifiutata e "
                                "non salvata.)"},
    };
    for (const auto& c : cases)
        for (const bool announce : {true, false}) {
            SCOPED_TRACE(std::string(c.function) + (announce ? ", length announced" : ", length not announced"));
            HugeTileServer huge(announce, c.function);
            ScriptedPrompter prompts;
            folder = dir.path() / ("huge" + std::to_string(++runs));
            // When the extent is the huge reply nothing else is asked for. When the layers are
            // huge, the extent arrives and the first layer, the sheets, ends the step: unlike a
            // layer with wrong content, one that is not received stops the download before any
            // tile.
            const maps::MapPackageResult r =
                maps::DownloadComuneMaps({"Z901", "12", "30", folder.string(), huge.base(), transit}, nullptr);
            EXPECT_FALSE(r.complete);
            EXPECT_EQ(c.problem, r.problem);
            EXPECT_EQ(remote::DownloadFault::TooLarge, remote::LastDownloadFault());
            // The reply passes through the transit file, so a refused one must not leave its
            // beginning there.
            EXPECT_FALSE(fs::exists(transit));
            for (const auto& e : fs::directory_iterator(folder)) EXPECT_LT(fs::file_size(e.path()), 4096u) << e.path();
            EXPECT_FALSE(fs::exists(folder / "Fogli.tarvo"));
            EXPECT_EQ(0, r.tilesRequested);
            EXPECT_LT(huge.sent(), 1ull << 30);  // the client hung up long before the end
        }
    // The choice of settings file outlasts the test, so it is undone here; the next line checks
    // that the default cap is in force again.
    remote::SetDownloadCapsFile("");
    EXPECT_EQ(remote::DefaultFetchCap(remote::Fetch::Layer), remote::FetchCap(remote::Fetch::Layer));
}

// A tile write that the file system refuses part way (a file-size limit below the tile's size, as
// a full disk would refuse it) leaves neither a cut tile under its name nor a temporary file.
TEST_F(MapPackageTest, ATileWriteRefusedPartWayLeavesNoHalfTile) {
    const maps::TileGrid oneTile{1000, 500, 1001, 501};  // tile 0 of each level
    const fs::path whole = dir.path() / "whole", limited = dir.path() / "limited";
    fs::create_directories(whole);
    fs::create_directories(limited);
    const maps::TileOutcome t =
        maps::DownloadOrthophotoTiles(oneTile, "Z901", 30, whole.string(), server->base(), transit, nullptr);
    ASSERT_EQ(2, t.stored);
    EXPECT_TRUE(t.saved);
    // The run without a limit gives the real sizes, so the limit can be set from the tiles and
    // needs no fixed number that a change in the drawing would upset.
    const std::uintmax_t smallest =
        std::min(fs::file_size(whole / "tarvo_0.tarvo_jpeg"), fs::file_size(whole / "tarvo_1_0.tarvo_jpeg"));
    const std::string index = readFile(whole / "tarvo.tarvo_union");
    // The limit is half the smallest tile, so twice the index must stay below that tile. If it did
    // not, the child would fail on the index and the test would prove nothing about tiles.
    ASSERT_LT(2 * index.size(), smallest);  // the index fits under the limit, no tile does
    const int code = testing_support::inChildWithFileLimit(smallest / 2, [&] {
        const maps::TileOutcome c =
            maps::DownloadOrthophotoTiles(oneTile, "Z901", 30, limited.string(), server->base(), transit, nullptr);
        // The child gives back a single number, so the two counts share it: 2 requested and 0
        // stored make 20, while both stored would make 22.
        return c.requested * 10 + c.stored;
    });
    EXPECT_EQ(20, code);  // two asked for, none stored
    // The whole content of the folder is compared, so a temporary file left under any name fails
    // the test too.
    EXPECT_EQ(testing_support::filesIn(limited), std::set<std::string>{"tarvo.tarvo_union"});
    EXPECT_EQ(index, readFile(limited / "tarvo.tarvo_union"));
}

TEST_F(MapPackageTest, ExtentWithoutCoordinatesGivesNoTilesAndNoIndex) {
    // Download 99 has no sheet: the extent holds no numbers.
    ScriptedPrompter prompts;
    const maps::MapPackageResult r = download("30", "Z901", "99");
    EXPECT_FALSE(r.complete);
    EXPECT_NE(std::string::npos, r.problem.find("foto di sfondo non scaricate")) << r.problem;
    // The empty extent leaves nothing before the layers, and no foto row is added. Unlike quality
    // 0, where no tiles were wanted, this counts as a problem and the package is not complete.
    EXPECT_EQ(kLayers, readFile(folder / "default.tarvo_project"));
    EXPECT_EQ("", readFile(folder / "particelle.tarvo"));
    EXPECT_TRUE(requestsWith("select_jpg_union ").empty());
    EXPECT_FALSE(fs::exists(folder / "tarvo.tarvo_union"));
}

}  // namespace
