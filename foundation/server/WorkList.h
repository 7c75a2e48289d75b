#pragma once
// The server's work lists as both desktop programs read them: one line of the block read of the
// work-list table (id_lav, prov_rif, campagna, data_immi_elen, descrizione, tipolavorazione, each
// value ended by a comma) and the user's reference provinces a work-list read asks for.
//
//     WorkListRecord r;
//     if (WorkList::ParseLine(line, r)) lists.push_back(r);
//     for (const std::string& p : WorkList::Provinces(UserProvinces, UserRowCount)) ...
#include <cstdint>
#include <string>
#include <vector>

struct WorkListRecord {
    std::int32_t ID_LAV = 0;
    std::string PROV_RIF;
    std::int32_t CAMPAGNA = 0;
    std::string DATA_IMMI_ELEN;
    std::string DESCRIZIONE;
    std::uint8_t TIPOLAVORAZIONE = 0;
};

namespace WorkList {

// False for a line with fewer than six fields. The description is the only free text: it is
// every field between the fourth and the last, joined again with commas. Numbers are the leading
// number of their field (0 when none); a kind outside 0..255 reads as 0.
bool ParseLine(const std::string& line, WorkListRecord& record);

// The first `count` provinces in order with every neighbouring repeat dropped (the first one is
// compared with the empty text). Codes that cannot stand in a read request are left out.
std::vector<std::string> Provinces(const std::vector<std::string>& provinces, std::int32_t count);

}  // namespace WorkList
