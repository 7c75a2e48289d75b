/*
 * Opens the declarations database and rebuilds the file from scratch unless its stored version
 * equals DichiaraVersion. Nothing is migrated: a rebuild discards the old rows. createSchema
 * writes the version as its last step, so a file carries it only once all its tables exist. Both
 * paths end with an open read-write database and an empty GRUPPOPART.
 */
#include "foundation/tables/modComune.h"

#include <filesystem>

#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/tables/DbVersion.h"

namespace modComune {
namespace {

void createSchema(localdb::Database& db) {
    // Run in order, each index after its table. clsListaFogli relies on two things here: index
    // TAVO, sought by name with COD_NAZIONALE before TAVOLA, and NUMIMPORT having no default, so
    // that appended rows start with Null.
    const char* first[] = {
        "CREATE TABLE LISTAPART (TAVOLA LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), "
        "ROWNUM COUNTER)",
        "CREATE UNIQUE INDEX CATA ON LISTAPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB) WITH PRIMARY",
        "CREATE TABLE GRUPPOPART (COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), ROWNUM COUNTER)",
        "CREATE UNIQUE INDEX CATAGRUPPO ON GRUPPOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB) WITH PRIMARY",
        "CREATE TABLE FOGLI (ID COUNTER, COD_NAZIONALE TEXT(4), FOGLIO LONG, ALLEGATO TEXT(1), SVILUPPO TEXT(1), "
        "TAVOLA LONG, NUMIMPORT LONG, FILTRO BYTE, TIPO TEXT(1))",
        "CREATE UNIQUE INDEX ID ON FOGLI (ID) WITH PRIMARY",
        "CREATE INDEX CATA ON FOGLI (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO)",
        "CREATE INDEX TAVO ON FOGLI (COD_NAZIONALE, TAVOLA)",
        "CREATE INDEX TODEL ON FOGLI (NUMIMPORT)",
        "CREATE TABLE PARTFOG (ID COUNTER, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), "
        "PART BYTE, TAVOLA LONG)",
        "CREATE TABLE PARTTMP (PARTICELLA TEXT(5), SUB TEXT(3))",
    };
    for (const char* sql : first) db.execute(sql);
    // A rebuild blanks this ini entry too, so its value does not outlive the replaced file.
    IniFiles::WriteIniString("GISPARAMS", "DATACATALOGHI", "", IniFiles::DefaultFile());
    const char* second[] = {
        "CREATE TABLE KEBOCATALOG (ID_CAT LONG, TABELLA TEXT(30), CODE_FIELD TEXT(70), DESCRIZIONE TEXT(70), "
        "PLENCODE TEXT(70), PLDECODE TEXT(70), ID_FIELD TEXT(20), SQLDESCR TEXT(255), SHAPE_TYPE TEXT(10), "
        "SQLTOOLTIPS TEXT(70))",
        "CREATE TABLE KEBOCATALOG_DECO (ID_CAT LONG, CODICE LONG, DESCRIZIONE TEXT(255), COLORE TEXT(5))",
        "CREATE INDEX DECO ON KEBOCATALOG_DECO (ID_CAT, CODICE)",
    };
    for (const char* sql : second) db.execute(sql);
    // Must stay last: the stored version vouches for the complete schema.
    DbVersion::ScriviVersione(db, 0, DichiaraVersion);
}

}  // namespace

void ApriDbDichiara(localdb::Database& db) {
    const std::filesystem::path path = std::filesystem::path(DataFolder) / DichiaraFileName;
    bool ready = false;
    if (std::filesystem::exists(path)) {
        try {
            db = localdb::Database::open(path, localdb::OpenMode::ReadWrite);
            // Only an equal version counts, so a file with a later one is rebuilt too.
            ready = DbVersion::LeggiVersione(db) == DichiaraVersion;
        } catch (const localdb::DbError& e) {
            // A file that is no database of ours is rebuilt like one of another version.
            if (e.kind() != localdb::ErrorKind::NotADatabase) throw;
        }
        // Reached with another version or a file that is no database. Other database errors have
        // already left the function, so they do not cost the user the file.
        if (!ready) {
            // With another version the file is still open here and has to be closed before its
            // removal.
            if (db.isOpen()) db.close();
            localdb::removeDatabaseFile(path);
        }
    }
    if (!ready) {
        localdb::Database created = localdb::Database::create(path, localdb::kLangGeneral);
        createSchema(created);
        created.close();
        db = localdb::Database::open(path, localdb::OpenMode::ReadWrite);
    }
    db.execute("DELETE FROM GRUPPOPART");
}

}  // namespace modComune
