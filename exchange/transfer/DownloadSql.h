#pragma once
// The texts of a download build that travel to the server: the registration's attribute lists
// and conditions, the nine selects that fill the transit database, and the checks a value passes
// before it enters them. Written once, in SQL that the central server and the stand-in's
// translation both run.
//
//     std::int64_t n = 0;
//     if (!DownloadSql::ParseNumber(text, n)) refuse();
//     SidSde::SelectToMdbTable(user, DownloadSql::Select(1, n, province).sql, 14, transit, "PART_DICH", "", 0);
#include <cstdint>
#include <string>
#include <string_view>

namespace DownloadSql {

// A download or replica number: a positive 32-bit whole number, digits only (blanks around it
// allowed).
bool ParseNumber(std::string_view text, std::int64_t& number);
// A COD_NAZIONALE that may become a folder name: four ASCII letters or digits.
bool IsComuneCode(std::string_view code);
// A sheet of a selection line: four digits.
bool IsSheet(std::string_view sheet);

// The description as the row writer's attribute list can carry it: "|" -> "-", "," -> " ",
// "'" and '"' -> "`".
std::string SanitiseDescription(std::string_view text);

// The PALM_SCARICHI row of a new download.
std::string ScarichiAttributes(std::int64_t number, std::string_view user, std::string_view description);
// "NUME_SCAR_PALM|<number>|"
std::string MarkAttributes(std::int64_t number);
// The work items of one selection line still without a number; sheet "0000" is the whole comune.
std::string MarkCondition(std::string_view code, std::string_view sheet, std::int64_t idLav);

struct SelectStep {
    const char* progress;  // the progress text
    const char* table;     // the transit table it fills
    int columns;
    std::string sql;
};
inline constexpr int kSelectCount = 9;
// Select 1..9 of the build for download `number`; the inspectors are those of `province`.
SelectStep Select(int which, std::int64_t number, std::string_view province);

// The first six download transit tables, in their order of creation (with fail-on-error); the
// survey tables of modMain::TransitSurveyTables follow them, without options.
extern const char* const kTransitTables[6];
// The two indexes added after the selects.
extern const char* const kTransitIndexes[2];

}  // namespace DownloadSql
