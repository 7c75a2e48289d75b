#pragma once
// The copy of one comune's field photos and photo info files from the handheld's card to the
// station during a return (and at a send, to list what the card holds: CardPhotoList), and the
// files the return leaves on the card: entries the copy program would not read (links, FIFOs,
// devices, a linked photo folder, photos and info files larger than the server takes,
// kPhotoLimit) and empty photos, each with its info file.
//
//     std::vector<CardPhotos::Skipped> skipped;
//     if (!CardPhotos::Copy(card + "tarvo\\A085\\", local + "photo/", " [A085]", progress, step, skipped, why))
//         stop(step, why);
//     box += CardPhotos::Notice(skipped);
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/remote/Wire.h"

namespace CardPhotos {

struct Skipped {
    std::string file;    // as the card names it ("\Scheda di memoria\tarvo\A085\photo\X.jpg")
    std::string reason;  // why it stays there
};

// Copies photo\*.jpg and photo\*.dat of the comune's card folder `onCard` (ending in "\"), or of
// PHOTO\ as the handheld names it, into the station folder `photos`. A comune without a photo
// folder has no photos. Each copy shows its step text + `tag` through `progress` first. Adds to
// `skipped` what stays on the card, and removes from `photos` an empty or oversized photo with
// its info file. False, with the step and the copy program's reason, when a copy failed.
bool Copy(const std::string& onCard, const std::string& photos, const std::string& tag,
          const std::function<void(const std::string&)>& progress, std::string& step, std::vector<Skipped>& skipped,
          std::string& why);

// The largest photo the server takes: the copy leaves a larger one, or info file, on the card.
inline constexpr std::uint64_t kPhotoLimit = remote::wire::kBodyLimit;

// Reads the lines of the copy program's run over `folder` + `mask` (the card's photo folder,
// ending in "\\"): each skipped entry of that folder goes to `skipped` under its card name and
// its stem, in lower case, to `stems`; only the program's own skipped lines count, each naming
// the folder's mask or a name in it. True when the folder itself was left (a link).
bool ReadLeft(const std::vector<std::string>& lines, const std::string& folder, const std::string& mask,
              std::vector<Skipped>& skipped, std::vector<std::string>& stems);

// The photos of `photos` that the server would refuse: empty, or larger than `limit` bytes.
// Each goes from the folder with its info file and is added to `skipped` under its card name
// (`cardFolder` + its name).
void DropUnsendable(const std::string& photos, const std::string& cardFolder, std::uint64_t limit,
                    std::vector<Skipped>& skipped);

// The closing box's lines naming the files left on the card ("" for none): a heading, then one
// line per file with its reason, at most 20 lines and a count of the others. Names are shown
// with their control characters escaped (copycmd::EscapeName).
std::string Notice(const std::vector<Skipped>& skipped, const std::string& heading = "File lasciati sul palmare, non caricati:");

}  // namespace CardPhotos
