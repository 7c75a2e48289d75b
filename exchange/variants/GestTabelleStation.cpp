/*
 * Answers municipality look-ups from the local table and fills the municipality and province
 * tables from the server. The two look-ups share ReadComune but keep separate caches.
 */
#include "exchange/variants/GestTabelleStation.h"

#include <map>

#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"

namespace GestTabelle {

// With istatP "028", istatC "001" and section "A" the result is "Z001[028001/A] - PRIMO"; without
// a section the slash is left out. The not-found text is cached too, so a table refresh during the
// run does not change an answer already given.
std::string LeggiDescrizioneComune(const std::string& codNazionale) {
    static std::map<std::string, std::string> cache;
    if (auto it = cache.find(codNazionale); it != cache.end()) return it->second;
    ComuneRow row;
    std::string v;
    if (!ReadComune(codNazionale, row)) {
        v = codNazionale + " - Comune non torvato in tab.";
    } else {
        v = codNazionale + "[" + row.istatP + row.istatC;
        if (!row.idSezC.empty()) v += "/" + row.idSezC;
        v += "] - " + row.nome;
    }
    cache.emplace(codNazionale, v);
    return v;
}

std::string LeggiIstatComune(std::string codNazionale) {
    static std::map<std::string, std::string> cache;
    if (auto it = cache.find(codNazionale); it != cache.end()) return it->second;
    ComuneRow row;
    std::string v = ReadComune(codNazionale, row) ? row.istatC : "000";
    cache.emplace(codNazionale, v);
    return v;
}

// Municipalities come first; if that read fails, the provinces are not requested.
bool ReadComuniFromServer(const std::string& path, const std::string& comuni, const std::string& province) {
    const std::string table = TabelleFieldKebo::TableName(6);
    if (SidSde::AppendSde(0, table + "|*COD_NAZIONALE|COD_NAZIONALE,ISTATP,ISTATC,ID_SEZC,NOME,FLAG_CATA,CODI_FISC_LUNA|",
                          0, 0, 0, 0, 0, 0, 0, 0, path, comuni, "", 1) != 0)
        return false;
    // Provinces are taken from the municipality table: grouping by all four columns gives one row
    // for each distinct combination, however many municipalities share it.
    return SidSde::SelectToMdbTable(CurrentUser,
                                    "select ISTATP,DENO_PROV,SIGLA_PROV,ISTATR from " + table +
                                        " GROUP BY ISTATP,DENO_PROV,SIGLA_PROV,ISTATR",
                                    4, path, province, "", 0) == 0;
}

}  // namespace GestTabelle
