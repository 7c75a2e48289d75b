/*
 * Builds small maps from records written in the tests and checks what identifying a shape and
 * choosing a layer give. The cursor is placed first, then the engine highlights a record, and its
 * attribute text and layer go to CShapeInfoDlg for display. The layer dialog is driven in both its
 * uses, switching visibility and picking a layer to draw on, and what it does is read back from
 * the engine or from chosenIndex.
 */
#include <gtest/gtest.h>

#include <QCheckBox>

#include "handheld/app/LayersDlg.h"
#include "handheld/app/ShapeInfoDlg.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/handheld/map/ProjectMap.h"

using mapfix::Attr;
using mapfix::Bytes;

using Map = mapfix::ProjectMap;

TEST(Identify, TheTopMostDrawableLayerWinsAndAHighlightStays) {
    Map m;
    Bytes square = mapfix::record(3, {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}}, {Attr::str("SQ")});
    m.file("A.tarvo", {mapfix::record(1, {{{150, 150}}}, {Attr::str("far")}), square},
           "NAME");
    m.file("B.tarvo", {mapfix::record(3, {{{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}}},
                                      {Attr::str("P1"), Attr::integer(7), Attr::str("a|b")})},
           "ID|COUNT|NOTE|EXTRA\r\n");
    // Both polygons cover (50, 50); B comes later in the project, lies on top and wins as layer 1.
    m.load("3|A|A.tarvo|0|0|0 0 255\r\n3|B|B.tarvo|0|0|0 255 0\r\n");
    m.cursor(50, 50);
    m.engine.IdentifyAtCursor();
    ASSERT_EQ(m.engine.HilitedLayer(), m.engine.Layer(1));
    EXPECT_EQ(m.engine.HilitedOffset(), 0u);
    EXPECT_EQ(m.engine.GetHilitedAttributes("|"), "P1|7|a|b|");
    // The info text: one line per name; the "|" inside a value shifts what follows.
    EXPECT_EQ(CShapeInfoDlg::BuildText(*m.engine.Layer(1), m.engine.GetHilitedAttributes("|")),
              "**B**\r\nID: P1\r\nCOUNT: 7\r\nNOTE: a\r\nEXTRA: b\r\n");
    // A highlight stays until the cursor moves.
    m.engine.Layer(1)->SetVisible(false);
    m.engine.IdentifyAtCursor();
    EXPECT_EQ(m.engine.HilitedLayer(), m.engine.Layer(1));
    // Setting the cursor drops the highlight even at the same point, so the next identify skips
    // the hidden B and finds A.
    m.cursor(50, 50);
    m.engine.IdentifyAtCursor();
    ASSERT_EQ(m.engine.HilitedLayer(), m.engine.Layer(0));
    // The offset counts bytes in the layer's file: the square follows the point record, so it
    // starts at that record's size.
    const std::uint32_t squareOffset = std::uint32_t(mapfix::record(1, {{{150, 150}}}, {Attr::str("far")}).size());
    EXPECT_EQ(m.engine.HilitedOffset(), squareOffset);
    EXPECT_EQ(CShapeInfoDlg::BuildText(*m.engine.Layer(0), m.engine.GetHilitedAttributes("|")), "**A**\r\nNAME: SQ\r\n");
    // Identify on one layer works on a hidden layer too; a miss clears the highlight.
    m.engine.IdentifyOnLayer(1);
    EXPECT_EQ(m.engine.HilitedLayer(), m.engine.Layer(1));
    m.cursor(190, 10);
    m.engine.IdentifyOnLayer(0);
    EXPECT_EQ(m.engine.HilitedLayer(), nullptr);
    // The highlighted record's box drives the zoom.
    m.cursor(50, 50);
    m.engine.IdentifyOnLayer(1);
    m.engine.ZoomHilited();
    EXPECT_DOUBLE_EQ(m.engine.CenterX(), 50);
    // The box from 40 to 60 is 20 wide, and 20 x 10 is 200, the same product as 800 x 0.25 in the
    // layer test below.
    EXPECT_DOUBLE_EQ(m.engine.Scale(), 10);
}

TEST(Identify, FewerValuesThanNames) {
    Map m;
    m.file("F.tarvo", {mapfix::record(1, {{{5, 5}}}, {Attr::str("x")})}, "A|B|C");
    m.load("3|Fogli|F.tarvo|0|0|0 0 255\r\n");
    m.cursor(5, 5);
    m.engine.IdentifyAtCursor();
    // One value for three names: the names left over still get their line, with nothing after the
    // colon.
    EXPECT_EQ(CShapeInfoDlg::BuildText(*m.engine.Layer(0), m.engine.GetHilitedAttributes("|")),
              "**Fogli**\r\nA: x\r\nB: \r\nC: \r\n");
    CShapeInfoDlg dlg(*m.engine.Layer(0), m.engine.GetHilitedAttributes("|"));
    EXPECT_EQ(dlg.windowTitle(), "Info");
}

TEST(LayersDialog, VisibilityAndDrawUses) {
    Map m;
    m.file("F.tarvo", {});
    m.file("P.tarvo", {});
    // The 0.3 is the smallest scale at which the second layer is drawn; at 0.25 it is out of scale
    // and listed with (-), though its own visibility stays on.
    m.load("3|Fogli|F.tarvo|0|0|0 0 255\r\n3|particelle|P.tarvo|0.3|0|0 255 0\r\n");
    m.engine.ZoomToExtent(0, 0, 800, 800);  // scale 0.25
    CLayersDlg dlg(m.engine, true);
    EXPECT_EQ(dlg.Lines(), (std::vector<std::string>{"(+) Fogli", "(-) particelle"}));
    EXPECT_FALSE(dlg.Check().shown);
    EXPECT_FALSE(dlg.CancelShown());
    dlg.SelectLine(1);
    EXPECT_TRUE(dlg.Check().shown);
    EXPECT_FALSE(dlg.Check().enabled);
    EXPECT_EQ(dlg.Check().caption, "Out of scale");
    EXPECT_EQ(dlg.m_checkLayer->text(), "Out of scale");
    // The check is disabled for this layer, so the click must change nothing.
    dlg.ClickCheck(false);
    EXPECT_TRUE(m.engine.Layer(1)->Visible());
    dlg.SelectLine(0);
    EXPECT_EQ(dlg.Check().caption, "On");
    EXPECT_TRUE(dlg.Check().checked);
    dlg.ClickCheck(false);
    EXPECT_FALSE(m.engine.Layer(0)->Visible());
    EXPECT_EQ(dlg.Lines()[0], "(-) Fogli");  // at once, before OK
    EXPECT_EQ(dlg.SelectedLine(), 0);
    EXPECT_TRUE(dlg.PressOk());

    CLayersDlg draw(m.engine, false);
    EXPECT_TRUE(draw.CancelShown());
    // With no line selected OK is refused, and chosenIndex keeps its -1.
    EXPECT_FALSE(draw.PressOk());
    EXPECT_EQ(draw.chosenIndex, -1);
    draw.SelectLine(1);
    EXPECT_FALSE(draw.Check().shown);
    // Being out of scale does not stop a layer from being chosen for drawing.
    EXPECT_TRUE(draw.PressOk());
    EXPECT_EQ(draw.chosenIndex, 1);
}
