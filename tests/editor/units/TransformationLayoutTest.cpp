// The diagram of a pending transformation as figures: boxes and lines for each kind at the
// workspace's design sizes, the captions, and the box text.
#include <gtest/gtest.h>

#include "editor/units/TransformationLayout.h"

namespace {

using TransformationLayout::Box;
using TransformationLayout::Line;

// One row of the table: the inputs to Layout and the exact figures expected back. Kinds 0 to 6
// draw something; 7 stands for a kind outside that range.
struct Case {
    const char* what;
    int kind;
    std::vector<std::string> mothers, daughters;
    // Compared as whole vectors, so drawing order counts: a split lists the mother first, a merge
    // the daughter first.
    std::vector<Box> boxes;
    std::vector<Line> lines;
};

TEST(TransformationLayout, BoxesAndLinesByKind) {
    // Boxes are 1215 wide and rows 375 apart: a mother at 60 ends at 60 + 1215 = 1275, one at 120
    // at 1335. The third row's line ends at 1245 + 127.5 = 1372.5, rounded to the even 1372.
    const Case cases[] = {
        {"split into three: the mother level with the first daughter, lines from the mother's right edge",
         0,
         {"M"},
         {"A", "B", "C"},
         {{"M", 60, 495}, {"A", 2700, 495}, {"B", 2700, 870}, {"C", 2700, 1245}},
         {{1275, 622, 2700, 622}, {1275, 622, 2700, 998}, {1275, 622, 2700, 1372}}},
        {"merge of two: mothers at 120, lines from the daughter to the mothers' right edges",
         1,
         {"M1", "M2"},
         {"D"},
         {{"D", 2700, 495}, {"M1", 120, 495}, {"M2", 120, 870}},
         {{2700, 622, 1335, 622}, {2700, 622, 1335, 998}}},
        {"renumbering: first of each side only", 2, {"M1", "M2"}, {"D1", "D2"},
         {{"M1", 60, 495}, {"D1", 2700, 495}}, {{1275, 622, 2700, 622}}},
        {"simple existence: one centred box", 3, {"M"}, {"D"}, {{"M", 1410, 495}}, {}},
        {"re-registration", 4, {"M"}, {}, {{"M", 1410, 495}}, {}},
        {"demolition", 5, {"M"}, {}, {{"M", 1410, 495}}, {}},
        {"change of parcel without a daughter row: an empty box", 6, {"M"}, {},
         {{"M", 60, 495}, {"", 2700, 495}}, {{1275, 622, 2700, 622}}},
        {"an unknown kind draws nothing", 7, {"M"}, {"D"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto d = TransformationLayout::Layout(c.kind, {}, c.mothers, c.daughters);
        EXPECT_EQ(c.boxes, d.boxes);
        EXPECT_EQ(c.lines, d.lines);
    }
}

TEST(TransformationLayout, MidHeightsRoundHalfToEven) {
    // 495 + 127.5 = 622.5 goes to 622; 870 + 127.5 = 997.5 goes to 998.
    const auto d = TransformationLayout::Layout(0, {}, {"M"}, {"A", "B"});
    // Stops here on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(2u, d.lines.size());
    EXPECT_EQ(622, d.lines[0].y1);
    // The daughter's end of the second line; its y1 would be the mother's 622 again.
    EXPECT_EQ(998, d.lines[1].y2);
}

TEST(TransformationLayout, CaptionsAndBoxText) {
    EXPECT_EQ("F R A Z I O N A M E N T O", TransformationLayout::Caption(0));
    EXPECT_EQ("SEMPLICE ESISTENZA", TransformationLayout::Caption(3));
    EXPECT_EQ("C A M B I O   P A R T I C E L L A", TransformationLayout::Caption(6));
    // Outside 0 to 6 the result tests false instead of holding an empty caption.
    EXPECT_FALSE(TransformationLayout::Caption(7));
    EXPECT_FALSE(TransformationLayout::Caption(-1));
    EXPECT_EQ("457/2 (5)", TransformationLayout::BoxText("00457", "2", "5"));
    // A blank sub drops the slash too, and the parcel number loses its leading zeros.
    EXPECT_EQ("457 (5)", TransformationLayout::BoxText("00457", " ", "5"));
    // An empty parcel number stays empty and does not become 0.
    EXPECT_EQ(" ()", TransformationLayout::BoxText("", "", ""));
}

}  // namespace
