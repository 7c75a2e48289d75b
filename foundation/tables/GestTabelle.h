#pragma once
// The local lookup database tabelle.mdb: opened read-only for the run with a record set on COMUNI
// for indexed seeks, memoised lookups of municipalities, provinces and regions, and the refresh of
// COMUNI and PROVINCIE from the server.
#include <cstdint>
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
// read-only again afterwards, through a new object.
std::uint8_t AggiornaComuni();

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
