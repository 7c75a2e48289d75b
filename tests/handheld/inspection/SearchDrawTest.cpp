/*
 * Exercises attribute search, shape drawing and the attribute dialog on a small map project
 * written to a temporary folder. Search results are observed through the engine: the current hit
 * is the highlighted shape, and its attributes are read back as one text with a bar after each
 * value. Drawing tests save to the layer file and load the project again to prove what was really
 * stored. Dialogs are driven by callbacks queued on the modal runner before DoModal.
 */
#include <gtest/gtest.h>

#include "handheld/inspection/CSearchDlg.h"
#include "handheld/inspection/CShapeAttributesDlg.h"
#include "handheld/map/MapDrawing.h"
#include "handheld/map/MapSearch.h"
#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "platform/forms/ModalRunner.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using mapfix::Attr;
using testing_support::ScriptedPrompter;

namespace {

// files() writes the project once, and open() replaces the engine with a new one that reads the
// same folder. A search object built on the earlier engine must not be used after open(), because
// that engine is destroyed.
struct Map {
    testing_support::TempDir dir;
    std::unique_ptr<CMapEngine> engine;
    void files() {
        // The order of the layer lines gives the indexes used by the tests: Particelle is layer 0
        // and Punti layer 1.
        mapfix::writeText(dir.path() / "default.tarvo_project",
                          "0|0|200|200\r\n3|Particelle|P.tarvo|0|0|0 0 255\r\n1|Punti|Q.tarvo|0|0|255 0 0\r\n");
        std::vector<mapfix::Bytes> recs;
        const char* ids[] = {"12", "312", "A12B", "abc", "99"};
        // Five triangles, 10 units apart. The third attribute is "y" for even and "x" for odd
        // positions, so "312" at position 1 has "x".
        for (int i = 0; i < 5; ++i)
            recs.push_back(mapfix::record(3, {{{10.0 * i, 0}, {10.0 * i + 5, 0}, {10.0 * i + 5, 5}, {10.0 * i, 0}}},
                                          {Attr::str(ids[i]), Attr::integer(i), Attr::str(i % 2 ? "x" : "y")}));
        mapfix::writeFile(dir.path() / "P.tarvo", mapfix::concat(recs));
        mapfix::writeText(dir.path() / "P.tarvo_props", "ID_PART|NUM|TAG|");
        // Layer 1 starts without shapes but has seven fields, more than the attribute dialog can
        // show at once.
        mapfix::writeFile(dir.path() / "Q.tarvo", {});
        mapfix::writeText(dir.path() / "Q.tarvo_props", "A|B|C|D|E|F|G|");
    }
    void open() {
        engine = std::make_unique<CMapEngine>();
        engine->SetProjectFolder(dir.path());
        engine->LoadProject("default.tarvo_project");
        engine->SetDefaultView();
        engine->SetClientSize(200, 200);
    }
    Map() {
        files();
        open();
    }
    // Empty when nothing is highlighted, which the tests use as the sign that a search has no
    // further hit.
    std::string hilited() const { return engine->GetHilitedAttributes("|"); }
};

// A condition is a field index, a text and whether the entire field must match. Without the last,
// "12" is also found inside "312" and "A12B". "ABC" finds "abc", so case does not matter. Several
// conditions must all hold: of the three hits for "12", only "312" also has "x".
TEST(AttributeSearch, ConditionsMatchAsTheRulesSay) {
    Map m;
    CMapSearch s(*m.engine);
    struct Case {
        std::vector<SearchCondition> conds;
        std::vector<std::string> hits;  // first attribute of each hit, Search then SearchNext
    };
    const Case cases[] = {
        {{{0, "12", false}}, {"12", "312", "A12B"}},
        {{{0, "12", true}}, {"12"}},
        {{{0, "ABC", true}}, {"abc"}},
        {{{0, "12", false}, {2, "x", true}}, {"312"}},
        {{{7, "1", false}}, {}},  // field beyond the record
    };
    for (const auto& c : cases) {
        s.Search(0, c.conds);
        std::vector<std::string> hits;
        // The loop ends only because SearchNext clears the highlight after the last hit. A search
        // that started over would run forever.
        while (!m.hilited().empty()) {
            hits.push_back(m.hilited().substr(0, m.hilited().find('|')));
            s.SearchNext();
        }
        EXPECT_EQ(hits, c.hits);
        s.SearchNext();  // still nothing after the last hit
        EXPECT_TRUE(m.hilited().empty());
    }
    CMapSearch fresh(*m.engine);
    // Moving on before any search was made must be harmless and highlight nothing.
    fresh.SearchNext();
    EXPECT_TRUE(m.hilited().empty());
    EXPECT_EQ(FindParcelLayer(*m.engine), 0);
}

TEST(AttributeSearch, DialogBuildsConditionsOnOneLayer) {
    Map m;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    prompts.expectMessage("Please select a layer and a field!", prompt::OK, "Warning");
    prompts.expectMessage("Please insert a search string!", prompt::OK, "Warning");
    modal.expect<CSearchDlg>([](CSearchDlg& d) {
        EXPECT_EQ(d.m_listLayers.getCount(), 2);
        d.m_buttonOK.click();
        d.m_listLayers.choose(0);
        EXPECT_EQ(d.m_listFields.getCount(), 3);
        EXPECT_EQ(d.m_listFields.getCurSel(), 0);
        // The first field is selected by itself, so what is missing now is the search text, and
        // this click raises the second message.
        d.m_buttonAnd.click();
        for (int i = 0; i < 4; ++i) {
            d.m_listFields.choose(0);
            d.m_editText.setText("1");
            d.m_checkEntireField.setValue(0);
            d.m_buttonAnd.click();
        }
        // Collected conditions refer to fields of the chosen layer, so the layer can no longer be
        // changed. After four of them no more can be added, and OK adds the text still in the edit
        // as the fifth.
        EXPECT_FALSE(d.m_listLayers.enabled());
        EXPECT_FALSE(d.m_buttonAnd.enabled());
        d.m_listFields.choose(2);
        d.m_editText.setText("y");
        d.m_checkEntireField.setValue(1);
        d.m_buttonOK.click();
    });
    CSearchDlg dlg(*m.engine);
    EXPECT_EQ(dlg.DoModal(), mfc::IDOK);
    EXPECT_EQ(dlg.m_conditions.size(), 5u);
    // The four conditions on "1" match both "12" and "312", and the "y" condition rules out "312".
    // OK also runs the search, so the first hit is already highlighted.
    EXPECT_EQ(m.hilited().substr(0, 3), "12|");
}

TEST(Drawing, ShapesAreAppendedFoundAfterARestartAndDeleted) {
    Map m;
    ScriptedPrompter prompts;
    EXPECT_TRUE(MapDrawing::BeginDrawing(*m.engine, 0));
    for (auto [x, y] : {std::pair{100.0, 100.0}, {120.0, 100.0}}) m.engine->SetCursorPosition(x, y);
    // Two points do not make a valid shape on this layer. The third one, added next, does.
    EXPECT_FALSE(MapDrawing::IsDrawnGeometryValid(*m.engine));
    m.engine->SetCursorPosition(120, 120);
    EXPECT_TRUE(MapDrawing::IsDrawnGeometryValid(*m.engine));
    // Quotes, a blank and characters of two bytes in UTF-8 have to survive writing and reading
    // unchanged.
    const std::string odd = "l'\xC3\x9E \"q\" citt\xC3\xA0";
    // A null pointer means success here and for the deletion below. A failure returns something
    // else.
    EXPECT_EQ(MapDrawing::SaveDrawnShape(*m.engine, 0, {"NEW1", "7", odd}), nullptr);
    MapDrawing::EndDrawing(*m.engine);
    EXPECT_EQ(m.engine->DrawnGeometry(), nullptr);

    m.open();  // a restart
    CMapSearch s(*m.engine);
    s.Search(0, {{0, "NEW1", true}});
    EXPECT_EQ(m.hilited(), "NEW1|7|" + odd + "|");
    EXPECT_EQ(MapDrawing::DeleteHilited(*m.engine), nullptr);
    EXPECT_TRUE(m.hilited().empty());
    m.open();
    CMapSearch again(*m.engine);
    // Run on a freshly loaded project, so it shows that the shape is gone from the file and not
    // just from memory. The search for "99" then shows that the last of the older shapes is still
    // there.
    again.Search(0, {{0, "NEW1", true}});
    EXPECT_TRUE(m.hilited().empty());
    again.Search(0, {{0, "99", true}});
    EXPECT_FALSE(m.hilited().empty());
}

TEST(Drawing, RefusedShapeLeavesTheFileAsItWas) {
    Map m;
    ScriptedPrompter prompts;
    const auto before = mapfix::readFile(m.dir.path() / "Q.tarvo");
    ASSERT_TRUE(MapDrawing::BeginDrawing(*m.engine, 1));
    m.engine->SetCursorPosition(5, 5);
    prompts.expectMessage("IO error");
    // The attribute of 70000 characters cannot be stored. The caller gets a non-null result as
    // well as the message, and no part of the record may remain in the file.
    EXPECT_NE(MapDrawing::SaveDrawnShape(*m.engine, 1, {std::string(70000, 'x')}), nullptr);
    EXPECT_EQ(mapfix::readFile(m.dir.path() / "Q.tarvo"), before);
}

// Five rows of label and edit act as a window over the fields: row i shows field m_firstRow + i.
// Typed values must land in the field and not the row, and must outlast scrolling.
TEST(ShapeAttributes, FiveRowsScrollOverTheFields) {
    Map m;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CShapeAttributesDlg dlg(*m.engine->Layer(1));
    EXPECT_EQ(dlg.m_fieldCount, 7);
    modal.expect<CShapeAttributesDlg>([](CShapeAttributesDlg& d) {
        EXPECT_EQ(d.labels[0]->caption(), "A");
        d.edits[0]->setText("va");
        d.m_scrollFields.scroll(mfc::ScrollBar::LineDown);
        EXPECT_EQ(d.labels[0]->caption(), "B");
        // With the first row at field 1, the last row shows field 1 + 4 = 5, which is F. The text
        // typed there is expected in m_values[5].
        EXPECT_EQ(d.labels[4]->caption(), "F");
        d.edits[4]->setText("vf");
        d.m_scrollFields.scroll(mfc::ScrollBar::PageDown);  // ignored
        d.m_scrollFields.scroll(mfc::ScrollBar::Bottom);
        // The range ends with the last field in the top row, so m_firstRow is 6 and the four rows
        // below have no field and are hidden.
        EXPECT_EQ(d.labels[0]->caption(), "G");
        EXPECT_FALSE(d.labels[1]->visible());
        d.m_scrollFields.scroll(mfc::ScrollBar::LineDown);  // beyond the range: nothing
        EXPECT_EQ(d.m_firstRow, 6);
        d.m_buttonYes.click();
    });
    EXPECT_EQ(dlg.DoModal(), mfc::IDYES);
    EXPECT_EQ(dlg.m_values[0], "va");
    EXPECT_EQ(dlg.m_values[5], "vf");
    // Layer 0 has three fields, fewer than the rows, so the rows from index 3 on are hidden from
    // the start.
    CShapeAttributesDlg two(*m.engine->Layer(0));
    modal.expect<CShapeAttributesDlg>([](CShapeAttributesDlg& d) {
        EXPECT_FALSE(d.edits[3]->visible());
        EXPECT_TRUE(d.edits[2]->visible());
        d.m_buttonCancel.click();
    });
    EXPECT_EQ(two.DoModal(), mfc::IDCANCEL);
}

}  // namespace
