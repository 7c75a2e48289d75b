// Database files come from disk and from copies of other programs: opening and reading any
// bytes must end in a DbError or in rows, never in a crash.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/ScratchFolder.h"
#include "platform/localdb/LocalDb.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = fuzzing::scratchFolder("localdb-fuzz") / "input.mdb";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::remove(file.string() + "-journal");
    try {
        // As a file from outside is opened: checked whole first.
        localdb::Database::open(file, localdb::OpenMode::ReadOnly, localdb::OpenCheck::Quick).close();
    } catch (const core::RuntimeError&) {
    }
    try {
        auto db = localdb::Database::open(file);
        auto defs = db.tableDefs();
        for (const std::string& name : defs.names()) {
            try {
                localdb::TableDef def = defs.item(name);
                auto rs = db.openRecordset(name, localdb::RecordsetType::Table);
                for (const localdb::Index& index : def.indexes) {
                    rs.setIndex(index.name);
                    if (!rs.eof()) rs.seek(">=", {rs.field(0)});
                }
                for (int i = 0; i < 100 && !rs.eof(); ++i, rs.moveNext())
                    for (int f = 0; f < rs.fieldCount(); ++f) rs.field(f);
            } catch (const core::RuntimeError&) {
            }
        }
        db.close();
    } catch (const core::RuntimeError&) {
    }
    return 0;
}
