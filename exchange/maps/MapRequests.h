#pragma once
// The addresses of the map servlet's four requests: the comune's extent, its sheet and parcel
// layers, and one orthophoto tile. The fixed parts are written exactly as the servlet expects
// them; every value put into them (conditions, numbers) is escaped by EscapeUrlValue.
//
//     std::string url = maps::ExtentUrl(AppContext().ServerKebo, "A001", 12);
#include <cstdint>
#include <string>
#include <string_view>

namespace maps {

// A value for a URL query: the unreserved bytes (letters, digits, "-", ".", "_", "~") as they
// are, a blank as "+", every other byte as "%" and two upper-case hex digits ("=" %3D, "'" %27,
// "(" %28, ")" %29, "," %2C, "|" %7C, "%" %25, "&" %26, "#" %23, "+" %2B, ...).
std::string EscapeUrlValue(std::string_view value);

// The sheets of the comune on which download `numscarico` has a current work-list row, in the
// server's SQL, with `table` the alias or table name of the sheet table.
std::string SheetCondition(std::string_view table, std::string_view comuneCode, std::int64_t numscarico);
// The parcels of the comune valid at the open end with a current work-list row of the download.
std::string ParcelCondition(std::string_view comuneCode, std::int64_t numscarico);

// `server` is the server location (ending with "/"), put before each form unchanged.
std::string ExtentUrl(const std::string& server, std::string_view comuneCode, std::int64_t numscarico);
std::string SheetLayerUrl(const std::string& server, std::string_view comuneCode, std::int64_t numscarico);
std::string ParcelLayerUrl(const std::string& server, std::string_view comuneCode, std::int64_t numscarico);
// The tile of side `side` map units whose south-west corner is (x, y), at `quality` percent.
std::string TileUrl(const std::string& server, double quality, std::int64_t x, std::int64_t y, std::int64_t side);

}  // namespace maps
