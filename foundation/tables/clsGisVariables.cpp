/*
 * Keeps named text values in a map, set singly or read from a file of comma-separated lines, and
 * looks them up with a fallback.
 */
#include "foundation/tables/clsGisVariables.h"

#include <vector>

#include "foundation/files/ModFileSystem.h"

void clsGisVariables::AggiungiVariabile(const std::string& Nome, const std::string& Valore) { vars_[Nome] = Valore; }

std::string clsGisVariables::GetVariabile(const std::string& Nome, const std::string& defvalue) const {
    auto it = vars_.find(Nome);
    return it == vars_.end() ? defvalue : it->second;
}

void clsGisVariables::GetVarsFromFile(const std::string& FileName) {
    std::vector<std::string> lines;
    std::int32_t n = ModFileSystem::ReadAllLines(FileName, lines);
    std::vector<std::string> pieces;
    for (std::int32_t i = 0; i < n; ++i) {
        ModFileSystem::SplitFields(lines[static_cast<std::size_t>(i)], ",", pieces);
        // Lines with fewer than two pieces are skipped; for a repeated name the last value wins.
        if (pieces.size() >= 2) AggiungiVariabile(pieces[0], pieces[1]);
    }
}
