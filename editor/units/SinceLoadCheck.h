#pragma once
// The check that runs before every send of a parcel's package: whether another clerk changed the
// parcel's units on the server since the load. It needs the server keys of the rows that were
// open when the package read them (the load's, and those of units fetched from another parcel
// while still open), the unit numbers the package sends as new rows (every new row closes the
// open row of its number on the server), and the server keys this clerk's own settled batches
// closed or wrote since: a row of those is his own work (the other half of a transformation saved
// parcel by parcel), whoever the server names on it. Nothing is decided by a clock or by the user
// name: the same user at another workstation is another clerk.
//
//     SinceLoadCheck::Richiesta r = SinceLoadCheck::DalPacchetto(db, parcel, CurrentUser);
//     r.chiaviProprie = journalOwnKeys;                   // from the record of the clerk's batches
//     std::optional<std::vector<SinceLoadCheck::Cambio>> c = SinceLoadCheck::Verifica(r);
//     if (!c) ...;                                        // the server could not be asked (box shown)
//     else if (!c->empty()) box(SinceLoadCheck::Testo(*c));   // stop the send, name the clerks
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/workspace/ParticellaCorrente.h"
#include "platform/localdb/LocalDb.h"

namespace SinceLoadCheck {

// The server key of a package unit, as a column expression on UIU: a fetched unit's is kept apart
// from its package key, a unit not inserted in the package has its server key as its key, and a
// new unit has none (its key is the package's own and may equal another unit's on the server).
inline constexpr const char* kChiaveServer =
    "IFNULL(PKID_SERVER, CASE WHEN OPERAZIONE IS NULL OR (OPERAZIONE & 2) = 0 THEN PKID_UIU END)";

struct Richiesta {
    std::string utente;  // the signed-in user the reads run for
    EstremiCatastali particella;
    // Server keys of the unit rows that were open when the package read them.
    std::vector<std::int32_t> chiaviCaricate;
    // The numbers of the units the package sends as new rows (inserted or changed, not cancelled).
    std::vector<std::int32_t> numeriInviati;
    // Server keys this clerk's own settled batches closed or inserted since the load.
    std::vector<std::int32_t> chiaviProprie;
};

// What the package holds: the server key of every unit read open (the load's rows, and units
// fetched from another parcel while open: their key is kept in PKID_SERVER), and the numbers of
// the units it sends as new rows. chiaviProprie stays empty.
Richiesta DalPacchetto(localdb::Database& db, const EstremiCatastali& particella, const std::string& utente);

// One unit another clerk changed: a row read open that is closed now (`inserita` false; the user
// the server recorded as closing it), or an open row of a number the package sends that was not
// there at the load (`inserita` true; the user who wrote it). An empty user: data that kept none.
// A unit fetched from another parcel has that parcel's number, and `particella` names it ("121").
struct Cambio {
    std::int32_t unimm = 0;
    std::string utente;
    bool inserita = false;
    std::string particella;  // empty: the request's own parcel
    bool operator==(const Cambio&) const = default;
};
// The changes in unit-number order, one per number and user; nothing when a read failed (the
// remote layer has shown its box).
std::optional<std::vector<Cambio>> Verifica(const Richiesta& r);

// "l'unità 1 è stata modificata da ROSSI", "l'unità 8 è stata inserita da ROSSI", "l'unità 1
// della particella 121 è stata modificata da ROSSI", or for several
// "sono state modificate le unità 1 (ROSSI), 8 (inserita da ROSSI)".
std::string Testo(const std::vector<Cambio>& cambi);

}  // namespace SinceLoadCheck
