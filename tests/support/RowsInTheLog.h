#pragma once
// Leaves an SQLite file as a handheld in write-ahead-log mode leaves it between checkpoints: the
// rows of the given tables committed to its own log only, not yet folded into the file. The file
// and its log are taken while the writer still holds them, so no checkpoint runs on close.
//
//     testing_support::leaveRowsInTheLog(card / "L682" / "db_comu.db", {"PART_DICH", "UTIL_RILE"});
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

inline void leaveRowsInTheLog(const std::filesystem::path& file, const std::vector<std::string>& tables) {
    namespace fs = std::filesystem;
    const fs::path saving = file.string() + ".saving";
    fs::copy_file(file, saving, fs::copy_options::overwrite_existing);
    sqlite3* h = nullptr;
    if (sqlite3_open(saving.c_str(), &h) != SQLITE_OK) throw std::runtime_error("cannot open " + saving.string());
    std::string keep, put;
    for (const std::string& t : tables) {
        keep += "CREATE TEMP TABLE K_" + t + " AS SELECT * FROM " + t + "; DELETE FROM " + t + ";";
        put += "INSERT INTO " + t + " SELECT * FROM K_" + t + ";";
    }
    const std::string sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; " + keep +
                            " PRAGMA wal_checkpoint(TRUNCATE); " + put;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string error = sqlite3_errmsg(h);
        sqlite3_close(h);
        throw std::runtime_error("rows not left in the log: " + error);
    }
    fs::copy_file(saving, file, fs::copy_options::overwrite_existing);
    fs::copy_file(saving.string() + "-wal", file.string() + "-wal", fs::copy_options::overwrite_existing);
    sqlite3_close(h);
    for (const char* s : {"", "-wal", "-shm"}) fs::remove(saving.string() + s);
}

}  // namespace testing_support
