#pragma once
// The exchange station's municipality look-ups on tabelle.mdb (each answer cached per argument
// for the run) and the server reads of its table refresh (municipalities with CODI_FISC_LUNA by
// a quiet block read, provinces by SQL).
#include <string>

namespace GestTabelle {

// "Z001[028001] - PRIMO", with "/" and the section inside the bracket when there is one;
// "Z999 - Comune non torvato in tab." for a code COMUNI does not hold.
std::string LeggiDescrizioneComune(const std::string& codNazionale);
// ISTATC formatted "000"; "000" when not found.
std::string LeggiIstatComune(std::string codNazionale);
// The refresh's reads into the municipality and province tables of the database at the path.
bool ReadComuniFromServer(const std::string& path, const std::string& comuni, const std::string& province);

}  // namespace GestTabelle
