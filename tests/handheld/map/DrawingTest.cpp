/*
 * Checks pixel by pixel what CMapEngine paints. Scene writes a project and its layer files into a
 * temporary folder, loads them into an engine and redraws to a 100 x 100 window image that the
 * tests read back by colour. The engine keeps the layers in a back buffer and puts the red
 * overlays on the window, so the redraw count tells a fresh drawing from a reused one. TwoEngines
 * draws one project with and without index and tile cache and compares the windows. Layer files
 * are written before project(), and project() comes before Redraw.
 */
#include <gtest/gtest.h>

#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/RasterLayer.h"
#include "handheld/map/ShapeFile.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using mapfix::Attr;
using mapfix::Bytes;
using testing_support::ScriptedPrompter;
using testing_support::TempDir;

namespace {

const COLORREF kRed = MakeColour(255, 0, 0);
const COLORREF kBlue = MakeColour(0, 0, 255);
const COLORREF kGreen = MakeColour(0, 255, 0);

// Map point of a screen point in the 100 x 100 view at scale 1 centred on (50, 50).
mapfix::Pt mp(double sx, double sy) { return {sx, 100 - sy}; }

// The window stands before dc, which paints on it. The engine's clock reads `now` through `this`,
// so a Scene must stay where it was built.
struct Scene {
    TempDir dir;
    ScriptedPrompter prompts;
    CMapEngine engine;
    QImage window{100, 100, QImage::Format_RGB32};
    DeviceContext dc{window};
    std::uint32_t now = 0;

    // Black tells pixels never painted from the engine's white background. The clock stands still,
    // which keeps the loading text out of the pixel counts.
    Scene() {
        window.fill(Qt::black);
        engine.SetClock([this] { return now; });
        engine.SetProjectFolder(dir.path());
        engine.SetClientSize(100, 100);
        engine.ZoomToExtent(0, 0, 100, 100);
    }
    void layerFile(const std::string& name, const std::vector<Bytes>& records) {
        mapfix::writeFile(dir.path() / name, mapfix::concat(records));
    }
    // The extent in the first line equals the constructor's, so the default view keeps scale 1 and
    // centre (50, 50), on which mp() rests.
    void project(const std::string& lines) {
        mapfix::writeText(dir.path() / "default.tarvo_project", "0|0|100|100\r\n" + lines);
        engine.LoadProject("default.tarvo_project");
        engine.SetDefaultView();
    }
    COLORREF at(int x, int y) const { return DeviceContext(const_cast<QImage&>(window)).GetPixel(x, y); }
    int count(COLORREF c) const {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) n += at(x, y) == c;
        return n;
    }
};

}  // namespace

// Layer points go to the nearest pixel: (10.4, 20.6) becomes (10, 21), the centre of the square.
// The records of type 999 and 7 cross empty parts of the window, where a drawn line would be seen.
TEST(MapDrawing, ShapesFollowThePixelRules) {
    Scene s;
    s.layerFile("L.tarvo", {
                               mapfix::record(1, {{mp(10.4, 20.6)}}),
                               mapfix::record(2, {{mp(30, 5), mp(40, 5)}}),
                               mapfix::record(2, {{mp(60.2, 60.2), mp(60.4, 59.9), mp(59.8, 60.1)}}),
                               mapfix::record(3, {{mp(10, 70), mp(20, 70), mp(20, 80)}}),
                               mapfix::record(999, {{mp(50, 50), mp(90, 90)}}),
                               mapfix::record(7, {{mp(50, 50), mp(90, 50)}}),
                           });
    s.project("3|L|L.tarvo|0|0|0 0 255\r\n");
    s.engine.Redraw(s.dc, 0, 0, false);
    // The point: a square outline from (8, 19) to (12, 23), nothing inside.
    for (int x = 8; x <= 12; ++x) {
        EXPECT_EQ(s.at(x, 19), kBlue) << x;
        EXPECT_EQ(s.at(x, 23), kBlue) << x;
    }
    for (int y = 19; y <= 23; ++y) {
        EXPECT_EQ(s.at(8, y), kBlue) << y;
        EXPECT_EQ(s.at(12, y), kBlue) << y;
    }
    EXPECT_EQ(s.at(10, 21), kWhite);
    // The line leaves out its end pixel.
    EXPECT_EQ(s.at(30, 5), kBlue);
    EXPECT_EQ(s.at(39, 5), kBlue);
    EXPECT_EQ(s.at(40, 5), kWhite);
    // All points on one pixel: that pixel, and nothing around it.
    EXPECT_EQ(s.at(60, 60), kBlue);
    EXPECT_EQ(s.at(61, 60), kWhite);
    EXPECT_EQ(s.at(59, 60), kWhite);
    // A ring stored without its closing point stays open.
    EXPECT_EQ(s.at(15, 70), kBlue);
    EXPECT_EQ(s.at(20, 75), kBlue);
    EXPECT_EQ(s.at(15, 75), kWhite);
    // Deleted and unknown types draw nothing.
    EXPECT_EQ(s.at(70, 50), kWhite);
    EXPECT_EQ(s.at(70, 70), kWhite);
    EXPECT_EQ(s.count(kBlue), 16 + 10 + 1 + 20);
}

TEST(MapDrawing, LayersInOrderWithTheirColoursAndScaleRanges) {
    Scene s;
    s.layerFile("A.tarvo", {mapfix::record(2, {{mp(10, 50), mp(90, 50)}})});
    s.layerFile("B.tarvo", {mapfix::record(2, {{mp(50, 10), mp(50, 90)}})});
    s.layerFile("C.tarvo", {mapfix::record(2, {{mp(10, 30), mp(90, 30)}})});
    // The two numbers after the file name bound the scale. A carries 0|0 and is drawn at scale 1
    // and at scale 4, so a second number of 0 sets no upper limit.
    s.project("3|A|A.tarvo|0|0|0 0 255\r\n3|B|B.tarvo|0|0|0 255 0\r\n3|C|C.tarvo|2|0|255 0 0\r\n");
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.at(20, 50), kBlue);
    EXPECT_EQ(s.at(50, 20), kGreen);
    EXPECT_EQ(s.at(50, 50), kGreen);  // the later layer is drawn over the earlier one
    EXPECT_EQ(s.at(20, 30), kWhite);  // out of scale (scale 1 is not above 2)
    s.engine.Layer(1)->SetVisible(false);
    s.engine.InvalidateLayers();
    s.engine.ZoomIn();
    s.engine.ZoomIn();  // scale 4: C in range; centre stays (50, 50)
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.at(50, 50), kBlue);
    EXPECT_EQ(s.at(50, 30), kWhite);  // y 30 is 20 map units above the centre: 80 pixels at scale 4
    EXPECT_EQ(s.at(50, 0), kWhite);
    EXPECT_EQ(s.count(kGreen), 0);
    // At scale 4 A runs from x = 50 + (10 - 50) * 4 = -110 to 210, past both edges, so it fills
    // the width of 100 pixels.
    EXPECT_GT(s.count(kBlue), 90);
}

// Without layers the picture is white, so red pixels belong to the overlays. A position of (0, 0)
// means none, for the cursor as for the GPS, which is why the GPS goes back to (0, 0) before the
// cursor is tried.
TEST(MapDrawing, OverlaysAreRedWithoutRedrawingTheLayers) {
    Scene s;
    s.project("");
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.engine.LayerRedrawCount(), 1);
    EXPECT_EQ(s.count(kWhite), 100 * 100);
    // GPS at (0, 0): neither X nor compass line, whatever the heading.
    s.engine.SetHeading(0);
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.count(kRed), 0);
    // Heading -1: the X alone.
    auto [gx, gy] = mp(30, 40);
    s.engine.SetGpsPosition(gx, gy);
    s.engine.SetHeading(-1);
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.at(27, 37), kRed);
    EXPECT_EQ(s.at(32, 42), kRed);
    EXPECT_EQ(s.at(33, 43), kWhite);
    EXPECT_EQ(s.at(27, 43), kRed);
    // Each stroke starts 3 pixels before the centre and leaves out its end 3 pixels after it,
    // which makes 6 pixels; 6 + 6 less the shared one is 11.
    EXPECT_EQ(s.count(kRed), 11);  // the two strokes share (30, 40)
    // Heading 0 goes 50 pixels down, heading 90 to the right.
    s.engine.SetHeading(0);
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.at(30, 89), kRed);
    EXPECT_EQ(s.at(30, 90), kWhite);
    EXPECT_EQ(s.count(kRed), 11 + 50 - 1);
    s.engine.SetHeading(90);
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.at(79, 40), kRed);
    EXPECT_EQ(s.at(80, 40), kWhite);
    EXPECT_EQ(s.at(30, 60), kWhite);
    // The cursor: a plus at the truncated position.
    auto [cx, cy] = mp(70.9, 20.9);
    s.engine.SetGpsPosition(0, 0);
    s.engine.SetCursorPosition(cx, cy);
    s.engine.Redraw(s.dc, 0, 0, false);
    // The arms run from 3 pixels before (70, 20) to 2 after. A layer point at (70.9, 20.9) would
    // have rounded to (71, 21).
    EXPECT_EQ(s.at(70, 17), kRed);
    EXPECT_EQ(s.at(70, 22), kRed);
    EXPECT_EQ(s.at(70, 23), kWhite);
    EXPECT_EQ(s.at(67, 20), kRed);
    EXPECT_EQ(s.at(72, 20), kRed);
    EXPECT_EQ(s.at(73, 20), kWhite);
    EXPECT_EQ(s.engine.LayerRedrawCount(), 1);  // overlays alone never redraw the layers
    s.engine.Pan(0, 0);
    EXPECT_TRUE(s.engine.IsValid());
    s.engine.Pan(1, 0);
    EXPECT_FALSE(s.engine.IsValid());
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.engine.LayerRedrawCount(), 2);
}

TEST(MapDrawing, HighlightAndShapeBeingDrawn) {
    Scene s;
    s.project("");
    Bytes rec = mapfix::record(2, {{mp(10, 10), mp(20, 10)}});
    // The highlight is passed as a pointer to raw record bytes, without a layer; rec stays in
    // scope past the last Redraw.
    s.engine.SetHilite(nullptr, rec.data(), 0);
    auto g = std::make_unique<CDrawnGeometry>(3);
    for (auto [x, y] : {mp(40, 40), mp(60, 40), mp(60, 60)}) g->AddVertex(x, y);
    s.engine.SetDrawnGeometry(std::move(g));
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.at(15, 10), kRed);
    EXPECT_EQ(s.at(50, 40), kRed);
    EXPECT_EQ(s.at(60, 50), kRed);
    EXPECT_EQ(s.at(50, 50), kWhite);  // no closing edge in the preview
    // A forced redraw draws no overlays.
    s.engine.Redraw(s.dc, 0, 0, true);
    EXPECT_EQ(s.count(kRed), 0);
}

TEST(MapDrawing, DraggingShiftsTheBackBufferOverWhiteStrips) {
    Scene s;
    // A cross whose lines reach the window's edges, so a strip left white differs from picture
    // moved into it.
    s.layerFile("A.tarvo", {mapfix::record(2, {{mp(0, 50), mp(100, 50)}, {mp(50, 0), mp(50, 100)}})});
    s.project("3|A|A.tarvo|0|0|0 0 255\r\n");
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.at(50, 20), kBlue);
    s.window.fill(Qt::black);
    s.engine.Redraw(s.dc, 30, 0, true);
    EXPECT_EQ(s.at(80, 20), kBlue);
    EXPECT_EQ(s.at(50, 20), kWhite);
    for (int x = 0; x < 30; ++x) EXPECT_EQ(s.at(x, 50), kWhite) << x;
    EXPECT_EQ(s.at(30, 50), kBlue);
    // The offset counts from the back buffer, not from the previous drag: the column goes from x
    // 50 to 40, not from 80 to 70. The strips uncovered are x 90 to 99 and y 80 to 99.
    s.engine.Redraw(s.dc, -10, -20, true);
    EXPECT_EQ(s.at(40, 10), kBlue);
    EXPECT_EQ(s.at(40, 85), kWhite);  // bottom strip
    EXPECT_EQ(s.at(95, 30), kWhite);  // right strip
    EXPECT_EQ(s.engine.LayerRedrawCount(), 1);
}

TEST(MapDrawing, ARedrawOverTheLastPictureOrAfterAResizeDrawsWhatANewEngineDraws) {
    // Each step's back buffer against a new engine's first redraw of the same view and size.
    Scene s;
    s.layerFile("A.tarvo", {mapfix::record(2, {{mp(0, 0), mp(100, 100)}, {mp(0, 50), mp(100, 50)}}),
                            mapfix::record(1, {{mp(80, 20)}})});
    s.project("3|A|A.tarvo|0|0|0 0 255\r\n");
    // Half the window size over the scale gives the extent that brings a new engine to the same
    // centre and scale. The image is returned by value because the engine owning the buffer ends
    // with the call.
    auto fresh = [&](int w, int h) {
        CMapEngine e;
        e.SetProjectFolder(s.dir.path());
        e.LoadProject("default.tarvo_project");
        e.SetClientSize(w, h);
        const double cx = s.engine.CenterX(), cy = s.engine.CenterY(), hw = w / 2.0 / s.engine.Scale(),
                     hh = h / 2.0 / s.engine.Scale();
        e.ZoomToExtent(cx - hw, cy - hh, cx + hw, cy + hh);
        QImage window(w, h, QImage::Format_RGB32);
        DeviceContext dc(window);
        e.Redraw(dc, 0, 0, false);
        return *e.BackBuffer();
    };
    s.engine.Redraw(s.dc, 0, 0, false);
    // The pointer serves to check that the same image object is used again; `first` is a copy that
    // later redraws leave as it is.
    const QImage* buffer = s.engine.BackBuffer();
    const QImage first = *buffer;
    EXPECT_EQ(first, fresh(100, 100));
    EXPECT_EQ(s.at(20, 50), kBlue);
    EXPECT_EQ(s.at(30, 30), kBlue);

    s.engine.Pan(13, -7);  // every line moves: a picture not cleared first keeps the old ones
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(s.engine.BackBuffer(), buffer);  // the same buffer, drawn over
    EXPECT_EQ(*s.engine.BackBuffer(), fresh(100, 100));
    // The centre moves by (13, -7) map units, so the picture goes 13 pixels left and 7 up: the
    // diagonal y = x becomes y = x + 6, and the level line goes from 50 to 43.
    EXPECT_EQ(s.at(30, 30), kWhite);
    EXPECT_EQ(s.at(30, 36), kBlue);
    EXPECT_EQ(s.at(20, 43), kBlue);

    s.engine.SetClientSize(60, 80);
    s.engine.Redraw(s.dc, 0, 0, false);
    ASSERT_EQ(s.engine.BackBuffer()->size(), QSize(60, 80));
    EXPECT_EQ(*s.engine.BackBuffer(), fresh(60, 80));
    EXPECT_EQ(s.engine.LayerRedrawCount(), 3);

    s.engine.SetClientSize(100, 100);
    s.engine.Pan(-13, 7);
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_EQ(*s.engine.BackBuffer(), first);
    EXPECT_EQ(first, fresh(100, 100));

    // No size: no picture and no buffer.
    s.engine.SetClientSize(0, 100);
    s.engine.Redraw(s.dc, 0, 0, false);
    EXPECT_FALSE(s.engine.HasBackBuffer());
}

TEST(MapDrawing, LoadingIsShownAtMostEvery501Milliseconds) {
    struct Case {
        std::uint32_t start, step;
        int refreshes;
    };
    // Twelve records; the clock moves by `step` ms at every reading.
    const Case cases[] = {{1000, 100, 2}, {1000, 50, 1}, {1000, 40, 0}, {3600000 - 350, 100, 2}};
    // Steps of 40 ms reach 480 in twelve records; steps of 50 ms pass 500 at the eleventh, those
    // of 100 ms at the sixth and the twelfth. In the last case the clock wraps to 0 on the way and
    // the elapsed time must still come out right.
    for (const auto& c : cases) {
        Scene s;
        std::vector<Bytes> records;
        for (int i = 0; i < 12; ++i) records.push_back(mapfix::record(2, {{mp(5, 5 + i), mp(90, 5 + i)}}));
        s.layerFile("A.tarvo", records);
        s.project("3|A|A.tarvo|0|0|0 0 255\r\n");
        std::uint32_t t = c.start;
        s.engine.SetClock([&] {
            std::uint32_t v = t % 3600000;
            t += c.step;
            return v;
        });
        int shown = 0;
        bool loadingOnWindow = false;
        // Runs in the middle of Redraw. The window was black, so white at (99, 99), clear of the
        // lines, shows that the buffer was copied, and the black found then is the text.
        s.engine.SetLoadingShownHook([&] {
            ++shown;
            // The partial picture is on the window: the back buffer's white, and the text over it.
            loadingOnWindow = s.at(99, 99) == kWhite && s.count(kBlack) > 0;
        });
        s.engine.Redraw(s.dc, 0, 0, false);
        EXPECT_EQ(s.engine.LoadingRefreshCount(), c.refreshes) << c.start << " " << c.step;
        EXPECT_EQ(shown, c.refreshes);
        EXPECT_EQ(loadingOnWindow, c.refreshes > 0);
    }
}

// Redraw changes the scale, not ZoomToExtent: 100 pixels over 1000 / 3 units give 0.3, which a
// visible tile layer brings to 0.25, and ZoomIn's 2 comes back to 1. A hidden one leaves both.
TEST(MapDrawing, TheScaleKeepsToTheTileLevelsWhileTheBackgroundIsDrawable) {
    for (bool visible : {true, false}) {
        Scene s;
        mapfix::writeText(s.dir.path() / "tarvo.tarvo_union", "0|0|0|0|1024|1024|1\r\n");
        s.project("0|foto|tarvo.tarvo_union|0.0|0.0|0 0 0\r\n");
        ASSERT_EQ(s.engine.LayerCount(), 1);
        s.engine.Layer(0)->SetVisible(visible);
        s.engine.ZoomToExtent(0, 0, 1000 / 3.0, 1000 / 3.0);
        const double before = s.engine.Scale();
        EXPECT_NEAR(before, 0.3, 1e-12);
        s.engine.Redraw(s.dc, 0, 0, false);
        EXPECT_EQ(s.engine.Scale(), visible ? 0.25 : before);
        s.engine.ZoomToExtent(0, 0, 100, 100);
        s.engine.ZoomIn();
        s.engine.Redraw(s.dc, 0, 0, false);
        EXPECT_EQ(s.engine.Scale(), visible ? 1.0 : 2.0);
    }
}

namespace {

// The colour depends on the position, so a tile drawn shifted or at a wrong size gives other
// pixels: (10, 20) has red 30, green 100 and blue 10 ^ 20 = 30.
std::uint32_t field(int x, int y) { return std::uint32_t(((x * 3) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x ^ y) & 0xFF)); }

// An orthophoto of 3 x 3 tiles of 64 map units under a vector layer of small parcels, drawn by an
// engine with the layer index and the tile cache and by one without either.
struct TwoEngines {
    TempDir dir;
    ScriptedPrompter prompts;
    CMapEngine fast, plain;
    QImage fastWindow{100, 100, QImage::Format_RGB32}, plainWindow{100, 100, QImage::Format_RGB32};
    DeviceContext fastDc{fastWindow}, plainDc{plainWindow};

    // Parcels stand 6.4 units apart, 30 to a row, and span the 192 units of the tile grid; the
    // last reaches (190.6, 191.6). The fine level reads tarvo_0 to tarvo_8, the coarse one the
    // single tile tarvo_1_0.
    TwoEngines() {
        std::vector<Bytes> parcels;
        for (int i = 0; i < 900; ++i) {
            const double x = (i % 30) * 6.4 + 1, y = (i / 30) * 6.4 + 1;
            parcels.push_back(mapfix::record(3, {{{x, y}, {x + 4, y}, {x + 4, y + 3}, {x, y + 5}, {x, y}}},
                                             {Attr::str("P" + std::to_string(i))}));
        }
        mapfix::writeFile(dir.path() / "L.tarvo", mapfix::concat(parcels));
        mapfix::writeText(dir.path() / "tarvo.tarvo_union", "3|3|0|0|64|64|1\r\n1|1|0|0|64|64|16\r\n");
        for (int k = 0; k < 9; ++k) mapfix::writeFile(dir.path() / ("tarvo_" + std::to_string(k) + ".tarvo_jpeg"), mapfix::jpeg(64, 64, 3, field));
        mapfix::writeFile(dir.path() / "tarvo_1_0.tarvo_jpeg", mapfix::jpeg(64, 64, 3, field));
        mapfix::writeText(dir.path() / "p", "0|0|192|192\r\n0|foto|tarvo.tarvo_union|0|0|0 0 0\r\n3|L|L.tarvo|0|0|255 0 0\r\n");
        for (CMapEngine* e : {&fast, &plain}) {
            e->SetProjectFolder(dir.path());
            e->SetClientSize(100, 100);
            e->LoadProject("p");
            e->ZoomToExtent(30, 30, 130, 130);
        }
        // A capacity of 0 keeps no tile. Layers are numbered in project order and exist once
        // LoadProject has run, so these calls follow it.
        plain.Layer(0)->GetRasterLayer()->TileCache().SetCapacity(0);
        plain.Layer(1)->GetShapeFile()->SetIndexed(false);
    }
    template <class F>
    void both(F&& f) {
        f(fast);
        f(plain);
    }
    void redraw() {
        fast.Redraw(fastDc, 0, 0, false);
        plain.Redraw(plainDc, 0, 0, false);
    }
};

}  // namespace

TEST(MapDrawing, TheLayerIndexAndTheTileCacheDrawTheSamePixels) {
    TwoEngines t;
    CRasterLayer& tiles = *t.fast.Layer(0)->GetRasterLayer();
    t.redraw();
    EXPECT_EQ(t.fastWindow, t.plainWindow);
    const int decoded = tiles.TilesDecoded();
    EXPECT_GT(decoded, 0);
    struct Step {
        const char* name;
        void (*move)(CMapEngine&);
        bool decodesAgain;
    };
    // Each step starts from the view and the cached tiles the earlier ones left, so their order
    // matters. Zooming in finds the tiles of the first scale still cached, and so does the corner
    // view; the coarse view, 1600 units on 100 pixels, is at the new scale 1/16.
    const Step steps[] = {
        {"pan at the same scale", [](CMapEngine& e) { e.Pan(-7, 5); }, false},
        {"pan back", [](CMapEngine& e) { e.Pan(7, -5); }, false},
        {"zoom out", [](CMapEngine& e) { e.ZoomOut(); }, true},
        {"zoom in", [](CMapEngine& e) { e.ZoomIn(); }, false},
        {"coarse level", [](CMapEngine& e) { e.ZoomToExtent(-500, -500, 1100, 1100); }, true},
        {"the corner of the grid", [](CMapEngine& e) { e.ZoomToExtent(150, 150, 250, 250); }, false},
    };
    for (const Step& s : steps) {
        const int before = tiles.TilesDecoded();
        t.both(s.move);
        t.redraw();
        EXPECT_EQ(t.fastWindow, t.plainWindow) << s.name;
        if (s.decodesAgain) {
            EXPECT_GT(tiles.TilesDecoded(), before) << s.name;
        } else {
            EXPECT_EQ(tiles.TilesDecoded(), before) << s.name;
        }
    }
    // Identify under the cursor finds the same record.
    t.both([](CMapEngine& e) {
        e.ZoomToExtent(30, 30, 130, 130);
        // The point lies in column 10 of row 10, whose parcel starts at 10 * 6.4 + 1 = 65 and is 4
        // wide: record 310.
        e.SetCursorPosition(66.5, 66.5);
        e.IdentifyAtCursor();
    });
    // Two engines that both found nothing would agree as well, so a found record is required
    // first.
    ASSERT_FALSE(t.fast.HilitedRecord().empty());
    EXPECT_EQ(t.fast.HilitedOffset(), t.plain.HilitedOffset());
    EXPECT_EQ(t.fast.GetHilitedAttributes("|"), t.plain.GetHilitedAttributes("|"));
    t.redraw();
    EXPECT_EQ(t.fastWindow, t.plainWindow);
}
