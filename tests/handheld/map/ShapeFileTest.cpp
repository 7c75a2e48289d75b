#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>

#include "handheld/map/BufferedFile.h"
#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/ShapeFile.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using mapfix::Attr;
using mapfix::Bytes;
using testing_support::ScriptedPrompter;
using testing_support::TempDir;

namespace {

struct Hit {
    std::uint32_t offset;
    std::int32_t type;
    std::string firstAttribute;
};

std::vector<Hit> scan(CShapeFile& f, const ShapeRecord::Box* box) {
    std::vector<Hit> hits;
    f.Rewind();
    const std::uint8_t* r = nullptr;
    std::uint32_t off = 0;
    while (f.ReadNextShape(box, r, &off)) {
        std::string first;
        bool seen = false;
        ShapeRecord::ForEachAttribute(r, [&](const std::string& t) {
            if (!seen) first = t;
            seen = true;
        });
        hits.push_back({off, ShapeRecord::Type(r), first});
    }
    return hits;
}

Bytes square(double x, double y, double side, const std::string& id, std::int32_t type = 3) {
    return mapfix::record(type, {{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}},
                          {Attr::str(id)});
}

}  // namespace

TEST(ShapeFileScan, ReturnsLiveWholeRecordsInFileOrderWithTheirOffsets) {
    TempDir dir;
    ScriptedPrompter prompts;
    Bytes a = square(0, 0, 10, "A");
    Bytes deleted = square(0, 0, 10, "D");
    deleted[4] = 0xE7, deleted[5] = 0x03;  // type 999
    // A big record that pushes the next one across the 10,000-byte window boundary.
    std::vector<mapfix::Pt> many;
    for (int i = 0; i < 600; ++i) many.push_back({100.0 + i, 100.0});
    Bytes big = mapfix::record(2, {many}, {Attr::str("BIG")});
    Bytes b = square(20, 0, 10, "B");
    Bytes cut = square(0, 0, 10, "CUT");
    cut.resize(cut.size() - 3);
    Bytes file = mapfix::concat({a, deleted, big, b, cut});
    const std::uint32_t offB = std::uint32_t(a.size() + deleted.size() + big.size());
    ASSERT_LT(offB, 10000u);
    ASSERT_GT(offB + b.size(), 10000u);
    mapfix::writeFile(dir.path() / "L.tarvo", file);

    CShapeFile f(dir.path(), "L.tarvo");
    ASSERT_TRUE(f.IsOpen());
    auto all = scan(f, nullptr);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].offset, 0u);
    EXPECT_EQ(all[0].firstAttribute, "A");
    EXPECT_EQ(all[1].offset, a.size() + deleted.size());
    EXPECT_EQ(all[1].firstAttribute, "BIG");
    EXPECT_EQ(all[2].offset, offB);
    EXPECT_EQ(all[2].firstAttribute, "B");

    // Boxes: touching an edge meets, a disjoint one does not; the scan repeats after a rewind.
    ShapeRecord::Box touch{30, 10, 40, 20};  // touches B's top-right corner only
    auto hits = scan(f, &touch);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].firstAttribute, "B");
    ShapeRecord::Box away{31, 11, 40, 20};
    EXPECT_TRUE(scan(f, &away).empty());
    ShapeRecord::Box left{-5, -5, 5, 5};
    hits = scan(f, &left);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].firstAttribute, "A");
}

TEST(ShapeFileScan, EmptyAndMissingFiles) {
    TempDir dir;
    ScriptedPrompter prompts;
    mapfix::writeFile(dir.path() / "E.tarvo", {});
    CShapeFile empty(dir.path(), "E.tarvo");
    EXPECT_TRUE(empty.IsOpen());
    EXPECT_TRUE(scan(empty, nullptr).empty());
    EXPECT_EQ(empty.FieldNames(), "");

    prompts.expectMessage("Error opening file").expectMessage("Error opening file").expectMessage("Error opening file");
    CShapeFile missing(dir.path(), "M.tarvo");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(scan(missing, nullptr).empty());
    Bytes rec = square(0, 0, 1, "x");
    EXPECT_EQ(missing.AppendShape(rec.data()), nullptr);  // nothing happens on a closed file
    // A name that climbs out of the comune folder is refused, even when the file exists.
    std::filesystem::create_directory(dir.path() / "sub");
    mapfix::writeFile(dir.path() / "outside.tarvo", rec);
    CShapeFile climbing(dir.path() / "sub", "../outside.tarvo");
    EXPECT_FALSE(climbing.IsOpen());
    CShapeFile absolute(dir.path() / "sub", (dir.path() / "outside.tarvo").string());
    EXPECT_FALSE(absolute.IsOpen());
    EXPECT_EQ(prompts.pending(), 0u);
}

TEST(ShapeFileScan, FieldNamesAreTheFirstLineOfThePropertiesFile) {
    TempDir dir;
    ScriptedPrompter prompts;
    mapfix::writeFile(dir.path() / "F.tarvo", {});
    mapfix::writeText(dir.path() / "F.tarvo_props", "se_row_id|COD_NAZIONALE|FOGLIO");  // no line end
    mapfix::writeFile(dir.path() / "P.tarvo", {});
    mapfix::writeText(dir.path() / "P.tarvo_props", "ID|NAME\r\nignored\n");
    EXPECT_EQ(CShapeFile(dir.path(), "F.tarvo").FieldNames(), "se_row_id|COD_NAZIONALE|FOGLIO");
    EXPECT_EQ(CShapeFile(dir.path(), "P.tarvo").FieldNames(), "ID|NAME\r");
}

TEST(ShapeFileScan, CorruptRecordsNeitherLoopNorReadOutside) {
    TempDir dir;
    ScriptedPrompter prompts;
    Bytes good = square(0, 0, 10, "G");
    struct Case {
        const char* name;
        Bytes bad;
        std::vector<std::string> want;  // first attributes of the records returned
    };
    auto withSize = [](Bytes r, std::uint32_t size) {
        std::memcpy(r.data(), &size, 4);
        return r;
    };
    auto withU32 = [](Bytes r, std::size_t at, std::uint32_t v) {
        std::memcpy(r.data() + at, &v, 4);
        return r;
    };
    Bytes twoParts = mapfix::record(3, {{{0, 0}, {1, 0}, {0, 1}}, {{5, 5}, {6, 5}, {5, 6}}}, {Attr::str("T")});
    Bytes noNul = mapfix::record(2, {{{0, 0}, {1, 1}}}, {Attr::str("abc")});
    noNul[noNul.size() - 1] = 'd';
    Bytes longTag = mapfix::record(2, {{{0, 0}, {1, 1}}}, {Attr::str("abc")});
    longTag[longTag.size() - 6] = 0x7F;  // tag far beyond the record's end
    const Case cases[] = {
        {"size 0", withSize(square(0, 0, 1, "Z"), 0), {"G"}},
        {"size below 52", withSize(square(0, 0, 1, "Z"), 45), {"G"}},
        {"size past the end", withSize(square(0, 0, 1, "Z"), 0x90000000u), {"G"}},
        {"points beyond size", withU32(square(0, 0, 1, "Z"), 48, 1000000), {"G", "G"}},
        {"part index beyond N", withU32(twoParts, 60, 7), {"G", "G"}},
        {"decreasing parts", withU32(twoParts, 60, 0xFFFFFFFFu), {"G", "G"}},
        {"text without NUL", noNul, {"G", "abcd", "G"}},
        {"tag past the end", longTag, {"G", "abc", "G"}},
    };
    for (const auto& c : cases) {
        mapfix::writeFile(dir.path() / "C.tarvo", mapfix::concat({good, c.bad, good}));
        CShapeFile f(dir.path(), "C.tarvo");
        std::vector<std::string> got;
        for (auto& h : scan(f, nullptr)) got.push_back(h.firstAttribute);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(ShapeRecordAttributes, FourKindsOfValues) {
    Bytes r = mapfix::record(1, {{{1, 2}}}, {Attr::dbl(1.5), Attr::integer(-42), Attr::empty(), Attr::str("ab"),
                                              Attr::dbl(1234567.0625)});
    std::vector<std::string> texts;
    ShapeRecord::ForEachAttribute(r.data(), [&](const std::string& t) { texts.push_back(t); });
    EXPECT_EQ(texts, (std::vector<std::string>{"1.500000", "-42", "", "ab", "1234567.062500"}));
}

TEST(DrawnGeometryEncode, RecordsByteForByte) {
    CDrawnGeometry point(1);
    point.AddVertex(1, 2);
    point.AddVertex(3, 4);
    point.AddVertex(5.5, -6);
    const std::uint8_t* r = point.Encode(false);
    ASSERT_NE(r, nullptr);
    Bytes want;
    mapfix::putU32(want, 79);
    mapfix::putI32(want, 1);
    for (double v : {5.5, -6.0, 5.5, -6.0}) mapfix::putF64(want, v);
    for (std::uint32_t v : {1u, 1u, 1u, 0u, 0u}) mapfix::putU32(want, v);
    mapfix::putF64(want, 5.5);
    mapfix::putF64(want, -6);
    want.insert(want.end(), {0x01, 0x00, 0x00});
    EXPECT_EQ(Bytes(r, r + 79), want);

    CDrawnGeometry triangle(3);
    triangle.AddVertex(0, 0);
    triangle.AddVertex(10, 0);
    triangle.AddVertex(0, 10);
    r = triangle.Encode(true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ShapeRecord::Size(r), 127u);
    EXPECT_EQ(ShapeRecord::PointCount(r), 4u);
    EXPECT_EQ(ShapeRecord::ReadF64(r + 60 + 48), 0.0);
    EXPECT_EQ(ShapeRecord::Bounds(r).xmax, 10.0);
    // The preview without validation has no closing point.
    EXPECT_EQ(ShapeRecord::PointCount(triangle.Encode(false)), 3u);

    CDrawnGeometry closed(3);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}}) closed.AddVertex(x, y);
    EXPECT_EQ(closed.Encode(true), nullptr);
    closed.AddVertex(0, 1);
    closed.AddVertex(0, 0);
    r = closed.Encode(true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ShapeRecord::PointCount(r), 5u);

    CDrawnGeometry line(2);
    line.AddVertex(0, 0);
    EXPECT_EQ(line.Encode(true), nullptr);
    line.AddVertex(1, 1);
    EXPECT_NE(line.Encode(true), nullptr);

    r = line.Encode(true, {"AB", ""});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ShapeRecord::Size(r), 60u + 32u + 8u);
    EXPECT_EQ(Bytes(r + 92, r + 100), (Bytes{0x03, 0x00, 0x41, 0x42, 0x00, 0x01, 0x00, 0x00}));
    // Lengths count the encoded bytes of the text.
    r = line.Encode(true, {"Citt\xC3\xA0"});
    EXPECT_EQ(Bytes(r + 92, r + 101), (Bytes{0x07, 0x00, 0x43, 0x69, 0x74, 0x74, 0xC3, 0xA0, 0x00}));
    EXPECT_EQ(line.Encode(true, {std::string(40000, 'x')}), nullptr);
}

TEST(ShapeFileWrite, AppendIsFoundLastAndDeleteRewritesOnlyTheType) {
    TempDir dir;
    ScriptedPrompter prompts;
    Bytes a = square(0, 0, 10, "A"), b = square(20, 0, 10, "B");
    mapfix::writeFile(dir.path() / "W.tarvo", mapfix::concat({a, b}));
    CShapeFile f(dir.path(), "W.tarvo");
    ASSERT_EQ(scan(f, nullptr).size(), 2u);
    CDrawnGeometry g(2);
    g.AddVertex(1, 1);
    g.AddVertex(2, 2);
    const std::uint8_t* rec = g.Encode(true, {"NEW"});
    EXPECT_EQ(f.AppendShape(rec), nullptr);
    Bytes after = mapfix::readFile(dir.path() / "W.tarvo");
    EXPECT_EQ(after, mapfix::concat({a, b, Bytes(rec, rec + ShapeRecord::Size(rec))}));
    auto hits = scan(f, nullptr);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[2].firstAttribute, "NEW");
    EXPECT_EQ(hits[2].offset, a.size() + b.size());

    EXPECT_EQ(f.DeleteShape(std::uint32_t(a.size())), nullptr);
    Bytes deleted = mapfix::readFile(dir.path() / "W.tarvo");
    ASSERT_EQ(deleted.size(), after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        std::size_t at = i - a.size();
        if (i >= a.size() && at >= 4 && at < 8) continue;
        EXPECT_EQ(deleted[i], after[i]) << i;
    }
    EXPECT_EQ(ShapeRecord::Type(deleted.data() + a.size()), 999);
    hits = scan(f, nullptr);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].firstAttribute, "NEW");
    // An offset with no record behind it writes nothing.
    EXPECT_NE(f.DeleteShape(std::uint32_t(deleted.size() - 10)), nullptr);
    EXPECT_EQ(mapfix::readFile(dir.path() / "W.tarvo"), deleted);
}

TEST(ShapeFileWrite, FailedAppendLeavesTheFileAsItWas) {
    TempDir dir;
    ScriptedPrompter prompts;
    Bytes a = square(0, 0, 10, "A");
    mapfix::writeFile(dir.path() / "W.tarvo", a);
    CShapeFile f(dir.path(), "W.tarvo");
    CDrawnGeometry g(2);
    for (int i = 0; i < 40; ++i) g.AddVertex(i, i);
    const std::uint8_t* rec = g.Encode(true, {"NEW"});
    // The file may grow by a few bytes only: the write fails part way.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = a.size() + 100;
    setrlimit(RLIMIT_FSIZE, &small);
    prompts.expectMessage("IO error");
    const char* err = f.AppendShape(rec);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_STREQ(err, "IO error");
    EXPECT_EQ(mapfix::readFile(dir.path() / "W.tarvo"), a);
    EXPECT_EQ(scan(f, nullptr).size(), 1u);
}

TEST(BufferedFileWindow, ARelativeSeekInsideTheWindowReadsNothing) {
    TempDir dir;
    auto p = dir.path() / "B";
    Bytes data(300);
    for (int i = 0; i < 300; ++i) data[i] = std::uint8_t(i);
    mapfix::writeFile(p, data);
    CBufferedFile f;
    ASSERT_EQ(f.Open(p), nullptr);
    {
        std::fstream other(p, std::ios::in | std::ios::out | std::ios::binary);
        other.seekp(100);
        other.put(char(0xEE));
    }
    ASSERT_EQ(f.Seek(1, 100), nullptr);
    std::uint8_t b = 0;
    std::uint32_t count = 0;
    EXPECT_EQ(f.Read(1, &b, count), nullptr);
    EXPECT_EQ(b, 100);  // still the window's copy
    f.Seek(0, 100);     // an absolute seek fills the window again
    f.Read(1, &b, count);
    EXPECT_EQ(b, 0xEE);
    std::uint32_t at = 0;
    f.Tell(at);
    EXPECT_EQ(at, 101u);
}
