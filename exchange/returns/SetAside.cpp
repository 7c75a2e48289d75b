/*
 * Moves a damaged file or folder to a free name beside it and words the Italian message on the
 * outcome. The path Rename returns tells Notice which sentence to use: empty means failure.
 */
#include "exchange/returns/SetAside.h"

namespace fs = std::filesystem;

namespace SetAside {

fs::path Rename(const fs::path& path, std::error_code& ec) {
    ec.clear();
    for (int k = 1; k < 1000; ++k) {
        const fs::path to = path.string() + ".danneggiato" + (k == 1 ? std::string() : std::to_string(k));
        std::error_code probe;
        // Only a clear "not found" makes a name free: a dangling link or a failed probe moves on
        // to the next, since a rename could replace what stands there.
        if (fs::symlink_status(to, probe).type() != fs::file_type::not_found) continue;
        fs::rename(path, to, ec);
        if (ec) return {};
        // A database's companions follow it, so that none is played back into a new file there.
        for (const char* side : {"-journal", "-wal", "-shm"}) {
            std::error_code ignored;
            if (fs::exists(path.string() + side, ignored)) fs::rename(path.string() + side, to.string() + side, ignored);
        }
        return to;
    }
    // Reached when all 999 names are taken.
    ec = std::make_error_code(std::errc::file_exists);
    return {};
}

std::string Notice(const std::string& what, const fs::path& path, const fs::path& kept, const std::error_code& ec,
                   bool feminine, const std::string& state) {
    const std::string put = feminine ? "messa da parte" : "messo da parte";
    if (!kept.empty()) return what + " " + state + ", " + put + " come " + kept.string() + ".";
    return what + " " + state + " e non " + put + ": " + path.string() + " (" + ec.message() + ").";
}

}  // namespace SetAside
