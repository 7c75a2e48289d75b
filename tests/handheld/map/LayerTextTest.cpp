// Text in layer files: UTF-8 as this program writes it, Windows-1252 as the map server may write
// it. Both are shown and searched as the same characters.
#include <gtest/gtest.h>

#include "handheld/map/MapSearch.h"
#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/Layer.h"
#include "handheld/map/LayerText.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/ShapeFile.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using mapfix::Attr;
using testing_support::ScriptedPrompter;
using testing_support::TempDir;

// A text that fails as UTF-8 is read byte by byte as Windows-1252. In the last case F4 becomes
// U+00F4, 90 has no character there and keeps its number as U+0090, and each 80 becomes the euro
// sign.
TEST(LayerText, ValidUtf8StaysAndAnythingElseIsWindows1252) {
    struct Case {
        const char* name;
        std::string bytes, text;
    };
    const Case cases[] = {
        {"ASCII", "Via Roma 12", "Via Roma 12"},
        {"UTF-8 accents", "Citt\xC3\xA0 \xE2\x82\xAC", "Citt\xC3\xA0 \xE2\x82\xAC"},
        {"UTF-8 four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"Windows-1252 accents", "Citt\xE0 d\xB4", "Citt\xC3\xA0 d\xC2\xB4"},
        {"Windows-1252 upper range", "\x80\x85\x8A\x9F", "\xE2\x82\xAC\xE2\x80\xA6\xC5\xA0\xC5\xB8"},
        {"a byte without a character", "a\x81", "a\xC2\x81"},
        {"cut UTF-8 sequence", "Citt\xC3", "Citt\xC3\x83"},
        {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShapeRecord::LayerText(c.bytes), c.text) << c.name;
}

TEST(LayerText, Windows1252RecordsAreShownAndFound) {
    TempDir dir;
    ScriptedPrompter prompts;
    mapfix::writeText(dir.path() / "default.tarvo_project", "0|0|100|100\r\n3|Particelle|P.tarvo|0|0|0 0 255\r\n");
    std::vector<mapfix::Bytes> recs;
    const char* names[] = {"Via Roma", "CITT\xC0 ALTA", "Perch\xE9 no"};  // Windows-1252
    for (int i = 0; i < 3; ++i)
        recs.push_back(mapfix::record(3, {{{10.0 * i, 0}, {10.0 * i + 5, 0}, {10.0 * i + 5, 5}, {10.0 * i, 0}}},
                                      {Attr::str(std::to_string(i)), Attr::str(names[i])}));
    mapfix::writeFile(dir.path() / "P.tarvo", mapfix::concat(recs));
    // The field names are in Windows-1252 too and go through the same conversion as the
    // attributes.
    mapfix::writeText(dir.path() / "P.tarvo_props", "ID|NOME_LOCALIT\xC0|");
    CMapEngine engine;
    engine.SetProjectFolder(dir.path());
    engine.LoadProject("default.tarvo_project");
    engine.SetDefaultView();
    engine.SetClientSize(100, 100);
    EXPECT_EQ(engine.Layer(0)->GetFieldNames(), "ID|NOME_LOCALIT\xC3\x80|");

    struct Case {
        std::string text;
        bool entire;
        std::string shown;  // the highlighted record's attributes, empty when nothing is found
    };
    // Case is ignored for accented letters as well, but the accent itself counts, so "citta" finds
    // nothing. That search must also clear the highlight the one before it left. With `entire`
    // false, part of the attribute is enough.
    const Case cases[] = {
        {"citt\xC3\xA0 alta", true, "1|CITT\xC3\x80 ALTA|"},
        {"PERCH\xC3\x89", false, "2|Perch\xC3\xA9 no|"},
        {"citta", false, ""},
    };
    CMapSearch search(engine);
    for (const auto& c : cases) {
        // Searches layer 0 by its field 1, the name; field 0 holds the number shown first in the
        // result.
        search.Search(0, {{1, c.text, c.entire}});
        EXPECT_EQ(engine.GetHilitedAttributes("|"), c.shown) << c.text;
    }

    // A record this program draws keeps its text in UTF-8.
    CDrawnGeometry g(1);
    g.AddVertex(50, 50);
    // A second object on the same file appends the record, while the engine loaded the layer
    // earlier; the search below must still find it. AppendShape returns null on success.
    CShapeFile file(dir.path(), "P.tarvo");
    ASSERT_EQ(file.AppendShape(g.Encode(true, {"3", "Citt\xC3\xA0"})), nullptr);
    // The raw bytes are checked because a search would find the text in either encoding.
    const mapfix::Bytes bytes = mapfix::readFile(dir.path() / "P.tarvo");
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Citt\xC3\xA0"), std::string::npos);
    // The whole attribute has to match, so "CITT\xC0 ALTA" of record 1 is passed over and the hit
    // can come from the new record alone.
    search.Search(0, {{1, "CITT\xC3\x80", true}});
    EXPECT_EQ(engine.GetHilitedAttributes("|"), "3|Citt\xC3\xA0|");
}
