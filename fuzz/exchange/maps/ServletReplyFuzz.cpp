// The map servlet's replies come from the network: reading the extent from any reply and copying
// any reply's payload must end in a grid, a copy or a refusal, never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/maps/MapPackage.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/mdbUtilFiles.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SilentPrompter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto& dir = [] () -> const std::filesystem::path& {
        fuzzing::installSilentPrompter();
        mdbUtil::InitFileSystem();
        return fuzzing::scratchFolder("servlet-fuzz");
    }();
    const std::string transit = (dir / "transit.txt").string(), project = (dir / "default.tarvo_project").string();
    fuzzing::writeFile(transit, data, size);
    // The extent, as the download reads it.
    std::string lastLine;
    ModFileSystem::ReadLastLine(transit, lastLine);
    const std::vector<std::string> fields = ModFileSystem::SplitFields(lastLine, "|");
    maps::TileGrid grid;
    if (maps::ExtentGrid(fields, grid))
        for (const std::int64_t v : {grid.x0, grid.y0, grid.x1, grid.y1})
            if (v > 1000000000 || v < -1000000000) std::abort();
    // The payload behind the success header, with the project's layer lines after it.
    const maps::ReplyCopy copy = maps::CopyServletReply(transit, project, "\r\ntail\r\n");
    if (copy == maps::ReplyCopy::Copied && size < 16) std::abort();
    return 0;
}
