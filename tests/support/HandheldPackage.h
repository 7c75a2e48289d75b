#pragma once
// Handheld packages for tests: a handheld main database and comune databases with the shared
// schemas, filled from compact tables of rows. Values are texts; kNull stands for NULL, and the
// column types of the schema turn numeric texts into numbers.
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr const char* kNull = "\\N";

using PackageRow = std::vector<std::string>;

struct PackageTable {
    std::string name;
    std::vector<PackageRow> rows;  // values in the schema's column order
};

struct PackageAgronomo {
    std::string code, name;
    std::string password;  // stored in the handheld's stored form; kNull leaves PWD NULL
};

// Both as the station writes them, with its mark. Pelagrino_ppc.db at `path` (replaced when
// present): COMUNI rows {code, name, province} and
// AGRONOMI rows.
void makeMainDb(const std::filesystem::path& path, const std::vector<PackageRow>& comuni,
                const std::vector<PackageAgronomo>& agronomi);
// db_comu.db at `path` (replaced when present) with the nine tables, then the given rows.
void makeComuneDb(const std::filesystem::path& path, const std::vector<PackageTable>& tables);
// Leaves `file` as a handheld stopped inside a save leaves it: `save` runs in a transaction whose
// pages reach the file before it commits (more than the cache holds follows it), and the file and
// its journal are taken as they are at that moment.
void stopInsideSave(const std::filesystem::path& file, const std::string& save);

// A PART_DICH row: the key is built from code, sheet, parcel and sub as the station builds it.
PackageRow partDichRow(const std::string& code, int foglio, const std::string& part, const std::string& sub,
                       const std::string& tipoLavo, int fotoRichieste, double x = 0, double y = 0,
                       const std::string& flagLavo = "N");
std::string idPart(const std::string& code, int foglio, const std::string& part, const std::string& sub);

}  // namespace testing_support
