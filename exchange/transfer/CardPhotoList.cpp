// The photos a card held at the send (CardPhotoList.h).
#include "exchange/transfer/CardPhotoList.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include "exchange/handheld/DiskErrors.h"
#include "exchange/tools/CopyCommandLine.h"
#include "exchange/transfer/CardPhotos.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/variants/TrovaFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "handheld/package/CardJournal.h"
#include "handheld/package/HandheldSchema.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/package/PhotoRecord.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/Sha256.h"

namespace fs = std::filesystem;

namespace CardPhotoList {
namespace {

bool isDigest(const std::string& s) {
    if (s.size() != 64) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::vector<std::string> namesIn(const std::string& folder, const char* mask) {
    std::int32_t n = 0;
    std::vector<std::string> names;
    TrovaFiles::FindFiles(folder, mask, n, names, TrovaFiles::kBareNames | TrovaFiles::kNoListing);
    names.resize(static_cast<std::size_t>(n));
    return names;
}

std::string stemOf(const std::string& name) { return name.substr(0, name.rfind('.')); }

// The send's folders under TempFolder: "invio-" and a unique part ("invio" alone an older one's).
constexpr const char* kStageFolder = "invio";

// The downloads of the parcels of the comune database `path`; none when it cannot be read.
std::set<std::string> downloadsOf(const fs::path& path, HandheldSql::OpenMode mode) {
    std::set<std::string> numbers;
    sqlite3* db = HandheldSql::Open(path.string(), mode);
    if (!db) return numbers;
    if (auto read = HandheldSchema::Downloads(db)) numbers = std::move(*read);
    HandheldSql::Close(db);
    return numbers;
}

// The list of the comune database on the card in `onCard`, when that database holds the download
// of the package's `packageDb`; nullopt when it holds another or cannot be read. The copy lies in
// `scratch` (with its own journal or log, so that an interrupted save is rolled back in the copy,
// never on the card; one of another database, or one that is no regular file, is left out, as the
// handheld leaves it) and is removed.
std::optional<List> sameDownloadsList(const std::string& onCard, const fs::path& packageDb, const fs::path& scratch) {
    std::error_code ec;
    fs::create_directories(scratch, ec);
    std::vector<std::string> lines;
    std::optional<List> list;
    const fs::path copy = scratch / "db_comu.db";
    const int status = ec ? copycmd::kFailed : CardTransfer::RunCopy(onCard + "db_comu.db*", scratch.string() + "/", lines);
    // A match the program skipped (a journal that is a FIFO, a folder, a link) the handheld never
    // plays either: the database copied, the copy goes on without it.
    if (status == copycmd::kCopied || (status == copycmd::kSkipped && fs::is_regular_file(fs::symlink_status(copy, ec)))) {
        // What the handheld would never play into its database (CardJournal) stays out of the copy.
        bool unjudged = false;
        const std::vector<std::string> foreign = CardJournal::Foreign(copy, unjudged);
        std::vector<fs::path> moved;
        std::string unmoved;
        const std::set<std::string> package = downloadsOf(packageDb, HandheldSql::OpenMode::ReadOnly);
        if (!unjudged && CardJournal::SetAside(copy, foreign, moved, unmoved) && !package.empty() &&
            downloadsOf(copy, HandheldSql::OpenMode::ReadWrite) == package)
            list = Load(copy.string());
    }
    fs::remove_all(scratch, ec);
    return list;
}

}  // namespace

Photos Read(const std::string& folder) {
    std::map<std::string, std::string> jpgs;  // by lower-case stem
    for (const std::string& name : namesIn(folder, "*.jpg")) jpgs.emplace(core::asciiLower(stemOf(name)), name);
    Photos photos;
    for (const std::string& name : namesIn(folder, "*.dat")) {
        const std::string key = PhotoRecord::Key(stemOf(name));
        Photo p{core::FileSha256Hex(fs::path(folder) / name), {}};
        if (p.info.empty()) continue;
        if (const auto jpg = jpgs.find(core::asciiLower(stemOf(name))); jpg != jpgs.end()) {
            p.photo = core::FileSha256Hex(fs::path(folder) / jpg->second);
            if (p.photo.empty()) continue;
        }
        photos.emplace(key, p);
    }
    return photos;
}

bool Write(const std::string& comuneDb, const Photos& photos, std::string& why) {
    std::string error;
    sqlite3* db = HandheldSql::Open(comuneDb, HandheldSql::OpenMode::ReadWrite, &error);
    if (db) {
        error = HandheldSql::Execute(db, "BEGIN");
        if (error.empty()) error = HandheldSql::Execute(db, std::string("DROP TABLE IF EXISTS ") + kTable);
        if (error.empty()) error = HandheldSql::Execute(db, PhotoRecord::kSendListCreate);
        for (auto it = photos.begin(); error.empty() && it != photos.end(); ++it)
            error = HandheldSql::Execute(db, std::string("INSERT INTO ") + kTable + " VALUES (?, ?, ?)",
                                         {it->first, it->second.info,
                                          it->second.photo.empty() ? HandheldSql::Value::null()
                                                                   : HandheldSql::Value(it->second.photo)});
        if (error.empty())
            error = HandheldSql::Execute(db, "COMMIT");
        else
            HandheldSql::Execute(db, "ROLLBACK");
        HandheldSql::Close(db);
    }
    if (error.empty()) return true;
    why = "elenco delle foto presenti sul palmare non scritto in " + comuneDb + ": " + error;
    return false;
}

List Load(const std::string& comuneDb) {
    List list;
    std::error_code ec;
    if (comuneDb.empty() || !fs::exists(comuneDb, ec)) return list;
    list.state = State::Damaged;
    sqlite3* db = HandheldSql::Open(comuneDb, HandheldSql::OpenMode::ReadOnly);
    if (!db) return list;
    const auto there =
        HandheldSql::Count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {kTable});
    const auto rows = there.ok() && there.value != 0
                          ? HandheldSql::Rows(db, PhotoRecord::kSendListRows)
                          : HandheldSql::Result<std::vector<HandheldSql::Row>>{};
    HandheldSql::Close(db);
    if (!there.ok() || !rows.ok()) return list;
    if (there.value == 0) {
        list.state = State::Absent;
        return list;
    }
    for (const HandheldSql::Row& r : rows.value) {
        if (r.size() != 3 || r[0].empty() || r[0] != PhotoRecord::Key(r[0]) || !isDigest(r[1]) ||
            (!r[2].empty() && !isDigest(r[2])) || !list.photos.emplace(r[0], Photo{r[1], r[2]}).second) {
            list.photos.clear();
            return list;
        }
    }
    list.state = State::Listed;
    return list;
}

bool Holds(const List& list, const std::string& stem, const std::string& infoFile, const std::string& photoFile) {
    if (list.state != State::Listed) return false;
    const auto listed = list.photos.find(PhotoRecord::Key(stem));
    if (listed == list.photos.end()) return false;
    return PhotoRecord::SameAsListed(listed->second.info, listed->second.photo, infoFile, photoFile);
}

std::string StepText(const std::string& code) { return "Elenco foto sul palmare [" + code + "]"; }

bool Stage(const std::string& cardRoot, const std::string& packageFolder, const std::vector<std::string>& comuni,
           const std::function<void(const std::string&)>& progress, std::map<std::string, std::string>& databases,
           std::string& step, std::string& why) {
    databases.clear();
    if (comuni.empty()) return true;
    step = StepText(comuni.front());
    // A folder of its own for each send, so that nothing an earlier one left (a file that could
    // not be removed) is listed as on the card or sent with the package. The earlier ones go
    // first, where they can: none is read again.
    const fs::path temp = TempFolder;
    std::error_code ec;
    fs::create_directories(temp, ec);
    std::vector<fs::path> earlier;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec))
        if (const std::string name = it->path().filename().string();
            name == kStageFolder || name.rfind(std::string(kStageFolder) + "-", 0) == 0)
            earlier.push_back(it->path());
    for (const fs::path& p : earlier) fs::remove_all(p, ec);
    std::string made = (temp / (std::string(kStageFolder) + "-XXXXXX")).string();
    if (::mkdtemp(made.data()) == nullptr) {
        why = "cartella di lavoro non creata in " + temp.string() + ": " + DiskErrors::Text(errno);
        return false;
    }
    const fs::path root = made;
    for (const std::string& c : comuni) {
        step = StepText(c);
        progress(step);
        const fs::path scratch = root / c / "foto";
        fs::create_directories(scratch, ec);
        std::vector<CardPhotos::Skipped> left;  // left on the card by the return too: not listed
        std::string copyStep;
        if (!CardPhotos::Copy(cardRoot + "tarvo\\" + c + "\\", scratch.string() + "/", "", [](const std::string&) {},
                              copyStep, left, why))
            return false;
        Photos photos = Read(scratch.string() + "/");
        fs::remove_all(scratch, ec);
        // The same download sent again to the card that holds it: what the handheld took since its
        // send is this package's own. Only what that send listed, still with its bytes, stays an
        // earlier package's; a list there that cannot be read tells nothing, and all stay listed.
        if (!photos.empty())
            if (const auto own = sameDownloadsList(cardRoot + "tarvo\\" + c + "\\",
                                                   fs::path(packageFolder) / c / "db_comu.db", root / c / "palmare");
                own && own->state != State::Damaged)
                std::erase_if(photos, [&](const auto& p) {
                    const auto listed = own->photos.find(p.first);
                    return listed == own->photos.end() || listed->second != p.second;
                });
        if (photos.empty()) continue;  // nothing to tell apart: the database goes as built
        const fs::path folder = root / c;
        for (const std::string& name : namesIn((fs::path(packageFolder) / c).string(), "*.db")) {
            fs::copy_file(fs::path(packageFolder) / c / name, folder / name, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                why = "database non copiato in " + folder.string() + ": " + DiskErrors::Text(ec);
                return false;
            }
        }
        if (!Write((folder / "db_comu.db").string(), photos, why)) return false;
        databases[c] = folder.string() + "/";
    }
    return true;
}

}  // namespace CardPhotoList
