/*
 * Reads and replaces the single version text in table VERSIONI of a local database.
 */
#include "foundation/tables/DbVersion.h"

#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"

namespace DbVersion {

std::string LeggiVersione(localdb::Database& db) {
    if (!mdbUtil::TableExists(db, "VERSIONI")) return std::string();
    return mdbUtil::GetFirstValue(db, "SELECT VERSIONE FROM VERSIONI");
}

// Without `reopen` 1, db must already be writable.
void ScriviVersione(localdb::Database& db, std::uint8_t reopen, const std::string& version) {
    if (reopen == 1) {
        // The name is read before the close, since the path is needed to open the file again.
        std::string path = db.name();
        db.close();
        db = localdb::Database::open(path, localdb::OpenMode::ReadWrite);
    }
    if (!mdbUtil::TableExists(db, "VERSIONI")) db.execute("CREATE TABLE VERSIONI(VERSIONE TEXT(20))", localdb::Execute::NoOptions);
    // Emptying the table first is what keeps VERSIONI at one row.
    db.execute("DELETE FROM VERSIONI", localdb::Execute::NoOptions);
    db.execute("INSERT INTO VERSIONI (VERSIONE) VALUES (" + SqlLiteral::Quote(version) + ")",
               localdb::Execute::NoOptions);
    if (reopen == 1) {
        std::string path = db.name();
        db.close();
        db = localdb::Database::open(path, localdb::OpenMode::ReadOnly);
    }
}

}  // namespace DbVersion
