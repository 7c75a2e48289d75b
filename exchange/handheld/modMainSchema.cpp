#include "exchange/handheld/modMainSchema.h"

#include "exchange/handheld/HandheldDb.h"
#include "handheld/package/HandheldSchema.h"
#include "platform/localdb/LocalDb.h"

namespace modMain {

namespace {

void runSqlite(std::int32_t handle, std::span<const char* const> statements) {
    for (const char* s : statements) sqll_execute(handle, s);
}

void runTransit(localdb::Database& db, std::initializer_list<const char*> statements, localdb::Execute options) {
    for (const char* s : statements) db.execute(s, options);
}

// The transit forms of the survey tables, shared by the download and the return. FAG_RILE's
// planting distances and species fields and NORME_RILE's violation are kept as the handheld keeps
// them, a number or a text as typed ("4.5", "120P", "pero", "12abc"): every value the handheld
// accepts, and the server keeps, goes down and comes back unchanged.
constexpr const char* kSurveyTables[3] = {
    "CREATE TABLE UTIL_RILE (ID_PART TEXT(18), CODI_UTIL TEXT(3), STAT_COLT TEXT(3), COORDX DOUBLE, COORDY DOUBLE, "
    "[NOTE] TEXT(255), CARICATO LONG, DATA_LAV TEXT(14))",
    "CREATE TABLE FAG_RILE (ID_PART TEXT(18), PROG_POLI INTEGER, SEST_REGO TEXT(1), DIST_TRA_FILA TEXT(255), "
    "DIST_SU_FILA TEXT(255), NUME_NOCC TEXT(255), NUME_NOCE TEXT(255), NUME_MAND TEXT(255), NUME_PIST TEXT(255), "
    "NUME_CARR TEXT(255), NUME_CAST TEXT(255), NUME_ALTR TEXT(255), FLAG_PROD TEXT(1), FLAG_ERBA TEXT(1), "
    "CARICATO LONG, DATA_LAV TEXT(14))",
    "CREATE TABLE NORME_RILE (ID_PART TEXT(18), CODI_NORMA TEXT(3), VIOLAZIONE TEXT(255), CARICATO LONG, "
    "DATA_LAV TEXT(14))",
};

}  // namespace

std::span<const char* const> TransitSurveyTables() { return kSurveyTables; }

void CreateMainDbTables(std::int32_t handle, localdb::Database* db) {
    if (!db) {
        runSqlite(handle, HandheldSchema::MainDbTables());
        return;
    }
    runTransit(*db, {
        "CREATE TABLE COMUNI (COD_NAZIONALE TEXT(4), DENO_COMU TEXT(50), SIGLA_PROV TEXT(2))",
        // PWD holds the stored (hashed) form of the password, longer than the 10 characters of a
        // password in the clear; NOME is as wide as the download's.
        "CREATE TABLE AGRONOMI (COD_AGRONOMO TEXT(11), NOME TEXT(255), PWD TEXT(128))",
    }, localdb::Execute::FailOnError);
}

void CreateComuneDbTables(std::int32_t handle, localdb::Database* db) {
    if (!db) {
        // No photo record: only the handheld keeps it (handheld/package/PhotoRecord.h).
        runSqlite(handle, HandheldSchema::ComuneDbTables());
        return;
    }
    // The parcel key columns are as wide as the server's: PARTICELLA 5 and SUB 5 characters
    // (a sub "00000" occurs), so ID_PART takes 4 + 4 + 5 + 5 = 18 and every key the server can
    // hold reaches the station whole. The parcel point is
    // DOUBLE, as in the SQLite form: a 4-byte REAL would send 512345.123 as 512345.125.
    runTransit(*db, {
        "CREATE TABLE PART_DICH (ID_PART TEXT(18), COD_NAZIONALE TEXT(4), PROV TEXT(3), COMU TEXT(3), SEZI TEXT(1), "
        "FOGLIO INTEGER, PART TEXT(5), SUB TEXT(5), COORDX DOUBLE, COORDY DOUBLE, TIPO_LAVO TEXT(1), NUME_SCAR INTEGER, "
        "NUME_FOTO_RICH INTEGER, FLAG_LAVO TEXT(1), COD_AGRONOMO TEXT(11), DATA_LAV TEXT(14), CARICATO LONG)",
        kSurveyTables[0],
        kSurveyTables[1],
        kSurveyTables[2],
        "CREATE TABLE FOTO_RILE (ID_PART TEXT(18), PROG_FOTO LONG, FILENAME TEXT(25), DATA_LAV TEXT(14), "
        "COORDX DOUBLE, COORDY DOUBLE, ANGOLO LONG, CARICATO LONG, FOTOEFF LONG)",
        "CREATE INDEX FOTO_RILE_IDX ON FOTO_RILE (ID_PART, PROG_FOTO)",
        "CREATE TABLE UTIL_DICH (ID_PART TEXT(18), CODI_UTIL TEXT(3), CODI_VARI TEXT(3), SUPE_DICH INTEGER)",
        "CREATE TABLE NORME (CODI_NORMA TEXT(3), DESCR TEXT(50))",
        // The code descriptions as wide as the download's (the server's 255 characters).
        "CREATE TABLE CODI_DICH (ELEG TEXT(1), CODI_UTIL TEXT(3), CODI_VARI TEXT(3), DESCR TEXT(255))",
        "CREATE TABLE CODI_RILE_UTIL (CODI_UTIL TEXT(3), DESCR TEXT(255), DESC_BREVE TEXT(10))",
        "CREATE TABLE CODI_RILE_VARI (CODI_UTIL TEXT(3), CODI_VARI TEXT(3), DESCR TEXT(25))",
    }, localdb::Execute::NoOptions);
}

}  // namespace modMain
