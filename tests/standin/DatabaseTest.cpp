// The stand-in's database without HTTP: the Oracle functions, the translation, the batches
// and what request SQL may not reach.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/remote/Wire.h"
#include "standin/Database.h"
#include "tests/support/TempDir.h"

using namespace standin;
namespace wire = remote::wire;

namespace {

std::vector<std::string> toLines(const std::string& frames, bool commaAfterLast) {
    std::string message = std::string(wire::kMagic) + frames;
    std::vector<wire::Frame> parsed;
    std::string reason;
    EXPECT_TRUE(wire::parseFrames(message, parsed, reason)) << reason;
    std::string text, error;
    std::size_t n = 0;
    for (const auto& f : parsed)
        if (f.key == "rows") {
            EXPECT_TRUE(wire::rowsToText(f.payload, commaAfterLast, text, n, error)) << error;
        }
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t e = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, e - pos));
        pos = e + 2;
    }
    return lines;
}

class StandinDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(db.open((dir.path() / "s.db").string(), true, error)) << error;
    }
    std::vector<std::string> select(const std::string& sql) {
        std::string reply;
        Outcome o = db.select(sql, reply);
        EXPECT_EQ(0, o.code) << sql << "\n" << o.error;
        return toLines(reply, false);
    }
    std::string one(const std::string& sql) {
        auto lines = select(sql);
        return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " rows>";
    }
    void exec(const std::string& text) {
        Outcome o = db.execute(text);
        ASSERT_EQ(0, o.code) << text << "\n" << o.error;
    }
    testing_support::TempDir dir;
    Database db;
};

TEST_F(StandinDatabase, OracleFlavouredSql) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT COUNT(*) FROM KEBOCOMU WHERE ISTATP=012", "2"},
        {"SELECT To_Char(5,'000') FROM DUAL", " 005"},
        {"SELECT Trim(To_Char(5,'000')) FROM DUAL", "005"},
        {"SELECT TO_CHAR(DATA_NASC,'MMYYYY') FROM KEBOTCIN", "051980"},
        {"SELECT TO_CHAR(DATA_INIZIO_VAL,'YYYYMMDDHH24MISS') FROM KEBOUIU WHERE PKID_UIU=1", "20000101000000"},
        {"SELECT COUNT(*) FROM KEBOPART WHERE COD_NAZIONALE='L682' AND FOGLIO=12 AND PARTICELLA='00101' AND "
         "DATA_FINE_VAL=TO_DATE('99991231000000','YYYYMMDDHH24MISS')", "1"},
        {"SELECT to_number('012') + 1 FROM DUAL", "13"},
        {"SELECT NVL(ID_SEZC, 'none') FROM KEBOCOMU WHERE COD_NAZIONALE='L682'", "none"},
        {"SELECT Decode(SUB,' ','_',SUB) FROM KEBOPART WHERE PARTICELLA='00101'", "_"},
        {"SELECT DECODE(3, 1, 'a', 2, 'b', 'other') FROM DUAL", "other"},
        {"SELECT UPPER('citt\xC3\xa0 d''oro') FROM DUAL", "CITT\xC3\x80 D'ORO"},
        {"SELECT COUNT(*) FROM KEBODSTR WHERE NOME LIKE '%roma%'", "0"},
        {"SELECT COUNT(*) FROM V_PARTICELLE_FOGLI WHERE COD_NAZIONALE='L682' AND TAVOLA=1 AND "
         "check_gis_data.ANOMALIA7(COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,TO_DATE('99991231000000','YYYYMMDDHH24MISS'))=1",
         "1"},
        {"SELECT PROV_RIF FROM KEBOLISTALAV WHERE id_lav IN (SELECT ID_LAV FROM KEBOPLAV WHERE COD_NAZIONALE='L682' "
         "AND ROWNUM=1) AND ROWNUM=1",
         "012"},
        {"SELECT COUNT(*) FROM (SELECT NOME FROM KEBOCOMU WHERE ROWNUM <= 2)", "2"},
        {"SELECT SDO_TOOLS.get_point_x(SHAPE), SDO_TOOLS.get_point_Y(SHAPE) FROM KEBOCENT", "1500.25,2500.75"},
        {"SELECT NVL(SDO_TOOLS.get_point_x(NULL), 0) FROM DUAL", "0"},
    };
    for (const auto& [sql, expected] : cases) EXPECT_EQ(expected, one(sql)) << sql;

    std::string now = one("SELECT SYSDATE FROM DUAL");
    EXPECT_EQ(14u, now.size());
    int first = std::stoi(one("SELECT KEBOUIU_IMM_SEQ.NEXTVAL FROM DUAL"));
    EXPECT_EQ(first + 1, std::stoi(one("SELECT KEBOUIU_IMM_SEQ.NEXTVAL FROM DUAL")));
    std::string reply;
    ASSERT_EQ(0, db.read({"DUAL|*|KEBOUIU_IMM_SEQ.NEXTVAL"}, reply).code);
    EXPECT_EQ(std::vector<std::string>{std::to_string(first + 2) + ","}, toLines(reply, true));
}

TEST_F(StandinDatabase, EmptyTextIsNullAndBatchesAreAtomic) {
    exec("INSERT INTO KEBODSTR (PREFISSO,NOME,COD_NAZIONALE,UTENTE,TIPO) VALUES ('VIA','Roma','L682','DEMO','')");
    // The server gave the new street its key, number and open validity.
    EXPECT_EQ("13,13,99991231000000,", one("SELECT PKID_STRA, NUMERO, DATA_FINE_VAL, TIPO FROM KEBODSTR WHERE NOME='Roma'"));
    EXPECT_EQ("1", one("SELECT COUNT(*) FROM KEBODSTR WHERE NOME LIKE '%ROMA%'"));

    Outcome o = db.execute("UPDATE KEBODSTR SET NOME='X' WHERE PKID_STRA=1;UPDATE NO_TABLE SET A=1;");
    EXPECT_EQ(1, o.code);
    EXPECT_EQ("ROMA", one("SELECT NOME FROM KEBODSTR WHERE PKID_STRA=1"));

    exec("BEGIN aggiorna_terreni('L682',12,'00101',' ',TO_DATE('20240101000000','YYYYMMDDHH24MISS'),'DEMO')\xC3\x9E END\xC3\x9E");
}

TEST_F(StandinDatabase, UnitVersionsAndStagingRows) {
    exec("INSERT INTO KEBOUIU (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM,DATA_LAV,CATEGORIA,UTENTE) VALUES "
         "('L682',12,'00101',' ',1,TO_DATE('20240101000000','YYYYMMDDHH24MISS'),'A03','DEMO');"
         "INSERT INTO KEBOCIVI_UIU_APPO (cod_nazionale,foglio,particella,sub,unimm,data_lav,pkid_civi,SCALA,INTERNO,PIANO,UTENTE)"
         " VALUES ('L682',12,'00101',' ',1,TO_DATE('20240101000000','YYYYMMDDHH24MISS'),2,'B',3,1,'DEMO');"
         "DELETE FROM KEBOCIVI_UIU_APPO WHERE cod_nazionale='L682' AND unimm=1;");
    // One open row for the unit, linked to its new address.
    EXPECT_EQ("A03", one("SELECT CATEGORIA FROM KEBOUIU WHERE PARTICELLA='00101' AND UNIMM=1 AND "
                         "DATA_FINE_VAL='99991231000000'"));
    EXPECT_EQ("2,B", one("SELECT C.PKID_CIVI, C.SCALA FROM KEBOCIVI_UIU C JOIN KEBOUIU U ON U.PKID_UIU=C.PKID_UIU "
                         "WHERE U.PARTICELLA='00101' AND U.UNIMM=1 AND U.DATA_FINE_VAL='99991231000000'"));
    EXPECT_EQ("0", one("SELECT COUNT(*) FROM KEBOCIVI_UIU_APPO"));
}

TEST_F(StandinDatabase, RowWritesAndCredentials) {
    std::vector<Database::Write> writes = {
        {"PALMR_UTIL_RILE", "I", {{"id_part", "P1"}, {"codi_util", "001"}, {"stat_colt", "A"}, {"data_lav", "20240101000000"}, {"note", ""}}, ""},
        {"KEBOUTENTI", "U", {{"ELENCO_DEF", "0"}}, "UPPER(UTENTE)='DEMO'"},
    };
    Outcome o = db.write(writes);
    ASSERT_EQ(0, o.code) << o.error;
    EXPECT_EQ("1", one("SELECT COUNT(*) FROM PALMR_UTIL_RILE WHERE NOTE IS NULL"));
    o = db.write({writes[0]});
    EXPECT_NE(std::string::npos, o.error.find("ORA-20001")) << o.error;
    EXPECT_EQ(1, db.write({{"STANDIN_CREDENTIALS", "I", {{"UTENTE", "X"}}, ""}}).code);
    EXPECT_EQ(1, db.write({{"KEBOUTENTI", "U", {{"RUOLO", "9"}}, "1=1; DROP TABLE KEBOUIU"}}).code);

    std::string reply;
    db.setCaller("demo", nullptr);
    ASSERT_EQ(0, db.read({"KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='DEMO' AND PWD='demo'"}, reply).code);
    EXPECT_EQ(2u, toLines(reply, true).size());
    ASSERT_EQ(0, db.read({"KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='DEMO' AND PWD='Demo'"}, reply).code);
    EXPECT_EQ(0u, toLines(reply, true).size());
    EXPECT_TRUE(db.checkCredentials("demo", "demo"));
    EXPECT_FALSE(db.checkCredentials("demo", ""));
}

TEST_F(StandinDatabase, PasswordCheckAnswersOnlyForTheCallersOwnUser) {
    PasswordMemo memo;
    db.setCaller("DEMO", &memo);
    // Another user's right password is never confirmed, however it is asked.
    EXPECT_EQ("0", one("SELECT standin_password_ok('ROSSI', 'rossi') FROM DUAL"));
    EXPECT_EQ("0", one("SELECT COUNT(*) FROM KEBOUTENTI WHERE UTENTE='ROSSI' AND PWD='rossi'"));
    EXPECT_EQ("1", one("SELECT standin_password_ok('demo', 'demo') FROM DUAL"));
    // The memo learnt the verdict, and keeps it only for the stored hash it was checked against.
    EXPECT_EQ(std::optional<bool>(true), memo.verdict(db.storedHash("DEMO"), "demo"));
    EXPECT_EQ(std::optional<bool>(false), memo.verdict(db.storedHash("DEMO"), "guess"));
    std::string error;
    ASSERT_TRUE(db.setPassword("DEMO", "new", error)) << error;
    EXPECT_EQ(std::nullopt, memo.verdict(db.storedHash("DEMO"), "demo"));
    EXPECT_EQ("0", one("SELECT standin_password_ok('DEMO', 'demo') FROM DUAL"));
    EXPECT_EQ("1", one("SELECT standin_password_ok('DEMO', 'new') FROM DUAL"));
    db.setCaller("", nullptr);
    EXPECT_EQ("0", one("SELECT standin_password_ok('DEMO', 'new') FROM DUAL"));
}

TEST_F(StandinDatabase, NoRequestEndsOrHoldsTheDatabase) {
    exec("INSERT INTO KEBOCENT (SHAPE) VALUES ('1 1e999')");
    Database::Limits limits;
    limits.seconds = 0.5;
    limits.rows = 1000;
    db.setLimits(limits);
    const std::pair<const char*, const char*> selects[] = {
        {"SELECT TO_NUMBER('1e999') FROM DUAL", "too large"},
        {"SELECT SDO_TOOLS.get_point_x('1e999 1') FROM DUAL", "too large"},
        {"SELECT SDO_TOOLS.get_point_y(SHAPE) FROM KEBOCENT", "too large"},
        {"SELECT 1e999 FROM DUAL", "too large"},
        {"WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R) SELECT COUNT(*) FROM R", "ran longer than 0.5 s"},
        {"WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R) SELECT N FROM R", "more than 1000 rows"},
    };
    std::string reply;
    for (const auto& [sql, why] : selects) {
        const auto start = std::chrono::steady_clock::now();
        Outcome o = db.select(sql, reply);
        EXPECT_EQ(1, o.code) << sql;
        EXPECT_NE(std::string::npos, o.error.find(why)) << sql << "\n" << o.error;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << sql;
    }
    Outcome o = db.read({"DUAL|*|TO_NUMBER('1e999')"}, reply);
    EXPECT_NE(std::string::npos, o.error.find("too large")) << o.error;
    // A write batch past its time rolls back whole.
    o = db.execute("UPDATE KEBOUTENTI SET RUOLO=7;"
                   "INSERT INTO KEBOCENT (SHAPE) WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R) "
                   "SELECT N || ' 1' FROM R WHERE N < 0");
    EXPECT_NE(std::string::npos, o.error.find("ran longer than")) << o.error;
    EXPECT_EQ("0", one("SELECT COUNT(*) FROM KEBOUTENTI WHERE RUOLO=7"));
    // The database still answers.
    EXPECT_EQ("2", one("SELECT COUNT(*) FROM KEBOCENT"));
}

TEST_F(StandinDatabase, RequestSqlCannotReachTheStandinsOwnObjects) {
    std::string reply;
    const std::string units = one("SELECT COUNT(*) FROM KEBOUIU");
    for (const char* sql : {"SELECT HASH FROM STANDIN_CREDENTIALS", "SELECT * FROM standin_config",
                            "PRAGMA table_info(KEBOUIU)", "DELETE FROM KEBOUIU"}) {
        EXPECT_EQ(1, db.select(sql, reply).code) << sql;
    }
    for (const char* sql : {"DROP TABLE KEBOUIU", "ATTACH DATABASE 'x.db' AS x", "COMMIT",
                            "UPDATE STANDIN_SEQUENCES SET VALUE=0", "CREATE TABLE X (A)"}) {
        EXPECT_EQ(1, db.execute(sql).code) << sql;
    }
    EXPECT_EQ(units, one("SELECT COUNT(*) FROM KEBOUIU"));
}

}  // namespace
