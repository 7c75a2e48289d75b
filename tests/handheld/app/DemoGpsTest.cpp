// The demo GPS feeder's start: degrees that Pelandra's own converter turns back into the point
// asked for, in either zone, none for a point outside both; and on a written card, a parcel of the
// first comune; its terminal drops fixes while nobody reads, so the feeder is never held up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

#include "handheld/app/DemoGps.h"
#include "handheld/app/DemoPackage.h"
#include "handheld/devices/CGaussBoagaConverter.h"
#include "tests/support/TempDir.h"

namespace {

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

TEST(DemoGps, TheFeedersTerminalDropsFixesNobodyReads) {
    std::string name, why;
    const int master = demo::OpenFeederTerminal(name, why);
    ASSERT_GE(master, 0) << why;
    const std::string fix = "$GPGGA,120000.00,4500.4200,N,00900.0000,E,1,07,1.0,250.0,M,47.0,M,,*4B\r\n";
    // Nobody has the terminal open: once its queue is full each fix is dropped, and no write
    // waits for a reader (a blocking write would hang here for ever).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int offered = 0;
    while (demo::OfferSentence(master, fix)) {
        ++offered;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the terminal never filled";
    }
    EXPECT_GT(offered, 0);
    EXPECT_FALSE(demo::OfferSentence(master, fix));

    // A reader that takes the queue makes room, and the next fix goes through.
    const int reader = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    tcflush(reader, TCIFLUSH);
    EXPECT_TRUE(demo::OfferSentence(master, fix));
    close(reader);
    close(master);
}

}  // namespace
