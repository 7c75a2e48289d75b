// The demo GPS feeder's start on a card (DemoGps.h).
#include "exchange/demo/DemoGps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "handheld/package/HandheldSql.h"

namespace demo {
namespace gb = devices::gauss_boaga;

namespace {

// Takes radians and gives metres. Only the central meridian and the two false offsets depend on
// the zone.
gb::Point project(const gb::Zone& zone, double phi, double lambda) {
    return gb::transverseMercator(phi, lambda, gb::kSemiMajorAxis, gb::kInverseFlattening, 0, zone.centralMeridian,
                                  gb::kScale, zone.falseEasting, zone.falseNorthing);
}

// A stored coordinate; NaN for a text that is no number.
double number(const std::string& text) {
    double v = std::numeric_limits<double>::quiet_NaN();
    // from_chars expects a decimal point whatever the locale and stops at the first character that
    // does not fit, so "12.5x" reads as 12.5. It also accepts "inf" and "nan", which is why the
    // callers test for finite values.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() ? v : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// The outputs are written only on success, so a caller can try one zone after another with the
// same variables.
bool Unproject(const gb::Zone& zone, double easting, double northing, double& lon, double& lat) {
    if (!std::isfinite(easting) || !std::isfinite(northing)) return false;
    // Newton's method on the forward projection, from the zone's meridian at 45 degrees north.
    double phi = 45 * gb::kDegToRad, lambda = zone.centralMeridian;
    // The step for the numeric slopes, in radians: about 0.6 metres on the ground.
    constexpr double h = 1e-7;
    for (int i = 0; i < 30; ++i) {
        const gb::Point p = project(zone, phi, lambda);
        const double dx = easting - p.easting, dy = northing - p.northing;
        if (std::fabs(dx) < 1e-3 && std::fabs(dy) < 1e-3) {
            // A converged position can still lie outside the zone's own area, and then it does not
            // count as an answer.
            if (!gb::inZone(zone, phi, lambda)) return false;
            lon = lambda * gb::kRadToDeg;
            lat = phi * gb::kRadToDeg;
            return true;
        }
        // Two more projections, each with one angle moved slightly, give the slopes: a and c for
        // latitude, b and d for longitude.
        const gb::Point pPhi = project(zone, phi + h, lambda), pLambda = project(zone, phi, lambda + h);
        const double a = (pPhi.easting - p.easting) / h, b = (pLambda.easting - p.easting) / h;
        const double c = (pPhi.northing - p.northing) / h, d = (pLambda.northing - p.northing) / h;
        const double det = a * d - b * c;
        // With a zero determinant the two slopes point the same way and no correction can be
        // computed.
        if (!std::isfinite(det) || det == 0) return false;
        // Solves a*dphi + b*dlambda = dx and c*dphi + d*dlambda = dy by Cramer's rule, then moves
        // by that correction.
        phi += (d * dx - b * dy) / det;
        lambda += (a * dy - c * dx) / det;
        // A latitude beyond the pole means that the search has run away.
        if (!std::isfinite(phi) || !std::isfinite(lambda) || std::fabs(phi) > gb::kHalfPi) return false;
    }
    return false;
}

bool GpsStartOf(const std::filesystem::path& cardRoot, GpsStart& out, std::string& why) {
    const std::filesystem::path tarvo = cardRoot / "tarvo";
    sqlite3* main = HandheldSql::Open(tarvo / "Pelagrino_ppc.db", HandheldSql::OpenMode::ReadOnly, &why);
    if (!main) return false;
    const auto first = HandheldSql::FirstRow(main, "SELECT COD_NAZIONALE FROM COMUNI LIMIT 1");
    HandheldSql::Close(main);
    if (!first.ok() || !first.value || (*first.value)[0].empty()) {
        why = first.ok() ? "no comune in the package" : first.error;
        return false;
    }
    out.comune = (*first.value)[0];
    // The code becomes a folder name in the next path. "A001" passes; "../A001" is refused, as it
    // would lead out of the tarvo folder.
    if (out.comune.find_first_of("/\\.") != std::string::npos) {
        why = "comune code is no plain name: " + out.comune;
        return false;
    }
    sqlite3* db = HandheldSql::Open(tarvo / out.comune / "db_comu.db", HandheldSql::OpenMode::ReadOnly, &why);
    if (!db) return false;
    const auto rows = HandheldSql::Rows(
        db, "SELECT ID_PART, COORDX, COORDY FROM PART_DICH WHERE COORDX IS NOT NULL AND COORDY IS NOT NULL");
    HandheldSql::Close(db);
    if (!rows.ok() || rows.value.empty()) {
        why = rows.ok() ? "no parcel with a point in comune " + out.comune : rows.error;
        return false;
    }
    // The box starts inside out, so the first readable point sets all four sides; if it is still
    // inside out after the loop, no row had a readable point.
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const auto& r : rows.value) {
        const double x = number(r[1]), y = number(r[2]);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (x0 > x1) {
        why = "no parcel with a point in comune " + out.comune;
        return false;
    }
    // The middle of the bounding box, not the average, so a dense cluster does not pull it. With x
    // values 0, 10 and 100 and equal y the middle is 50, and the parcel at 10 wins with a distance
    // of 40.
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double best = std::numeric_limits<double>::max();
    for (const auto& r : rows.value) {
        const double x = number(r[1]), y = number(r[2]);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // Squared distances are enough for comparing, and on a tie the earlier row stays.
        if (d < best) best = d, out.x = x, out.y = y, out.idPart = r[0];
    }
    // The east zone is tried only after the west zone has refused the point.
    if (Unproject(gb::kWestZone, out.x, out.y, out.lon, out.lat) ||
        Unproject(gb::kEastZone, out.x, out.y, out.lon, out.lat))
        return true;
    why = "the parcels of comune " + out.comune + " lie in neither Gauss-Boaga zone (" + std::to_string(out.x) + ", " +
          std::to_string(out.y) + ")";
    return false;
}

// Describes the package's files in one text and compares it with the text of the previous call. A
// card without files gives an empty text, equal to the initial seen_, so the first call then
// returns false.
bool CardWatch::Changed() {
    const std::filesystem::path tarvo = card_ / "tarvo";
    std::vector<std::filesystem::path> files{tarvo / "Pelagrino_ppc.db"};
    std::error_code ec;
    // A missing tarvo folder sets ec at once and the loop does not run, leaving only the main
    // database's path.
    for (std::filesystem::directory_iterator it(tarvo, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) files.push_back(it->path() / "db_comu.db");
    // Directory order is not fixed; without sorting, an unchanged card could give a different
    // text. The main database keeps the first place.
    std::sort(files.begin() + 1, files.end());
    // Each file's identity, size and time: a copy that replaces a file gives it a new identity.
    std::string now;
    for (const auto& f : files) {
        struct stat st {};
        // A file that is gone adds nothing, which is how a removal shows up as a change.
        if (::stat(f.c_str(), &st) != 0) continue;
        now += f.string() + '|' + std::to_string(st.st_ino) + '|' + std::to_string(st.st_size) + '|' +
               std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + '\n';
    }
    if (now == seen_) return false;
    seen_ = std::move(now);
    return true;
}

bool OpenFeederTerminal(FeederTerminal& out, std::string& why) {
    const auto fail = [&](int master) {
        // The error text is taken before close, which may overwrite errno.
        why = std::string("pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0) close(master);
        return false;
    };
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return fail(master);
    const int flags = fcntl(master, F_GETFL);
    // Adds non-blocking mode to the flags already set instead of replacing them.
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) return fail(master);
    const std::string name = ptsname(master);
    // Held open so that the terminal does not hang up when a reader leaves, and so that
    // OfferSentence can flush the unread input from this end.
    const int keeper = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (keeper < 0) return fail(master);
    // Raw, as a GPS port is read: no echo back into the master, no line editing.
    termios raw{};
    if (tcgetattr(keeper, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(keeper, TCSANOW, &raw);
    }
    // The caller now owns both descriptors; FeederTerminal does not close them by itself.
    out = {master, keeper, name};
    return true;
}

bool OfferSentence(const FeederTerminal& terminal, const std::string& sentence) {
    const auto size = static_cast<ssize_t>(sentence.size());
    ssize_t n = write(terminal.master, sentence.data(), sentence.size());
    if (n == size) return true;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Full (nothing or only a part went in): the fixes queued for a reader are old, the part
    // goes with them, and the newest fix matters. The queue frees its room a moment later.
    tcflush(terminal.keeper, TCIFLUSH);
    // At most 50 tries with a pause of one millisecond, so a stuck terminal delays the feeder by
    // roughly 50 milliseconds.
    for (int i = 0; i < 50; ++i) {
        n = write(terminal.master, sentence.data(), sentence.size());
        if (n == size) return true;
        // A partial write ends the attempt, since sending the sentence again from its start would
        // put a fragment in front of it.
        if (n > 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        usleep(1000);
    }
    return false;
}

}  // namespace demo
