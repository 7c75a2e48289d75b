#pragma once
// The files SQLite keeps beside a handheld database ("-journal", "-wal", "-shm") and what tells
// whether one of them is the database's own. The station marks every handheld database it
// creates (the header's application id), and its send to the card copies an empty file over each
// of those names beside every database it writes, so a journal found beside a marked database on
// the card was written after the send, by the handheld on that database. The handheld keeps a
// rollback journal and never a write-ahead log, so a log with frames is never the database's own.
// SQLite takes an empty file as no file at all.
//
//     HandheldSql::Execute(db, CardJournal::MarkStatement());   // a database the station creates
//     if (CardJournal::JournalIsHot(db + "-journal") && !CardJournal::Marked(db)) refuse();
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace CardJournal {

inline constexpr std::int32_t kStationMark = 0x436F6C76;
inline constexpr std::array<const char*, 3> kSuffixes{"-journal", "-wal", "-shm"};

// "PRAGMA application_id = ..." with the station's mark.
std::string MarkStatement();
// Whether the database file carries the station's mark; read from its header without opening it,
// since an open would play back what lies beside it.
bool Marked(const std::filesystem::path& database);
// Whether SQLite would roll this journal back at the next open: not empty, first byte not zero.
bool JournalIsHot(const std::filesystem::path& journal);
// Whether this write-ahead log holds anything past its 32-byte header.
bool LogHasFrames(const std::filesystem::path& log);

}  // namespace CardJournal
