/*
 * Checks how the text of a GGA sentence becomes a position in decimal degrees with a satellite
 * count, or no fix at all. Many inputs come from nmeaSentence, which computes a matching checksum,
 * so a refusal there has to come from the fields; the sentences typed out by hand test the
 * checksum and the line end. The tests share no state and need no order, because the functions
 * under test get strings alone and no terminal is opened.
 */
#include <gtest/gtest.h>

#include <vector>

#include "handheld/devices/NmeaSentence.h"
#include "tests/handheld/devices/PseudoTerminal.h"

using devices::nmea::parseGga;
using testing_support::nmeaSentence;

TEST(NmeaSentence, ChecksumOfAKnownSentence) {
    // The hand-written *47 endings below rest on this value. nmeaSentence computes its own XOR, so
    // the parser accepting its sentences also shows that both computations agree.
    EXPECT_EQ(devices::nmea::checksum("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 0x47);
    EXPECT_EQ(devices::nmea::checksum(""), 0);
}

TEST(NmeaSentence, GgaFixes) {
    // NMEA writes degrees and minutes in one number: 4807.038 is 48 degrees and 7.038 minutes, so
    // 48 + 7.038 / 60 = 48.1173. South and west make the result negative.
    const double lon = 11 + 31.0 / 60, lat = 48 + 7.038 / 60;
    struct Case {
        const char* what;
        std::string sentence;
        bool fix;
        double longitude = 0, latitude = 0;
        int satellites = 0;
    };
    const std::string body = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    // Refused cases leave the numbers at their defaults, since these are not compared. The cut to
    // 7 characters turns the minutes 30.123456 into 30.1234. The over-long case has 61 + 40 = 101
    // characters between the dollar and the asterisk.
    const std::vector<Case> cases = {
        {"the textbook sentence", nmeaSentence(body), true, lon, lat, 8},
        {"line feed alone", "$" + body + "*47\n", true, lon, lat, 8},
        {"lower-case checksum", "$GPGGA,1,4500.000,N,00900.000,E,1,08,,,,,,,*6d\r\n", true, 9, 45, 8},
        {"south and west", nmeaSentence("GPGGA,1,4807.038,S,01131.000,W,2,11,0.9,545.4,M,46.9,M,,"), true, -lon, -lat, 11},
        {"longer minutes are cut to 7 characters",
         nmeaSentence("GPGGA,1,4530.123456,N,00915.987654,E,1,05,,,,,,,"), true, 9 + 15.9876 / 60,
         45 + 30.1234 / 60, 5},
        {"wrong checksum", "$" + body + "*46\r\n", false},
        {"no checksum", "$" + body + "\r\n", false},
        {"junk after the checksum", "$" + body + "*47 \r\n", false},
        {"checksum not hex", "$" + body + "*4G\r\n", false},
        {"fix quality 0", nmeaSentence("GPGGA,1,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,"), false},
        {"empty position", nmeaSentence("GPGGA,123520,,,,,0,00,,,M,,M,,"), false},
        {"empty longitude with a fix", nmeaSentence("GPGGA,1,4807.038,N,,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"no hemisphere", nmeaSentence("GPGGA,1,4807.038,,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"latitude out of shape", nmeaSentence("GPGGA,12,85941037.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"sixty minutes", nmeaSentence("GPGGA,1,4860.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"longitude beyond 180", nmeaSentence("GPGGA,1,4807.038,N,18100.000,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"a sign in the latitude", nmeaSentence("GPGGA,1,-807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"satellites not a number", nmeaSentence("GPGGA,1,4807.038,N,01131.000,E,1,x8,0.9,545.4,M,46.9,M,,"), false},
        {"too few fields", nmeaSentence("GPGGA,1,2"), false},
        {"another sentence", nmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), false},
        {"GGA of another talker", nmeaSentence("GNGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"more than 99 characters before the checksum", nmeaSentence(body + std::string(40, '0')), false},
        {"empty", "", false},
        {"only a dollar", "$\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fix = parseGga(c.sentence);
        // A mismatch ends the whole test here, so later cases do not run; past this line an empty
        // result is one the case expected.
        ASSERT_EQ(fix.has_value(), c.fix);
        if (!fix) continue;
        EXPECT_NEAR(fix->longitude, c.longitude, 1e-12);
        EXPECT_NEAR(fix->latitude, c.latitude, 1e-12);
        EXPECT_EQ(fix->satellites, c.satellites);
    }
}

TEST(NmeaSentence, AnyLineEndAfterTheChecksum) {
    const std::string sentence = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    struct Case {
        const char* end;
        bool fix;
    };
    // Carriage returns and line feeds may follow the two digits in any of these mixes, or be
    // missing. A space, text after the line end or a third digit, as in *470, refuses the
    // sentence.
    const Case cases[] = {{"\r\n", true}, {"\n", true},      {"\r\r\n", true}, {"\r", true},
                          {"", true},       {"\n\r", true},   {" \r\n", false},  {"\r\nx", false},
                          {"0\r\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.end)));
        auto fix = parseGga(sentence + c.end);
        ASSERT_EQ(fix.has_value(), c.fix);
        if (fix) {
            EXPECT_EQ(fix->satellites, 8);
        }
    }
}

TEST(NmeaSentence, NumbersDoNotFollowTheLocale) {
    // The test main runs in the C numeric locale; the reading must not depend on it either way.
    auto fix = parseGga(nmeaSentence("GPGGA,1,4512.5,N,00930.25,E,1,07,,,,,,,"));
    ASSERT_TRUE(fix);
    // A reader that stopped at the point would take 12 minutes instead of 12.5 and give 45.2
    // instead of 45.2083.
    EXPECT_DOUBLE_EQ(fix->latitude, 45 + 12.5 / 60);
    EXPECT_DOUBLE_EQ(fix->longitude, 9 + 30.25 / 60);
}

TEST(NmeaSentence, TextsOfReceivedBytes) {
    EXPECT_EQ(devices::nmea::debugText("$GPGGA,1,2*7F\r\n"), "$GPGGA\n1\n2*7F\r\n");
    // Each byte is taken as the Latin-1 character of that number and written as UTF-8, so B0
    // becomes C2 B0 and FF becomes C3 BF.
    EXPECT_EQ(devices::nmea::bytesAsText(std::string("a\xB0\xFF", 3)), "a\xC2\xB0\xC3\xBF");
}
