#pragma once
// The local lookup database tabelle.mdb: opened read-only for the run with a record set on COMUNI
// for indexed seeks, memoised lookups of municipalities, provinces and regions, and the refresh of
// COMUNI and PROVINCIE from the server.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/localdb/LocalDb.h"

namespace GestTabelle {

inline constexpr const char* TabelleFileName = "tabelle.mdb";

// Opens folder + "tabelle.mdb" read-only, unless it is open from that folder already (case-blind).
void ApriTabelle(const std::string& folder);
void ChiudiTabelle();
// The open database (the context object's DbTabelle); a closed handle when none is open.
localdb::Database& Database();
const std::string& OpenFolder();

// 0 when COMUNI and PROVINCIE were refreshed from the server, 1 otherwise; the database is open
// read-only again afterwards, through a new object. After a failure the old rows stay, and so do
// the work tables COMUNITMP (the municipalities read) and PROVINCIETMP until the next refresh.
std::uint8_t AggiornaComuni();
// The server reads of the refresh: they fill the two named tables (municipalities, provinces) of
// the database at the path and answer true when both succeeded. The refresh runs them inside its
// transaction, so their rows count only when both succeeded. A program whose reads differ
// installs its own.
using ComuniReader = std::function<bool(const std::string& path, const std::string& comuni, const std::string& province)>;
void SetComuniReader(ComuniReader reader);
// Whether LeggiNomeComune adds " Sez. " and the section when there is one (off by default).
void SetNameWithSection(bool on);

// One row of COMUNI by its national code, uncached; Null texts read as empty.
struct ComuneRow {
    std::string istatP, istatC, idSezC, nome;  // ISTAT codes formatted "000"
};
bool ReadComune(const std::string& codNazionale, ComuneRow& row);

void LeggiIstat(const std::string& codNazionale, std::string& istatP, std::string& istatC, std::string& idSezC);
std::int32_t LeggiFlagCata(const std::string& codNazionale);
std::string LeggiIstatProvincia(std::string codNazionale);
std::string LeggiNomeComune(const std::string& codNazionale);
// An empty argument becomes "0" in the caller's variable.
std::string LeggiSiglaProvincia(std::string& code);
std::string LeggiDenoProvincia(const std::string& istatP);
std::string LeggiDenoRegione(std::int32_t istatR);

// Forgets the memoised answers and closes the database (a new run, for tests).
void ResetForTests();

}  // namespace GestTabelle
