/*
 * Builds the lower-case key photo names are compared by, and tells whether a photo's files still
 * have the digests listed for them.
 */
#include "handheld/package/PhotoRecord.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/Sha256.h"

namespace PhotoRecord {

std::string Key(const std::string& stem) { return core::asciiLower(stem); }

bool SameAsListed(const std::string& info, const std::string& photo, const std::filesystem::path& infoFile,
                  const std::filesystem::path& photoFile) {
    const std::string here = core::FileSha256Hex(infoFile);
    if (here.empty() || here != info) return false;
    if (photoFile.empty()) return photo.empty();
    const std::string picture = core::FileSha256Hex(photoFile);
    // A failed read gives "", which must not match a listed "".
    return !picture.empty() && picture == photo;
}

}  // namespace PhotoRecord
