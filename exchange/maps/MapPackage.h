#pragma once
// The map files of one comune of a download, fetched from the server's map servlet: the map
// project, the layer properties, the sheet and parcel layers and, when the photo quality is not 0,
// the orthophoto tiles with their index. Data and logic only; the transfer window calls it once per
// comune after writing the comune database and shows the progress texts it gives.
//
//     maps::MapPackageResult r = maps::DownloadComuneMaps(
//         {.comuneCode = "A001", .numscarico = "12", .qualityText = txtQualita.text()},
//         [&](const std::string& text) { lblcurrop.setCaption(text); });
//     if (!r.complete) problems.push_back(r.problem);     // the comune's map is not whole
//     if (!r.notice.empty()) notes.push_back(r.notice);   // tiles missing: blank squares on the map
//
// A comune's map is whole when its project, layer properties, sheet and parcel layers and, with
// tiles, the tile index are written; orthophoto coverage has gaps, so a tile the server does not
// give is counted and named, not a fault of the map. A tile the disk refused to take is.
// The requests travel with the session of the login (the password is not sent again with each).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace maps {

using Progress = std::function<void(const std::string&)>;

struct MapPackageRequest {
    std::string comuneCode;   // COD_NAZIONALE: four letters or digits, anything else is refused
    std::string numscarico;   // the download number, a positive whole number as text
    std::string qualityText;  // the text of the photo-quality box, read once: 0 to 100
    // Where the files go and whom to ask; empty: DataFolder/tmp/palmare/<code>/,
    // AppContext().ServerKebo and AppContext().FileTempTransito.
    std::string comuneFolder{};
    std::string serverKebo{};
    std::string transitFile{};
    // The largest tile reply kept; 0: the tile cap of the downloads (remote::FetchCap).
    std::uint64_t maxTileBytes = 0;
};

// The widest extent a comune may have, in map units (metres): the largest comuni span well under
// 100 km. With the tile sides of 1024 and 16384 units it caps a comune's tiles at kMaxComuneTiles.
inline constexpr std::int64_t kMaxComuneSide = 200000;
inline constexpr std::int64_t kMaxComuneTiles = ((kMaxComuneSide + 1023) / 1024) * ((kMaxComuneSide + 1023) / 1024) +
                                                ((kMaxComuneSide + 16383) / 16384) * ((kMaxComuneSide + 16383) / 16384);

struct MapPackageResult {
    bool complete = false;   // the comune's map files whole (tiles the server did not give aside)
    std::string problem{};   // when not complete: one line for the closing box
    std::string notice{};    // tiles not received, counted and named: one line for the closing box
    int tilesRequested = 0;
    int tilesStored = 0;
    std::vector<std::string> missingTiles{};  // their file names, in request order
};

// The photo quality of the quality box's text: the number the text begins with ("." as the
// decimal point, blanks ignored), 0 when it begins with none ("x9z"), so "30.5" is 30.5 and
// "00" is 0. False when that number is not within 0 to 100.
bool PhotoQuality(const std::string& text, double& quality);

// Writes into the comune folder (created when missing; the caller empties it).
MapPackageResult DownloadComuneMaps(const MapPackageRequest& request, const Progress& showProgress);

// The steps, for the callers above and the tests.

enum class ReplyCopy { Copied, WrongHeader, Failed };

// Checks the servlet's success header "KEB_RETCODE:0|*|" and stores the payload after it, then
// `tail`, in the target. A wrong (or short) header shows "Errore, " + the first 16 characters and
// leaves the target empty. Failed: the reply could not be read or the target not written.
ReplyCopy CopyServletReply(const std::string& replyFile, const std::string& targetFile, const std::string& tail);

struct TileGrid {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The tiles of both levels the grid asks for.
std::int64_t TileCount(const TileGrid& grid);
// The grid of the extent reply's fields (2 to 5, rounded half up); nothing when there are fewer
// than six fields or a value lies beyond a billion map units.
bool ExtentGrid(const std::vector<std::string>& fields, TileGrid& grid);

struct TileOutcome {
    int requested = 0;
    int stored = 0;
    bool indexWritten = false;
    std::vector<std::string> missing{};  // file names of the tiles not kept, in request order
    std::string writeRefused{};          // the first tile the local disk did not take: why
    bool saved = false;                  // the tiles and the index synced to the disk
};
// Fetches the tiles of both levels into `folder` and writes the tile index file there. A reply
// that is not a whole JPEG, or longer than `maxTileBytes` (stopped there), is not kept. A tile is
// never under its name in part; all are synced at once at the end.
TileOutcome DownloadOrthophotoTiles(const TileGrid& grid, const std::string& comuneCode, double quality,
                                    const std::string& folder, const std::string& serverKebo,
                                    const std::string& transitFile, const Progress& showProgress,
                                    std::uint64_t maxTileBytes = 0);

// The closing box's line for the tiles of a comune that were not kept; empty when none is missing.
std::string MissingTilesNotice(const std::string& comuneCode, int requested, const std::vector<std::string>& missing);

}  // namespace maps
