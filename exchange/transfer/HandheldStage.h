#pragma once
// The handheld stage of a download: from the filled, open transit database it writes the package
// folder: the handheld main database (comuni and inspectors), one folder per comune with its
// comune database, and the comune's map files through the map hook. Data and logic only.
//
//     HandheldStage::Hooks hooks{.progress = [&](const std::string& t) { show(t); },
//                                .maps = [&](const std::string& code) { return fetchMaps(code); }};
//     HandheldStage::Result r = HandheldStage::Run(transit, DataFolder + "/tmp/palmare", hooks);
//     for (const std::string& p : r.problems) ...;   // empty: the package is whole
//     for (const std::string& n : r.notes) ...;      // tiles it goes without, named
#include <functional>
#include <string>
#include <vector>

#include "exchange/maps/MapPackage.h"

namespace localdb {
class Database;
}

namespace HandheldStage {

struct Hooks {
    std::function<void(const std::string&)> progress;
    // One comune's map files, into its folder (already created and emptied).
    std::function<maps::MapPackageResult(const std::string& code)> maps;
};

struct Result {
    std::vector<std::string> comuni;    // the comuni written, in order
    std::vector<std::string> problems;  // what leaves the package not whole: one line each for the closing box
    std::vector<std::string> notes;     // what the package lacks and may go without (tiles): one line each
};

// Empties the package folder (creating it when missing) but spares the receipts ricevuta*.pdf,
// then writes the warning file.
void PurgePackageFolder(const std::string& folder);

Result Run(localdb::Database& transit, const std::string& packageFolder, const Hooks& hooks);

}  // namespace HandheldStage
