// What lies beside a handheld database (CardJournal.h).
#include "handheld/package/CardJournal.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include "handheld/package/HandheldSql.h"

namespace CardJournal {

namespace {

constexpr std::uintmax_t kLogHeader = 32;
constexpr std::streamoff kApplicationIdAt = 68;

// Offsets in a database header (the first 100 bytes of its first page).
constexpr std::size_t kPageSizeAt = 16, kChangeCounterAt = 24, kPageCountAt = 28, kTextEncodingAt = 56,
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

bool readAt(std::ifstream& in, std::uint64_t offset, void* into, std::size_t n) {
    in.clear();
    return in.seekg(static_cast<std::streamoff>(offset)) && in.read(static_cast<char*>(into), static_cast<std::streamsize>(n));
}

// What a rollback journal would give back, read as SQLite plays it: its segments one after the
// other, each record's checksum checked, up to the first that fails.
struct Playback {
    std::uint32_t pageSize = 0;
    std::uint32_t originalPages = 0;                // the database's page count before the save
    std::optional<std::vector<unsigned char>> first;  // page 1 as it was, when the journal holds it
};

std::optional<Playback> play(const std::filesystem::path& journal) {
    static constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(journal, ec);
    std::ifstream in(journal, std::ios::binary);
    if (ec || !in) return std::nullopt;
    Playback out;
    std::uint64_t sector = 0, header = 0;
    for (bool firstSegment = true;; firstSegment = false) {
        unsigned char h[28];
        if (header + sizeof h > size || !readAt(in, header, h, sizeof h) || !std::equal(h, h + 8, kMagic)) {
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
            if (at + record > size || !readAt(in, at, page.data(), page.size())) {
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

// Whether SQLite, rolling the journal back on a scratch copy of `database`, leaves a sound
// database: a journal of another database restores pages that do not fit this one's. The copy
// goes to a folder of its own made beside the database, so no file there (another run's, one the
// card brought) is written over or read into the trial. None when the scratch copy cannot be
// made, so nothing is known.
std::optional<bool> rollsBackSound(const std::filesystem::path& database) {
    namespace fs = std::filesystem;
    std::string folder = (database.parent_path() / ".prova-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return std::nullopt;
    const fs::path scratch = fs::path(folder) / database.filename();
    std::error_code ec;
    fs::copy_file(database, scratch, ec);
    if (!ec) fs::copy_file(database.string() + "-journal", scratch.string() + "-journal", ec);
    std::optional<bool> sound;
    if (!ec) {
        sqlite3* db = HandheldSql::Open(scratch, HandheldSql::OpenMode::ReadWrite);
        sound = db != nullptr;
        HandheldSql::Close(db);
    }
    fs::remove_all(folder, ec);
    return sound;
}

}  // namespace

std::string MarkStatement() { return "PRAGMA application_id = " + std::to_string(kStationMark); }

bool JournalIsHot(const std::filesystem::path& journal) {
    std::ifstream in(journal, std::ios::binary);
    char first = 0;
    return in.read(&first, 1) && first != 0;
}

bool LogHasFrames(const std::filesystem::path& log) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(log, ec);
    return !ec && size > kLogHeader;
}


Journal JudgeJournal(const std::filesystem::path& database) {
    const std::filesystem::path journal = database.string() + "-journal";
    if (!JournalIsHot(journal)) return Journal::None;
    const std::optional<Playback> played = play(journal);
    if (!played) return Journal::Foreign;
    std::ifstream in(database, std::ios::binary);
    std::vector<unsigned char> page(played->pageSize);
    if (!in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size())) ||
        pageSizeOf(page.data()) != played->pageSize)
        return Journal::Foreign;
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
    const std::optional<bool> sound = rollsBackSound(database);
    return !sound ? Journal::Unjudged : *sound ? Journal::Own : Journal::Foreign;
}

}  // namespace CardJournal
