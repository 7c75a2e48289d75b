// pelandra_demo_package CARD_FOLDER            writes the demo package into CARD_FOLDER
// pelandra_demo_package --gps LINK [LON LAT]   feeds NMEA fixes through a pseudo-terminal that LINK
//                                              points at (PELANDRA_COM4=LINK), until interrupted
// pelandra_demo_package --gps LINK CARD        the same on a parcel of the first comune of the
//                                              package on CARD, following the package as it changes
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <iostream>
#include <string>
#include <thread>

#include <QGuiApplication>

#include "exchange/demo/DemoGps.h"
#include "exchange/demo/DemoPackage.h"
#include "platform/core/NumericLocale.h"

namespace {

std::string degreesMinutes(double v, std::size_t degreeDigits) {
    v = std::fabs(v);
    const int d = static_cast<int>(v);
    std::string degrees = std::to_string(d);
    while (degrees.size() < degreeDigits) degrees.insert(degrees.begin(), '0');
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, (v - d) * 60.0, std::chars_format::fixed, 4);
    std::string minutes(buf, r.ptr);
    while (minutes.size() < 7) minutes.insert(minutes.begin(), '0');
    return degrees + minutes;
}

std::string sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    const char* hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[(sum >> 4) & 0xF] + hex[sum & 0xF] + "\r\n";
}

// Fixes around (lon, lat) every half second, `radius` degrees of latitude across; `follow`, when
// given, is asked before each fix and may move the centre.
int feedGps(const std::filesystem::path& link, double lon, double lat, double radius,
            const std::function<void(double&, double&)>& follow) {
    demo::FeederTerminal terminal;
    std::string why;
    if (!demo::OpenFeederTerminal(terminal, why)) {
        std::cerr << why << "\n";
        return 1;
    }
    const int master = terminal.master;
    std::filesystem::remove(link);
    std::filesystem::create_symlink(terminal.name, link);
    std::cout << "GPS on " << link << " -> " << terminal.name << std::endl;
    for (int t = 0;; ++t) {
        if (follow) follow(lon, lat);
        const double la = lat + radius * std::sin(t / 30.0), lo = lon + 1.5 * radius * std::cos(t / 30.0);
        const std::string body = "GPGGA,120000.00," + degreesMinutes(la, 2) + "," + (la < 0 ? "S" : "N") + "," +
                                 degreesMinutes(lo, 3) + "," + (lo < 0 ? "W" : "E") + ",1,07,1.0,250.0,M,47.0,M,,";
        // While nobody reads, the old fixes make way and the next one still follows the card.
        demo::OfferSentence(terminal, sentence(body));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        char drain[256];
        while (true) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(master, &set);
            timeval tv{0, 0};
            if (select(master + 1, &set, nullptr, nullptr, &tv) <= 0 || read(master, drain, sizeof drain) <= 0) break;
        }
    }
}

// The centre on the card's package, looked up again whenever one of its databases changes (a new
// package sent to the card writes its comune databases after the main one); the last good centre
// stays while the card holds none.
std::function<void(double&, double&)> followCard(const std::filesystem::path& card) {
    auto watch = std::make_shared<demo::CardWatch>(card);
    auto said = std::make_shared<std::string>();
    return [card, watch, said](double& lon, double& lat) {
        if (!watch->Changed()) return;
        demo::GpsStart start;
        std::string why;
        if (!demo::GpsStartOf(card, start, why)) {
            if (why != *said) std::cerr << "GPS: " << why << "; the fixes stay where they were\n";
            *said = why;
            return;
        }
        const std::string where = "parcel " + start.idPart + " of comune " + start.comune;
        if (where == *said) return;  // a save on the same package
        *said = where;
        lon = start.lon;
        lat = start.lat;
        std::cout << "GPS on " << where << " (" << std::to_string(start.x) << ", " << std::to_string(start.y) << ")"
                  << std::endl;
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--gps") {
        // A card: a few metres around one of its parcels, so that photos land on it.
        if (argc == 4) return feedGps(argv[2], 9.0, 45.007, 0.0001, followCard(argv[3]));
        const double lon = argc >= 5 ? std::strtod(argv[3], nullptr) : 9.0;
        const double lat = argc >= 5 ? std::strtod(argv[4], nullptr) : 45.007;  // inside the first comune
        return feedGps(argv[2], lon, lat, 0.0004, {});
    }
    if (argc != 2) {
        std::cerr << "usage: pelandra_demo_package CARD_FOLDER | --gps LINK [LON LAT | CARD]\n";
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    core::useCNumericLocale();
    try {
        demo::WritePackage(argv[1], demo::DefaultPackage());
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::cout << "Package written; PELANDRA_HOME=" << (std::filesystem::path(argv[1]) / "Pelagrino").string() << "\n";
    return 0;
}
