// The copy of a comune's photos from the card and the files a return leaves there (CardPhotos.h).
#include "exchange/transfer/CardPhotos.h"

#include <sys/stat.h>

#include <filesystem>

#include "exchange/tools/CopyCommandLine.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/variants/TrovaFiles.h"
#include "platform/core/AsciiCase.h"

namespace fs = std::filesystem;

namespace CardPhotos {
namespace {

constexpr std::size_t kNoticeLines = 20;

std::string lowerStem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return core::asciiLower(dot == std::string::npos ? name : name.substr(0, dot));
}

// Removes from the station folder the photo and the info file of the stem (any case), so that
// nothing of a photo left on the card is recorded.
void removeStem(const std::string& photos, const std::string& stem) {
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

}  // namespace

bool Copy(const std::string& onCard, const std::string& photos, const std::string& tag,
          const std::function<void(const std::string&)>& progress, std::string& step, std::vector<Skipped>& skipped,
          std::string& why) {
    std::string folder = onCard + "photo\\";
    std::vector<std::string> leftStems;
    for (const char* mask : {"*.jpg", "*.dat"}) {
        step = std::string(mask[2] == 'j' ? "Scarico foto di campo (1)" : "Scarico foto di campo (2)") + tag;
        progress(step);
        std::vector<std::string> lines;
        // A file the server would refuse is left on the card unread: it can be larger than the
        // station's free space.
        int status = CardTransfer::RunCopy(folder + mask, photos, lines, kPhotoLimit);
        const auto reason = [&](std::string_view r) {
            return status == copycmd::kFailed && !lines.empty() && copycmd::HasReason(lines.back(), r);
        };
        // The handheld names its photo folder "PHOTO", the station "photo": the card's names are
        // matched without case, as on the handheld.
        if (reason(copycmd::kNoFolder) && folder == onCard + "photo\\") {
            folder = onCard + "PHOTO\\";
            lines.clear();
            status = CardTransfer::RunCopy(folder + mask, photos, lines, kPhotoLimit);
        }
        if (status == copycmd::kCopied || reason(copycmd::kNoMatch)) continue;
        if (reason(copycmd::kNoFolder)) return true;  // no photo folder: no photos
        if (status != copycmd::kSkipped) {
            why = CardTransfer::FailureReason(status, lines);
            return false;
        }
        if (ReadLeft(lines, folder, mask, skipped, leftStems)) return true;  // a linked photo folder: nothing of it is read
    }
    for (const std::string& stem : leftStems) removeStem(photos, stem);
    DropUnsendable(photos, folder, kPhotoLimit, skipped);
    return true;
}

bool ReadLeft(const std::vector<std::string>& lines, const std::string& folder, const std::string& mask,
              std::vector<Skipped>& skipped, std::vector<std::string>& stems) {
    bool folderLeft = false;
    for (const std::string& line : lines) {
        std::string file, r;
        if (!copycmd::ReadSkipped(line, file, r)) continue;
        if (file == folder + mask) {
            skipped.push_back({folder, r});
            folderLeft = true;
            continue;
        }
        // Only an entry of the folder itself: a name after it (which may hold a "\\" on this
        // system, never a "/").
        if (file.size() <= folder.size() || file.compare(0, folder.size(), folder) != 0) continue;
        const std::string name = file.substr(folder.size());
        if (name.find('/') != std::string::npos) continue;
        skipped.push_back({file, r});
        stems.push_back(lowerStem(name));
    }
    return folderLeft;
}

void DropUnsendable(const std::string& photos, const std::string& cardFolder, std::uint64_t limit,
                    std::vector<Skipped>& skipped) {
    std::int32_t n = 0;
    std::vector<std::string> names;
    TrovaFiles::FindFiles(photos, "*.jpg", n, names, TrovaFiles::kBareNames | TrovaFiles::kNoListing);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        struct stat st {};
        if (::lstat((fs::path(photos) / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size != 0 && size <= limit) continue;
        skipped.push_back({cardFolder + name, size == 0 ? "foto vuota" : copycmd::TooLargeReason(size, limit)});
        removeStem(photos, lowerStem(name));
    }
}

std::string Notice(const std::vector<Skipped>& skipped, const std::string& heading) {
    if (skipped.empty()) return {};
    std::string text = "\r\r" + heading;
    for (std::size_t i = 0; i < skipped.size() && i < kNoticeLines; ++i)
        text += "\r" + copycmd::EscapeName(skipped[i].file) + " (" + skipped[i].reason + ")";
    if (skipped.size() > kNoticeLines) text += "\re altri " + std::to_string(skipped.size() - kNoticeLines) + ".";
    return text;
}

}  // namespace CardPhotos
