#pragma once
// The copy of one of the card's SQLite databases (the main database, a comune database) to the
// station during a return, whole: with the journal a save left beside it when the handheld
// stopped inside that save. What lies beside the copy is judged by what it holds
// (handheld/package/CardJournal.h): the handheld's own interrupted save is rolled back on the
// station's copy, as the handheld does at its next start, so that the return reads the committed
// rows, and a log of the database's own replayed into it; a journal or log written for another
// database is never applied: it is set aside in the station's folder, a box names it, and the
// copy is read as it stands (the handheld sets it aside the same way at its next start). The
// card is only read.
//
//     std::string why;
//     if (!CardDatabase::Copy(card + "tarvo\\L682\\db_comu.db", local + "L682/", why)) stop(why);
#include <string>
#include <vector>

#include "handheld/package/CardJournal.h"

namespace CardDatabase {

// The folder of `local` that takes what is set aside.
inline constexpr const char* kSetAsideFolder = CardJournal::kSetAsideFolder;

// Copies the card file `onCard` (a card path, "\Scheda di memoria\tarvo\L682\db_comu.db") and
// any journal of it ("-journal", "-wal") into the station folder `local` (ending in "/"), then
// settles the copy: its own interrupted save rolled back, another database's journal or log moved
// to `local` + kSetAsideFolder and named in a warning box. A journal of an earlier card left in
// `local` is never applied. False with the reason, and what to do, when a copy failed or the copy
// cannot be settled. Each file set aside is added to `setAside`, when given, by its card name;
// `onCard` is added to `rolledBack`, when given, when its own interrupted save was rolled back and
// no earlier return that went through told of that same save (the card comes back before the
// handheld ran again).
bool Copy(const std::string& onCard, const std::string& local, std::string& why,
          std::vector<std::string>* setAside = nullptr, std::vector<std::string>* rolledBack = nullptr);

// Once the closing box of the return that copied into `local` tells what Copy rolled back there:
// those saves are not told again. A return that stops, or is killed before its box, tells
// nothing, so the next does.
void Told(const std::string& local);

// The closing box's lines on the card databases whose interrupted save was rolled back ("" for
// none): their committed rows came back, what the handheld was saving did not.
std::string RolledBackNotice(const std::vector<std::string>& rolledBack);

// Rolls back, or replays, the journal beside the station's database `file` and removes what is
// left of it; false with the reason when the database cannot be opened to do so.
bool Settle(const std::string& file, std::string& why);

}  // namespace CardDatabase
