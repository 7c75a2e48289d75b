// The GPS receiver against a pseudo-terminal standing for the device on "COM4:".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <termios.h>

#include <cstdlib>
#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "handheld/devices/CGpsReceiver.h"
#include "handheld/devices/DeviceControl.h"
#include "tests/handheld/devices/PseudoTerminal.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::nmeaSentence;
using testing_support::PseudoTerminal;
using testing_support::ScriptedPrompter;

namespace {

// No pauses: the tests pace the worker through the terminal.
constexpr GpsTiming kFast{std::chrono::milliseconds(1), std::chrono::milliseconds(0)};

// Angles are written as degrees followed by minutes, so 4807.038 is 48 + 7.038 / 60 degrees and
// 01131.000 is 11 + 31 / 60. The 1 after the E marks a fix and 08 is the number of satellites.
const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

struct Fix {
    bool valid;
    double longitude, latitude;
    std::int32_t satellites;
};

Fix fixOf(CGpsReceiver& gps) {
    Fix f{};
    f.valid = gps.GetFix(f.longitude, f.latitude, f.satellites);
    return f;
}

// Debug text is available without a fix too; before the first sentence it is empty.
std::string lastSentence(CGpsReceiver& gps) {
    std::string text;
    EXPECT_TRUE(gps.GetDebugText(text));
    return text;
}

// Makes the same change the receiver makes for its debug text, so the expected values can be
// written as they travel on the line.
std::string debugOf(std::string s) {
    for (char& c : s)
        if (c == ',') c = '\n';
    return s;
}

}  // namespace

TEST(GpsReceiver, SendsTheSetUpOnceAndSetsUpTheLine) {
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps(kFast);

    const std::string expected =
        "$LTC,1000,0*6A\r\n"
        "$PSRF103,00,00,01,01*25\r\n$PSRF103,01,00,00,01*25\r\n$PSRF103,02,00,00,01*26\r\n"
        "$PSRF103,03,00,00,01*27\r\n$PSRF103,04,00,01,01*21\r\n$PSRF103,05,00,00,01*21\r\n"
        "$PSRF103,06,00,00,01*22\r\n$PSRF103,07,00,00,01*23\r\n$PSRF103,08,00,00,01*2C\r\n"
        "$PSRF103,09,00,00,01*2D\r\n";
    // Guards the literal above, whose length other tests use as a plain 266 to read past the
    // set-up.
    ASSERT_EQ(expected.size(), 266u);
    EXPECT_EQ(pty.readOutput(expected.size()), expected);
    // Every line carries its own checksum.
    for (std::size_t start = 0; start < expected.size();) {
        std::size_t end = expected.find("\r\n", start);
        std::string line = expected.substr(start, end - start);
        std::size_t star = line.find('*');
        // The `*` is at index `star` and the `$` at 0, so star - 1 characters lie between them.
        // nmeaSentence adds the frame, checksum and line end again, which has to give the same
        // line.
        EXPECT_EQ(nmeaSentence(line.substr(1, star - 1)), line + "\r\n");
        start = end + 2;
    }
    EXPECT_EQ(pty.readOutput(1, std::chrono::milliseconds(50)), "");  // nothing more

    termios t{};
    ASSERT_EQ(tcgetattr(pty.slaveFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B4800);
    EXPECT_EQ(cfgetispeed(&t), B4800);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | INPCK | ICRNL));

    // The values start at 1 so that the zeros below prove GetFix clears its outputs when it has no
    // fix.
    double lon = 1, lat = 1;
    std::int32_t sats = 1;
    EXPECT_FALSE(gps.GetFix(lon, lat, sats));  // nothing read yet
    EXPECT_EQ(lon, 0);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(sats, 0);
    EXPECT_EQ(lastSentence(gps), "");
}

TEST(GpsReceiver, EachAttemptPublishesWhatItRead) {
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps(kFast);
    // Takes the set-up lines off the terminal before the feeding starts.
    pty.readOutput(266);

    std::string gsv, nine;
    std::string tenth;
    // Both strings lead up to the limit of ten sentences per attempt: after nine the GGA is the
    // tenth and is read, after ten it comes too late.
    for (int i = 1; i <= 10; ++i) {
        tenth = nmeaSentence("GPGSV,3," + std::to_string(i) + ",11,03,03,111,00");
        gsv += tenth;
        if (i == 9) nine = gsv;
    }
    const std::string southWest = nmeaSentence("GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,");
    const std::string rmc = nmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string badSum = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48\r\n";
    const std::string noFix = nmeaSentence("GPGGA,123520,,,,,0,00,,,M,,M,,");
    const std::string overLong = "$GPGSV," + std::string(300, '7') + "\r\n";
    // The length of 6 is given because the bytes are not text, and the zero byte is added on its
    // own since it would end a C string.
    const std::string binary = std::string("$\x80\xFF\x01,\x7F", 6) + std::string(1, '\0') + "\r\n";
    std::string noise;
    // 1200 bytes with no `$` among them, more than the 1000 after which the search for a sentence
    // gives up.
    for (int i = 0; i < 1200; ++i) noise += char("ab\x91\r\n\x00"[i % 6]);

    struct Case {
        const char* what;
        std::string bytes;
        bool fix;
        double longitude, latitude;
        std::int32_t satellites;
        std::string last;  // the last sentence afterwards
    };
    const double lon = 11 + 31.0 / 60, lat = 48 + 7.038 / 60;
    // The cases share one receiver and depend on their order. An attempt that completes no
    // sentence clears the fix but keeps the last text: after 1000 stray bytes the text is still
    // the kGga of the case before, not the southWest that was sent. Bytes from 0x80 up come back
    // as UTF-8, so 0xFF is expected as C3 BF.
    const std::vector<Case> cases = {
        {"a GGA sentence", kGga, true, lon, lat, 8, kGga},
        {"southern and western hemisphere", southWest, true, -lon, -lat, 8, southWest},
        {"RMC then GGA", rmc + kGga, true, lon, lat, 8, kGga},
        {"nine sentences, then GGA", nine + kGga, true, lon, lat, 8, kGga},
        {"ten sentences without GGA", gsv + kGga, false, 0, 0, 0, tenth},
        {"999 bytes before the \"$\"", std::string(999, 'x') + kGga, true, lon, lat, 8, kGga},
        {"1000 bytes before the \"$\"", std::string(1000, 'x') + southWest, false, 0, 0, 0, kGga},
        {"a bad checksum", badSum, false, 0, 0, 0, badSum},
        {"a receiver without a fix", noFix, false, 0, 0, 0, noFix},
        {"an over-long line is dropped", overLong + kGga, true, lon, lat, 8, kGga},
        {"noise without \"$\"", noise, false, 0, 0, 0, kGga},
        {"binary bytes, then noise", binary + noise, false, 0, 0, 0, "$\xC2\x80\xC3\xBF\x01,\x7F" + std::string(1, '\0') + "\r\n"},
        {"a line that stalls", "$GPGGA,1235", false, 0, 0, 0, "$\xC2\x80\xC3\xBF\x01,\x7F" + std::string(1, '\0') + "\r\n"},
        {"a fix again", kGga, true, lon, lat, 8, kGga},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Returns once the worker has finished the attempt, so the values read next belong to
        // these bytes.
        ASSERT_TRUE(pty.feedAttempt(c.bytes));
        Fix f = fixOf(gps);
        EXPECT_EQ(f.valid, c.fix);
        EXPECT_NEAR(f.longitude, c.longitude, 1e-12);
        EXPECT_NEAR(f.latitude, c.latitude, 1e-12);
        EXPECT_EQ(f.satellites, c.satellites);
        EXPECT_EQ(lastSentence(gps), debugOf(c.last));
    }
    EXPECT_TRUE(gps.Stop());
}

TEST(GpsReceiver, DebugTextPutsEachFieldOnItsLine) {
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps(kFast);
    // The checksum of these characters is 55, not 7F: the sentence is still kept as debug text but
    // gives no fix.
    ASSERT_TRUE(pty.feedAttempt("$GPGGA,1,2*7F\r\n"));
    EXPECT_EQ(lastSentence(gps), "$GPGGA\n1\n2*7F\r\n");
    EXPECT_FALSE(fixOf(gps).valid);
}

TEST(GpsReceiver, StopEndsASilentReceiverAtOnce) {
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps;  // the real pacing
    ASSERT_TRUE(pty.waitInputPurge());  // the worker waits for a first character that never comes
    EXPECT_TRUE(gps.Stop());
    EXPECT_FALSE(fixOf(gps).valid);
    EXPECT_FALSE(gps.Stop());  // no port any more
}

TEST(GpsReceiver, StopEndsTheSearchForASentence) {
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps;  // 100 ms after each byte that is not "$"
    // Sending before the worker has purged its input could lose the bytes, and the search would
    // then not be running when Stop is called.
    ASSERT_TRUE(pty.waitInputPurge());
    // At 100 ms a byte these would take 50 seconds, so Stop has to break into the pauses and not
    // wait for the search to end.
    pty.send(std::string(500, 'x'));
    EXPECT_TRUE(gps.Stop());
}

TEST(GpsReceiver, StopAfterTheLineWentAway) {
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps(kFast);
    ASSERT_TRUE(pty.feedAttempt(kGga));
    pty.hangUp();
    EXPECT_TRUE(gps.Stop());
}

TEST(GpsReceiver, StopRightAfterTheStart) {
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps;
    // The worker may not have finished sending its set-up yet, or even have begun; Stop has to
    // cope with either.
    EXPECT_TRUE(gps.Stop());
}

namespace {

// The records are kept through pointers into the test's own vectors, because the device belongs to
// whoever opened it and may be gone when they are checked. The vectors have to outlive the
// receiver.
struct RecordingDevice : devices::ControlDevice {
    bool accept;
    std::vector<std::uint32_t>* codes;
    std::vector<std::vector<std::uint8_t>>* inputs;
    std::vector<std::size_t>* outSizes;
    bool request(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
        codes->push_back(code);
        inputs->emplace_back(in.begin(), in.end());
        outSizes->push_back(out.size());
        return accept;
    }
};

class ControlDevices {
public:
    // Keeps the opener that was in force and puts it back at the end, so later tests do not call a
    // lambda whose captured locals are gone.
    explicit ControlDevices(devices::ControlDeviceOpener o) : previous_(devices::setControlDeviceOpener(std::move(o))) {}
    ~ControlDevices() { devices::setControlDeviceOpener(previous_); }

private:
    devices::ControlDeviceOpener previous_;
};

}  // namespace

TEST(GpsReceiver, PowersOnThroughTheControlDevice) {
    std::vector<std::uint32_t> codes;
    std::vector<std::vector<std::uint8_t>> inputs;
    std::vector<std::size_t> outSizes;
    std::vector<std::string> names;
    ControlDevices devicesInUse([&](std::string_view name) -> std::unique_ptr<devices::ControlDevice> {
        names.emplace_back(name);
        auto d = std::make_unique<RecordingDevice>();
        d->accept = true;
        d->codes = &codes;
        d->inputs = &inputs;
        d->outSizes = &outSizes;
        return d;
    });
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps(kFast);
    // One open and one request, with three zero bytes in and room for four bytes out. The first
    // set-up line afterwards shows that the receiver went on to the port.
    EXPECT_EQ(names, std::vector<std::string>{"DMD1:"});
    EXPECT_EQ(codes, std::vector<std::uint32_t>{0x80002428});
    EXPECT_EQ(inputs, (std::vector<std::vector<std::uint8_t>>{{0, 0, 0}}));
    EXPECT_EQ(outSizes, std::vector<std::size_t>{4});
    EXPECT_EQ(pty.readOutput(16), "$LTC,1000,0*6A\r\n");
}

TEST(GpsReceiver, FailuresAtStartLeaveNoWorker) {
    testing_support::TempDir dir;
    std::string plainFile = (dir.path() / "not-a-terminal").string();
    std::ofstream(plainFile) << "x";
    struct Case {
        const char* what;
        const char* device;  // "missing", "refusing" or "ok"
        std::string port;
    };
    const std::vector<Case> cases = {
        {"no power device", "missing", ""},
        {"the power device refuses", "refusing", ""},
        {"no such port", "ok", (dir.path() / "ttyGone").string()},
        {"the port is not a terminal", "ok", plainFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> codes;
        std::vector<std::vector<std::uint8_t>> inputs;
        std::vector<std::size_t> outSizes;
        std::string kind = c.device;
        ControlDevices devicesInUse([&](std::string_view) -> std::unique_ptr<devices::ControlDevice> {
            if (kind == "missing") return nullptr;
            auto d = std::make_unique<RecordingDevice>();
            // The port cases need the power request to succeed, otherwise they would fail before
            // reaching the port.
            d->accept = kind == "ok";
            d->codes = &codes;
            d->inputs = &inputs;
            d->outSizes = &outSizes;
            return d;
        });
        PseudoTerminal pty;
        if (!c.port.empty()) setenv("PELANDRA_COM4", c.port.c_str(), 1);
        ScriptedPrompter prompter;
        prompter.expectMessage("GPS_Init failed!!");
        {
            CGpsReceiver gps(kFast);
            EXPECT_EQ(pty.readOutput(1, std::chrono::milliseconds(20)), "");  // nothing sent
            EXPECT_FALSE(fixOf(gps).valid);
            EXPECT_FALSE(gps.Stop());  // at once: no worker, no port
        }
        // The constructor starts the receiver, so the message has been shown although Start is not
        // called here.
        EXPECT_EQ(prompter.pending(), 0u);
    }
}

TEST(GpsReceiver, StartFailsWithoutThePort) {
    ScriptedPrompter prompter;
    prompter.expectMessage("GPS_Init failed!!");
    setenv("PELANDRA_COM4", "/nonexistent/ttyGPS", 1);
    CGpsReceiver gps(kFast);
    // The constructor has already failed and taken the one expected message; a further Start only
    // returns null.
    EXPECT_EQ(gps.Start(), nullptr);
    EXPECT_FALSE(gps.Stop());
    unsetenv("PELANDRA_COM4");
}

TEST(SerialPortNames, SettingAndEnvironment) {
    unsetenv("PELANDRA_COM4");
    // Names count from 1 and the system's ports from 0, so COM4 is ttyS3 and COM0 has no port.
    EXPECT_EQ(devices::portPath("COM4:"), "/dev/ttyS3");
    devices::setPortPath("COM4:", "/dev/ttyUSB0");
    // The environment goes before the setting and the setting before the default; names compare
    // without case, and an empty setting brings the default back.
    EXPECT_EQ(devices::portPath("com4:"), "/dev/ttyUSB0");
    setenv("PELANDRA_COM4", "/dev/pts/9", 1);
    EXPECT_EQ(devices::portPath("COM4:"), "/dev/pts/9");
    unsetenv("PELANDRA_COM4");
    devices::setPortPath("COM4:", "");
    EXPECT_EQ(devices::portPath("COM4:"), "/dev/ttyS3");
    EXPECT_EQ(devices::portPath("DMD1:"), "");
    EXPECT_EQ(devices::portPath("COM0:"), "");
}

TEST(GpsReceiver, APollAlwaysGetsTheValuesOfOneAttempt) {
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    CGpsReceiver gps(kFast);
    // Differs from kGga in latitude, longitude and satellites, so a poll that mixed two attempts
    // matches neither. Its minutes are zero, which lets 41 and 15 be compared exactly.
    const std::string other = nmeaSentence("GPGGA,1,4100.000,N,01500.000,E,1,03,,,,,,,");
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread poller([&] {
        while (!done) {
            Fix f = fixOf(gps);
            // Also a proper answer: polls may come before the first attempt has ended.
            bool none = !f.valid && f.longitude == 0 && f.latitude == 0 && f.satellites == 0;
            bool first = f.valid && f.satellites == 8 && std::fabs(f.latitude - (48 + 7.038 / 60)) < 1e-12 &&
                         std::fabs(f.longitude - (11 + 31.0 / 60)) < 1e-12;
            bool second = f.valid && f.satellites == 3 && f.latitude == 41 && f.longitude == 15;
            if (!none && !first && !second) ++mixed;
        }
    });
    for (int i = 0; i < 40; ++i)
        if (!pty.feedAttempt(i % 2 ? other : kGga)) {
            // An ASSERT would return from the test with the poller still joinable, and destroying
            // such a thread ends the program. Breaking out reaches the join below.
            ADD_FAILURE() << "attempt " << i << " never ended";
            break;
        }
    done = true;
    poller.join();
    EXPECT_EQ(mixed, 0);
}
