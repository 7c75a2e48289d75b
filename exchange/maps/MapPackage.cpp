/*
 * Downloads a comune's map files through a servlet and stores them in one folder as a package for
 * the handheld. DownloadComuneMaps validates the request, then fetches the extent reply, whose
 * payload becomes the project file and whose last line gives the tile grid. The two vector layers
 * follow, and the orthophoto tiles come last. Extent and layer replies land in one shared transit
 * file, which is cleared before each request, and CopyServletReply strips their header; tiles are
 * downloaded straight to their own names. Faults gather as short texts that finish() joins into
 * one line, so a package is complete exactly when that list is empty.
 */
#include "exchange/maps/MapPackage.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "exchange/maps/MapRequests.h"
#include "exchange/variants/ModFileSystemStation.h"
#include "exchange/variants/UtilityVarieStation.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/FileReplacement.h"
#include "platform/core/NumberText.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace maps {

namespace {

// These 16 characters are compared exactly and removed, so they never reach a stored file.
constexpr std::string_view kHeader = "KEB_RETCODE:0|*|";
// The project lines refer by name to files written beside the project: the tile index and the two
// layers. Renaming one here means renaming it where it is written too.
constexpr const char* kFotoLine = "0|foto|tarvo.tarvo_union|0.0|0.0|0 0 0";
constexpr const char* kFogliLine = "3|Fogli|Fogli.tarvo|0.0|0.0|0 0 255";
constexpr const char* kParticelleLine = "3|particelle|particelle.tarvo|0.3|0.0|0 255 0";
// The same 14 columns, in the same order, as the attributes SheetLayerUrl asks for; a change to
// one list must be made in the other.
constexpr const char* kFogliProps =
    "se_row_id|COD_NAZIONALE|FOGLIO|ALLEGATO|SVILUPPO|DATA_CAT|TIPO|FILENAME|FILETYPE|SE_ROW_ID|ISTATP|SCALA_ORIG|"
    "FLAG_STATO|TAVOLA";
constexpr std::int64_t kTilePixels = 1024;
// Keeps a rounded coordinate well inside 64 bits, so the cast in ExtentGrid is defined and the
// products in TileCount cannot overflow.
constexpr double kExtentLimit = 1e9;

std::string text(std::int64_t v) { return UtilityVarie::ToText(core::Variant(static_cast<long long>(v))); }

// The code becomes a folder name and part of the query conditions, so only ASCII letters and
// digits pass, whatever the locale.
bool isComuneCode(const std::string& code) {
    if (code.size() != 4) return false;
    for (unsigned char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// A positive whole number of decimal digits only.
bool downloadNumber(const std::string& s, std::int64_t& n) {
    // Fifteen digits at most always fit 64 bits, so the sum below cannot overflow. "012" gives 12,
    // while "0", "-3" and "12 " are refused.
    if (s.empty() || s.size() > 15) return false;
    n = 0;
    for (unsigned char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n > 0;
}

// Removes the previous reply so that it cannot be taken for the next one. A file that is already
// absent is no error, and other errors are dropped.
void clearTransit(const std::string& transit) {
    std::error_code ec;
    fs::remove(transit, ec);
}

// A whole JPEG: the start-of-image marker first and the end-of-image marker last.
bool isWholeJpeg(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[3] = {0, 0, 0}, tail[2] = {0, 0};
    // The order matters: a file under three bytes fails the first read, and only then does the
    // seek go to the last two bytes. A picture cut short begins correctly but lacks FF D9 at its
    // end.
    bool ok = std::fread(head, 1, 3, f) == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF &&
              std::fseek(f, -2, SEEK_END) == 0 && std::fread(tail, 1, 2, f) == 2 && tail[0] == 0xFF && tail[1] == 0xD9;
    std::fclose(f);
    return ok;
}

// Without a line break find gives npos, and substr then returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Why a servlet request failed, for the closing box: the client's first line.
std::string failure() { return " (" + firstLine(remote::LastErrorText()) + ")"; }

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

}  // namespace

// The number is stored in quality even when it lies outside 0 to 100, so callers must look at the
// result first: "150" sets 150 and returns false.
bool PhotoQuality(const std::string& text, double& quality) {
    const auto q = core::leadingNumberInRange(text);
    if (!q) return false;  // beyond the range of a double
    quality = *q;
    return quality >= 0 && quality <= 100;
}

// The target is truncated on opening, before the reply is checked, so a failed copy does not keep
// an earlier file's content.
ReplyCopy CopyServletReply(const std::string& replyFile, const std::string& targetFile, const std::string& tail) {
    std::ifstream in(replyFile, std::ios::binary);
    std::ofstream out(targetFile, std::ios::binary | std::ios::trunc);
    if (!in || !out) return ReplyCopy::Failed;
    char buffer[1024];
    in.read(buffer, std::streamsize(kHeader.size()));
    // gcount keeps a short reply to the bytes really read, so it compares unequal instead of
    // matching leftover buffer content.
    const std::string head(buffer, std::size_t(in.gcount()));
    if (head != kHeader) {
        // Closed before the box opens, so the empty target is not held open while the user reads
        // the message.
        out.close();
        prompt::MsgBox("Errore, " + head, prompt::Exclamation);
        return ReplyCopy::WrongHeader;
    }
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.write(buffer, in.gcount());
    if (!tail.empty()) out << tail;
    out.close();
    // Reaching the end of the reply sets the fail state as a matter of course, so only bad()
    // counts as a read error. The target is tested after close, which also catches a failed last
    // flush.
    return in.bad() || !out ? ReplyCopy::Failed : ReplyCopy::Copied;
}

bool ExtentGrid(const std::vector<std::string>& fields, TileGrid& grid) {
    if (fields.size() < 6) return false;
    std::int64_t v[4];
    for (int i = 0; i < 4; ++i) {
        const auto n = core::leadingNumberInRange(fields[std::size_t(2 + i)]);
        if (!n) return false;  // beyond the range of a double, so beyond the limit too
        // Rounds half up for negatives too: 2.5 gives 3 and -2.5 gives -2.
        const double d = std::floor(*n + 0.5);
        // Written as a negated comparison so that a NaN is refused as well.
        if (!(std::fabs(d) <= kExtentLimit)) return false;
        v[i] = static_cast<std::int64_t>(d);
    }
    grid = {v[0], v[1], v[2], v[3]};
    return true;
}

// Rounds each side up to whole tiles, once per level. A grid 1025 units wide and 1000 high needs 2
// tiles of 1024 units and 1 of 16384, so 3 in all; a side that is empty or reversed gives 0.
std::int64_t TileCount(const TileGrid& grid) {
    std::int64_t count = 0;
    for (const std::int64_t side : {kTilePixels, kTilePixels * 16}) {
        const std::int64_t columns = grid.x1 > grid.x0 ? (grid.x1 - grid.x0 + side - 1) / side : 0;
        const std::int64_t rows = grid.y1 > grid.y0 ? (grid.y1 - grid.y0 + side - 1) / side : 0;
        count += columns * rows;
    }
    return count;
}

TileOutcome DownloadOrthophotoTiles(const TileGrid& grid, const std::string& comuneCode, double quality,
                                    const std::string& folder, const std::string& serverKebo,
                                    const std::string& transitFile, const Progress& showProgress,
                                    std::uint64_t maxTileBytes) {
    TileOutcome outcome;
    if (maxTileBytes == 0) maxTileBytes = remote::FetchCap(remote::Fetch::Tile);
    const fs::path dir(folder);
    std::error_code ec;
    const std::string total =
        text(std::int64_t(UtilityVarie::RoundUp(double(grid.y1 - grid.y0) / kTilePixels)) *
                 UtilityVarie::RoundUp(double(grid.x1 - grid.x0) / kTilePixels) +
             1);
    // Each tile is renamed in place whole but not synced; one sync for all of them (and the
    // index) follows, before anything can mark the package complete.
    core::SyncBatch batch(dir);
    std::ofstream index(dir / "tarvo.tarvo_union", std::ios::binary | std::ios::trunc);
    // Two levels over the same grid: 1 unit per pixel with tiles of 1024 units, then 16 units per
    // pixel with tiles of 16384.
    for (const std::int64_t unitsPerPixel : {1, 16}) {
        const std::int64_t side = kTilePixels * unitsPerPixel;
        const std::string prefix = unitsPerPixel == 1 ? "tarvo_" : "tarvo_1_";
        // k numbers the tiles row by row from y0 upwards and restarts at each level; the level's
        // prefix keeps the file names apart.
        std::int64_t k = 0, rows = 0, columns = 0;
        for (std::int64_t y = grid.y0; y < grid.y1; y += side) {
            ++rows;
            // Reset on each row, so that after the loops it holds the width of one row and not the
            // sum of all.
            columns = 0;
            for (std::int64_t x = grid.x0; x < grid.x1; x += side) {
                ++columns;
                if (showProgress)
                    showProgress("Scarico foto di sfondo(" + text(k) + "/" + total + ") [" + comuneCode + "]");
                clearTransit(transitFile);
                const std::string tile = (dir / (prefix + text(k) + ".tarvo_jpeg")).string();
                ++outcome.requested;
                if (remote::HttpDownloadFileUpTo(TileUrl(serverKebo, quality, x, y, side), tile, "", "", maxTileBytes,
                                                 remote::Fetch::Tile, core::Durability::Batched) != 0 &&
                    isWholeJpeg(tile)) {
                    ++outcome.stored;
                } else {
                    // A missing tile keeps its number, since k advances either way; the position
                    // of the later tiles therefore still follows from their names.
                    fs::remove(tile, ec);
                    outcome.missing.push_back(fs::path(tile).filename().string());
                    if (remote::LastDownloadFault() == remote::DownloadFault::Local && outcome.writeRefused.empty())
                        outcome.writeRefused = firstLine(remote::LastErrorText());
                }
                ++k;
            }
        }
        // One line per level. A grid from 0,0 to 2000,1000 gives 2|1|0|0|1024|1024|1 and then
        // 1|1|0|0|1024|1024|16.
        index << text(columns) << '|' << text(rows) << '|' << text(grid.x0) << '|' << text(grid.y0) << '|'
              << kTilePixels << '|' << kTilePixels << '|' << text(unitsPerPixel) << "\r\n";
    }
    // Closed before its state is read, so a failed flush counts, and before the sync, so the index
    // is complete by then.
    index.close();
    outcome.indexWritten = bool(index);
    outcome.saved = batch.sync();
    return outcome;
}

// Names the first eight and counts the rest: ten missing tiles end in " e altre 2".
std::string MissingTilesNotice(const std::string& comuneCode, int requested, const std::vector<std::string>& missing) {
    if (missing.empty()) return {};
    constexpr std::size_t kNamed = 8;
    std::string names;
    for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i) names += (i ? ", " : "") + missing[i];
    if (missing.size() > kNamed) names += " e altre " + std::to_string(missing.size() - kNamed);
    return "Mappe del comune " + comuneCode + ": " + std::to_string(missing.size()) + " foto di sfondo su " +
           std::to_string(requested) + " non ricevute (" + names + "), vuote sulla mappa del palmare";
}

MapPackageResult DownloadComuneMaps(const MapPackageRequest& request, const Progress& showProgress) {
    MapPackageResult result;
    const std::string& code = request.comuneCode;
    std::vector<std::string> problems;
    // Every return goes through here, so that complete and problem always agree with the list.
    auto finish = [&]() {
        result.complete = problems.empty();
        if (!result.complete) result.problem = "Mappe del comune " + code + ": " + joined(problems);
        return result;
    };
    std::int64_t numscarico = 0;
    double quality = 0;
    const bool qualityOk = PhotoQuality(request.qualityText, quality);
    // A bad code ends at once, whereas faults in the number and the quality are collected and
    // reported together.
    if (!isComuneCode(code)) {
        problems.push_back("codice del comune non valido");
        return finish();
    }
    if (!downloadNumber(request.numscarico, numscarico)) problems.push_back("numero scarico non valido");
    if (!qualityOk) problems.push_back("qualit\xC3\xA0 delle foto non valida (0-100)");
    if (!problems.empty()) return finish();

    const std::string folder = !request.comuneFolder.empty() ? request.comuneFolder
                                                              : (fs::path(DataFolder) / "tmp" / "palmare" / code).string();
    const std::string server = !request.serverKebo.empty() ? request.serverKebo : AppContext().ServerKebo;
    const std::string transit = !request.transitFile.empty() ? request.transitFile : AppContext().FileTempTransito;
    const fs::path dir(folder);
    std::error_code ec;
    // A folder that cannot be created shows up below, when the project file cannot be written.
    fs::create_directories(dir, ec);

    // The extent: without it the comune has no map at all.
    clearTransit(transit);
    if (remote::HttpDownloadFile(ExtentUrl(server, code, numscarico), transit, "", "", remote::Fetch::Extent) == 0) {
        problems.push_back("estensione non ricevuta" + failure());
        return finish();
    }
    std::string lastLine;
    ModFileSystem::ReadLastLine(transit, lastLine);
    const std::vector<std::string> fields = ModFileSystem::SplitFields(lastLine, "|");
    TileGrid grid;
    const bool hasGrid = ExtentGrid(fields, grid);
    // An extent no comune has would ask for tiles without end: refused, the comune's layers still come.
    const bool tooWide = hasGrid && (grid.x1 - grid.x0 > kMaxComuneSide || grid.y1 - grid.y0 > kMaxComuneSide);
    // The project names the photo index only when the tiles will be requested, so it does not
    // point to an index this run never writes.
    const bool tiles = quality != 0 && hasGrid && !tooWide;
    std::string layers = tiles ? std::string("\r\n") + kFotoLine : std::string();
    layers += std::string("\r\n") + kFogliLine + "\r\n" + kParticelleLine + "\r\n";
    const ReplyCopy project = CopyServletReply(transit, (dir / "default.tarvo_project").string(), layers);
    if (project != ReplyCopy::Copied) {
        problems.push_back(project == ReplyCopy::WrongHeader ? "estensione non valida" : "progetto non scritto");
        return finish();
    }
    for (const auto& [name, props] : {std::pair<const char*, const char*>{"Fogli.tarvo_props", kFogliProps},
                                      std::pair<const char*, const char*>{"particelle.tarvo_props", "ID"}})
        if (!ModFileSystem::WriteTextFile((dir / name).string(), props, 0))
            problems.push_back(std::string("file ") + name + " non scritto");

    struct Layer {
        std::string url, file, name;
    };
    const Layer vectorLayers[] = {{SheetLayerUrl(server, code, numscarico), "Fogli.tarvo", "fogli"},
                                  {ParcelLayerUrl(server, code, numscarico), "particelle.tarvo", "particelle"}};
    // A layer that does not arrive ends the download; one that arrives but cannot be copied is
    // noted and the next is still tried.
    for (const auto& layer : vectorLayers) {
        clearTransit(transit);
        if (remote::HttpDownloadFile(layer.url, transit, "", "", remote::Fetch::Layer) == 0) {
            problems.push_back("strato " + layer.name + " non ricevuto" + failure());
            return finish();
        }
        const ReplyCopy copy = CopyServletReply(transit, (dir / layer.file).string(), "");
        if (copy != ReplyCopy::Copied)
            problems.push_back("strato " + layer.name + (copy == ReplyCopy::WrongHeader ? " non valido" : " non scritto"));
    }
    clearTransit(transit);
    // Quality 0 means no photos were wanted, so a missing or oversized grid is no fault then.
    if (quality == 0) return finish();
    if (!hasGrid) {
        problems.push_back("estensione senza coordinate, foto di sfondo non scaricate");
        return finish();
    }
    if (tooWide) {
        // At the limit of 200000 units a side takes 196 small or 13 large tiles, so the maximum
        // shown is 196 * 196 + 13 * 13 = 38585.
        problems.push_back("estensione troppo grande, foto di sfondo non scaricate (" + text(TileCount(grid)) +
                           " richieste, al massimo " + text(kMaxComuneTiles) + ")");
        return finish();
    }
    const TileOutcome t =
        DownloadOrthophotoTiles(grid, code, quality, folder, server, transit, showProgress, request.maxTileBytes);
    result.tilesRequested = t.requested;
    result.tilesStored = t.stored;
    result.missingTiles = t.missing;
    // Tiles the server has not are blank squares on the handheld's map; a disk that refused one is
    // a package that is not whole.
    result.notice = MissingTilesNotice(code, t.requested, t.missing);
    if (!t.writeRefused.empty()) problems.push_back("foto di sfondo non scritte su disco (" + t.writeRefused + ")");
    if (!t.indexWritten) problems.push_back("indice delle foto non scritto");
    if (!t.saved) problems.push_back("foto di sfondo non salvate sul disco");
    return finish();
}

}  // namespace maps
