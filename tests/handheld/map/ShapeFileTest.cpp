/*
 * Exercises the reading, encoding, appending and deleting of map shape records on real files in a
 * temporary folder. Records are built as bytes with mapfix, written out and opened as a
 * CShapeFile; scan then collects what comes back, to be compared with known offsets and first
 * attributes. scan rewinds first, so one open file can be queried again after each change. The
 * index tests use bothWays to hold an indexed query against the plain pass through the file, which
 * serves as the reference. Open, Seek, AppendShape and DeleteShape report failure by a non-null
 * error text.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "handheld/map/BufferedFile.h"
#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/ShapeFile.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using mapfix::Attr;
using mapfix::Bytes;
using testing_support::ScriptedPrompter;
using testing_support::TempDir;

namespace {

// What a test keeps of one returned record. The offset is a byte position in the file and the same
// value DeleteShape takes, so a hit can be used to delete its record.
struct Hit {
    std::uint32_t offset;
    std::int32_t type;
    std::string firstAttribute;
};

// Collects the records whose bounds meet `box`, or all that the file returns when it is null. The
// text is copied into the hit because r is set anew by the next read.
std::vector<Hit> scan(CShapeFile& f, const ShapeRecord::Box* box) {
    std::vector<Hit> hits;
    f.Rewind();
    const std::uint8_t* r = nullptr;
    std::uint32_t off = 0;
    while (f.ReadNextShape(box, r, &off)) {
        std::string first;
        // An empty first attribute is valid, so a flag, not first.empty(), tells that it has been
        // taken.
        bool seen = false;
        ShapeRecord::ForEachAttribute(r, [&](const std::string& t) {
            if (!seen) first = t;
            seen = true;
        });
        hits.push_back({off, ShapeRecord::Type(r), first});
    }
    return hits;
}

// Builds a closed ring: the fifth point repeats the first. With a one-letter id the record takes
// 144 bytes: 60 before the points, 5 * 16 of points, then a two-byte length, the letter and its
// NUL.
Bytes square(double x, double y, double side, const std::string& id, std::int32_t type = 3) {
    return mapfix::record(type, {{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}},
                          {Attr::str(id)});
}

}  // namespace

// Five records go in and three come out: the deleted one is stepped over, and the one cut short at
// the end of the file is not returned.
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
    // The size field still says 144 while 141 bytes remain, so this record reaches past the end of
    // the file.
    cut.resize(cut.size() - 3);
    Bytes file = mapfix::concat({a, deleted, big, b, cut});
    // A and D take 144 bytes each and BIG 60 + 600 * 16 + 6 = 9666, so B starts at 9954 and ends
    // at 10098. The two assertions below keep it astride the boundary if the fixtures change.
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
    // The deleted and the cut record cover this box too, so a single hit shows that neither leaks
    // into a box query.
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

    // One message for each of the three opens below that fail: the missing file, the climbing name
    // and the absolute one. The pending count at the end proves that all three were shown.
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
    // Joining a folder with an absolute std::filesystem path drops the folder, so the absolute
    // name has to be refused on its own account and not just for "..".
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
    // The line is cut at the \n alone, so with a CRLF file the last field name keeps its \r.
    mapfix::writeText(dir.path() / "P.tarvo_props", "ID|NAME\r\nignored\n");
    EXPECT_EQ(CShapeFile(dir.path(), "F.tarvo").FieldNames(), "se_row_id|COD_NAZIONALE|FOGLIO");
    EXPECT_EQ(CShapeFile(dir.path(), "P.tarvo").FieldNames(), "ID|NAME\r");
}

// The bad record stands between two good ones, so the result shows how the scan went on. An
// unusable size hides where the next record starts and ends the scan. A bad point count or part
// index under a usable size loses that record alone. Damaged attribute text loses no record at
// all.
TEST(ShapeFileScan, CorruptRecordsNeitherLoopNorReadOutside) {
    TempDir dir;
    ScriptedPrompter prompts;
    Bytes good = square(0, 0, 10, "G");
    struct Case {
        const char* name;
        Bytes bad;
        std::vector<std::string> want;  // first attributes of the records returned
    };
    // The record is taken by value, so each case damages its own copy. The size is the first four
    // bytes.
    auto withSize = [](Bytes r, std::uint32_t size) {
        std::memcpy(r.data(), &size, 4);
        return r;
    };
    auto withU32 = [](Bytes r, std::size_t at, std::uint32_t v) {
        std::memcpy(r.data() + at, &v, 4);
        return r;
    };
    // With two parts, the part starts lie at bytes 56 and 60 and the points follow at 64. Writing
    // to byte 60 therefore changes where the second part begins.
    Bytes twoParts = mapfix::record(3, {{{0, 0}, {1, 0}, {0, 1}}, {{5, 5}, {6, 5}, {5, 6}}}, {Attr::str("T")});
    Bytes noNul = mapfix::record(2, {{{0, 0}, {1, 1}}}, {Attr::str("abc")});
    // The stored length counts the NUL, here 4, so with the NUL overwritten the reader stops after
    // four characters and gives "abcd".
    noNul[noNul.size() - 1] = 'd';
    Bytes longTag = mapfix::record(2, {{{0, 0}, {1, 1}}}, {Attr::str("abc")});
    // The attribute takes the last six bytes: two of length, three letters and a NUL. Size - 6 is
    // thus the low byte of the length, which now claims 127 bytes where four are left.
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
    // Each turn rewrites C.tarvo and opens it with a new CShapeFile, so nothing read for one case
    // carries over to the next.
    for (const auto& c : cases) {
        mapfix::writeFile(dir.path() / "C.tarvo", mapfix::concat({good, c.bad, good}));
        CShapeFile f(dir.path(), "C.tarvo");
        std::vector<std::string> got;
        for (auto& h : scan(f, nullptr)) got.push_back(h.firstAttribute);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// Doubles come out with six decimals; 1234567.0625 is exact in binary, so its text has no
// rounding. The empty value still gives a callback, with an empty text, so the attributes after it
// keep their positions.
TEST(ShapeRecordAttributes, FourKindsOfValues) {
    Bytes r = mapfix::record(1, {{{1, 2}}}, {Attr::dbl(1.5), Attr::integer(-42), Attr::empty(), Attr::str("ab"),
                                              Attr::dbl(1234567.0625)});
    std::vector<std::string> texts;
    ShapeRecord::ForEachAttribute(r.data(), [&](const std::string& t) { texts.push_back(t); });
    EXPECT_EQ(texts, (std::vector<std::string>{"1.500000", "-42", "", "ab", "1234567.062500"}));
}

TEST(DrawnGeometryEncode, RecordsByteForByte) {
    CDrawnGeometry point(1);
    // A point geometry encodes its last vertex alone: of these three, (5.5, -6) appears as both
    // corners of the box and as the one point.
    point.AddVertex(1, 2);
    point.AddVertex(3, 4);
    point.AddVertex(5.5, -6);
    const std::uint8_t* r = point.Encode(false);
    ASSERT_NE(r, nullptr);
    Bytes want;
    // 60 bytes before the points, 16 for one point and 3 for the attribute make 79.
    mapfix::putU32(want, 79);
    mapfix::putI32(want, 1);
    for (double v : {5.5, -6.0, 5.5, -6.0}) mapfix::putF64(want, v);
    for (std::uint32_t v : {1u, 1u, 1u, 0u, 0u}) mapfix::putU32(want, v);
    mapfix::putF64(want, 5.5);
    mapfix::putF64(want, -6);
    // With no attributes given, one empty text is written: a two-byte length of 1, which counts
    // the NUL, and then the NUL.
    want.insert(want.end(), {0x01, 0x00, 0x00});
    EXPECT_EQ(Bytes(r, r + 79), want);

    CDrawnGeometry triangle(3);
    triangle.AddVertex(0, 0);
    triangle.AddVertex(10, 0);
    triangle.AddVertex(0, 10);
    r = triangle.Encode(true);
    ASSERT_NE(r, nullptr);
    // Validation closes the ring, so three vertices become four points: 60 + 4 * 16 + 3 = 127. The
    // fourth starts 48 bytes into the points and repeats the x of the first.
    EXPECT_EQ(ShapeRecord::Size(r), 127u);
    EXPECT_EQ(ShapeRecord::PointCount(r), 4u);
    EXPECT_EQ(ShapeRecord::ReadF64(r + 60 + 48), 0.0);
    EXPECT_EQ(ShapeRecord::Bounds(r).xmax, 10.0);
    // The preview without validation has no closing point.
    EXPECT_EQ(ShapeRecord::PointCount(triangle.Encode(false)), 3u);

    CDrawnGeometry closed(3);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}}) closed.AddVertex(x, y);
    // Three vertices, but the last repeats the first, which leaves two corners: too few for a
    // polygon.
    EXPECT_EQ(closed.Encode(true), nullptr);
    closed.AddVertex(0, 1);
    closed.AddVertex(0, 0);
    r = closed.Encode(true);
    ASSERT_NE(r, nullptr);
    // The five vertices already end where they began, so no closing point is added.
    EXPECT_EQ(ShapeRecord::PointCount(r), 5u);

    CDrawnGeometry line(2);
    line.AddVertex(0, 0);
    EXPECT_EQ(line.Encode(true), nullptr);
    line.AddVertex(1, 1);
    EXPECT_NE(line.Encode(true), nullptr);

    r = line.Encode(true, {"AB", ""});
    ASSERT_NE(r, nullptr);
    // Two points end at byte 60 + 32 = 92, where the attributes start. "AB" takes 2 + 2 + 1 bytes
    // and the empty text 2 + 1, eight together.
    EXPECT_EQ(ShapeRecord::Size(r), 60u + 32u + 8u);
    EXPECT_EQ(Bytes(r + 92, r + 100), (Bytes{0x03, 0x00, 0x41, 0x42, 0x00, 0x01, 0x00, 0x00}));
    // Lengths count the encoded bytes of the text.
    r = line.Encode(true, {"Citt\xC3\xA0"});
    EXPECT_EQ(Bytes(r + 92, r + 101), (Bytes{0x07, 0x00, 0x43, 0x69, 0x74, 0x74, 0xC3, 0xA0, 0x00}));
    // This text would need a length of 40,001, more than a signed 16-bit number holds; Encode
    // gives null and not a shortened text.
    EXPECT_EQ(line.Encode(true, {std::string(40000, 'x')}), nullptr);
}

TEST(ShapeFileWrite, AppendIsFoundLastAndDeleteRewritesOnlyTheType) {
    TempDir dir;
    ScriptedPrompter prompts;
    Bytes a = square(0, 0, 10, "A"), b = square(20, 0, 10, "B");
    mapfix::writeFile(dir.path() / "W.tarvo", mapfix::concat({a, b}));
    CShapeFile f(dir.path(), "W.tarvo");
    // Reading to the end first means that the append and the deletion meet a file that has already
    // been scanned, so what was remembered from that scan must be brought up to date.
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
        // The subtraction wraps around for bytes before B, so the test of i has to stay beside it.
        // With A 144 bytes long, the bytes left out of the comparison are 148 to 151, B's type
        // field.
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

// Provokes a short write with a limit on file size. The record takes 60 + 640 + 6 = 706 bytes and
// the limit leaves room for 100, so some bytes can reach the disk before the error.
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
    // Past the limit the system sends SIGXFSZ, which by default ends the process. Ignored, the
    // write fails with an error that AppendShape can handle.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowering the soft limit alone leaves the hard one as it was, so the process may raise the
    // soft limit again afterwards.
    small.rlim_cur = a.size() + 100;
    setrlimit(RLIMIT_FSIZE, &small);
    prompts.expectMessage("IO error");
    const char* err = f.AppendShape(rec);
    // The limit and the signal handler hold for the whole process, so both are put back before
    // anything is checked and other tests are not affected.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_STREQ(err, "IO error");
    // The bytes already written must be cut off again; left in place, they would make a broken
    // record at the end of the file.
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
        // Changes the file behind the reader's back. The inner scope closes the stream, which puts
        // the byte on disk before the reader goes on.
        std::fstream other(p, std::ios::in | std::ios::out | std::ios::binary);
        other.seekp(100);
        other.put(char(0xEE));
    }
    // The first argument picks the origin: 1 is the current position, 0 the start of the file.
    // From position 0 both lead to byte 100, and the difference between them is whether the window
    // is read again.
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

namespace {

// Offsets, types and first attributes of a scan by `box`, with the index and with the plain file scan.
std::pair<std::vector<Hit>, std::vector<Hit>> bothWays(CShapeFile& f, const ShapeRecord::Box* box) {
    // The index is left switched on, so a plain scan after this call is an indexed one. The pair
    // holds the indexed result first.
    f.SetIndexed(true);
    auto indexed = scan(f, box);
    f.SetIndexed(false);
    auto plain = scan(f, box);
    f.SetIndexed(true);
    return {indexed, plain};
}

// Stands in the same namespace as Hit so that the == of std::vector finds it by argument-dependent
// lookup.
bool operator==(const Hit& a, const Hit& b) {
    return a.offset == b.offset && a.type == b.type && a.firstAttribute == b.firstAttribute;
}

}  // namespace

TEST(ShapeFileIndex, FindsWhatTheFileScanFindsThroughAppendsAndDeletions) {
    TempDir dir;
    ScriptedPrompter prompts;
    // A grid of parcels with odd ones among them: deleted, malformed, huge, inverted and not finite boxes.
    std::vector<Bytes> records;
    // 60 columns and 50 rows at a spacing of 10, each square 9 wide, so neighbours are 1 apart and
    // a query edge can fall into a gap. The id is the index in `records`.
    for (int i = 0; i < 3000; ++i) records.push_back(square((i % 60) * 10.0, (i / 60) * 10.0, 9, std::to_string(i)));
    records[17][4] = 0xE7, records[17][5] = 0x03;                                           // deleted
    records[40] = mapfix::record(3, {{{0, 0}, {1, 0}, {0, 1}}}, {Attr::str("bad")});
    std::memset(records[40].data() + 48, 0x7F, 4);                                           // points beyond size
    // recordWithBox stores a box that need not fit the points, so from here on the stored bounds
    // decide whether a query finds the record.
    records[100] = mapfix::recordWithBox(3, -1e9, -1e9, 1e9, 1e9, {{{0, 0}, {1, 1}}}, {Attr::str("huge")});
    records[200] = mapfix::recordWithBox(3, 50, 50, 40, 40, {{{0, 0}, {1, 1}}}, {Attr::str("inverted")});
    records[300] = mapfix::recordWithBox(3, NAN, 0, 10, 10, {{{0, 0}, {1, 1}}}, {Attr::str("nan")});
    records[400] = mapfix::recordWithBox(3, -INFINITY, 0, 5, INFINITY, {{{0, 0}, {1, 1}}}, {Attr::str("inf")});
    // A first point whose low bytes read as a record size of 100.
    double x = 150;
    // The points start at byte 60, and the low half of a little-endian double comes first, so the
    // four bytes there read as 100. This moves x by less than 1e-11. DeleteShape(inner + 60)
    // further down can then take the place for a record.
    std::uint64_t bits;
    std::memcpy(&bits, &x, 8);
    bits = (bits & ~std::uint64_t(0xFFFFFFFF)) | 100;
    std::memcpy(&x, &bits, 8);
    records[500] = square(x, 150, 9, "inner");
    mapfix::writeFile(dir.path() / "G.tarvo", mapfix::concat(records));
    CShapeFile f(dir.path(), "G.tarvo");
    // Besides an ordinary box these are single points, boxes outside or partly outside the grid,
    // an inverted one, and edges that are infinite or not a number. The index has to agree with
    // the plain comparison on each.
    const ShapeRecord::Box boxes[] = {
        {100, 100, 340, 420},   {0, 0, 0, 0},          {45, 45, 45, 45},       {-50, -50, -40, -40},
        {595, 495, 700, 700},   {0, 0, 600, 500},      {5, 5, 1e12, 5.5},      {-INFINITY, 10, INFINITY, 20},
        {NAN, 0, 100, 100},     {320, 240, 300, 260},  {12.5, 0, 12.5, 1e9},
    };
    auto compareAll = [&](const char* step) {
        for (const auto& b : boxes) {
            auto [indexed, plain] = bothWays(f, &b);
            EXPECT_EQ(indexed, plain) << step << " box " << b.xmin << "," << b.ymin << "," << b.xmax << "," << b.ymax;
        }
        auto [indexed, plain] = bothWays(f, nullptr);
        EXPECT_EQ(indexed, plain) << step << " every record";
    };
    compareAll("as opened");
    // Columns 10 to 34 and rows 10 to 42 meet this box, the last of each by an edge: 25 * 33 = 825
    // squares, plus the odd records that reach it.
    const auto found = scan(f, &boxes[0]);
    EXPECT_GT(found.size(), 500u);
    // The indexed scan reads the records near the box, not the file.
    const std::uint64_t before = f.RecordsRead();
    scan(f, &boxes[0]);
    // Equality means one record read for each hit: neither neighbours nor deleted records are
    // fetched and then thrown away.
    EXPECT_EQ(f.RecordsRead() - before, found.size());

    CDrawnGeometry g(3);
    for (auto [x, y] : {mapfix::Pt{150, 150}, {160, 150}, {160, 160}}) g.AddVertex(x, y);
    ASSERT_EQ(f.AppendShape(g.Encode(true, {"NEW"})), nullptr);
    EXPECT_EQ(scan(f, &boxes[0]).back().firstAttribute, "NEW");
    // The huge and the inner record come earlier in the file, so the fourth hit is an ordinary
    // square and the inner record lives on for the step below.
    ASSERT_EQ(f.DeleteShape(found[3].offset), nullptr);
    compareAll("after an append and a deletion");
    // A deletion at an offset inside a record changes that record's bytes: found by scanning again.
    std::uint32_t inner = 0;
    // Offsets from the earlier scan still hold, since a deletion changes the type in place and an
    // append adds at the end.
    for (const Hit& h : found)
        if (h.firstAttribute == "inner") inner = h.offset;
    // 0 stands for not found; the record at offset 0 is the ordinary square "0".
    ASSERT_NE(inner, 0u);
    ASSERT_EQ(f.DeleteShape(inner + 60), nullptr);
    compareAll("after a deletion inside a record");
    // Many appends go past what the grid holds and are gridded again.
    for (int i = 0; i < 5000; ++i) {
        CDrawnGeometry p(1);
        // Spreads the points over x 100 to 399 and y 100 to 299, inside the grid's area, so the
        // box queries meet many of them.
        p.AddVertex(100 + i % 300, 100 + i / 25);
        ASSERT_EQ(f.AppendShape(p.Encode(true, {"P" + std::to_string(i)})), nullptr);
    }
    compareAll("after many appends");
}

// An append behind a broken tail changes how that tail reads. The cut record claims 144 bytes and
// has 141, so the first three bytes of NEW complete it, and the next record is looked for three
// bytes into NEW. The index must come to the same result and not list NEW by its own offset.
TEST(ShapeFileIndex, AppendAfterACutRecordFindsWhatTheFileScanFinds) {
    TempDir dir;
    ScriptedPrompter prompts;
    Bytes cut = square(0, 0, 10, "CUT");
    cut.resize(cut.size() - 3);
    // The second tail is 20 bytes of 0x11, whose size field reads as 0x11111111, far past the end
    // of the file.
    for (const Bytes& tail : {cut, Bytes(20, 0x11)}) {
        mapfix::writeFile(dir.path() / "T.tarvo", mapfix::concat({square(0, 0, 10, "A"), tail}));
        CShapeFile f(dir.path(), "T.tarvo");
        CDrawnGeometry g(2);
        g.AddVertex(1, 1);
        g.AddVertex(2, 2);
        ASSERT_EQ(f.AppendShape(g.Encode(true, {"NEW"})), nullptr);
        auto [indexed, plain] = bothWays(f, nullptr);
        EXPECT_EQ(indexed, plain);
        const ShapeRecord::Box box{0, 0, 3, 3};
        auto [indexedBox, plainBox] = bothWays(f, &box);
        EXPECT_EQ(indexedBox, plainBox);
    }
}

TEST(ShapeFileIndex, QueriesWithInfiniteEdgesOnAGridOneCellWide) {
    // Records on one vertical line: the grid has one column and no width scale.
    CShapeIndex index;
    for (std::uint32_t i = 0; i < 64; ++i)
        index.Append({i * 100, 100, 5, ShapeRecord::Box{10, double(i), 10, double(i) + 0.5}});
    // Record i spans y from i to i + 0.5 at x = 10, so y 3 to 3.2 meets record 3 alone. With a
    // width of zero, a column worked out as infinity times zero would not be a number and has no
    // defined conversion to an integer.
    struct Case {
        ShapeRecord::Box box;
        std::size_t found;
    } cases[] = {
        {{-INFINITY, 3, INFINITY, 3.2}, 1},
        {{10, 3, INFINITY, 3.2}, 1},
        {{-INFINITY, -INFINITY, 11, INFINITY}, 64},
        {{11, 3, INFINITY, 3.2}, 0},
    };
    std::vector<std::uint32_t> out;
    for (const auto& c : cases) {
        // `out` is reused between the cases, so Query has to replace its contents: the last case
        // expects 0 after one that left 64.
        index.Query(c.box, out);
        EXPECT_EQ(out.size(), c.found) << c.box.xmin << " " << c.box.xmax;
    }
}

TEST(ShapeFileIndex, LayersOnOneFileStayInStep) {
    TempDir dir;
    ScriptedPrompter prompts;
    std::vector<Bytes> recs;
    // Square i spans x from 20 * i to 20 * i + 10, and the ids are equally long, so the records
    // are too.
    for (int i = 0; i < 6; ++i) recs.push_back(square(20.0 * i, 0, 10, "R" + std::to_string(i)));
    mapfix::writeFile(dir.path() / "S.tarvo", mapfix::concat(recs));
    mapfix::writeText(dir.path() / "project",
                      "0|0|200|20\r\n3|Uno|S.tarvo|0|0|0 0 255\r\n3|Due|S.tarvo|0|0|255 0 0\r\n");
    CMapEngine engine;
    engine.SetProjectFolder(dir.path());
    engine.LoadProject("project");
    ASSERT_EQ(engine.LayerCount(), 2);
    CShapeFile& a = *engine.Layer(0)->GetShapeFile();
    CShapeFile& b = *engine.Layer(1)->GetShapeFile();
    const ShapeRecord::Box box{15, 0, 65, 10};  // records 1 to 3
    auto firsts = [](const std::vector<Hit>& hits) {
        std::vector<std::string> out;
        for (const Hit& h : hits) out.push_back(h.firstAttribute);
        return out;
    };
    // Both read the file (and index it) before either changes it.
    ASSERT_EQ(scan(a, &box).size(), 3u);
    ASSERT_EQ(scan(b, &box).size(), 3u);

    CDrawnGeometry g(2);
    g.AddVertex(30, 2);
    g.AddVertex(32, 4);
    struct Step {
        const char* what;
        CShapeFile &writer, &reader;
        std::uint32_t deleteAt;
        const char* appended;
        std::vector<std::string> inBox;
    };
    // Because of the equal lengths, record k starts at k * r: the first step deletes R2 and the
    // second R1.
    const std::uint32_t r = std::uint32_t(recs[0].size());
    const Step steps[] = {
        {"through the first layer", a, b, 2 * r, "NEW1", {"R1", "R3", "NEW1"}},
        {"through the second layer", b, a, 1 * r, "NEW2", {"R3", "NEW1", "NEW2"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(s.writer.DeleteShape(s.deleteAt), nullptr);
        ASSERT_EQ(s.writer.AppendShape(g.Encode(true, {s.appended})), nullptr);
        // The reader is asked first, so it has to notice the other layer's change by itself. Each
        // step deletes one record and adds one, which keeps the total at 6.
        for (CShapeFile* f : {&s.reader, &s.writer}) {
            auto [indexedBox, plainBox] = bothWays(*f, &box);
            EXPECT_EQ(firsts(indexedBox), s.inBox);
            EXPECT_EQ(indexedBox, plainBox);
            auto [indexed, plain] = bothWays(*f, nullptr);
            EXPECT_EQ(indexed.size(), 6u);
            EXPECT_EQ(indexed, plain);
        }
    }

    // A change by another program (the file written anew, one record fewer) is seen at the next rewind.
    recs.pop_back();
    // Written from the untouched fixtures, the file has R1 and R2 live again and neither NEW1 nor
    // NEW2; an index kept from before would give the old list.
    mapfix::writeFile(dir.path() / "S.tarvo", mapfix::concat(recs));
    for (CShapeFile* f : {&a, &b}) {
        EXPECT_EQ(firsts(scan(*f, &box)), (std::vector<std::string>{"R1", "R2", "R3"}));
        EXPECT_EQ(scan(*f, nullptr).size(), 5u);
    }
}
