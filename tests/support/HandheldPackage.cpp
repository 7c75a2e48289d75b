#include "tests/support/HandheldPackage.h"

#include <stdexcept>

#include "exchange/HandheldDb.h"
#include "exchange/modMainSchema.h"
#include "platform/core/NumberText.h"

namespace testing_support {

namespace {

std::string literal(const std::string& v) {
    if (v == kNull) return "NULL";
    std::string out = "'";
    for (char c : v) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

void insert(std::int32_t h, const std::string& table, const PackageRow& row) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < row.size(); ++i) sql += (i ? "," : "") + literal(row[i]);
    sql += ")";
    if (sqll_execute(h, sql) != 0) throw std::runtime_error("fixture row refused: " + sqll_lastError(h) + ": " + sql);
}

std::int32_t fresh(const std::filesystem::path& path) {
    std::filesystem::remove(path);
    std::filesystem::create_directories(path.parent_path());
    const std::int32_t h = sqll_createdb(path);
    if (!h) throw std::runtime_error("cannot create " + path.string());
    return h;
}

}  // namespace

void makeMainDb(const std::filesystem::path& path, const std::vector<PackageRow>& comuni,
                const std::vector<PackageAgronomo>& agronomi) {
    const std::int32_t h = fresh(path);
    modMain::CreateMainDbTables(h, nullptr);
    for (const auto& c : comuni) insert(h, "COMUNI", c);
    for (const auto& a : agronomi) {
        const std::string pwd = a.password == kNull
                                    ? std::string(kNull)
                                    : HandheldDb::MakeStoredPassword(a.password, "salt:" + a.code, 1000);
        insert(h, "AGRONOMI", {a.code, a.name, pwd});
    }
    sqll_closeDb(h);
}

void makeComuneDb(const std::filesystem::path& path, const std::vector<PackageTable>& tables) {
    const std::int32_t h = fresh(path);
    modMain::CreateComuneDbTables(h, nullptr);
    sqll_execute(h, "BEGIN");
    for (const auto& t : tables)
        for (const auto& r : t.rows) insert(h, t.name, r);
    sqll_execute(h, "COMMIT");
    sqll_closeDb(h);
}

std::string idPart(const std::string& code, int foglio, const std::string& part, const std::string& sub) {
    std::string sheet = core::formatNumber(static_cast<std::int64_t>(foglio));
    while (sheet.size() < 4) sheet.insert(sheet.begin(), '0');
    return code + sheet + part + (sub.empty() ? std::string("_") : sub);
}

PackageRow partDichRow(const std::string& code, int foglio, const std::string& part, const std::string& sub,
                       const std::string& tipoLavo, int fotoRichieste, double x, double y,
                       const std::string& flagLavo) {
    return {idPart(code, foglio, part, sub), code, "001", "002", kNull,
            core::formatNumber(static_cast<std::int64_t>(foglio)), part, sub.empty() ? std::string(kNull) : sub,
            core::formatNumber(x), core::formatNumber(y), tipoLavo, "1",
            core::formatNumber(static_cast<std::int64_t>(fotoRichieste)), flagLavo, kNull};
}

}  // namespace testing_support
