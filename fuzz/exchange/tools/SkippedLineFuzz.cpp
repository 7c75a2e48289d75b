// The copy program's standard error comes back to the return, its names taken from the card:
// reading any lines (the input) names only entries of the photo folder, never in a crash, and a
// line written for any name (the input as a name) is one line that reads back as that name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/transfer/CardPhotos.h"
#include "exchange/tools/CopyCommandLine.h"
#include "exchange/transfer/CardTransfer.h"

namespace {

const std::string kFolder = "\\Scheda di memoria\\tarvo\\A085\\photo\\";
const std::string kMask = "*.jpg";

// What ReadLeft gave must be of the folder: the folder itself, or a name in it with a stem.
void checkLeft(const std::vector<CardPhotos::Skipped>& skipped, const std::vector<std::string>& stems) {
    std::size_t entries = 0;
    for (const CardPhotos::Skipped& s : skipped) {
        if (!copycmd::IsSkipReason(s.reason)) std::abort();
        if (s.file == kFolder) continue;
        ++entries;
        if (s.file.compare(0, kFolder.size(), kFolder) != 0 || s.file.size() == kFolder.size() ||
            s.file.find('/', kFolder.size()) != std::string::npos)
            std::abort();
    }
    if (stems.size() != entries) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The input as the program's standard error.
    std::vector<CardPhotos::Skipped> skipped;
    std::vector<std::string> stems;
    CardPhotos::ReadLeft(CardTransfer::ErrorLines(input), kFolder, kMask, skipped, stems);
    checkLeft(skipped, stems);

    // The input as a name of the card (no NUL, no "/"): its line is one line naming it exactly.
    const std::string name = input.substr(0, input.find_first_of(std::string("\0/", 2)));
    const std::string line = copycmd::SkippedLine(kFolder + name, copycmd::kNotRegularReason);
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    std::string file, why;
    if (!copycmd::ReadSkipped(line, file, why) || file != kFolder + name || why != copycmd::kNotRegularReason)
        std::abort();
    skipped.clear();
    stems.clear();
    CardPhotos::ReadLeft(CardTransfer::ErrorLines(line), kFolder, kMask, skipped, stems);
    checkLeft(skipped, stems);
    const bool named = !name.empty();
    const std::string shown = name == kMask ? kFolder : kFolder + name;  // the mask: the folder itself
    if (skipped.size() != (named ? 1u : 0u) || (named && skipped[0].file != shown)) std::abort();
    return 0;
}
