// The programs' Jet DDL, and DDL in files that come from outside: carrying out any CREATE or
// DROP statement must end in a DbError or a changed schema, never in a crash. Each statement runs
// in a transaction that is rolled back, so the file stays small; other statements are skipped,
// since they would reach SQLite as written (ATTACH, VACUUM INTO) and touch other files.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/ScratchFolder.h"
#include "platform/localdb/LocalDb.h"

namespace {
localdb::Database& database() {
    static localdb::Database* db = [] {
        auto* d = new localdb::Database(localdb::Database::create(fuzzing::scratchFolder("ddl-fuzz") / "ddl.mdb"));
        d->execute("CREATE TABLE T(A TEXT(10), B LONG)");
        d->execute("CREATE UNIQUE INDEX PrimaryKey ON T (A) WITH PRIMARY");
        return d;
    }();
    return *db;
}

bool isDdl(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::string word;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])) && word.size() < 8)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
    return word == "CREATE" || word == "DROP";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string sql(reinterpret_cast<const char*>(data), size);
    if (!isDdl(sql) || sql.find('\0') != std::string::npos) return 0;
    localdb::Database& db = database();
    db.beginTrans();
    try {
        db.execute(sql);
        db.tableDefs().names();
    } catch (const core::RuntimeError&) {
    }
    db.rollback();
    return 0;
}
