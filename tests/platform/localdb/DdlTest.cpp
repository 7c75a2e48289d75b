// Jet DDL as the programs write it, the checks it leaves on the columns and table definitions.
#include <sqlite3.h>

#include "tests/platform/localdb/LocalDbTestSupport.h"

using namespace localdb;
using namespace localdb_test;
using core::Variant;

namespace {

// Run in this order, as each index needs its table. Together they cover index names reused on
// several tables, an index named like its table, lower-case keywords, a bracketed column name and
// a closing semicolon.
const char* const kDeclarations[] = {
    "CREATE TABLE LISTAPART(TAVOLA LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), ROWNUM COUNTER)",
    "CREATE INDEX CATA ON LISTAPART(COD_NAZIONALE, FOGLIO, PARTICELLA, SUB) WITH PRIMARY",
    "CREATE TABLE GRUPPOPART(COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), ROWNUM COUNTER)",
    "CREATE INDEX CATAGRUPPO ON GRUPPOPART(COD_NAZIONALE, FOGLIO, PARTICELLA, SUB) WITH PRIMARY",
    "CREATE TABLE FOGLI(ID COUNTER, COD_NAZIONALE TEXT(4), FOGLIO LONG, ALLEGATO TEXT(1), SVILUPPO TEXT(1), "
    "TAVOLA LONG, NUMIMPORT LONG, FILTRO BYTE, TIPO TEXT(1))",
    "CREATE INDEX ID ON FOGLI(ID) WITH PRIMARY",
    "CREATE INDEX CATA ON FOGLI(COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO)",
    "CREATE INDEX TAVO ON FOGLI(COD_NAZIONALE, TAVOLA)",
    "CREATE INDEX TODEL ON FOGLI(NUMIMPORT)",
    "CREATE TABLE PARTFOG(ID COUNTER, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), PART BYTE, TAVOLA LONG)",
    "CREATE TABLE PARTTMP(PARTICELLA TEXT(5), SUB TEXT(3))",
    "CREATE TABLE STRVALUES(VALORE TEXT(255),INDICE LONG,TIPO BYTE)",
    "CREATE INDEX RICERCA ON STRVALUES(TIPO, VALORE)",
    "CREATE TABLE PARTICELLE(PKPART LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3))",
    "CREATE UNIQUE INDEX PART ON PARTICELLE(PKPART)",
    "CREATE UNIQUE INDEX PARTCAT ON PARTICELLE(COD_NAZIONALE, FOGLIO, PARTICELLA, SUB)",
    "CREATE TABLE PARTUNIMM(PKPART LONG, UNIMM LONG)",
    "CREATE UNIQUE INDEX PARTUNIMM ON PARTUNIMM(PKPART, UNIMM)",
    "create table keboflap(SESSIONE byte,COD_EDIF byte,FLAG_RICH byte,DESCR1 TEXT(30),DESCR2 TEXT(30),DESCR3 TEXT(30))",
    "CREATE TABLE KEBOCODS_ELEG(COD_ELE LONG NOT NULL,DESCRIZIONE TEXT(200) NOT NULL, COD_EDIF LONG NOT NULL)",
    "CREATE TABLE KEBOCODS_UTIL(COD_UTIL LONG NOT NULL,descrizione TEXT(200) NOT NULL)",
    "CREATE TABLE KEBOCODS_VARI(COD_VARI long NOT NULL,DESCRIZIONE TEXT(255) NOT NULL)",
    "CREATE TABLE KEBOCODS_ELVA(COD_ELE LONG NOT NULL,COD_UTIL LONG NOT NULL,COD_VARI LONG NOT NULL)",
    "CREATE INDEX DELE ON KEBOCODS_ELEG(COD_ELE) WITH PRIMARY",
    "CREATE INDEX DUTI ON KEBOCODS_UTIL(COD_UTIL) WITH PRIMARY",
    "CREATE INDEX DVAR ON KEBOCODS_VARI(COD_VARI) WITH PRIMARY;",
    "CREATE TABLE UIU(PKID_UIU LONG, CLASSE TEXT(2), [NOTE] TEXT(255), COORDX DOUBLE, COORDY REAL, FLAG SHORT, OK YESNO, TESTO MEMO)",
};

}  // namespace

// SQLite keeps a single set of names for the tables and indexes of a database, while here CATA
// exists on two tables and PARTUNIMM is both a table and its index. The test checks that each
// table definition still shows the names as declared.
TEST_F(LocalDbTest, RunsTheProgramsDdlWithPerTableIndexNames) {
    auto db = fresh();
    // The statement is printed on failure, and the assertion stops there because everything below
    // relies on the whole schema.
    for (const char* sql : kDeclarations) ASSERT_EQ(errorOf([&] { db.execute(sql); }), 0) << sql;

    auto defs = db.tableDefs();
    EXPECT_TRUE(defs.exists("fogli"));
    // The table that keeps the index names is internal and must stay out of the listed
    // definitions.
    EXPECT_FALSE(defs.exists("localdb_indexes"));
    TableDef fogli = defs.item("FOGLI");
    // ID, CATA, TAVO and TODEL, listed in the order they were created.
    ASSERT_EQ(fogli.indexes.size(), 4u);
    EXPECT_EQ(fogli.indexes[0].name, "ID");
    EXPECT_TRUE(fogli.indexes[0].primary);
    // WITH PRIMARY implies unique, although the statement does not say so.
    EXPECT_TRUE(fogli.indexes[0].unique);
    EXPECT_EQ(fogli.indexes[1].name, "CATA");
    EXPECT_FALSE(fogli.indexes[1].unique);
    ASSERT_EQ(fogli.indexes[1].fields.size(), 4u);
    EXPECT_EQ(fogli.indexes[1].fields[2].name, "ALLEGATO");
    EXPECT_EQ(fogli.fields[0].attributes & attr::AutoIncrField, attr::AutoIncrField);
    // For text columns the size is the declared number of characters, here TEXT(1).
    EXPECT_EQ(fogli.fields[3].size, 1);
    EXPECT_EQ(fogli.fields[7].type, DataType::Byte);
    EXPECT_EQ(defs.item("LISTAPART").indexes.at(0).name, "CATA");
    EXPECT_EQ(defs.item("PARTUNIMM").indexes.at(0).name, "PARTUNIMM");
    EXPECT_TRUE(defs.item("KEBOCODS_ELEG").fields[1].required);
    EXPECT_TRUE(defs.item("KEBOCODS_VARI").indexes.at(0).primary);
    // The stored query of the crop tables, with its nested joins, runs as written.
    db.createQueryDef("KEBOCODS_VIEW",
                      "SELECT KEBOCODS_ELEG.COD_ELE, KEBOCODS_UTIL.COD_UTIL, KEBOCODS_VARI.COD_VARI, KEBOCODS_ELEG.DESCRIZIONE AS "
                      "DESCRIZIONE_ELE, KEBOCODS_UTIL.DESCRIZIONE AS DESCRIZIONE_UTIL, KEBOCODS_VARI.DESCRIZIONE AS DESCRIZIONE_VARI, "
                      "KEBOCODS_ELEG.COD_EDIF FROM KEBOCODS_VARI INNER JOIN ((KEBOCODS_UTIL INNER JOIN KEBOCODS_ELVA ON "
                      "KEBOCODS_UTIL.COD_UTIL = KEBOCODS_ELVA.COD_UTIL) INNER JOIN KEBOCODS_ELEG ON KEBOCODS_ELVA.COD_ELE = "
                      "KEBOCODS_ELEG.COD_ELE) ON KEBOCODS_VARI.COD_VARI = KEBOCODS_ELVA.COD_VARI");
    // One row in each table, tied together by the link row (1, 2, 3), so the nested joins must
    // give exactly one line.
    db.execute("INSERT INTO KEBOCODS_ELEG VALUES (1, 'e', 7)");
    db.execute("INSERT INTO KEBOCODS_UTIL VALUES (2, 'u')");
    db.execute("INSERT INTO KEBOCODS_VARI VALUES (3, 'v')");
    db.execute("INSERT INTO KEBOCODS_ELVA VALUES (1, 2, 3)");
    EXPECT_EQ(rows(db, "SELECT DESCRIZIONE_ELE, DESCRIZIONE_UTIL, DESCRIZIONE_VARI, COD_EDIF FROM KEBOCODS_VIEW"), "e|u|v|7");
    TableDef uiu = defs.item("uiu");
    // The brackets only quote the name and are not part of it.
    EXPECT_EQ(uiu.fields[2].name, "NOTE");
    // The declared words map to Jet's types: REAL is Single, not a double, and SHORT is Integer,
    // not Long.
    EXPECT_EQ(uiu.fields[4].type, DataType::Single);
    EXPECT_EQ(uiu.fields[5].type, DataType::Integer);
    EXPECT_EQ(uiu.fields[6].type, DataType::Boolean);
    EXPECT_EQ(uiu.fields[7].type, DataType::Memo);

    // An index name belongs to its table: a second one on the same table is refused.
    EXPECT_TRUE(defs.hasIndex("fogli", "cata"));
    EXPECT_FALSE(defs.hasIndex("KEBOCODS_ELEG", "CATA"));
    EXPECT_FALSE(defs.hasIndex("NOSUCH", "CATA"));
    // SQLite names the indexes it makes for its own constraints this way. Asking for one on the
    // internal table must also answer no.
    EXPECT_FALSE(defs.hasIndex("localdb_indexes", "sqlite_autoindex_localdb_indexes_1"));
    EXPECT_EQ(errorOf([&] { db.execute("CREATE INDEX CATA ON FOGLI(TAVOLA)"); }), err::IndexExists);
    // The name ID2 is free, so the refusal comes from the primary index FOGLI already has.
    EXPECT_EQ(errorOf([&] { db.execute("CREATE INDEX ID2 ON FOGLI(TAVOLA) WITH PRIMARY"); }), err::PrimaryKeyExists);
    // Differs from FOGLI only in case, which does not make it another table.
    EXPECT_EQ(errorOf([&] { db.execute("CREATE TABLE fogli(X LONG)"); }), err::TableExists);
    EXPECT_EQ(errorOf([&] { db.execute("CREATE TABLE T(X CURRENCY)"); }), err::DdlSyntax);
    EXPECT_EQ(errorOf([&] { db.execute("CREATE INDEX X ON NOSUCH(A)"); }), err::NoSuchObject);

    // DROP TABLE takes its indexes with it; the other table's CATA stays.
    db.execute("DROP TABLE LISTAPART");
    EXPECT_FALSE(db.tableDefs().exists("LISTAPART"));
    EXPECT_EQ(errorOf([&] { db.execute("DROP TABLE LISTAPART"); }), err::TableNotFound);
    // Creating the table and its CATA again would fail with IndexExists if the drop had left the
    // old index name behind.
    db.execute("CREATE TABLE LISTAPART(COD_NAZIONALE TEXT(4))");
    db.execute("CREATE INDEX CATA ON LISTAPART(COD_NAZIONALE)");
    EXPECT_EQ(db.tableDefs().item("FOGLI").indexes.size(), 4u);
    // The table has to be named, since CATA alone would also fit the index on FOGLI.
    db.execute("DROP INDEX CATA ON LISTAPART");
    EXPECT_TRUE(db.tableDefs().item("LISTAPART").indexes.empty());
}

// Each row: column type, value written by a statement literal, by a record set, and the outcome of each.
struct WriteCase {
    // Pasted into CREATE TABLE as it stands, so it may carry a constraint such as NOT NULL.
    const char* type;
    // SQL text, quotes included. The form x'01' is a blob, which no numeric column accepts.
    const char* literal;
    Variant value;
    int statementError;  // 0: stored
    int recordsetError;
    // Left empty in rows whose record-set write fails, where it is not compared.
    const char* stored;  // what reads back after the record-set write
};

TEST_F(LocalDbTest, EnforcesJetTypesOnStatementAndRecordsetWrites) {
    // The two ways of writing differ on purpose. A statement refuses 12.5 for a LONG, while a
    // record set converts first and rounds halves to the even number: 12.5 gives 12 and 13.5 gives
    // 14. A number out of range is a conversion error in a statement but an overflow in a record
    // set. REAL keeps single precision, whose steps at this size are 0.125, so 1512345.67 reads
    // back as 1512345.625.
    const WriteCase cases[] = {
        {"TEXT(15)", "'1234567890123456'", Variant("1234567890123456"), err::FieldTooSmall, err::FieldTooSmall, ""},
        {"TEXT(15)", "'123456789012345'", Variant("123456789012345"), 0, 0, "123456789012345"},
        {"TEXT(3)", "'àèì'", Variant("àèì"), 0, 0, "àèì"},  // characters, not bytes
        {"TEXT(2)", "'àèì'", Variant("àèì"), err::FieldTooSmall, err::FieldTooSmall, ""},
        {"BYTE", "256", Variant(256), err::ConversionError, err::NumericOverflow, ""},
        {"BYTE", "-1", Variant(-1), err::ConversionError, err::NumericOverflow, ""},
        {"BYTE", "255", Variant(255), 0, 0, "255"},
        {"LONG", "12.5", Variant(12.5), err::ConversionError, 0, "12"},
        {"LONG", "13.5", Variant("13.5"), err::ConversionError, 0, "14"},
        {"LONG", "'12'", Variant("12"), 0, 0, "12"},
        {"LONG", "'abc'", Variant("abc"), err::ConversionError, err::ConversionError, ""},
        {"LONG", "2147483648", Variant(2147483648.0), err::ConversionError, err::NumericOverflow, ""},
        {"LONG", "'99999999999999999999'", Variant("99999999999999999999"), err::ConversionError, err::NumericOverflow, ""},
        {"LONG", "x'01'", Variant("1x"), err::ConversionError, err::ConversionError, ""},
        {"LONG", "-2147483648", Variant(-2147483648.0), 0, 0, "-2147483648"},
        {"LONG", "5.0", Variant(5.0), 0, 0, "5"},
        {"SHORT", "40000", Variant(40000), err::ConversionError, err::NumericOverflow, ""},
        {"REAL", "1512345.67", Variant(1512345.67), 0, 0, "1512345.625"},
        {"DOUBLE", "'x'", Variant("x"), err::ConversionError, err::ConversionError, ""},
        {"DOUBLE", "x'01'", Variant(""), err::ConversionError, err::ConversionError, ""},
        {"DOUBLE", "1512345.67", Variant("1512345.67"), 0, 0, "1512345.67"},
        {"YESNO", "5", Variant(true), err::ConversionError, 0, "True"},
        {"LONG NOT NULL", "NULL", Variant::null(), err::RequiredNull, err::RequiredNull, ""},
    };
    auto db = fresh();
    int n = 0;
    for (const WriteCase& c : cases) {
        // A new table for each row, T1, T2 and so on, so no case sees the column or data of
        // another.
        std::string table = "T" + std::to_string(++n);
        db.execute("CREATE TABLE " + table + " (V " + c.type + ", K LONG)");
        EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO " + table + " (V, K) VALUES (" + c.literal + ", 1)"); }),
                  c.statementError)
            << c.type << " " << c.literal;
        // Removes what the statement may have stored, so the read-back below sees only the record
        // set's row.
        db.execute("DELETE FROM " + table);
        auto rs = db.openRecordset(table, RecordsetType::Table);
        // The whole sequence is caught as one, so it does not matter whether the refusal comes
        // when the field is set or at the update.
        int got = errorOf([&] {
            rs.addNew();
            // Lower case on purpose: the column is V, and field names are found whatever their
            // case.
            rs.setField("v", c.value);
            rs.setField("K", 2);
            rs.update();
        });
        EXPECT_EQ(got, c.recordsetError) << c.type << " " << c.literal;
        // A refused write must also leave no row behind, which the count in the other branch
        // checks.
        if (got == 0) EXPECT_EQ(rows(db, "SELECT V FROM " + table), c.stored) << c.type;
        else EXPECT_EQ(rows(db, "SELECT count(*) FROM " + table), "0");
    }
    // Through an UPDATE as well.
    db.execute("CREATE TABLE U (V TEXT(4))");
    db.execute("INSERT INTO U VALUES ('abcd')");
    // The four stored letters fill TEXT(4) exactly, so adding one breaks the limit, and the old
    // value must survive the failed update.
    EXPECT_EQ(errorOf([&] { db.execute("UPDATE U SET V = V || 'e'"); }), err::FieldTooSmall);
    EXPECT_EQ(rows(db, "SELECT V FROM U"), "abcd");
}

TEST_F(LocalDbTest, ChecksHoldForOtherConnectionsToo) {
    {
        // The inner block closes this connection before the file is opened directly with SQLite.
        auto db = fresh();
        db.execute("CREATE TABLE T (V TEXT(3), N BYTE)");
    }
    // Rules live in the file, so a plain connection of another program is held to them too.
    EXPECT_EQ(rawRows(file("test.mdb"), "SELECT 1"), "1");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file("test.mdb").c_str(), &raw), SQLITE_OK);
    // Four characters for TEXT(3), then 300 for a BYTE that ends at 255. Any error code will do,
    // as a plain connection knows nothing of Jet's numbers.
    EXPECT_NE(sqlite3_exec(raw, "INSERT INTO T VALUES ('abcd', 1)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(raw, "INSERT INTO T VALUES ('abc', 300)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO T VALUES ('ABC', 3)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // Finds the row stored as 'ABC', so comparison ignores case here too. A count of 1 also shows
    // that the row with 300 was not kept.
    EXPECT_EQ(rawRows(file("test.mdb"), "SELECT count(*) FROM T WHERE V = 'abc'"), "1");
}

// Builds a definition in memory, appends it, reads it back and then writes rows, to show that the
// rules are enforced and not merely remembered.
TEST_F(LocalDbTest, TableDefinitionsRoundTripWithProperties) {
    auto db = fresh();
    TableDef def;
    def.name = "COMUNI";
    // Size stays 0 for types that have no length of their own, such as Long.
    auto field = [](const char* name, DataType type, int size = 0) {
        Field f;
        f.name = name;
        f.type = type;
        f.size = size;
        return f;
    };
    auto index = [](const char* name, bool primary, bool unique) {
        Index i;
        i.name = name;
        i.primary = primary;
        i.unique = unique;
        return i;
    };
    Field code = field("COD_NAZIONALE", DataType::Text, 4);
    code.required = true;
    code.allowZeroLength = false;
    code.properties.push_back({"Description", 10, Variant("Codice nazionale")});
    Field name = field("NOME", DataType::Text, 70);
    // A default is kept as expression text, so a string carries its own quotes. They come back in
    // the definition but not in the row, which gets plain ignoto.
    name.defaultValue = "\"ignoto\"";
    Field istat = field("ISTATP", DataType::Long);
    istat.defaultValue = "0";
    def.fields = {code, name, istat};
    Index pk = index("PrimaryKey", true, true);
    pk.fields = {{"COD_NAZIONALE", DataType::Text}};
    Index byName = index("NOMI", false, true);
    byName.fields = {{"NOME", DataType::Text}, {"ISTATP", DataType::Long}};
    def.indexes = {pk, byName};
    def.properties.push_back({"Description", 10, Variant("Comuni")});
    // One call creates the table with its indexes and the properties of both table and fields.
    db.tableDefs().append(def);

    TableDef back = db.tableDefs().item("comuni");
    // Found by a lower-case name, but returned with the case it was created with.
    EXPECT_EQ(back.name, "COMUNI");
    ASSERT_EQ(back.fields.size(), 3u);
    EXPECT_TRUE(back.fields[0].required);
    EXPECT_FALSE(back.fields[0].allowZeroLength);
    // Never set on this field, so it shows the default: empty strings are allowed unless refused.
    EXPECT_TRUE(back.fields[1].allowZeroLength);
    EXPECT_EQ(back.fields[1].defaultValue, "\"ignoto\"");
    EXPECT_EQ(back.fields[2].defaultValue, "0");
    ASSERT_EQ(back.fields[0].properties.size(), 1u);
    EXPECT_EQ(back.fields[0].properties[0].value, Variant("Codice nazionale"));
    ASSERT_EQ(back.properties.size(), 1u);
    EXPECT_EQ(back.properties[0].name, "Description");
    ASSERT_EQ(back.indexes.size(), 2u);
    EXPECT_TRUE(back.indexes[0].primary);
    EXPECT_EQ(back.indexes[1].fields[1].name, "ISTATP");
    // The column's type is reported with the index field, not just its name.
    EXPECT_EQ(back.indexes[1].fields[1].type, DataType::Long);

    // Only the required column is given; the other two must come from their defaults.
    db.execute("INSERT INTO COMUNI (COD_NAZIONALE) VALUES ('H501')");
    EXPECT_EQ(rows(db, "SELECT NOME, ISTATP FROM COMUNI"), "ignoto|0");
    EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO COMUNI (COD_NAZIONALE) VALUES ('')"); }), err::ZeroLength);
    // The key H501 is already there, and text keys that differ only in case count as duplicates.
    EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO COMUNI (COD_NAZIONALE) VALUES ('h501')"); }), err::DuplicateKey);

    // The owner is named by table and index, again without regard to case: the index was created
    // as NOMI.
    PropertyOwner owner{PropertyOwner::Kind::Index, "COMUNI", "nomi"};
    db.appendProperty(owner, {"Note", 10, Variant("x")});
    // Property names ignore case as well, so this is a second Note. The count below shows the
    // first one is still alone.
    EXPECT_EQ(errorOf([&] { db.appendProperty(owner, {"note", 10, Variant("y")}); }), err::PropertyExists);
    EXPECT_EQ(db.properties(owner).size(), 1u);
    // A property needs an existing owner; an unknown field is reported instead of leaving a
    // property that belongs to nothing.
    EXPECT_EQ(errorOf([&] { db.appendProperty({PropertyOwner::Kind::Field, "COMUNI", "NOPE"}, {"A", 10, Variant("x")}); }),
              err::ItemNotFound);
    EXPECT_EQ(errorOf([&] { db.tableDefs().item("NOPE"); }), err::ItemNotFound);
}

// A stored query can be selected from by name like a table, but it is listed apart from the table
// definitions and has its own create, exists and delete calls.
TEST_F(LocalDbTest, StoredQueriesAreReadLikeTables) {
    auto db = fresh();
    db.execute("CREATE TABLE COMUNI(COD_NAZIONALE TEXT(4), NOME TEXT(70), ISTATP LONG)");
    db.execute("CREATE TABLE PROVINCIE(ISTATP LONG, DENO_PROV TEXT(70))");
    db.execute("INSERT INTO COMUNI VALUES ('H501', 'Roma', 58)");
    db.execute("INSERT INTO PROVINCIE VALUES (58, 'Roma')");
    db.createQueryDef("TABCOM", "SELECT C.COD_NAZIONALE, C.NOME, P.DENO_PROV FROM COMUNI C INNER JOIN PROVINCIE P ON C.ISTATP = P.ISTATP");
    EXPECT_TRUE(db.queryDefExists("tabcom"));
    EXPECT_FALSE(db.tableDefs().exists("TABCOM"));
    // The case-blind comparison of the COMUNI column still holds when it is read through the
    // query.
    EXPECT_EQ(rows(db, "SELECT DENO_PROV FROM TABCOM WHERE COD_NAZIONALE = 'h501'"), "Roma");
    // The name is taken, so the call fails and does not replace the stored text; a change needs a
    // delete first.
    EXPECT_EQ(errorOf([&] { db.createQueryDef("TABCOM", "SELECT 1"); }), err::ObjectExists);
    db.deleteQueryDef("TABCOM");
    EXPECT_FALSE(db.queryDefExists("TABCOM"));
    // Deleting twice is an error, not a silent success.
    EXPECT_EQ(errorOf([&] { db.deleteQueryDef("TABCOM"); }), err::ItemNotFound);
}
