#pragma once
// Reads an SQLite file the code under test wrote: the rows of a select, each value as text
// ("<null>" for NULL). The file is opened read-only and closed again.
//
//     auto r = testing_support::sqliteRows(path, "SELECT ID_PART, FLAG_LAVO FROM PART_DICH ORDER BY 1");
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::vector<std::string>> sqliteRows(const std::filesystem::path& db, const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << db;
        sqlite3_close(h);
        return out;
    }
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(h) << ": " << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> r;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* t = sqlite3_column_text(st, i);
            r.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
        out.push_back(r);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

}  // namespace testing_support
