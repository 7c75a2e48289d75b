// The demo GPS feeder's start: degrees that Pelandra's own converter turns back into the point
// asked for, in either zone, none for a point outside both; and on a written card, a parcel of the
// first comune; its terminal never holds the feeder up and keeps the newest fix for a later reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "exchange/demo/DemoGps.h"
#include "exchange/demo/DemoPackage.h"
#include "handheld/devices/CGaussBoagaConverter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
namespace gb = devices::gauss_boaga;

TEST(DemoGps, DegreesThatPelandraTurnsBackIntoThePoint) {
    struct Case {
        const char* name;
        bool east;
        double x, y;
    };
    const Case cases[] = {
        {"the demo package's first comune", false, 1499525, 4983525},
        {"a comune near Varese", false, 1486000, 5073000},
        {"five degrees west of the meridian", false, 1110000, 5000000},
        {"the east zone", true, 2520000, 4600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double lon = 0, lat = 0;
        ASSERT_TRUE(demo::Unproject(c.east ? gb::kEastZone : gb::kWestZone, c.x, c.y, lon, lat));
        CGaussBoagaConverter conv(lat, lon);
        ASSERT_TRUE(c.east ? conv.ToEastZone() : conv.ToWestZone());
        // Within the converter's own rounding of the degree texts.
        EXPECT_NEAR(conv.m_easting, c.x, 0.5);
        EXPECT_NEAR(conv.m_northing, c.y, 0.5);
    }
    double lon = 0, lat = 0;
    // A point some 13 degrees west of the west zone's meridian, and one that is no number.
    EXPECT_FALSE(demo::Unproject(gb::kWestZone, 480000, 5070000, lon, lat));
    EXPECT_FALSE(demo::Unproject(gb::kWestZone, NAN, 5070000, lon, lat));
}

TEST(DemoGps, StartsOnAParcelOfTheCardsFirstComune) {
    testing_support::TempDir dir;
    demo::GpsStart start;
    std::string why;
    EXPECT_FALSE(demo::GpsStartOf(dir.path(), start, why));
    EXPECT_FALSE(why.empty());

    const demo::Package package{
        {{"A001", "Castel", "CN", 1510000, 4990000, 4, 3}, {"B002", "Rocca", "CN", 1499500, 4983500, 2, 2}}, 1};
    demo::WritePackage(dir.path(), package);
    ASSERT_TRUE(demo::GpsStartOf(dir.path(), start, why)) << why;
    EXPECT_EQ(start.comune, "A001");
    // The parcel nearest the middle of 4 x 3 parcels of 50 m: column 1 or 2 of row 1.
    EXPECT_NEAR(start.y, 4990000 + 75, 0.001);
    EXPECT_TRUE(std::fabs(start.x - (1510000 + 75)) < 0.001 || std::fabs(start.x - (1510000 + 125)) < 0.001) << start.x;
    CGaussBoagaConverter conv(start.lat, start.lon);
    ASSERT_TRUE(conv.ToWestZone());
    EXPECT_NEAR(conv.m_easting, start.x, 0.5);
    EXPECT_NEAR(conv.m_northing, start.y, 0.5);
}

// A send copies the main database first and the comune databases after it, each file replaced
// whole: the watch sees each step, so the start moves to the new package's parcels once its
// comune database has arrived.
TEST(DemoGps, FollowsTheCardThroughASend) {
    testing_support::TempDir dir;
    const fs::path card = dir.path() / "card", next = dir.path() / "next";
    demo::CardWatch watch(card);
    EXPECT_FALSE(watch.Changed()) << "no package";
    demo::WritePackage(card, {{{"A001", "Castel", "CN", 1510000, 4990000, 2, 2}}, 1});
    demo::WritePackage(next, {{{"A001", "Castel", "CN", 1520000, 4995000, 2, 2}}, 1});
    demo::GpsStart start;
    std::string why;
    ASSERT_TRUE(watch.Changed());
    ASSERT_TRUE(demo::GpsStartOf(card, start, why)) << why;
    EXPECT_LT(start.x, 1511000);
    EXPECT_FALSE(watch.Changed());

    const auto copyOver = [&](const fs::path& relative) {
        fs::copy_file(next / relative, card / (relative.string() + ".copia"));
        fs::rename(card / (relative.string() + ".copia"), card / relative);
    };
    copyOver("tarvo/Pelagrino_ppc.db");
    EXPECT_TRUE(watch.Changed()) << "the main database";
    copyOver("tarvo/A001/db_comu.db");
    ASSERT_TRUE(watch.Changed()) << "the comune database, after the main one";
    ASSERT_TRUE(demo::GpsStartOf(card, start, why)) << why;
    EXPECT_GT(start.x, 1520000) << "on the new package's parcels";
    EXPECT_FALSE(watch.Changed());
}

TEST(DemoGps, TheFeedersTerminalKeepsTheNewestFixWhileNobodyReads) {
    demo::FeederTerminal terminal;
    std::string why;
    ASSERT_TRUE(demo::OpenFeederTerminal(terminal, why)) << why;
    // Nobody has the terminal open: far more old fixes than it holds, then a new one. No write
    // waits for a reader (a blocking write would hang here for ever) and none is refused.
    const std::string old = "$GPGGA,old\r\n", fresh = "$GPGGA,new\r\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(demo::OfferSentence(terminal, old)) << i;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writes were held up";
    }
    ASSERT_TRUE(demo::OfferSentence(terminal, fresh));

    // A reader that comes now gets fewer old fixes than were offered, and the new one last.
    const int reader = open(terminal.name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(reader);
    close(terminal.keeper);
    close(terminal.master);
    std::size_t olds = 0;
    for (std::size_t at = got.find("old"); at != std::string::npos; at = got.find("old", at + 1)) ++olds;
    EXPECT_LT(olds, 5000u);
    const auto last = got.rfind("$GPGGA,");
    ASSERT_NE(last, std::string::npos) << "nothing read";
    EXPECT_EQ(got.compare(last, 10, "$GPGGA,new"), 0) << got.substr(last);
}

}  // namespace
