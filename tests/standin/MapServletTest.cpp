// The stand-in's map servlet over HTTP: session, request SQL kept read-only, layer records in the
// handheld's format, tiles drawn north up inside the footprints; and the shape text reader.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "handheld/map/ShapeRecord.h"
#include "standin/MapServlet.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/standin/HttpRequest.h"

namespace {

using standin_test::Reply;

Reply get(const std::string& url, const std::string& session, const char* userpwd = nullptr) {
    return standin_test::request(url, {}, userpwd, session);
}

std::string escape(const std::string& s) {
    char* e = curl_easy_escape(nullptr, s.c_str(), int(s.size()));
    std::string out(e);
    curl_free(e);
    return out;
}

class MapServletTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new testing_support::StandinProcess();
        sqlite3* db = nullptr;
        sqlite3_open(server->dbPath().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_exec(db,
                               "INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, AREA_PART, SHAPE) VALUES "
                               "('Q001', 3, '7', ' ', 2.5, 'MULTIPOLYGON(((0 0, 100 0, 100 100, 0 100, 0 0),"
                               "(40 40, 60 40, 60 60, 40 40)),((200 0, 300 0, 300 50, 200 0)))'),"
                               "('Q001', 3, '8', NULL, NULL, 'not a shape');"
                               "INSERT INTO KEBOFOTQ (VOLO, NOME, SHAPE) VALUES ('V', 'n', 'POLYGON((0 0, 1000 0, 1000 1000, 0 0))');",
                               nullptr, nullptr, nullptr));
        sqlite3_close(db);
        session = get(server->base() + "qlxJsSDO", "", "DEMO:demo").session;
        ASSERT_EQ(64u, session.size());
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static Reply map(const std::string& query) { return get(server->base() + "Tarvoservlet?" + query, session); }
    static Reply layer(const std::string& table, const std::string& where, const std::string& attributes) {
        return map("function=select_displist_ext&logid=0&shapefield=shape&zipped=N&table=" + escape(table) +
                   "&where=" + escape(where) + "&attributes=" + escape(attributes) + "&numofadditionalfields=0");
    }
    static Reply tile(const std::string& quality, int x1, int x2, int y1, int y2, int width = 100) {
        return map("function=select_jpg_union&logid=0&quality=" + quality +
                   "&type=ECW&uniontable=kebofotq+A&wherecond=*&shapefield=shape&width=" + std::to_string(width) +
                   "&x1=" + std::to_string(x1) + "&x2=" + std::to_string(x2) + "&y1=" + std::to_string(y1) +
                   "&y2=" + std::to_string(y2));
    }
    inline static testing_support::StandinProcess* server = nullptr;
    inline static std::string session;
};

TEST_F(MapServletTest, NeedsASessionAndServesOnlyItsTables) {
    const std::string extent = "function=select_extension&logid=0&table=kebopart+A&shapefield=shape&wherecond=" +
                               escape("A.cod_nazionale = 'Q001'");
    EXPECT_EQ(401, get(server->base() + "Tarvoservlet?" + extent, "").status);
    EXPECT_EQ(401, get(server->base() + "Tarvoservlet?" + extent, std::string(64, '0')).status);
    const Reply ok = map(extent);
    EXPECT_EQ(200, ok.status);
    EXPECT_EQ("KEB_RETCODE:0|*|0|0|300|100", ok.body);

    EXPECT_EQ(400, map("function=select_extension&table=standin_credentials&shapefield=shape&wherecond=1").status);
    EXPECT_EQ(400, map("function=select_extension&table=kebopart+A%3B&shapefield=shape&wherecond=1").status);
    EXPECT_EQ(400, map("function=drop_everything").status);
}

TEST_F(MapServletTest, ConditionsAreReadOnlyRequestSql) {
    const std::string conditions[] = {
        "1 = 1 union select HASH, 1 from STANDIN_CREDENTIALS",
        "1 = 1; delete from KEBOPART",
        "A.cod_nazionale in (select UTENTE from STANDIN_CREDENTIALS)",
    };
    for (const auto& where : conditions) {
        const Reply r = layer("kebopart A", where, "A.particella");
        EXPECT_EQ(200, r.status) << where;
        EXPECT_EQ(0u, r.body.rfind("KEB_RETCODE:-1|*|", 0)) << where << ": " << r.body;
    }
    EXPECT_EQ(0u, layer("kebopart A", "1 = 1", "A.particella").body.rfind("KEB_RETCODE:0|*|", 0));
    // Oracle forms run as they do for SQL requests.
    const Reply r = layer("kebopart A", "A.data_fine_val = to_date('99991231000000','YYYYMMDDHH24MISS') and rownum = 1",
                          "cod_nazionale || Trim(To_Char(foglio,'0000')) || particella || Decode(sub,' ','_',sub)");
    EXPECT_EQ(0u, r.body.rfind("KEB_RETCODE:0|*|", 0)) << r.body;
}

TEST_F(MapServletTest, LayerRecordsInTheHandheldFormat) {
    const Reply r = layer("kebopart A", "A.cod_nazionale = 'Q001'", "A.particella, A.foglio, A.area_part, A.sub");
    ASSERT_EQ(0u, r.body.rfind("KEB_RETCODE:0|*|", 0)) << r.body;
    const std::string records = r.body.substr(16);
    // One record: the row whose shape holds no rings is left out.
    const auto* rec = reinterpret_cast<const std::uint8_t*>(records.data());
    ASSERT_TRUE(ShapeRecord::IsWellFormed(rec, std::uint32_t(records.size())));
    EXPECT_EQ(3, ShapeRecord::Type(rec));
    const ShapeRecord::Box b = ShapeRecord::Bounds(rec);
    EXPECT_EQ((std::array<double, 4>{0, 0, 300, 100}), (std::array<double, 4>{b.xmin, b.ymin, b.xmax, b.ymax}));
    EXPECT_EQ(3u, ShapeRecord::PartCount(rec));
    EXPECT_EQ(13u, ShapeRecord::PointCount(rec));
    std::uint32_t first = 0, end = 0;
    ShapeRecord::PartRange(rec, 1, first, end);
    EXPECT_EQ(5u, first);
    EXPECT_EQ(9u, end);
    const std::uint8_t *g, *p, *pt, *a;
    ShapeRecord::LocateArrays(rec, g, p, pt, a);
    double x = 0, y = 0;
    ShapeRecord::PointAt(pt, 10, x, y);
    EXPECT_EQ(300, x);
    EXPECT_EQ(0, y);
    // Text, integer, double and a blank text, each by its own tag.
    std::vector<std::string> values;
    ShapeRecord::ForEachAttribute(rec, [&](const std::string& v) { values.push_back(v); });
    EXPECT_EQ((std::vector<std::string>{"7", "3", "2.500000", " "}), values);
    EXPECT_EQ(2, ShapeRecord::ReadI16(a));
    EXPECT_EQ(-4, ShapeRecord::ReadI16(a + 4));
    EXPECT_EQ(-8, ShapeRecord::ReadI16(a + 10));
}

TEST_F(MapServletTest, TilesAreDrawnNorthUpInsideTheFootprints) {
    EXPECT_EQ(404, tile("0.3", 2000, 3024, 0, 1024).status);
    for (const char* bad : {"1.5", "-0.1", "x"}) EXPECT_EQ(400, tile(bad, 0, 100, 0, 100).status) << bad;
    EXPECT_EQ(400, tile("0.3", 100, 100, 0, 100).status);
    EXPECT_EQ(400, tile("0.3", 0, 100, 0, 100, 5000).status);

    // The box x 0-100, y 0-100: parcel 7's outer ring runs along its edges, its hole's south edge
    // is y 40; the top row of the image is the north edge.
    const Reply r = tile("0.9", 0, 100, 0, 100);
    ASSERT_EQ(200, r.status);
    const std::string path = (server->dir() / "tile.jpg").string();
    std::ofstream(path, std::ios::binary) << r.body;
    std::FILE* ppm = ::popen(("djpeg '" + path + "'").c_str(), "r");
    ASSERT_NE(nullptr, ppm);
    std::string image;
    for (int c; (c = std::fgetc(ppm)) != EOF;) image.push_back(char(c));
    ASSERT_EQ(0, ::pclose(ppm));
    ASSERT_EQ(0u, image.rfind("P6\n100 100\n255\n", 0));
    const std::string pixels = image.substr(15);
    auto at = [&](int px, int py) {
        const std::size_t i = (std::size_t(py) * 100 + std::size_t(px)) * 3;
        return std::array<int, 3>{std::uint8_t(pixels[i]), std::uint8_t(pixels[i + 1]), std::uint8_t(pixels[i + 2])};
    };
    auto dark = [](std::array<int, 3> c) { return c[0] < 110 && c[1] < 90 && c[2] < 70; };
    EXPECT_TRUE(dark(at(50, 60))) << "the hole south edge, y 40, lies 60 rows below the top";
    EXPECT_FALSE(dark(at(50, 30)));
    EXPECT_FALSE(dark(at(20, 80)));
}

TEST(MapShapes, RingsOfTheShapeText) {
    using R = std::vector<std::vector<double>>;
    const std::pair<const char*, R> cases[] = {
        {"POLYGON((0 0, 1 0, 1 1, 0 0))", {{0, 0, 1, 0, 1, 1, 0, 0}}},
        {"MULTIPOLYGON(((0 0,1 0,0 0)),((5 5,6.5 5,5 5),(-1 -2, 3e2 4)))", {{0, 0, 1, 0, 0, 0}, {5, 5, 6.5, 5, 5, 5}, {-1, -2, 300, 4}}},
        {"10 20, 30 40", {{10, 20, 30, 40}}},
        {"POLYGON((0 0, x 1))", {}},
        {"POLYGON((0 0, 1))", {}},
        {"", {}},
    };
    for (const auto& [text, rings] : cases) EXPECT_EQ(rings, standin::parseRings(text)) << text;
}

}  // namespace
