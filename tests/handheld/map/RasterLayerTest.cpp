#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/RasterLayer.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using mapfix::Bytes;
using testing_support::ScriptedPrompter;
using testing_support::TempDir;

namespace {

std::uint32_t red(int, int) { return 0xFF0000; }
std::uint32_t blue(int, int) { return 0x0000FF; }
std::uint32_t grey(int, int) { return 0x808080; }
std::uint32_t pattern(int x, int y) {
    return std::uint32_t(((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF));
}
std::uint32_t colourOfTile(int k) { return std::uint32_t(0x30 + 0x20 * k) << 16 | 0x10; }
template <int K>
std::uint32_t tileColour(int, int) { return colourOfTile(K); }

bool near(COLORREF c, std::uint32_t rgb, int tol = 12) {
    int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return std::abs(r - int(rgb >> 16 & 0xFF)) <= tol && std::abs(g - int(rgb >> 8 & 0xFF)) <= tol &&
           std::abs(b - int(rgb & 0xFF)) <= tol;
}

struct Ortho {
    TempDir dir;
    ScriptedPrompter prompts;
    CMapEngine engine;
    QImage window;
    std::unique_ptr<DeviceContext> dc;

    explicit Ortho(const std::string& index, int size = 100) : window(size, size, QImage::Format_RGB32) {
        window.fill(Qt::black);
        dc = std::make_unique<DeviceContext>(window);
        mapfix::writeText(dir.path() / "tarvo.tarvo_union", index);
        engine.SetProjectFolder(dir.path());
        engine.SetClientSize(size, size);
    }
    void tile(const std::string& name, const Bytes& bytes) { mapfix::writeFile(dir.path() / name, bytes); }
    CRasterLayer& load() {
        mapfix::writeText(dir.path() / "p", "0|0|1|1\n0|foto|tarvo.tarvo_union|0|0|0 0 0\n");
        engine.LoadProject("p");
        return *engine.Layer(0)->GetRasterLayer();
    }
    // A view at v map units per pixel centred on (cx, cy).
    void draw(double v, double cx, double cy) {
        const double half = window.width() * v / 2;
        engine.ZoomToExtent(cx - half, cy - half, cx + half, cy + half);
        engine.Redraw(*dc, 0, 0, false);
    }
    COLORREF at(int x, int y) { return dc->GetPixel(x, y); }
};

}  // namespace

TEST(Orthophoto, LevelScaleAndNamesFollowTheUnitsPerPixel) {
    struct Case {
        double v, cx, cy;
        std::uint32_t colour;  // red: the level 0 tile, blue: the level 1 tile
        int left, size;        // the square drawn
    };
    const Case cases[] = {
        {8, 32, 32, 0xFF0000, 46, 8},       // level 0 at 1/8
        {1, 32, 32, 0xFF0000, 18, 64},      // level 0 at 1/1
        {16, 512, 512, 0x0000FF, 18, 64},   // level 1 at 1/1
        {128, 512, 512, 0x0000FF, 46, 8},   // level 1 at 1/8
        {192, 512, 512, 0, 0, 0},           // no background at all
    };
    for (const auto& c : cases) {
        Ortho o("1|1|0|0|64|64|1\r\n1|1|0|0|64|64|16\r\n");
        o.tile("tarvo_0.tarvo_jpeg", mapfix::jpeg(64, 64, 3, red));
        o.tile("tarvo_1_0.tarvo_jpeg", mapfix::jpeg(64, 64, 3, blue));
        CRasterLayer& layer = o.load();
        o.draw(c.v, c.cx, c.cy);
        EXPECT_EQ(o.engine.Scale(), 1 / c.v);
        if (c.size == 0) {
            EXPECT_EQ(layer.TilesOpened(), 0);
            EXPECT_EQ(o.at(50, 50), kWhite);
            continue;
        }
        EXPECT_EQ(layer.TilesDrawn(), 1) << c.v;
        const int a = c.left, b = c.left + c.size;
        EXPECT_TRUE(near(o.at(a, a), c.colour)) << c.v;
        EXPECT_TRUE(near(o.at(b - 1, b - 1), c.colour)) << c.v;
        EXPECT_EQ(o.at(b, b - 1), kWhite) << c.v;
        EXPECT_EQ(o.at(a - 1, a), kWhite) << c.v;
        EXPECT_EQ(o.at(a, b), kWhite) << c.v;
    }
}

TEST(Orthophoto, TilesAreNumberedFromTheSouthWestAndTouchingTilesAreDrawn) {
    Ortho o("3|2|0|0|16|16|1\r\n");
    o.tile("tarvo_0.tarvo_jpeg", mapfix::jpeg(16, 16, 3, tileColour<0>));
    o.tile("tarvo_1.tarvo_jpeg", mapfix::jpeg(16, 16, 3, tileColour<1>));
    o.tile("tarvo_2.tarvo_jpeg", mapfix::jpeg(16, 16, 3, tileColour<2>));
    o.tile("tarvo_3.tarvo_jpeg", mapfix::jpeg(16, 16, 3, tileColour<3>));
    o.tile("tarvo_5.tarvo_jpeg", mapfix::jpeg(16, 16, 3, tileColour<5>));  // tile 4 is missing
    CRasterLayer& layer = o.load();
    o.draw(1, 24, 16);  // the whole grid, centred
    // Screen: x = map x + 26, y = 66 - map y. Row 1 (north) is at screen y 34..49.
    EXPECT_TRUE(near(o.at(26 + 40, 40), colourOfTile(5)));  // north-east
    EXPECT_TRUE(near(o.at(26 + 4, 60), colourOfTile(0)));   // south-west
    EXPECT_TRUE(near(o.at(26 + 20, 60), colourOfTile(1)));
    EXPECT_TRUE(near(o.at(26 + 4, 40), colourOfTile(3)));
    EXPECT_EQ(o.at(26 + 20, 40), kWhite);  // the missing tile is skipped
    EXPECT_EQ(layer.TilesDrawn(), 5);
    // A view whose west edge lies on tile 0's east edge still draws tile 0.
    Ortho t("3|1|0|0|16|16|1\r\n");
    for (int k = 0; k < 3; ++k) t.tile("tarvo_" + std::to_string(k) + ".tarvo_jpeg", mapfix::jpeg(16, 16, 3, red));
    CRasterLayer& touching = t.load();
    t.draw(1, 66, 8);  // view box x from 16 to 115
    EXPECT_EQ(touching.TilesOpened(), 3);
    t.draw(1, 66.5, 8);
    EXPECT_EQ(touching.TilesOpened(), 3 + 2);
}

TEST(Orthophoto, DecodesLikeDjpegAtReducedSize) {
    // The example grid: tile 0 covers x 1,500,000 to 1,501,024; at v = 2 it becomes 512 x 512
    // pixels with its top-left corner at the screen point of (1,500,000, 4,501,024).
    Ortho o("4|3|1500000|4500000|1024|1024|1\r\n", 600);
    Bytes tile = mapfix::jpeg(1024, 1024, 3, pattern);
    o.tile("tarvo_0.tarvo_jpeg", tile);
    CRasterLayer& layer = o.load();
    o.draw(2, 1500000 + 512, 4501024 - 580);  // north-west corner lands at (44, 10)
    double x = 1500000, y = 4501024;
    o.engine.MapToScreen(x, y);
    ASSERT_EQ(MapTransform::RoundPixel(x), 44);
    ASSERT_EQ(MapTransform::RoundPixel(y), 10);
    EXPECT_EQ(layer.TilesDrawn(), 1);
    EXPECT_EQ(o.at(44 + 512, 100), kWhite);
    EXPECT_EQ(o.at(100, 10 + 512), kWhite);
    // The reference decoding of the same bytes by the library's own tool.
    const auto jpg = o.dir.path() / "tarvo_0.tarvo_jpeg", ppm = o.dir.path() / "ref.ppm";
    const std::string cmd = "djpeg -scale 1/2 -ppm -outfile '" + ppm.string() + "' '" + jpg.string() + "'";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "djpeg is not available";
    Bytes ref = mapfix::readFile(ppm);
    const std::string head = "P6\n512 512\n255\n";
    ASSERT_EQ(std::string(ref.begin(), ref.begin() + long(head.size())), head);
    int mismatches = 0;
    for (int py = 0; py < 512; ++py)
        for (int px = 0; px < 512; ++px) {
            const std::uint8_t* p = ref.data() + head.size() + (std::size_t(py) * 512 + px) * 3;
            mismatches += o.at(44 + px, 10 + py) != MakeColour(p[0], p[1], p[2]);
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(Orthophoto, BadTilesAreSkippedOrDrawnWithWhatTheyHold) {
    Ortho o("5|1|0|0|16|16|1\r\n");
    Bytes good = mapfix::jpeg(16, 16, 3, red);
    o.tile("tarvo_0.tarvo_jpeg", good);
    // Truncated halfway through its image data.
    Bytes big = mapfix::jpeg(16, 16, 3, pattern, 100);
    std::size_t sos = 0;
    for (std::size_t i = 0; i + 1 < big.size(); ++i)
        if (big[i] == 0xFF && big[i + 1] == 0xDA) sos = i;
    ASSERT_GT(sos, 0u);
    o.tile("tarvo_1.tarvo_jpeg", Bytes(big.begin(), big.begin() + long(sos + (big.size() - sos) / 2)));
    o.tile("tarvo_2.tarvo_jpeg", Bytes(300, 0x5A));                                                 // not a JPEG
    o.tile("tarvo_3.tarvo_jpeg", mapfix::jpeg(16, 16, 1, grey));                                    // greyscale
    o.tile("tarvo_4.tarvo_jpeg", mapfix::jpeg(16, 16, 4, red));                                     // CMYK
    CRasterLayer& layer = o.load();
    o.draw(1, 40, 8);  // screen x = map x + 10
    EXPECT_EQ(layer.TilesOpened(), 5);
    EXPECT_EQ(layer.TilesDrawn(), 3);
    EXPECT_TRUE(near(o.at(10 + 4, 45), 0xFF0000));
    EXPECT_NE(o.at(10 + 16 + 4, 43), kWhite);  // the truncated tile is drawn with what it holds
    EXPECT_EQ(o.at(10 + 32 + 4, 45), kWhite);
    EXPECT_TRUE(near(o.at(10 + 48 + 4, 45), 0x808080, 3));
    EXPECT_EQ(o.at(10 + 64 + 4, 45), kWhite);
}

// A tile that is there but no regular file is drawn as a missing one, never waited on. The first
// of them is named once for the window's box, however often the map is drawn; a missing tile is
// named never.
TEST(Orthophoto, TilesThatAreNoRegularFileAreNamedOnceAndTheOthersDrawn) {
    struct Case {
        const char* first;  // what tile 1 is: the first refused in drawing order
        const char* kind;
    };
    for (const Case& c : {Case{"fifo", "a FIFO"}, Case{"folder", "a folder"}}) {
        SCOPED_TRACE(c.first);
        Ortho o("5|1|0|0|16|16|1\r\n");  // tile 4 is missing
        o.tile("tarvo_0.tarvo_jpeg", mapfix::jpeg(16, 16, 3, red));
        o.tile("tarvo_3.tarvo_jpeg", mapfix::jpeg(16, 16, 3, blue));
        const auto tile1 = o.dir.path() / "tarvo_1.tarvo_jpeg", tile2 = o.dir.path() / "tarvo_2.tarvo_jpeg";
        if (std::string(c.first) == "fifo") {
            ASSERT_EQ(::mkfifo(tile1.c_str(), 0600), 0);
            std::filesystem::create_directory(tile2);
        } else {
            std::filesystem::create_directory(tile1);
            ASSERT_EQ(::mkfifo(tile2.c_str(), 0600), 0);
        }
        CRasterLayer& layer = o.load();
        EXPECT_EQ(o.engine.TakeTileRefusal(), "");  // nothing drawn yet
        o.draw(1, 40, 8);                          // screen x = map x + 10
        EXPECT_EQ(layer.TilesDrawn(), 2);
        EXPECT_TRUE(near(o.at(10 + 4, 45), 0xFF0000));
        EXPECT_EQ(o.at(10 + 16 + 4, 45), kWhite);
        EXPECT_EQ(o.at(10 + 32 + 4, 45), kWhite);
        EXPECT_TRUE(near(o.at(10 + 48 + 4, 45), 0x0000FF));
        EXPECT_EQ(o.engine.TakeTileRefusal(), "Error opening file\n" + tile1.string() + ":\nit is not a regular file (" + c.kind + ")");
        o.draw(1, 41, 8);
        o.draw(1, 40, 8);
        EXPECT_EQ(o.engine.TakeTileRefusal(), "");
        EXPECT_EQ(layer.TilesDrawn(), 6);
    }
    // Only missing tiles: no box.
    Ortho o("2|1|0|0|16|16|1\r\n");
    o.load();
    o.draw(1, 16, 8);
    EXPECT_EQ(o.engine.TakeTileRefusal(), "");
}

namespace {

// The tile with the frame size in its header replaced.
Bytes withHeaderSize(Bytes jpg, int w, int h) {
    for (std::size_t i = 0; i + 8 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
            jpg[i + 5] = std::uint8_t(h >> 8), jpg[i + 6] = std::uint8_t(h);
            jpg[i + 7] = std::uint8_t(w >> 8), jpg[i + 8] = std::uint8_t(w);
            return jpg;
        }
    ADD_FAILURE() << "no frame header";
    return jpg;
}

}  // namespace

TEST(Orthophoto, ATileOfAnotherSizeThanTheIndexIsRefused) {
    struct Case {
        const char* name;
        int w, h;
        bool drawn;
    };
    const Case cases[] = {
        {"as the index says", 64, 64, true},
        {"header claims 30000 x 30000", 30000, 30000, false},
        {"smaller", 32, 32, false},
        {"one row more", 64, 65, false},
    };
    for (const auto& c : cases) {
        Ortho o("1|1|0|0|64|64|1\r\n");
        o.tile("tarvo_0.tarvo_jpeg", withHeaderSize(mapfix::jpeg(64, 64, 3, red), c.w, c.h));
        CRasterLayer& layer = o.load();
        o.draw(1, 32, 32);
        EXPECT_EQ(layer.TilesOpened(), 1) << c.name;
        EXPECT_EQ(layer.TilesDrawn(), c.drawn ? 1 : 0) << c.name;
        EXPECT_EQ(o.at(40, 40) == kWhite, !c.drawn) << c.name;
        EXPECT_EQ(layer.TileCache().Count(), c.drawn ? 1u : 0u) << c.name;
    }
}

TEST(Orthophoto, TilesLargerThanTheCapAreRefusedWhateverTheIndexSays) {
    struct Case {
        int w, h;
        bool drawn;
    };
    // Index row and header agree; the data is a 64 x 64 tile's, drawn with what it holds.
    const int cap = int(CRasterLayer::kMaxTileSide);
    const Case cases[] = {{cap, 64, true}, {cap + 1, 64, false}, {64, cap + 1, false}, {30000, 30000, false}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.w) + "|" + std::to_string(c.h);
        Ortho o("1|1|0|0|" + size + "|1\r\n");
        o.tile("tarvo_0.tarvo_jpeg", withHeaderSize(mapfix::jpeg(64, 64, 3, red), c.w, c.h));
        CRasterLayer& layer = o.load();
        o.draw(1, 32, double(c.h) - 32);
        EXPECT_EQ(layer.TilesOpened(), 1) << size;
        EXPECT_EQ(layer.TilesDrawn(), c.drawn ? 1 : 0) << size;
        EXPECT_EQ(layer.TileCache().Count(), c.drawn ? 1u : 0u) << size;
    }
}

TEST(Orthophoto, DecodedTilesAreKeptWithinTheCacheAndDecodedAgainWhenReplaced) {
    Ortho o("3|1|0|0|16|16|1\r\n");
    for (int k = 0; k < 3; ++k) o.tile("tarvo_" + std::to_string(k) + ".tarvo_jpeg", mapfix::jpeg(16, 16, 3, red));
    CRasterLayer& layer = o.load();
    o.draw(1, 24, 8);
    EXPECT_EQ(layer.TilesDecoded(), 3);
    o.draw(1, 25, 8);  // a pan: every tile from the cache, each still opened to check it
    EXPECT_EQ(layer.TilesDecoded(), 3);
    EXPECT_EQ(layer.TilesOpened(), 6);
    // A tile file replaced by another is decoded again and drawn as it is now.
    const auto path = o.dir.path() / "tarvo_1.tarvo_jpeg";
    o.tile("tarvo_1.tarvo_jpeg", mapfix::jpeg(16, 16, 3, blue));
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    o.draw(1, 24, 8);
    EXPECT_EQ(layer.TilesDecoded(), 4);
    EXPECT_TRUE(near(o.at(50 - 24 + 16 + 8, 50 - 8 + 4), 0x0000FF));
    // Another scale is another entry; the cache keeps to its bytes, dropping the oldest first.
    const std::size_t oneTile = 16 * 16 * 4;
    layer.TileCache().SetCapacity(4 * oneTile);
    EXPECT_EQ(layer.TileCache().Count(), 3u);
    o.draw(2, 24, 8);  // three tiles at 1/2: 8 x 8 each
    EXPECT_EQ(layer.TilesDecoded(), 7);
    EXPECT_LE(layer.TileCache().Bytes(), 4 * oneTile);
    o.draw(2, 24, 8);
    EXPECT_EQ(layer.TilesDecoded(), 7);
    layer.TileCache().SetCapacity(0);
    EXPECT_EQ(layer.TileCache().Bytes(), 0u);
    o.draw(2, 24, 8);
    EXPECT_EQ(layer.TilesDecoded(), 10);
}

TEST(Orthophoto, OddIndexFiles) {
    struct Case {
        const char* name;
        std::string index;
        double v;
        int opened;
    };
    const Case cases[] = {
        {"only line 1, coarse view", "1|1|0|0|16|16|1\r\n", 16, 0},
        {"huge counts", "2000000000|2000000000|0|0|16|16|1\r\n", 1, 1},
        {"zero units per pixel", "1|1|0|0|16|16|0\r\n", 1, 0},
        {"garbage", "x|y|z\r\n", 1, 0},
        {"empty", "", 1, 0},
        {"last line without LF", "1|1|0|0|16|16|1", 1, 1},
        // Tiles far below a pixel: refused before any row or column is visited.
        {"51-byte index", "2000000000|200000000021e300|99999|1|9999|1|1e-300", 1, 0},
        {"tiles of a thousandth", "2000000000|2000000000|0|0|1|1|0.001", 1, 0},
        {"tiles of one pixel", "200|200|0|0|1|1|1", 1, 1},  // drawn: tile 0 is opened
    };
    for (const auto& c : cases) {
        Ortho o(c.index);
        o.tile("tarvo_0.tarvo_jpeg", mapfix::jpeg(16, 16, 3, red));
        o.tile("tarvo_1_0.tarvo_jpeg", mapfix::jpeg(16, 16, 3, red));
        CRasterLayer& layer = o.load();
        o.draw(c.v, 8 * c.v, 8 * c.v);
        EXPECT_EQ(layer.TilesOpened(), c.opened) << c.name;
    }
}

TEST(Orthophoto, GridsOfMoreTilesThanTheViewHoldsAreRefused) {
    MapTransform view;
    view.width = 240;
    view.height = 320;
    view.scale = 0.5;  // two map units a pixel
    struct Case {
        double tileWidth, tileHeight;
        std::int64_t columns, rows;
        bool fits;
    } cases[] = {
        {512, 512, 3, 3, true},
        {2, 2, 243, 323, true},       // one-pixel tiles over the whole view, one more each side
        {2, 2, 244, 323, false},      // a column more than the view holds
        {2, 2, 243, 324, false},
        {1.9, 2, 1, 1, false},        // below a pixel wide
        {1e-300, 1, 1, 1, false},
        {std::nan(""), 2, 1, 1, false},
        {512, 512, std::int64_t(1) << 40, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileGridFitsView(view, c.tileWidth, c.tileHeight, c.columns, c.rows), c.fits)
            << c.tileWidth << " x " << c.tileHeight << ", " << c.columns << " x " << c.rows;
    view.scale = 0;
    EXPECT_FALSE(TileGridFitsView(view, 512, 512, 1, 1));
}

TEST(Orthophoto, IndexNameWithoutDotAndMissingIndex) {
    TempDir dir;
    ScriptedPrompter prompts;
    mapfix::writeText(dir.path() / "tiles", "1|1|0|0|16|16|1\r\n");
    CRasterLayer layer(dir.path(), "tiles");
    EXPECT_TRUE(layer.IsOpen());
    EXPECT_EQ(layer.Base(), "");
    prompts.expectMessage("Error opening file").expectMessage("Error opening file").expectMessage("Error opening file");
    EXPECT_EQ(CRasterLayer(dir.path(), "tarvo.tarvo_union.x").Base(), "tarvo.tarvo_union");
    CRasterLayer missing(dir.path(), "nothere.tarvo_union");
    EXPECT_FALSE(missing.IsOpen());
    CRasterLayer folder(dir.path(), ".");
    EXPECT_FALSE(folder.IsOpen());
    // An empty base names level 0 tiles "_k".
    mapfix::writeFile(dir.path() / "_0.tarvo_jpeg", mapfix::jpeg(16, 16, 3, red));
    CMapEngine engine;
    engine.SetProjectFolder(dir.path());
    mapfix::writeText(dir.path() / "p", "0|0|16|16\n0|foto|tiles|0|0|0 0 0\n");
    engine.LoadProject("p");
    engine.SetClientSize(16, 16);
    engine.ZoomToExtent(0, 0, 16, 16);
    QImage img(16, 16, QImage::Format_RGB32);
    DeviceContext dc(img);
    engine.Redraw(dc, 0, 0, false);
    EXPECT_EQ(engine.Layer(0)->GetRasterLayer()->TilesDrawn(), 1);
    EXPECT_TRUE(near(dc.GetPixel(8, 8), 0xFF0000));
}

TEST(DibBitmap, BottomUpBgrRowsPaddedToFourPixels) {
    const std::uint8_t rows[] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 1, 2, 3, 4, 5, 6,  // top row
                                 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    CDibBitmap dib;
    ASSERT_TRUE(dib.LoadRgb(rows, 5, 2));
    EXPECT_EQ(dib.RowLength(), 8);
    const std::uint8_t* bits = dib.Pixels();
    // The top row is stored last; pure red is stored blue, green, red.
    EXPECT_EQ(bits[24 + 0], 0x00);
    EXPECT_EQ(bits[24 + 1], 0x00);
    EXPECT_EQ(bits[24 + 2], 0xFF);
    EXPECT_EQ(bits[24 + 9], 3);
    EXPECT_EQ(bits[0], 9);
    auto section = CDibBitmap::CreateBitmapFromRgb(rows, 5, 2);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->width, 8);
    EXPECT_EQ(section->sizeImage, 8 * 2 * 3);
    EXPECT_EQ(section->bitCount, 24);
    EXPECT_EQ(section->xPelsPerMeter, 3780);
    // The padding pixels are never copied to the screen.
    QImage img(10, 3, QImage::Format_RGB32);
    img.fill(Qt::white);
    DeviceContext dc(img);
    BlitDib(dc, 0, 0, 8, 2, *section, 5, 2);
    EXPECT_EQ(dc.GetPixel(0, 0), MakeColour(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(4, 1), MakeColour(19, 20, 21));
    EXPECT_EQ(dc.GetPixel(5, 0), kWhite);
}

TEST(ByteBuffer, GrowsInSteps) {
    CByteBuffer b;
    std::vector<std::uint8_t> row(3072, 7);
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(b.Append(row.data(), 3072));
    EXPECT_EQ(b.Used(), 3145728);
    EXPECT_EQ(b.Capacity(), 14 * CByteBuffer::kGrowthStep);
    EXPECT_FALSE(b.Append(row.data(), -1));
    CByteBuffer r;
    ASSERT_TRUE(r.Reserve(3145728));
    EXPECT_EQ(r.Capacity(), 14 * CByteBuffer::kGrowthStep);
    EXPECT_TRUE(r.Reserve(100));
    EXPECT_FALSE(r.Reserve(std::int64_t(1) << 40));
    EXPECT_EQ(r.Capacity(), 14 * CByteBuffer::kGrowthStep);
}
