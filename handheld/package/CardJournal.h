#pragma once
// The files SQLite keeps beside a handheld database ("-journal", "-wal", "-shm") and what tells
// whether one of them is the database's own. A rollback journal holds the first page of the
// database it was written for as it was before the save (its change counter, page count, mark),
// and the header tells how many pages the database had then; set against the database's own
// header they tell the handheld's interrupted save on this database from a journal of another
// (an earlier package's, one placed by hand). The handheld keeps a rollback journal and never a
// write-ahead log, so a log with frames is never the database's own. The station marks every
// handheld database it creates (the header's application id). SQLite takes an empty file as no
// file at all.
//
//     HandheldSql::Execute(db, CardJournal::MarkStatement());   // a database the station creates
//     if (CardJournal::JudgeJournal(db) == CardJournal::Journal::Foreign) setAside(db + "-journal");
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace CardJournal {

inline constexpr std::int32_t kStationMark = 0x436F6C76;
inline constexpr std::array<const char*, 3> kSuffixes{"-journal", "-wal", "-shm"};

// "PRAGMA application_id = ..." with the station's mark.
std::string MarkStatement();
// Whether SQLite would roll this journal back at the next open: not empty, first byte not zero.
bool JournalIsHot(const std::filesystem::path& journal);
// Whether this write-ahead log holds anything past its 32-byte header.
bool LogHasFrames(const std::filesystem::path& log);

enum class Journal {
    None,     // no journal SQLite would roll back
    Own,      // the interrupted save of this very database: rolling it back restores its rows
    Foreign,  // written for another database, or no journal SQLite could read: never to be applied
    Unjudged, // its trial on a scratch copy could not be made: neither applied nor set aside
};
// What the journal beside `database` ("-journal") is to it. Read from both files without opening
// the database, since an open would play the journal back. A journal that holds the database's
// first page is the database's own when that page is still as the journal holds it, or when the
// save wrote it (the change counter one past the journal's, the same mark); one without it when
// the database's header still gives the page count the journal started from. Either way SQLite,
// rolling it back on a scratch copy beside the database, must leave a sound database.
Journal JudgeJournal(const std::filesystem::path& database);

}  // namespace CardJournal
