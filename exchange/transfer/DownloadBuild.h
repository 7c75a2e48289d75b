#pragma once
// The download build behind "Scarica dati", apart from its window: the registration of the download
// on the server in batches of 100 writes, the transit database palmdb.mdb filled by the nine
// selects, its indexes, then the handheld stage into tmp/palmare. The package is recorded as
// complete, last, only when every step succeeded.
//
//     DownloadBuild::Request r{.lines = lines, .idLav = 7, .description = d, .number = 12, .replica = false,
//                              .user = CurrentUser, .province = UserProvince};
//     DownloadBuild::Outcome o = DownloadBuild::Run(r, hooks);   // hooks as the handheld stage's
//     if (!o.complete) show(o.problems);
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/transfer/HandheldStage.h"

namespace DownloadBuild {

struct Request {
    std::vector<std::string> lines;  // selection lines: code (4), sheet (4, "0000" whole comune), display text
    std::int64_t idLav = 0;
    std::string description;  // already made fit for the attribute list
    std::int64_t number = 0;  // positive
    bool replica = false;     // a rebuild: nothing is written to the server
    std::string user;
    std::string province;  // the inspectors' province
};

struct Outcome {
    bool complete = false;
    std::vector<std::string> problems;  // each leaves the package not whole, so not sendable
    std::vector<std::string> notes;     // what a complete package goes without (tiles not received)
};

// The file in the package folder that records a complete package: its download number, then
// the size and time of the transit database and of the handheld main database it was built with,
// then the download's description.
inline constexpr const char* kCompleteMarker = "scarico_completo.txt";
// Whether the package folder holds a complete package of that download.
bool PackageComplete(const std::string& packageFolder, std::int64_t number);
// Records the package in the package folder as complete for `number` (with its description),
// with the transit database as it is now; false when the mark cannot be written.
bool MarkComplete(const std::string& packageFolder, std::int64_t number, const std::string& description = "");

// A package that can be sent: its download number and description.
struct Sendable {
    std::int64_t number = 0;
    std::string description;
};
// The package "Invia dati al palmare" may send, from any opening of the window: true with its
// number when the package folder's mark names a download and the transit database and the
// handheld main database are still those it was built with (no later build or return replaced
// them).
bool SendablePackage(Sendable& package);
// How the person reads a package: "scarico 1001 (Prova)", without the brackets when it has no
// description.
std::string PackageName(const Sendable& package);

// The package folder and the transit database of the program.
std::string PackageFolder();
std::string TransitPath();

// The registration alone: one PALM_SCARICHI row, then one KEBOPLAV update per valid line, in
// batches of 100 writes. Lines that cannot be sent are named in `problems`.
void Register(const Request& request, std::vector<std::string>& problems);

Outcome Run(const Request& request, const HandheldStage::Hooks& hooks);

// The closing box of a build: "Scarico dati terminato!", then what leaves the package not whole,
// then what the package goes without (the tiles not received, counted and named).
std::string ClosingText(const Outcome& outcome);

}  // namespace DownloadBuild
