// A handheld database returned on a card may hold any bytes: copying each of its tables into a
// local table (sqll_fill_mdbtable) and the handheld's own look-ups on it must end in rows or in
// a failure, never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "exchange/handheld/HandheldDb.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SilentPrompter.h"
#include "handheld/inspection/ParcelWork.h"
#include "handheld/package/HandheldSql.h"
#include "platform/localdb/LocalDb.h"

namespace {
// The first call does the set-up for the whole process: it silences prompts, makes the scratch
// folder and creates the local database with table T, which every input then reuses.
const std::filesystem::path& folder() {
    static const std::filesystem::path* path = [] {
        fuzzing::installSilentPrompter();
        auto* p = &fuzzing::scratchFolder("handheld-fuzz");
        auto db = localdb::Database::create(*p / "transit.mdb");
        db.execute("CREATE TABLE T(ID_PART TEXT(50), COD_NAZIONALE TEXT(4), FOGLIO LONG, PART TEXT(10), "
                   "PROG_POLI SHORT, FLAG_LAVO TEXT(1), NOME MEMO, PWD TEXT(100))");
        db.close();
        return p;
    }();
    return *path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = folder() / "returned.db";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // SQLite could roll a journal left by an earlier input into this file, and the outcome would
    // then depend on the order of inputs.
    std::filesystem::remove(file.string() + "-journal");
    const auto transit = folder() / "transit.mdb";
    if (std::int32_t h = sqll_createdb(file)) {
        sqlite3* db = HandheldSql::Open(file, HandheldSql::OpenMode::ReadOnly);
        // With 8 tables of 200 rows each, one input copies at most 1600 rows, which keeps a run
        // short.
        auto tables = HandheldSql::Rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' LIMIT 8");
        for (const auto& row : tables.value) {
            std::string quoted = "\"";
            // Table names come from the input, so inner quotes are doubled: a"b becomes "a""b".
            for (char c : row.at(0)) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            quoted += "\"";
            sqll_fill_mdbtable(h, "SELECT * FROM " + quoted + " LIMIT 200", "T", transit);
        }
        auto ids = HandheldSql::Rows(db, "SELECT ID_PART FROM PART_DICH LIMIT 3");
        for (const auto& row : ids.value) ParcelWork::Lookup(db, row.at(0));
        ParcelWork::StatisticsText(db);
        HandheldSql::Close(db);
        sqll_closeDb(h);
        auto local = localdb::Database::open(transit);
        // T outlives the input, so it is emptied here to stop rows piling up from run to run.
        local.execute("DELETE FROM T");
        local.close();
    }
    return 0;
}
