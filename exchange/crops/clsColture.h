#pragma once
// The local copy of the server's crop-code tables, colture.mdb in the program folder, and the
// descriptions of eligibility, land-use and variety codes. When the file cannot be opened it is
// rebuilt from the server (once per failed open) in a work copy that then takes its place.
//
//     clsColture c;
//     std::string d;
//     if (c.GetDescEleg(12, d)) show(d);   // "12 - GRANO"; "99 - Non valido" and 0 when absent
#include <cstdint>
#include <string>

#include "platform/localdb/LocalDb.h"

class clsColture {
public:
    clsColture() = default;
    ~clsColture();
    clsColture(const clsColture&) = delete;
    clsColture& operator=(const clsColture&) = delete;

    localdb::Database DbColture;
    std::uint8_t OpenedDbColture = 0;

    void ChiudiColture();
    void ApriDbColture();
    // True when colture.mdb was rebuilt; false after the warning of a failed update.
    bool ReloadDbColture();
    std::uint8_t GetDescEleg(std::int32_t codele, std::string& DESCRIZIONE);
    std::uint8_t GetDescUtil(std::int32_t coduti, std::string& DESCRIZIONE);
    std::uint8_t GetDescVari(std::int32_t codvar, std::string& DESCRIZIONE);

private:
    std::uint8_t describe(const char* table, const char* index, std::int32_t code, std::string& out);
};
