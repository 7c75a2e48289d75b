// The copy of a comune's photos from the card and the files a return leaves there (CardPhotos.h).
#include "exchange/returns/CardPhotos.h"

#include <sys/stat.h>

#include <filesystem>

#include "exchange/tools/CopyCommandLine.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/variants/TrovaFiles.h"
#include "platform/core/AsciiCase.h"
#include "platform/remote/Wire.h"

namespace fs = std::filesystem;

namespace CardPhotos {
namespace {

// Notice names at most this many files and only counts the rest: with 25 left behind, 20 are named
// and the last line counts 5.
constexpr std::size_t kNoticeLines = 20;

// The name up to its last dot, in lower case, so that "A1.JPG" and "a1.dat" give the same stem; a
// name without a dot is its own stem.
std::string lowerStem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return core::asciiLower(dot == std::string::npos ? name : name.substr(0, dot));
}

// Removes from the station folder the photo and the info file of the stem (any case), so that
// nothing of a photo left on the card is recorded.
void removeStem(const std::string& photos, const std::string& stem) {
    // Only the names found are lowered here, so `stem` must already come from lowerStem or nothing
    // matches.
    for (const char* mask : {"*.jpg", "*.dat"}) {
        std::int32_t n = 0;
        std::vector<std::string> names;
        TrovaFiles::FindFiles(photos, mask, n, names, TrovaFiles::kBareNames | TrovaFiles::kNoListing);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::string& name = names[static_cast<std::size_t>(i)];
            std::error_code ec;
            if (lowerStem(name) == stem) fs::remove(fs::path(photos) / name, ec);
        }
    }
}

// Rounds up to whole units of 1048576 bytes: 1 byte gives "1 MB", 1048577 bytes give "2 MB".
std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

}  // namespace

// Photos are copied first, info files second, and `step` keeps the stage reached. A file the copy
// passed over is added to `skipped` and does not fail the return; false is kept for a copy that
// failed as a whole.
bool Copy(const std::string& onCard, const std::string& photos, const std::string& tag,
          const std::function<void(const std::string&)>& progress, std::string& step, std::vector<Skipped>& skipped,
          std::string& why) {
    std::string folder = onCard + "photo\\";
    std::vector<std::string> leftStems;
    for (const char* mask : {"*.jpg", "*.dat"}) {
        step = std::string(mask[2] == 'j' ? "Scarico foto di campo (1)" : "Scarico foto di campo (2)") + tag;
        progress(step);
        std::vector<std::string> lines;
        int status = CardTransfer::RunCopy(folder + mask, photos, lines);
        // Reads `status` and `lines` by reference, so after the second attempt below it judges
        // that run and not the first.
        const auto reason = [&](std::string_view r) {
            return status == copycmd::kFailed && !lines.empty() && copycmd::HasReason(lines.back(), r);
        };
        // The handheld names its photo folder "PHOTO", the station "photo": the card's names are
        // matched without case, as on the handheld.
        if (reason(copycmd::kNoFolder) && folder == onCard + "photo\\") {
            // The new spelling stays in `folder`: the info pass starts with it, and the skipped
            // files are named by the folder they were really found in.
            folder = onCard + "PHOTO\\";
            lines.clear();
            status = CardTransfer::RunCopy(folder + mask, photos, lines);
        }
        // A folder holding no file of this mask is normal, so the loop goes on to the other mask.
        if (status == copycmd::kCopied || reason(copycmd::kNoMatch)) continue;
        if (reason(copycmd::kNoFolder)) return true;  // no photo folder: no photos
        if (status != copycmd::kSkipped) {
            why = CardTransfer::FailureReason(status, lines);
            return false;
        }
        bool folderLeft = false;
        for (const std::string& line : lines) {
            std::string file, r;
            if (!copycmd::ReadSkipped(line, file, r)) continue;
            skipped.push_back({file, r});
            // A skipped line that names the mask itself speaks of the folder and not of one file,
            // so the entry is reported under the folder's name.
            if (file == folder + mask) {
                skipped.back().file = folder;
                folderLeft = true;
            } else if (file.size() > folder.size()) {
                // The size test above leaves at least one character after the folder part, which
                // is the bare name.
                leftStems.push_back(lowerStem(file.substr(folder.size())));
            }
        }
        if (folderLeft) return true;  // a linked photo folder: nothing of it is read
    }
    // Done after both passes: a photo skipped in the first still gets its info file copied in the
    // second, and that one must go too.
    for (const std::string& stem : leftStems) removeStem(photos, stem);
    DropUnsendable(photos, folder, remote::wire::kBodyLimit, skipped);
    return true;
}

// Takes out of the station folder the photos that are empty or larger than `limit` (exactly
// `limit` still passes), each with its info file, and lists them under their card path.
void DropUnsendable(const std::string& photos, const std::string& cardFolder, std::uint64_t limit,
                    std::vector<Skipped>& skipped) {
    std::int32_t n = 0;
    std::vector<std::string> names;
    TrovaFiles::FindFiles(photos, "*.jpg", n, names, TrovaFiles::kBareNames | TrovaFiles::kNoListing);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        struct stat st {};
        // lstat does not follow a link, so whatever is not a regular file itself is passed over
        // without being measured.
        if (::lstat((fs::path(photos) / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size != 0 && size <= limit) continue;
        skipped.push_back({cardFolder + name, size == 0 ? "foto vuota"
                                                         : "foto di " + megabytes(size) + ", oltre il limite di " +
                                                               megabytes(limit) + " del server"});
        removeStem(photos, lowerStem(name));
    }
}

std::string Notice(const std::vector<Skipped>& skipped) {
    if (skipped.empty()) return {};
    std::string text = "\r\rFile lasciati sul palmare, non caricati:";
    for (std::size_t i = 0; i < skipped.size() && i < kNoticeLines; ++i)
        text += "\r" + skipped[i].file + " (" + skipped[i].reason + ")";
    // The count starts after the named lines, so exactly 20 entries get no closing line.
    if (skipped.size() > kNoticeLines) text += "\re altri " + std::to_string(skipped.size() - kNoticeLines) + ".";
    return text;
}

}  // namespace CardPhotos
