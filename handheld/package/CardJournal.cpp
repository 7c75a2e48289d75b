// What lies beside a handheld database (CardJournal.h).
#include "handheld/package/CardJournal.h"

#include <fstream>

namespace CardJournal {

namespace {

constexpr std::uintmax_t kLogHeader = 32;
constexpr std::streamoff kApplicationIdAt = 68;

}  // namespace

std::string MarkStatement() { return "PRAGMA application_id = " + std::to_string(kStationMark); }

bool Marked(const std::filesystem::path& database) {
    std::ifstream in(database, std::ios::binary);
    unsigned char b[4] = {};
    if (!in.seekg(kApplicationIdAt) || !in.read(reinterpret_cast<char*>(b), 4)) return false;
    const std::uint32_t id = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    return id == static_cast<std::uint32_t>(kStationMark);
}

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

}  // namespace CardJournal
