// What lies beside a handheld database (CardJournal.h).
#include "handheld/package/CardJournal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "handheld/package/HandheldSchema.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/RegularFile.h"

namespace CardJournal {

namespace {

constexpr std::uint64_t kLogHeader = 32, kFrameHeader = 24;
constexpr std::size_t kApplicationIdAt = 68;

// Offsets in a database header (the first 100 bytes of its first page).
constexpr std::size_t kPageSizeAt = 16, kWriteVersionAt = 18, kChangeCounterAt = 24, kPageCountAt = 28, kTextEncodingAt = 56,
                      kValidForAt = 92;

std::uint32_t big32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The page size a database header gives (1 stands for 65536); 0 when it is none SQLite takes.
std::uint32_t pageSizeOf(const unsigned char* header) {
    const std::uint32_t size = (std::uint32_t{header[kPageSizeAt]} << 8) | header[kPageSizeAt + 1];
    const std::uint32_t bytes = size == 1 ? 65536 : size;
    return bytes >= 512 && (bytes & (bytes - 1)) == 0 ? bytes : 0;
}

// A file of the card read through the rule for files that are no regular file: a FIFO or a
// device beside a database is never waited on or read without end.
class CardFile {
public:
    explicit CardFile(const std::filesystem::path& path) : fd_(core::OpenRegularFile(path, O_RDONLY)) {
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~CardFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;
    bool open() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }
    bool readAt(std::uint64_t offset, void* into, std::size_t n) const {
        auto* out = static_cast<char*>(into);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
        return fd_ >= 0;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// What a rollback journal would give back, read as SQLite plays it: its segments one after the
// other, each record's checksum checked, up to the first that fails.
struct Playback {
    std::uint32_t pageSize = 0;
    std::uint32_t originalPages = 0;                // the database's page count before the save
    std::optional<std::vector<unsigned char>> first;  // page 1 as it was, when the journal holds it
};

std::optional<Playback> play(const std::filesystem::path& journal) {
    static constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    const CardFile in(journal);
    const std::uint64_t size = in.size();
    if (!in.open()) return std::nullopt;
    Playback out;
    std::uint64_t sector = 0, header = 0;
    for (bool firstSegment = true;; firstSegment = false) {
        unsigned char h[28];
        if (header + sizeof h > size || !in.readAt(header, h, sizeof h) || !std::equal(h, h + 8, kMagic)) {
            if (firstSegment) return std::nullopt;
            break;
        }
        std::uint64_t records = big32(h + 8);
        const std::uint32_t nonce = big32(h + 12);
        if (firstSegment) {
            out.originalPages = big32(h + 16);
            sector = big32(h + 20);
            out.pageSize = big32(h + 24);
            if (sector < 32 || sector > 65536 || (sector & (sector - 1)) != 0 || out.pageSize < 512 ||
                out.pageSize > 65536 || (out.pageSize & (out.pageSize - 1)) != 0)
                return std::nullopt;
        }
        const std::uint64_t record = out.pageSize + 8ull;
        std::uint64_t at = header + sector;
        if (records == 0xFFFFFFFFull) records = firstSegment && size > at ? (size - at) / record : 0;
        std::vector<unsigned char> page(record);
        bool stop = false;
        for (std::uint64_t i = 0; i < records; ++i, at += record) {
            if (at + record > size || !in.readAt(at, page.data(), page.size())) {
                stop = true;
                break;
            }
            const std::uint32_t pgno = big32(page.data());
            std::uint32_t sum = nonce;
            for (std::uint32_t k = out.pageSize - 200; k > 0 && k < out.pageSize; k -= 200) sum += page[4 + k];
            if (pgno == 0 || sum != big32(page.data() + 4 + out.pageSize)) {
                stop = true;
                break;
            }
            if (pgno == 1 && !out.first) out.first.emplace(page.begin() + 4, page.begin() + 4 + out.pageSize);
        }
        if (stop) break;
        header = (at + sector - 1) / sector * sector;
    }
    return out;
}

// Whether SQLite, rolling the journal (or replaying the log) under `suffix` back on a scratch copy
// of `database`, leaves a sound database: one of another database restores pages that do not fit
// this one's. With `sameDownload`, the parcels it leaves must be of the download the database's
// own parcels are of, when it holds any: a log records nothing of its database, and the rows an
// earlier package's log brings are of that package's download. The copy goes to a folder of its
// own made beside the database, so no file there (another run's, one the card brought) is
// written over or read into the trial. None when the scratch copy cannot be made, so nothing is
// known.
std::optional<bool> rollsBackSound(const std::filesystem::path& database, const char* suffix, bool sameDownload = false) {
    namespace fs = std::filesystem;
    std::string folder = (database.parent_path() / ".prova-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return std::nullopt;
    const fs::path scratch = fs::path(folder) / database.filename(), alone = fs::path(folder) / "solo.db";
    std::error_code ec;
    fs::copy_file(database, scratch, ec);
    if (!ec) fs::copy_file(database.string() + suffix, scratch.string() + suffix, ec);
    if (!ec && sameDownload) fs::copy_file(database, alone, ec);
    std::optional<bool> sound;
    if (!ec) {
        sqlite3* db = HandheldSql::Open(scratch, HandheldSql::OpenMode::ReadWrite);
        sound = db != nullptr;
        if (db && sameDownload) {
            sqlite3* own = HandheldSql::Open(alone, HandheldSql::OpenMode::ReadWrite);
            const auto before = own ? HandheldSchema::Downloads(own) : std::nullopt, after = HandheldSchema::Downloads(db);
            if (before && !before->empty())
                sound = after && std::includes(before->begin(), before->end(), after->begin(), after->end());
            HandheldSql::Close(own);
        }
        HandheldSql::Close(db);
    }
    fs::remove_all(folder, ec);
    return sound;
}

}  // namespace

std::string MarkStatement() { return "PRAGMA application_id = " + std::to_string(kStationMark); }

bool JournalIsHot(const std::filesystem::path& journal) {
    const CardFile in(journal);
    char first = 0;
    return in.readAt(0, &first, 1) && first != 0;
}

bool LogHasFrames(const std::filesystem::path& log) {
    const CardFile in(log);
    return in.open() && in.size() > kLogHeader;
}


Journal JudgeJournal(const std::filesystem::path& database) {
    const std::filesystem::path journal = database.string() + "-journal";
    if (!JournalIsHot(journal)) return Journal::None;
    const std::optional<Playback> played = play(journal);
    if (!played) return Journal::Foreign;
    const CardFile in(database);
    std::vector<unsigned char> page(played->pageSize);
    if (!in.readAt(0, page.data(), page.size()) || pageSizeOf(page.data()) != played->pageSize) return Journal::Foreign;
    if (const auto& first = played->first) {
        // Still as it was (the save had not written it yet), or written by the save: SQLite stamps
        // the counter it began from, plus one.
        const bool written = *first == page ||
                             ( big32(page.data() + kChangeCounterAt) == big32(first->data() + kChangeCounterAt) + 1 &&
                             big32(page.data() + kApplicationIdAt) == big32(first->data() + kApplicationIdAt) &&
                             big32(page.data() + kTextEncodingAt) == big32(first->data() + kTextEncodingAt));
        if (!written) return Journal::Foreign;
    } else {
        // A save larger than the cache writes pages to the file before its commit, and page 1, held
        // by the open transaction, only at the commit: its journal lacks page 1 until then, and the
        // header still gives the size the save began from.
        const bool current = big32(page.data() + kValidForAt) == big32(page.data() + kChangeCounterAt);
        if (!current || big32(page.data() + kPageCountAt) != played->originalPages) return Journal::Foreign;
    }
    const std::optional<bool> sound = rollsBackSound(database, "-journal");
    return !sound ? Journal::Unjudged : *sound ? Journal::Own : Journal::Foreign;
}

Journal JudgeLog(const std::filesystem::path& database) {
    const std::filesystem::path log = database.string() + "-wal";
    const CardFile in(log);
    if (!in.open() || in.size() <= kLogHeader) return Journal::None;
    unsigned char header[kLogHeader], db[100];
    const CardFile file(database);
    if (!in.readAt(0, header, sizeof header) || !file.readAt(0, db, sizeof db)) return Journal::Foreign;
    const std::uint32_t magic = big32(header);
    const std::uint32_t pageSize = pageSizeOf(db);
    // The database itself says it keeps a log (its header's write and read versions are 2), and
    // the log's pages are its pages.
    if ((magic & ~1u) != 0x377f0682u || db[kWriteVersionAt] != 2 || db[kWriteVersionAt + 1] != 2 || pageSize == 0 ||
        big32(header + 8) != pageSize)
        return Journal::Foreign;
    // Frames of this log (its salts) that write page 1 carry this database's mark.
    std::vector<unsigned char> frame(kFrameHeader + pageSize);
    for (std::uint64_t at = kLogHeader; at + frame.size() <= in.size(); at += frame.size()) {
        if (!in.readAt(at, frame.data(), frame.size())) break;
        if (!std::equal(frame.begin() + 8, frame.begin() + 16, header + 16)) break;
        if (big32(frame.data()) == 1 && (big32(frame.data() + kFrameHeader + kApplicationIdAt) != big32(db + kApplicationIdAt) ||
                                         big32(frame.data() + kFrameHeader + kTextEncodingAt) != big32(db + kTextEncodingAt)))
            return Journal::Foreign;
    }
    const std::optional<bool> sound = rollsBackSound(database, "-wal", true);
    return !sound ? Journal::Unjudged : *sound ? Journal::Own : Journal::Foreign;
}

std::vector<std::string> Foreign(const std::filesystem::path& database, bool& unjudged) {
    std::vector<std::string> out;
    unjudged = false;
    for (const char* suffix : {"-journal", "-wal"}) {
        const std::filesystem::path beside = database.string() + suffix;
        Journal verdict = Journal::None;
        if (!core::NotARegularFile(beside).empty()) verdict = Journal::Foreign;
        else verdict = std::string_view(suffix) == "-journal" ? JudgeJournal(database) : JudgeLog(database);
        if (verdict == Journal::Foreign) out.push_back(suffix);
        if (verdict == Journal::Unjudged) unjudged = true;
    }
    return out;
}

bool SetAside(const std::filesystem::path& database, const std::vector<std::string>& suffixes,
              std::vector<std::filesystem::path>& moved, std::string& why) {
    namespace fs = std::filesystem;
    if (suffixes.empty()) return true;
    const fs::path folder = database.parent_path() / kSetAsideFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const std::string& suffix : suffixes) {
        const fs::path from = database.string() + suffix, to = folder / from.filename();
        fs::remove_all(to, ec);
        fs::rename(from, to, ec);
        if (ec) {
            why = to.string() + " (" + ec.message() + ")";
            return false;
        }
        moved.push_back(to);
    }
    return true;
}

}  // namespace CardJournal
