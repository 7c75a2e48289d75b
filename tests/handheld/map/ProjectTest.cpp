/*
 * Checks how the engine reads a project file: the extent on its first line, one layer on each line
 * after it, and the error boxes raised for lines it can't open. Each test builds a fresh temporary
 * folder with small data files, writes the project text there, then loads it into a new engine and
 * asks that engine for layers, colours and scales. The prompter has to be set up before the load,
 * because the boxes come up while loading.
 */
#include <gtest/gtest.h>

#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::ScriptedPrompter;
using testing_support::TempDir;

namespace {

// A comune folder holding the files a project names.
struct Comune {
    TempDir dir;
    Comune() {
        // Zero-byte shape files are enough here: a layer has to open and report its fields, but no
        // test reads a record.
        mapfix::writeFile(dir.path() / "Fogli.tarvo", {});
        mapfix::writeText(dir.path() / "Fogli.tarvo_props", "se_row_id|COD_NAZIONALE");
        mapfix::writeFile(dir.path() / "particelle.tarvo", {});
        mapfix::writeText(dir.path() / "particelle.tarvo_props", "ID");
        mapfix::writeText(dir.path() / "tarvo.tarvo_union", "1|1|0|0|1024|1024|1\r\n1|1|0|0|1024|1024|16\r\n");
    }
    void project(const std::string& text) { mapfix::writeText(dir.path() / "default.tarvo_project", text); }
    // Call project() first; without it the folder has no default.tarvo_project and the load ends
    // in an error box. The folder is set before LoadProject because the project is named relative
    // to it.
    std::unique_ptr<CMapEngine> load() {
        auto e = std::make_unique<CMapEngine>();
        e->SetProjectFolder(dir.path());
        e->LoadProject("default.tarvo_project");
        return e;
    }
};

const char* kStation =
    "1500000.5|4500000|1510000|4508000\r\n"
    "0|foto|tarvo.tarvo_union|0.0|0.0|0 0 0\r\n"
    "3|Fogli|Fogli.tarvo|0.0|0.0|0 0 255\r\n"
    "3|particelle|particelle.tarvo|0.3|0.0|0 255 0\r\n";

}  // namespace

TEST(ProjectFile, TheStationsFileLoadsThreeLayers) {
    Comune c;
    ScriptedPrompter prompts;
    c.project(kStation);
    auto e = c.load();
    double x1, y1, x2, y2;
    e->GetProjectExtent(x1, y1, x2, y2);
    EXPECT_EQ(x1, 1500000.5);
    EXPECT_EQ(y2, 4508000);
    ASSERT_EQ(e->LayerCount(), 3);
    EXPECT_TRUE(e->Layer(0)->IsRaster());
    EXPECT_EQ(e->Layer(0)->Name(), "foto");
    EXPECT_EQ(e->Layer(1)->Colour(), MakeColour(0, 0, 255));
    // Red sits in the low byte, so pure blue is 0xFF0000 and not 0x0000FF.
    EXPECT_EQ(e->Layer(1)->Colour(), 0xFF0000u);
    EXPECT_EQ(e->Layer(1)->GetFieldNames(), "se_row_id|COD_NAZIONALE");
    EXPECT_EQ(e->Layer(2)->Name(), "particelle");
    EXPECT_EQ(e->Layer(2)->MinScale(), 0.3);
    EXPECT_EQ(e->Layer(2)->Colour(), MakeColour(0, 255, 0));
    EXPECT_EQ(e->Layer(2)->Type(), 3);
    // The default view is the project extent, applied at the first size.
    e->SetDefaultView();
    e->SetClientSize(240, 320);
    EXPECT_DOUBLE_EQ(e->CenterX(), 1505000.25);
    // The tighter axis decides: 240 / 9999.5 is about 0.024 across and 320 / 8000 is 0.04 down, so
    // the width sets the scale and the whole extent fits.
    EXPECT_DOUBLE_EQ(e->Scale(), 240 / 9999.5);
}

// A line counts only if it ends in LF: an unterminated last layer is dropped without a box, and an
// unterminated first line leaves the extent at 0. A blank line is still taken as a layer and costs
// one box.
TEST(ProjectFile, OddLinesTable) {
    struct Case {
        const char* name;
        std::string text;
        int boxes;                       // "Error opening file" boxes
        std::vector<std::string> names;  // layers loaded
        double xmax;
    };
    std::string tenLayers = "0|0|10|10\n";
    // Ten valid, terminated lines, yet the table expects L0 to L8 only and no box: the tenth is
    // ignored silently.
    for (int i = 0; i < 10; ++i) tenLayers += "3|L" + std::to_string(i) + "|Fogli.tarvo|0|0|0 0 0\n";
    const Case cases[] = {
        {"last line without LF", "0|0|10|10\n3|Fogli|Fogli.tarvo|0|0|0 0 255\n3|p|particelle.tarvo|0|0|0 0 0", 0,
         {"Fogli"}, 10},
        {"one line without LF", "0|0|10|10", 0, {}, 0},
        {"blank line", "0|0|10|10\r\n\r\n3|Fogli|Fogli.tarvo|0|0|0 0 255\r\n", 1, {"Fogli"}, 10},
        {"file name climbing out", "0|0|10|10\n3|x|../Fogli.tarvo|0|0|0 0 0\n0|y|/etc/passwd|0|0|0 0 0\n", 2, {}, 10},
        {"missing file", "0|0|10|10\n3|x|nothere.tarvo|0|0|0 0 0\n", 1, {}, 10},
        {"missing trailing fields", "0|0|10|10\n3|short|Fogli.tarvo\n3|nofile\n", 1, {"short"}, 10},
        {"ten layers", tenLayers, 0, {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"}, 10},
        {"over-long line", "0|0|10|10\n3|" + std::string(200000, 'n') + "|Fogli.tarvo|0|0|0 0 0\n" +
                               std::string(100000, '|') + "\n", 1, {std::string(200000, 'n')}, 10},
        {"unknown type and garbage numbers", "a|b|c|d\n7|odd|Fogli.tarvo|x|y|z\n", 0, {"odd"}, 0},
    };
    for (const auto& k : cases) {
        Comune c;
        ScriptedPrompter prompts;
        prompts.acceptAll();
        c.project(k.text);
        auto e = c.load();
        EXPECT_EQ(int(prompts.messages.size()), k.boxes) << k.name;
        for (auto& m : prompts.messages) EXPECT_EQ(m.text, "Error opening file") << k.name;
        std::vector<std::string> names;
        for (int i = 0; i < e->LayerCount(); ++i) names.push_back(e->Layer(i)->Name());
        EXPECT_EQ(names, k.names) << k.name;
        double x1, y1, x2, y2;
        e->GetProjectExtent(x1, y1, x2, y2);
        EXPECT_EQ(x2, k.xmax) << k.name;
    }
}

TEST(ProjectFile, MissingProjectShowsOneBox) {
    Comune c;
    ScriptedPrompter prompts;
    prompts.expectMessage("Error opening file");
    auto e = c.load();
    EXPECT_EQ(e->LayerCount(), 0);
    EXPECT_EQ(prompts.pending(), 0u);
}

TEST(ProjectFile, ColourTokens) {
    Comune c;
    ScriptedPrompter prompts;
    c.project("0|0|10|10\n3|a|Fogli.tarvo|0|0|10  20 30\n3|b|Fogli.tarvo|0|0|300 -5 7\n3|c|Fogli.tarvo|0|0|\n");
    auto e = c.load();
    ASSERT_EQ(e->LayerCount(), 3);
    // Two spaces enclose an empty token that reads as 0, so "10  20 30" gives 10, 0, 20 and the 30
    // is left over.
    EXPECT_EQ(e->Layer(0)->Colour(), MakeColour(10, 0, 20));
    // Components are clamped to 0..255: 300 becomes 255 and -5 becomes 0.
    EXPECT_EQ(e->Layer(1)->Colour(), MakeColour(255, 0, 7));
    EXPECT_EQ(e->Layer(2)->Colour(), kBlack);
}

TEST(ProjectFile, ScaleRangesAreStrict) {
    Comune c;
    ScriptedPrompter prompts;
    c.project("0|0|1000|1000\n3|p|particelle.tarvo|0.3|0.0|0 255 0\n3|all|Fogli.tarvo|0|0|0 0 0\n"
              "3|upto|Fogli.tarvo|0|0.5|0 0 0\n");
    auto e = c.load();
    e->SetClientSize(100, 100);
    struct Case {
        double extent;  // a square extent giving scale 100 / extent
        bool p, all, upto;
    };
    // A limit of 0 means no limit, and a scale equal to a limit is outside. Extent 200 gives 100 /
    // 200 = 0.5, which shuts out "upto"; extent 100 / 0.3 gives 0.3, which shuts out "p".
    const Case cases[] = {{200, true, true, false}, {100 / 0.3, false, true, true}, {400, false, true, true},
                          {1, true, true, false}};
    for (const auto& k : cases) {
        e->ZoomToExtent(0, 0, k.extent, k.extent);
        EXPECT_EQ(e->IsLayerInScale(0), k.p) << k.extent;
        EXPECT_EQ(e->IsLayerInScale(1), k.all) << k.extent;
        EXPECT_EQ(e->IsLayerInScale(2), k.upto) << k.extent;
    }
    // Back to scale 0.5, where layer 0 is in range, so hiding it is the only thing that can turn
    // the answer to false.
    e->ZoomToExtent(0, 0, 200, 200);
    EXPECT_TRUE(e->IsLayerDrawable(0));
    e->Layer(0)->SetVisible(false);
    EXPECT_FALSE(e->IsLayerDrawable(0));
    // An index past the three layers answers false.
    EXPECT_FALSE(e->IsLayerDrawable(5));
}
