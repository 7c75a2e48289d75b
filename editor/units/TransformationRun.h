#pragma once
// The work-package side of running a pending transformation, without widgets: the first FRAZ row
// and the unit numbers of a transformation in stored order, the thousandths share of a split,
// the copy of a unit's addresses to a new unit (one bound insert per row), the server reads that
// fetch a unit moved in from another parcel into the staging tables TUIU, TCIVIUIU and TIMMUIU,
// and the move of the staged unit into the package under its new number.
//
//     auto row = TransformationRun::PrimaRiga(db, id);
//     auto addresses = TransformationRun::LeggiIndirizzi(db, motherPk);
//     TransformationRun::ScriviIndirizzi(db, addresses, newPk);
//     auto in = TransformationRun::ImportaUnita(db, row.unimmFiglia);   // after the staging reads
#include <cstdint>
#include <string>
#include <vector>

#include "editor/workspace/ParticellaCorrente.h"
#include "platform/core/Variant.h"
#include "platform/localdb/LocalDb.h"

namespace TransformationRun {

// The first FRAZ row of a transformation, in stored order.
struct Riga {
    bool trovata = false;
    std::string flagTipo, partMadre, subMadre, partFiglia, subFiglia;
    std::int32_t unimmMadre = 0, unimmFiglia = 0;  // 0 for an empty value
};
Riga PrimaRiga(localdb::Database& db, std::int32_t idTrasf);

// The number of the transformation's rows, and the non-empty values of `column` (UNIMM_MADRE or
// UNIMM_FIGLIA) in stored order, repeats included.
std::int32_t UnitaDiRiga(localdb::Database& db, std::int32_t idTrasf, const std::string& column,
                         std::vector<std::int32_t>& units);

// A split's thousandths share: the mother's thousandths (Null as 0) over n, halves to even.
std::int32_t QuotaMillesimi(const core::Variant& millesimi, std::int32_t n);


// Whether the package's unit `pkidUiu` is there and not cancelled.
bool Viva(localdb::Database& db, std::int32_t pkidUiu);
// The numbers of `figlie` (once each, in order) that a unit of the package holds, a live one that
// is none of the units `madri` (package keys): a daughter cannot take such a number. `memorizzate`:
// only units read from the server count, which no earlier run of the transformation made.
std::vector<std::int32_t> NumeriOccupati(localdb::Database& db, const std::vector<std::int32_t>& figlie,
                                         const std::vector<std::int32_t>& madri, bool memorizzate = false);
// The numbers of `figlie` that stop a run, to be said: while one of `madri` (package keys, 0 for
// none there) is live, every number NumeriOccupati finds; once all are cancelled the run may be a
// repeat, whose daughters are units made in the package, so only those a unit read from the
// server holds; none when no mother is in the package.
std::vector<std::int32_t> NumeriBloccati(localdb::Database& db, const std::vector<std::int32_t>& figlie,
                                         const std::vector<std::int32_t>& madri);
// "Cambio di particella non eseguito: l'unità 1 della particella 121 non si trova sul server."
std::string TestoUnitaNonTrovata(const std::string& particella, const std::string& sub, std::int32_t unimm);
// "Frazionamento non eseguito: il numero 8 è già di un'altra unità della particella." (kind 0),
// "Accorpamento ..." (kind 1); several numbers: "i numeri 8, 9 sono già di altre unità".
std::string TestoNumeriOccupati(int kind, const std::vector<std::int32_t>& numeri);

// One address row of a unit, the columns a copy takes.
struct Indirizzo {
    core::Variant pkidCivi, pkidStra, civico, nome, scala, piano, interno, prefisso;
};
std::vector<Indirizzo> LeggiIndirizzi(localdb::Database& db, std::int32_t pkidUiu);
// Inserts the rows for unit `pkidUiu` with OPERAZIONE 1 (an empty PREFISSO as Null).
void ScriviIndirizzi(localdb::Database& db, const std::vector<Indirizzo>& rows, std::int32_t pkidUiu);

// ---- Change of parcel, receiving side.

// Giving side (the package's parcel is the mother of the change of parcel `idTrasf`, the daughter
// another parcel): the server keys of the package's cancelled units of the mother's number, the
// rows its save gives away. Nothing on any other package.
std::vector<std::int32_t> ChiaviCedute(localdb::Database& db, std::int32_t idTrasf, const EstremiCatastali& parcel);

// Receiving side: the read of the row given away among `cedute` (keys the clerk's batches gave
// away, for this transformation), one column: the rows of the mother's number among them that the
// clerk's settled batches closed (`proprie`), or that are still open (a giving side not yet
// applied). A later unit of that number is another unit, and never among them.
std::string LetturaCeduta(const std::string& codNazionale, std::int32_t foglio, const std::string& particella,
                          const std::string& sub, std::int32_t unimm, const std::vector<std::int32_t>& cedute,
                          const std::vector<std::int32_t>& proprie);
// Of `cedute` (latest last), the latest that `lette` (the read's keys) holds; 0 for none.
std::int32_t UltimaCeduta(const std::vector<std::int32_t>& cedute, const std::vector<std::int32_t>& lette);

// The server key of the unit's latest version (the largest DATA_FINE_VAL, also when closed),
// one column: for a change of parcel whose giving side the clerk's own batches did not record.
std::string LetturaUltimaVersione(const std::string& codNazionale, std::int32_t foglio, const std::string& particella,
                                  const std::string& sub, std::int32_t unimm);
struct Lettura {
    std::string sql;
    std::int32_t columns;
    std::string table;
};
// The reads of server unit `pkidUiu` into TUIU, TCIVIUIU and TIMMUIU, in order. An address takes
// its house number and street at their latest version, so a renamed street gives one row.
std::vector<Lettura> LettureUnita(std::int32_t pkidUiu);

// The package's units `keys` (a parenthesised list or a subquery on UIU) give way: one made in the
// package goes with its addresses and documents; a stored one is cancelled with its addresses
// and documents (one added in the package stays new), so that the save closes its server row and
// the package still knows the row it read. One cancelled already stays as it is.
void TogliUnita(localdb::Database& db, const std::string& keys);

struct Importazione {
    std::vector<std::int32_t> sostituite;  // keys of the units made in the package that had the number: gone
    std::vector<std::int32_t> annullate;   // keys of the stored units that had it: cancelled
    std::int32_t pkidUiu = 0;              // the key the unit took (0: none arrived)
};
// Renumbers the staged unit and its documents to `unimm` (OPERAZIONE 2), makes the package's
// units of that number give way (those made in the package deleted with their addresses and
// documents, stored ones cancelled), and copies the staged rows in. The
// unit's server key stays in PKID_SERVER; one already used as the key of another package unit
// gives way to a fresh local key, which its addresses and documents follow.
Importazione ImportaUnita(localdb::Database& db, std::int32_t unimm);

}  // namespace TransformationRun
