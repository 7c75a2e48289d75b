#pragma once
// The copy of one of the card's SQLite databases (the main database, a comune database) to the
// station during a return, whole: with the journal a save left beside it when the handheld
// stopped inside that save. The station's copy is opened once read-write, which rolls the
// interrupted save back, as the handheld does at its next start; the return then reads the
// committed rows only. A journal or log that is not the database's own, or a copy that cannot be
// settled, refuses the card.
//
//     std::string why;
//     if (!CardDatabase::Copy(card + "tarvo\\L682\\db_comu.db", local + "L682/", why)) stop(why);
#include <string>

namespace CardDatabase {

// Copies the card file `onCard` (a card path, "\Scheda di memoria\tarvo\L682\db_comu.db") and
// any journal of it ("-journal", "-wal") into the station folder `local` (ending in "/"), then
// settles the copy when a journal came; a journal of an earlier card left in `local` is never
// applied to it, nor one that is not the database's own (ForeignBeside). False with the reason,
// and what to do, when a copy failed, a journal is foreign or the copy cannot be settled.
bool Copy(const std::string& onCard, const std::string& local, std::string& why);

// Why the journal or log the return copied beside the station's `file` (of the card's `onCard`)
// is not the database's own (handheld/package/CardJournal.h): a log with frames, or a hot journal
// beside a database without the station's mark; empty when neither lies there.
std::string ForeignBeside(const std::string& onCard, const std::string& file);

// Rolls back, or replays, the journal beside the station's database `file` and removes what is
// left of it; false with the reason when the database cannot be opened to do so.
bool Settle(const std::string& file, std::string& why);

}  // namespace CardDatabase
