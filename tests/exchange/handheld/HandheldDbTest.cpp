/*
 * Checks the database layer that carries survey data between the handheld's SQLite files and the
 * station's transit database. The first tests create the tables in both forms and compare the
 * resulting layouts with literal catalogues. The later ones drive the sqll_ calls: open or create
 * by path, execute one statement at a time on the returned handle, fill a transit table from a
 * query, close. What those calls leave behind is mostly read back by another route, through SQLite
 * itself or the raw file header, after the handle is closed. Handle 0 means that an open failed,
 * and the reason is then read with sqll_lastError(0).
 */
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/handheld/DiskErrors.h"
#include "exchange/handheld/HandheldDb.h"
#include "exchange/handheld/modMainSchema.h"
#include "handheld/package/CardJournal.h"
#include "platform/core/Utf8.h"
#include "platform/localdb/LocalDb.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Column {
    std::string name, type;
    int pk;
};
using Layout = std::vector<std::pair<std::string, std::vector<Column>>>;

// Tables in creation order with their columns, read back through SQLite itself.
Layout sqliteLayout(const fs::path& file) {
    sqlite3* db = nullptr;
    // Read-only, so a missing file is reported here instead of being created empty and giving an
    // empty layout.
    EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Layout out;
    sqlite3_stmt* st = nullptr;
    // Table names are collected first with empty column lists, and the columns are filled in
    // afterwards, because the same statement variable serves both queries and has to be finalized
    // in between.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), {}});
    sqlite3_finalize(st);
    for (auto& [table, cols] : out) {
        sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            cols.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_int(st, 5)});
        sqlite3_finalize(st);
    }
    // A sound file answers with the single row "ok", a damaged one with descriptions of its
    // faults. Each layout read therefore also checks the file that the schema code wrote.
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Puts a layout into one string, a line per table, with a star after the type of a key column:
// "NORME: CODI_NORMA VARCHAR(3)*, DESCR VARCHAR(50),". One comparison then covers names, types,
// keys and the order of tables and columns, and the comma after the last column belongs to the
// expected text.
std::string describe(const Layout& l) {
    std::string s;
    for (const auto& [t, cols] : l) {
        s += t + ":";
        for (const auto& c : cols) s += " " + c.name + " " + c.type + (c.pk ? "*" : "") + ",";
        s += "\n";
    }
    return s;
}

// The same line format for a transit database, but with each type as the number of its DataType: a
// text of 50 is "DENO_COMU 10(50)", a long just "FOGLIO 4". Keys and indexes do not appear, so the
// test looks at those separately.
std::string describe(localdb::Database& db) {
    std::string s;
    for (const auto& name : db.tableDefs().names()) {
        const auto def = db.tableDefs().item(name);
        s += name + ":";
        for (const auto& f : def.fields) {
            s += " " + f.name + " " + std::to_string(static_cast<int>(f.type));
            // The size is written for text alone, since there it is a limit the table sets.
            if (f.type == localdb::DataType::Text) s += "(" + std::to_string(f.size) + ")";
            s += ",";
        }
        s += "\n";
    }
    return s;
}

TEST(HandheldSchema, SqliteFormsMatchTheCatalogue) {
    testing_support::TempDir dir;
    const auto main = dir.path() / "Pelagrino_ppc.db", comune = dir.path() / "db_comu.db";
    std::int32_t h = sqll_createdb(main);
    ASSERT_NE(h, 0);
    // The two arguments choose the form: a handle with a null database writes the SQLite tables, 0
    // with a database writes the transit ones.
    modMain::CreateMainDbTables(h, nullptr);
    // Closed before the layout is read, because sqliteLayout opens the file through a connection
    // of its own.
    sqll_closeDb(h);
    EXPECT_EQ(describe(sqliteLayout(main)),
              "COMUNI: COD_NAZIONALE VARCHAR(4)*, DENO_COMU VARCHAR(50), SIGLA_PROV VARCHAR(2),\n"
              "AGRONOMI: COD_AGRONOMO VARCHAR(11), NOME VARCHAR(50), PWD VARCHAR(10),\n");

    h = sqll_createdb(comune);
    modMain::CreateComuneDbTables(h, nullptr);
    sqll_closeDb(h);
    EXPECT_EQ(describe(sqliteLayout(comune)),
              "PART_DICH: ID_PART VARCHAR(15)*, COD_NAZIONALE VARCHAR(4), PROV VARCHAR(3), COMU VARCHAR(3), "
              "SEZI VARCHAR(1), FOGLIO INTEGER, PART VARCHAR(5), SUB VARCHAR(3), COORDX REAL, COORDY REAL, "
              "TIPO_LAVO VARCHAR(1), NUME_SCAR INTEGER, NUME_FOTO_RICH INTEGER, FLAG_LAVO VARCHAR(1), "
              "COD_AGRONOMO VARCHAR(11),\n"
              "UTIL_RILE: ID_PART VARCHAR(15)*, CODI_UTIL VARCHAR(3)*, STAT_COLT VARCHAR(3)*, COORDX REAL, "
              "COORDY REAL, NOTE VARCHAR(255),\n"
              "FAG_RILE: ID_PART VARCHAR(15)*, PROG_POLI INTEGER*, SEST_REGO VARCHAR(1), DIST_TRA_FILA INTEGER, "
              "DIST_SU_FILA INTEGER, NUME_NOCC INTEGER, NUME_NOCE INTEGER, NUME_MAND INTEGER, NUME_PIST INTEGER, "
              "NUME_CARR INTEGER, NUME_CAST INTEGER, NUME_ALTR INTEGER, FLAG_PROD VARCHAR(1), FLAG_ERBA VARCHAR(1),\n"
              "NORME_RILE: ID_PART VARCHAR(15)*, CODI_NORMA VARCHAR(3)*, VIOLAZIONE INTEGER,\n"
              "UTIL_DICH: ID_PART VARCHAR(15)*, CODI_UTIL VARCHAR(3)*, CODI_VARI VARCHAR(3)*, SUPE_DICH INTEGER,\n"
              "NORME: CODI_NORMA VARCHAR(3)*, DESCR VARCHAR(50),\n"
              "CODI_DICH: ELEG VARCHAR(1), CODI_UTIL VARCHAR(3)*, CODI_VARI VARCHAR(3)*, DESCR VARCHAR(150),\n"
              "CODI_RILE_UTIL: CODI_UTIL VARCHAR(3)*, DESCR VARCHAR(90), DESC_BREVE VARCHAR(10),\n"
              "CODI_RILE_VARI: CODI_UTIL VARCHAR(3)*, CODI_VARI VARCHAR(3)*, DESCR VARCHAR(25),\n")
        << "no photo record: only the handheld keeps it";
}

// Both sets of tables go into one transit file, where the SQLite form splits them between a main
// and a comune file. The transit form also adds FOTO_RILE and the CARICATO and DATA_LAV columns,
// and allows 18 characters in ID_PART where SQLite declares 15.
TEST(HandheldSchema, TransitFormsMatchTheCatalogue) {
    testing_support::TempDir dir;
    auto db = localdb::Database::create(dir.path() / "palmdb.mdb");
    modMain::CreateMainDbTables(0, &db);
    modMain::CreateComuneDbTables(0, &db);
    // 10 text, 4 long, 6 single, 7 double
    EXPECT_EQ(describe(db),
              "COMUNI: COD_NAZIONALE 10(4), DENO_COMU 10(50), SIGLA_PROV 10(2),\n"
              "AGRONOMI: COD_AGRONOMO 10(11), NOME 10(255), PWD 10(128),\n"
              "PART_DICH: ID_PART 10(18), COD_NAZIONALE 10(4), PROV 10(3), COMU 10(3), SEZI 10(1), FOGLIO 4, "
              "PART 10(5), SUB 10(5), COORDX 7, COORDY 7, TIPO_LAVO 10(1), NUME_SCAR 4, NUME_FOTO_RICH 4, "
              "FLAG_LAVO 10(1), COD_AGRONOMO 10(11), DATA_LAV 10(14), CARICATO 4,\n"
              "UTIL_RILE: ID_PART 10(18), CODI_UTIL 10(3), STAT_COLT 10(3), COORDX 7, COORDY 7, NOTE 10(255), "
              "CARICATO 4, DATA_LAV 10(14),\n"
              "FAG_RILE: ID_PART 10(18), PROG_POLI 4, SEST_REGO 10(1), DIST_TRA_FILA 10(255), DIST_SU_FILA 10(255), NUME_NOCC 10(255), "
              "NUME_NOCE 10(255), NUME_MAND 10(255), NUME_PIST 10(255), NUME_CARR 10(255), NUME_CAST 10(255), NUME_ALTR 10(255), FLAG_PROD 10(1), "
              "FLAG_ERBA 10(1), CARICATO 4, DATA_LAV 10(14),\n"
              "NORME_RILE: ID_PART 10(18), CODI_NORMA 10(3), VIOLAZIONE 10(255), CARICATO 4, DATA_LAV 10(14),\n"
              "FOTO_RILE: ID_PART 10(18), PROG_FOTO 4, FILENAME 10(25), DATA_LAV 10(14), COORDX 7, COORDY 7, "
              "ANGOLO 4, CARICATO 4, FOTOEFF 4,\n"
              "UTIL_DICH: ID_PART 10(18), CODI_UTIL 10(3), CODI_VARI 10(3), SUPE_DICH 4,\n"
              "NORME: CODI_NORMA 10(3), DESCR 10(50),\n"
              "CODI_DICH: ELEG 10(1), CODI_UTIL 10(3), CODI_VARI 10(3), DESCR 10(255),\n"
              "CODI_RILE_UTIL: CODI_UTIL 10(3), DESCR 10(255), DESC_BREVE 10(10),\n"
              "CODI_RILE_VARI: CODI_UTIL 10(3), CODI_VARI 10(3), DESCR 10(25),\n");
    const auto foto = db.tableDefs().item("FOTO_RILE");
    ASSERT_EQ(foto.indexes.size(), 1u);
    EXPECT_EQ(foto.indexes[0].name, "FOTO_RILE_IDX");
    // The index speeds up lookups by key but must not refuse a repeated one.
    EXPECT_FALSE(foto.indexes[0].unique);
    ASSERT_EQ(foto.indexes[0].fields.size(), 2u);
    EXPECT_EQ(foto.indexes[0].fields[1].name, "PROG_FOTO");
    // Duplicate keys: the transit form has no primary keys.
    db.execute("INSERT INTO PART_DICH (ID_PART) VALUES ('A1230007450ABC')");
    // execute throws DbError on a refusal, so merely getting past this second, identical insert is
    // the check.
    db.execute("INSERT INTO PART_DICH (ID_PART) VALUES ('A1230007450ABC')");
    // A table that exists already: the error reaches the caller.
    EXPECT_THROW(modMain::CreateMainDbTables(0, &db), localdb::DbError);
}

TEST(HandheldDb, PrimaryKeysRefuseDuplicatesAndKeepTheErrorText) {
    testing_support::TempDir dir;
    const std::int32_t h = sqll_createdb(dir.path() / "db_comu.db");
    modMain::CreateComuneDbTables(h, nullptr);
    EXPECT_EQ(sqll_execute(h, "INSERT INTO UTIL_RILE VALUES ('A1230007045ABC','S01','1',NULL,NULL,'x')"), 0);
    EXPECT_EQ(sqll_lastError(h), "");
    // UTIL_RILE is keyed by its first three columns together. They repeat the row above while the
    // coordinates and the note differ, so only the key can cause the refusal.
    EXPECT_NE(sqll_execute(h, "INSERT INTO UTIL_RILE VALUES ('A1230007045ABC','S01','1',1,2,'y')"), 0);
    EXPECT_NE(sqll_lastError(h).find("UNIQUE"), std::string::npos);
    EXPECT_NE(sqll_execute(h, "INSERT INTO NO_SUCH VALUES (1)"), 0);
    EXPECT_NE(sqll_lastError(h).find("NO_SUCH"), std::string::npos);
    // A 16-character key is kept whole in the SQLite form.
    EXPECT_EQ(sqll_execute(h, "INSERT INTO PART_DICH (ID_PART) VALUES ('A1230007450ABCDE')"), 0);
    // SQLite does not enforce the 15 in VARCHAR(15), so the 16 characters were accepted above. The
    // repeat has to come back with SQLite's own constraint code, not just some value other than 0.
    EXPECT_EQ(sqll_execute(h, "INSERT INTO PART_DICH (ID_PART) VALUES ('A1230007450ABCDE')"), SQLITE_CONSTRAINT);
    // A second statement in one call is refused as a whole instead of being dropped silently.
    EXPECT_NE(sqll_execute(h, "INSERT INTO PART_DICH (ID_PART) VALUES ('X1'); DELETE FROM PART_DICH"), 0);
    EXPECT_NE(sqll_lastError(h), "");
    // Blanks after the closing semicolon do not count as a second statement.
    EXPECT_EQ(sqll_execute(h, "INSERT INTO PART_DICH (ID_PART) VALUES ('X2');  "), 0);
    EXPECT_EQ(sqll_closeDb(h), 0);
    EXPECT_NE(sqll_execute(h, "SELECT 1"), 0);  // closed handle
}

// Each stored value as its type and bytes, read back through SQLite itself.
std::vector<std::string> storedRows(const fs::path& file) {
    // Expects a table named T. The first row of the statement test reads "text a'b | int 12 | real
    // 4609434218613702656 | real 4602678819172646912 | text x | text k1 | ": the column types
    // turned '12', '1.50' and '.5' into numbers, while the untyped E kept its text.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM T ORDER BY rowid", -1, &st, nullptr);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL: row += "null"; break;
            case SQLITE_INTEGER: row += "int " + std::to_string(sqlite3_column_int64(st, i)); break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st, i);
                std::uint64_t bits = 0;
                // The double is compared by its bits, since std::to_string writes six decimals and
                // would make 0.1 equal to 0.1000000001.
                std::memcpy(&bits, &d, sizeof bits);
                row += "real " + std::to_string(bits);
                break;
            }
            default: row += "text " + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
            row += " | ";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Row statements go through prepared inserts with their values bound; whatever their form, the
// rows stored are those SQLite stores for the statement text itself, and so are the refusals.
TEST(HandheldDb, RowStatementsStoreWhatSqliteStoresForTheirText) {
    testing_support::TempDir dir;
    // One column for each way SQLite converts a value on storing: to text, integer, real, or
    // whichever number fits, and for E, which has no type, not at all. The same literal may thus
    // be stored differently by position. F is the key that lets a repeated row be refused.
    const char* table = "CREATE TABLE T (A TEXT, B INTEGER, C REAL, D NUMERIC, E, F TEXT PRIMARY KEY)";
    const std::vector<std::string> statements = {
        "INSERT INTO T VALUES ('a''b', '12', '1.50', '.5', 'x', 'k1')",
        "INSERT INTO T VALUES (.5, -.5, 5., -0, 007, 'k2')",
        "INSERT INTO T VALUES (NULL, null, 9223372036854775807, -9223372036854775807, 480000.25, 'k3')",
        "insert into t values ( 1 , 'x' , 2.5 , '' , '''' , 'k4' ) ;",
        "INSERT INTO T VALUES ('\xC3\xA9\xE2\x82\xAC', 123456789012345.6, 1.0, 10, -1.25, 'k5')",
        "INSERT INTO T VALUES (0.1, 0.30000000000000004, 1.7976931348623157, 2.2250738585072014, 3.141592653589793, 'k6')",
        "INSERT INTO T VALUES (-0.0, 00.000, 12345678901234567890123, .000001, 99999999999999999999.5, 'k7')",
        "INSERT INTO T VALUES ('''', 'it''s', '''''', 'a''''b', '', 'k8')",
        // Forms left to SQLite as they stand.
        "INSERT INTO T VALUES (9223372036854775808, -9223372036854775808, 1e3, 0x10, 'a'||'b', 'k9')",
        "INSERT INTO T (F, A) VALUES ('k10', 'list')",
        "INSERT INTO T VALUES (1, 2, 3, 4, 5, 'k11'), (6, 7, 8, 9, 10, 'k12')",
        "INSERT INTO \"T\" VALUES (- 1, +2, 3 /* c */, 4, 5, 'k13')",
        // Refused alike: a key stored already, a count the table does not have, a missing table,
        // a literal SQLite does not read, an open text, a second statement.
        "INSERT INTO T VALUES (1, 2, 3, 4, 5, 'k1')",
        "INSERT INTO T VALUES (1, 2)",
        "INSERT INTO U VALUES (1, 2)",
        "INSERT INTO T VALUES (5abc, 2, 3, 4, 5, 'k14')",
        "INSERT INTO T VALUES ('open, 2, 3, 4, 5, 'k15')",
    };
    // Each statement runs twice, through sqll_execute into one file and straight through SQLite
    // into the other. The plain file supplies the expected codes, messages and rows, so none are
    // written out by hand.
    const fs::path through = dir.path() / "through.db", plain = dir.path() / "plain.db";
    const std::int32_t h = sqll_createdb(through);
    ASSERT_EQ(sqll_execute(h, table), 0);
    sqlite3* db = nullptr;
    sqlite3_open(plain.string().c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, table, nullptr, nullptr, nullptr), SQLITE_OK);
    for (const std::string& s : statements) {
        const int code = sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr);
        // On success sqlite3_errmsg gives "not an error" whereas sqll_lastError gives an empty
        // string, hence the separate case. The message has to be taken before the next call on db
        // replaces it.
        const std::string error = code == SQLITE_OK ? "" : sqlite3_errmsg(db);
        EXPECT_EQ(sqll_execute(h, s), code) << s;
        EXPECT_EQ(sqll_lastError(h), error) << s;
    }
    EXPECT_EQ(storedRows(through), storedRows(plain));
    // Twelve of the statements succeed and one of them stores both k11 and k12, which makes 13
    // rows; the last five store nothing. The count guards against two files that agree only
    // because both are empty.
    EXPECT_EQ(storedRows(through).size(), 13u);
    // The prepared insert of a table follows the table made anew.
    const std::string again = std::string("DROP TABLE T; ") + table + "; INSERT INTO T VALUES ('new', 1, 2, 3, 4, 'k1')";
    // sqlite3_exec runs all three statements of the string in turn. sqll_execute takes a single
    // statement, so the other file needs three calls for the same work.
    ASSERT_EQ(sqlite3_exec(db, again.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqll_execute(h, "DROP TABLE T"), 0);
    EXPECT_EQ(sqll_execute(h, table), 0);
    // Key k1 was stored in the dropped table. It is accepted again only if the insert goes to the
    // new one.
    EXPECT_EQ(sqll_execute(h, "INSERT INTO T VALUES ('new', 1, 2, 3, 4, 'k1')"), 0);
    sqlite3_close(db);
    EXPECT_EQ(sqll_closeDb(h), 0);
    EXPECT_EQ(storedRows(through), storedRows(plain));
    EXPECT_EQ(storedRows(through).size(), 1u);
}

TEST(HandheldDb, CreateOpensNewExistingOrFailsCleanly) {
    testing_support::TempDir dir;
    // New file: an empty database.
    std::int32_t h = sqll_createdb(dir.path() / "new.db");
    ASSERT_NE(h, 0);
    EXPECT_EQ(sqll_execute(h, "CREATE TABLE T (A VARCHAR(3))"), 0);
    EXPECT_EQ(sqll_execute(h, "INSERT INTO T VALUES ('abc')"), 0);
    sqll_closeDb(h);
    // Existing file: opened with its rows, readable through a fill.
    h = sqll_createdb(dir.path() / "new.db");
    ASSERT_NE(h, 0);
    auto mdb = localdb::Database::create(dir.path() / "t.mdb");
    mdb.execute("CREATE TABLE T (A TEXT(3))");
    // The result is the number of rows copied, here the one stored before the file was closed and
    // reopened.
    EXPECT_EQ(sqll_fill_mdbtable(h, "SELECT * FROM T", "T", dir.path() / "t.mdb"), 1);
    sqll_closeDb(h);
    // A missing folder, or a file that is not a database.
    EXPECT_EQ(sqll_createdb(dir.path() / "missing" / "x.db"), 0);
    // A failed open must not create the folder on the way.
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    std::ofstream(dir.path() / "text.db") << "this is not a database file at all, just some text to read\n";
    EXPECT_EQ(sqll_createdb(dir.path() / "text.db"), 0);
    // A failed open returns no handle to ask, so its error is kept under handle 0.
    EXPECT_NE(sqll_lastError(0).find("not a database"), std::string::npos) << sqll_lastError(0);
    // A returned card damaged in the middle is refused at the open, before any read of its rows.
    h = sqll_createdb(dir.path() / "card.db");
    sqll_execute(h, "CREATE TABLE T (N INTEGER PRIMARY KEY, V TEXT)");
    // 400 rows of 150 characters make some 60,000 bytes, so the middle of the file falls among the
    // table's pages, well away from the header that identifies it as a database.
    sqll_execute(h, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                    "INSERT INTO T SELECT i, printf('%.150c', 'a') FROM n");
    sqll_closeDb(h);
    testing_support::spoilMiddle(dir.path() / "card.db");
    EXPECT_EQ(sqll_createdb(dir.path() / "card.db"), 0);
    EXPECT_NE(sqll_lastError(0).find("corrupt"), std::string::npos) << sqll_lastError(0);
    h = sqll_createdb(dir.path() / "new.db");
    ASSERT_NE(h, 0);
    // A successful open clears the error left by the failed one before it.
    EXPECT_EQ(sqll_lastError(0), "");
    sqll_closeDb(h);
}

TEST(HandheldDb, FillMapsColumnsByNameAndKeepsText) {
    testing_support::TempDir dir;
    const auto comune = dir.path() / "db_comu.db";
    // Takes in both kinds of quote and letters of more than one byte, which a fill that pasted
    // values into SQL text or converted the encoding could spoil.
    const std::string note = "l'uliveto \xC3\x9E citt\xC3\xA0 \"x\"";  // quote, U+00DE, accented letter
    testing_support::makeComuneDb(
        comune, {{"UTIL_RILE", {{"A1230007045_", "S01", "2", testing_support::kNull, testing_support::kNull, note},
                                {"A1230007046_", "S02", "1", "512345.25", "4923456.5", "b"}}},
                 {"PART_DICH", {testing_support::partDichRow("A123", 7, "45", "", "E", 1, 1.5, 2.5)}}});
    auto mdb = localdb::Database::create(dir.path() / "palmdb.mdb");
    modMain::CreateMainDbTables(0, &mdb);
    modMain::CreateComuneDbTables(0, &mdb);
    const std::int32_t h = sqll_createdb(comune);
    EXPECT_EQ(sqll_fill_mdbtable(h, "SELECT * FROM UTIL_RILE", "UTIL_RILE", mdb.name()), 2);
    // Columns in another order, one the table lacks.
    EXPECT_EQ(sqll_fill_mdbtable(h, "SELECT FLAG_LAVO, 1 AS NOT_THERE, ID_PART, COORDX FROM PART_DICH", "part_dich",
                                 mdb.name()),
              1);
    // A failed fill gives -1, which keeps it apart from any count of rows copied. The bad query
    // here and the missing target table below are both reported this way.
    EXPECT_EQ(sqll_fill_mdbtable(h, "SELECT * FROM NOPE", "UTIL_RILE", mdb.name()), -1);
    EXPECT_FALSE(sqll_lastError(h).empty());
    EXPECT_EQ(sqll_fill_mdbtable(h, "SELECT * FROM UTIL_RILE", "NOPE", mdb.name()), -1);
    sqll_closeDb(h);

    auto rs = mdb.openRecordset("SELECT * FROM UTIL_RILE ORDER BY ID_PART", localdb::RecordsetType::ForwardOnly);
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.field("NOTE").toString(), note);
    EXPECT_TRUE(rs.field("COORDX").isNull());
    // CARICATO and DATA_LAV exist only in the transit form, so the fill has nothing for them and
    // leaves them null, not zero or empty.
    EXPECT_TRUE(rs.field("CARICATO").isNull());
    EXPECT_TRUE(rs.field("DATA_LAV").isNull());
    rs.moveNext();
    EXPECT_DOUBLE_EQ(rs.field("COORDX").toDouble(), 512345.25);
    EXPECT_EQ(rs.field("STAT_COLT").toString(), "1");
    auto part = mdb.openRecordset("SELECT * FROM PART_DICH", localdb::RecordsetType::ForwardOnly);
    // The key is A123, the 7 padded to 0007, then 45 and an underscore. Finding it under ID_PART
    // shows that columns are matched by name, as the query gave it third, after a column the table
    // lacks.
    EXPECT_EQ(part.field("ID_PART").toString(), "A123000745_");
    EXPECT_EQ(part.field("FLAG_LAVO").toString(), "N");
    EXPECT_DOUBLE_EQ(part.field("COORDX").toDouble(), 1.5);
    // TIPO_LAVO was not in the query's column list, so it stays null.
    EXPECT_TRUE(part.field("TIPO_LAVO").isNull());
}

// A value too wide for the transit table fails the fill, and the error names the field and the
// parcel and quotes only the value's start, on one line, with its length.
TEST(HandheldDb, AValueTooWideForTheTransitIsNamedNotQuotedWhole) {
    testing_support::TempDir dir;
    const auto comune = dir.path() / "db_comu.db";
    const std::string id = "A1230007045_";
    // Ten single-byte characters and then 300 letters of two bytes: 310 characters in 610 bytes,
    // over the 255 that NOTE can hold in the transit table. The message must therefore say 310,
    // and a cut at an odd byte among the letters would leave half of one.
    std::string accented = "riga uno\r\n";  // a line end, then letters of two bytes, never cut inside one
    for (int i = 0; i < 300; ++i) accented += "\xC3\xA0";
    for (const std::string& note : {std::string(4 * 1024 * 1024, 'x'), accented}) {
        SCOPED_TRACE(note.size());
        // Both rounds use the same file names, so the first round's databases go before new ones
        // are made. Removing a file that is not there yet is no error.
        std::filesystem::remove(comune);
        testing_support::makeComuneDb(
            comune, {{"UTIL_RILE", {{id, "S01", "2", testing_support::kNull, testing_support::kNull, note}}}});
        std::filesystem::remove(dir.path() / "palmdb.mdb");
        auto mdb = localdb::Database::create(dir.path() / "palmdb.mdb");
        modMain::CreateComuneDbTables(0, &mdb);
        const std::int32_t h = sqll_createdb(comune);
        EXPECT_EQ(sqll_fill_mdbtable(h, "SELECT * FROM UTIL_RILE", "UTIL_RILE", mdb.name()), -1);
        // Copied before the close, as the message is looked up by the open handle.
        const std::string error = sqll_lastError(h);
        sqll_closeDb(h);
        // The four million characters of the first note must not reach the message. The failure
        // text is cut as well, so that a broken limit does not flood the test output.
        EXPECT_LT(error.size(), 400u) << error.substr(0, 400);
        EXPECT_NE(error.find("NOTE = \""), std::string::npos) << error;
        EXPECT_NE(error.find("ID_PART = \"" + id + "\""), std::string::npos) << error;
        EXPECT_NE(error.find("(" + std::to_string(core::utf8::length(note)) + " caratteri)"), std::string::npos) << error;
        EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
        // Fails if the quoted start ends in the middle of a two-byte letter.
        EXPECT_TRUE(core::utf8::isValid(error)) << error;
    }
}

}  // namespace

namespace {

// The header's application id and file change counter (one more for each committed write).
std::pair<std::uint32_t, std::uint32_t> markAndCommits(const fs::path& file) {
    // Reads the 100-byte SQLite header straight from the file, since opening it through the sqll_
    // calls could change what is being checked. The array starts zeroed, so a missing or shorter
    // file gives zeros for whatever could not be read.
    std::ifstream in(file, std::ios::binary);
    unsigned char h[100] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    const auto at = [&](int i) {
        // SQLite stores these numbers with the highest byte first: 0, 0, 0, 1 at offset 24 is one
        // commit. The bytes are widened to unsigned before the shift, because a byte of 128 or
        // more shifted by 24 would not fit an int.
        return std::uint32_t(h[i]) << 24 | std::uint32_t(h[i + 1]) << 16 | std::uint32_t(h[i + 2]) << 8 | h[i + 3];
    };
    return {at(68), at(24)};
}

// A build's rows of one file: BEGIN, a table, rows, and COMMIT or ROLLBACK.
void buildRows(std::int32_t h, int rows, const char* end) {
    // A failed ASSERT in here leaves only this helper; the calling test goes on to its own checks.
    ASSERT_EQ(sqll_execute(h, "BEGIN"), 0) << sqll_lastError(h);
    ASSERT_EQ(sqll_execute(h, "CREATE TABLE T (N INTEGER PRIMARY KEY, V TEXT)"), 0) << sqll_lastError(h);
    for (int i = 1; i <= rows; ++i)
        ASSERT_EQ(sqll_execute(h, "INSERT INTO T VALUES (" + std::to_string(i) + ", '" + std::string(200, 'v') + "')"), 0)
            << sqll_lastError(h);
    // A null end leaves the transaction open, which is how the killed build stops halfway.
    if (end) ASSERT_EQ(sqll_execute(h, end), 0) << sqll_lastError(h);
}

}  // namespace

// The station's mark goes into the transaction of the file's rows: one commit a file. A build
// rolled back, or killed before its commit, still leaves the file marked once it is written, and
// a database the station did not create (rows already there) is never marked.
TEST(HandheldDb, TheMarkIsCommittedWithTheRows) {
    testing_support::TempDir dir;
    const std::uint32_t mark = static_cast<std::uint32_t>(CardJournal::kStationMark);
    {
        const fs::path f = dir.path() / "built.db";
        const std::int32_t h = sqll_createdb(f);
        buildRows(h, 3, "COMMIT");
        sqll_closeDb(h);
        // The counter is the real check: a mark committed apart from the rows would make it 2.
        EXPECT_EQ(markAndCommits(f), std::make_pair(mark, 1u)) << "mark and rows in one commit";
    }
    {
        const fs::path f = dir.path() / "rolledback.db";
        std::int32_t h = sqll_createdb(f);
        buildRows(h, 3, "ROLLBACK");
        sqll_closeDb(h);
        EXPECT_EQ(mark, markAndCommits(f).first) << "closed unwritten, still marked";
        // The second build opens a file that is already marked and holds no table T, since the
        // rollback took it away. Creating T again therefore succeeds, and the mark must outlast
        // the new commit.
        h = sqll_createdb(f);
        buildRows(h, 2, "COMMIT");
        sqll_closeDb(h);
        EXPECT_EQ(mark, markAndCommits(f).first);
    }
    {
        // Killed inside its first save, with pages already in the file and a hot journal beside it.
        const fs::path f = dir.path() / "killed.db";
        // A separate process is needed because the build has to end without any close or rollback,
        // and _exit gives that by running no destructors or exit handlers.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::int32_t h = sqll_createdb(f);
            // With room for about two pages in memory, SQLite must write changed pages to the file
            // before any commit, and it saves the journal first. The 400 rows of 200 characters,
            // about 80,000 bytes, far exceed that.
            sqll_execute(h, "PRAGMA cache_size = 2");
            buildRows(h, 400, nullptr);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Proves that the child really stopped mid-transaction; without the journal the rest of
        // the block would test an ordinary new file.
        ASSERT_TRUE(fs::exists(f.string() + "-journal"));
        const std::int32_t h = sqll_createdb(f);
        ASSERT_NE(h, 0) << sqll_lastError(0);
        // SQLite uses the leftover journal to undo the half-written pages. CREATE TABLE T would
        // fail here if the killed build's table were still present.
        buildRows(h, 2, "COMMIT");
        sqll_closeDb(h);
        EXPECT_EQ(mark, markAndCommits(f).first);
    }
    {
        const fs::path f = dir.path() / "theirs.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE X (A)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const std::int32_t h = sqll_createdb(f);
        buildRows(h, 1, "COMMIT");
        sqll_closeDb(h);
        // 0 is the application id SQLite gives a file when nobody sets one, so writing T through
        // the station's calls has left the other creator's header alone.
        EXPECT_EQ(0u, markAndCommits(f).first);
    }
}

// A full disk is said in Italian, whichever statement meets it; other refusals keep SQLite's words.
TEST(HandheldDb, AFullDiskIsSaidInItalian) {
    testing_support::TempDir dir;
    const std::int32_t h = sqll_createdb(dir.path() / "full.db");
    ASSERT_EQ(sqll_execute(h, "CREATE TABLE T (N INTEGER PRIMARY KEY, V TEXT)"), 0);
    // Imitates a full disk without filling one. The schema and T's first page already take two of
    // the three pages, so rows of 500 characters run out of room long before the 200th.
    ASSERT_EQ(sqll_execute(h, "PRAGMA max_page_count = 3"), 0);
    ASSERT_EQ(sqll_execute(h, "BEGIN"), 0);
    std::int32_t code = 0;
    for (int i = 1; i <= 200 && code == 0; ++i)
        code = sqll_execute(h, "INSERT INTO T VALUES (" + std::to_string(i) + ", '" + std::string(500, 'v') + "')");
    EXPECT_EQ(SQLITE_FULL, code);
    EXPECT_EQ("spazio esaurito sul disco", sqll_lastError(h));
    // The result is not checked, because SQLite may already have rolled the transaction back by
    // itself when space ran out, and ROLLBACK then reports that none is active.
    sqll_execute(h, "ROLLBACK");
    // An INSERT fed by a SELECT has no list of values to bind as the row inserts above do, yet it
    // must give the same code and the same words.
    EXPECT_EQ(SQLITE_FULL, sqll_execute(h, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                                           "INSERT INTO T SELECT i, printf('%.500c', 'v') FROM n"));
    EXPECT_EQ("spazio esaurito sul disco", sqll_lastError(h));
    EXPECT_NE(0, sqll_execute(h, "INSERT INTO NOWHERE VALUES (1)"));
    EXPECT_NE(std::string::npos, sqll_lastError(h).find("no such table")) << sqll_lastError(h);
    sqll_closeDb(h);
    // The same sentence has to come from a system error code, where no SQLite statement is
    // involved.
    EXPECT_EQ("spazio esaurito sul disco", DiskErrors::Text(std::make_error_code(std::errc::no_space_on_device)));
}
