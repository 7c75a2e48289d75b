// TrovaFiles::GetFolderSize: the 32-bit size of a folder's matching files. It stands on
// mdbUtil::GetFileSize, so it belongs to exchange_variants, not to the Qt-free walks.
#include "exchange/variants/TrovaFiles.h"
#include "exchange/variants/mdbUtilStation.h"

namespace TrovaFiles {

std::int32_t GetFolderSize(const std::string& folder, const std::string& mask) {
    std::int32_t n = 0;
    std::vector<std::string> files;
    FindFiles(folder, mask, n, files, kNoListing);
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < n; ++i) total += mdbUtil::GetFileSize(files[static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(total);  // a signed 32-bit count: past 2 GiB it wraps
}

}  // namespace TrovaFiles
