#pragma once
// The files SQLite keeps beside a handheld database ("-journal", "-wal", "-shm") and what tells
// whether one of them is the database's own; the station, on its copy of a card database, and
// the handheld, on the card before it opens one, judge them here alike. A rollback journal holds
// the first page of the database it was written for as it was before the save (its change
// counter, page count, mark), and the header tells how many pages the database had then; set
// against the database's own header they tell the handheld's interrupted save on this database
// from a journal of another (an earlier package's, one placed by hand). A write-ahead log is the
// database's own only when the database's header says it keeps one (bytes 18 and 19), the log's
// pages are its pages, a page 1 in it carries its mark and, since a log records nothing else of its
// database, the parcels it leaves are of the download the database's own are of (an earlier
// package's log rewrites rows of that package's download). Either kind must leave a sound
// database when SQLite plays it on a scratch copy. The station marks every handheld database it
// creates (the header's application id). SQLite takes an empty file as no file at all. Every
// file is read through the rule for files that are no regular file (platform/core/RegularFile.h).
//
//     HandheldSql::Execute(db, CardJournal::MarkStatement());   // a database the station creates
//     bool unjudged = false;
//     const auto foreign = CardJournal::Foreign(db, unjudged);  // "-journal", "-wal" not its own
//     if (!unjudged && CardJournal::SetAside(db, foreign, moved, why)) open(db);
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CardJournal {

inline constexpr std::int32_t kStationMark = 0x436F6C76;
inline constexpr std::array<const char*, 3> kSuffixes{"-journal", "-wal", "-shm"};
// The folder, beside a database, that takes what is set aside from beside it.
inline constexpr const char* kSetAsideFolder = "estranei";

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
// What the write-ahead log beside `database` ("-wal") is to it, read without opening it: None
// when there is none or it holds no frame; Own when the database keeps a log, the log's page
// size is its own, the frames that write page 1 keep its mark and SQLite, replaying it on a
// scratch copy, leaves a sound database whose parcels (PART_DICH) are all of a download the
// database's own parcels are of (none to tell: any); Unjudged when that trial cannot be made.
Journal JudgeLog(const std::filesystem::path& database);
// The suffixes ("-journal", "-wal") of what lies beside `database` that must never be played
// into it: judged Foreign, or there but no regular file (a FIFO, a folder, a device).
// `unjudged` tells that one of them could not be judged: it is neither applied nor set aside.
std::vector<std::string> Foreign(const std::filesystem::path& database, bool& unjudged);
// Moves the files beside `database` under `suffixes` into its folder's kSetAsideFolder, over what
// an earlier move left there, adding each new path to `moved`; false with the path and the
// reason in `why` when one could not be moved.
bool SetAside(const std::filesystem::path& database, const std::vector<std::string>& suffixes,
              std::vector<std::filesystem::path>& moved, std::string& why);

}  // namespace CardJournal
