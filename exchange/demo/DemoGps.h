#pragma once
// Where the demo's GPS feeder puts its fixes on a card: the parcel of the card's first comune
// nearest to the middle of that comune's parcels, in the degrees that Pelandra's own projection
// turns into that parcel's point (the west zone, or the east zone for a package that lies there).
//
//     demo::GpsStart start; std::string why;
//     if (watch.Changed() && demo::GpsStartOf(cardRoot, start, why)) feed(start.lon, start.lat);
//
// The feeder's pseudo-terminal never holds it up: OpenFeederTerminal gives a master that does not
// block, and OfferSentence makes room by discarding the fixes nobody read, so the feeder keeps
// following the card and a reader that comes later starts on recent fixes.
#include <filesystem>
#include <string>

#include "handheld/devices/GaussBoagaMath.h"

namespace demo {

struct GpsStart {
    double lon = 0, lat = 0;  // decimal degrees
    double x = 0, y = 0;      // the parcel's point, Gauss-Boaga metres
    std::string comune, idPart;
};

// From cardRoot/tarvo/Pelagrino_ppc.db (the first COMUNI row) and that comune's db_comu.db
// (PART_DICH COORDX, COORDY). False with the reason for a card without such a package, or whose
// parcels lie in neither zone.
bool GpsStartOf(const std::filesystem::path& cardRoot, GpsStart& out, std::string& why);

// Whether a card's package changed since the last call (the first call: whether it holds one):
// its main database or a comune database (tarvo/*/db_comu.db) written, replaced or removed. A
// send writes the main database before the comune databases, so a follower looks again after each.
class CardWatch {
public:
    explicit CardWatch(std::filesystem::path cardRoot) : card_(std::move(cardRoot)) {}
    bool Changed();

private:
    std::filesystem::path card_;
    std::string seen_;
};

// The degrees that the zone's projection turns into (easting, northing) within a millimetre;
// false when no position within the zone does.
bool Unproject(const devices::gauss_boaga::Zone& zone, double easting, double northing, double& lon, double& lat);

// The feeder's pseudo-terminal: a master whose writes never block, the feeder's own hold on the
// other end (its queue for readers), and that end's name.
struct FeederTerminal {
    int master = -1, keeper = -1;
    std::string name;
};

// False with the reason when none can be opened.
bool OpenFeederTerminal(FeederTerminal& out, std::string& why);

// Writes one sentence; when the terminal is full because nobody reads it, the unread sentences
// are discarded first. False when the sentence could not be written whole.
bool OfferSentence(const FeederTerminal& terminal, const std::string& sentence);

}  // namespace demo
