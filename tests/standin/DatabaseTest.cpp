// The stand-in's database without HTTP: the Oracle functions, the translation, the batches,
// what request SQL may not reach, the rights of each role and the bounds of what a statement
// may build.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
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
        ASSERT_TRUE(db.open(path(), true, error)) << error;
        db.setCaller("DEMO", nullptr);  // role 2
    }
    std::string path() const { return (dir.path() / "s.db").string(); }
    // Rows no request may write, put in through a connection of the test's own.
    void seed(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path().c_str(), &raw));
        sqlite3_busy_timeout(raw, 5000);
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    // The rows of a table of the stand-in's own, as another connection sees it; -1 unread.
    int ownCount(const std::string& table, const std::string& file = "") {
        sqlite3* raw = nullptr;
        int rows = -1;
        if (sqlite3_open((file.empty() ? path() : file).c_str(), &raw) == SQLITE_OK)
            sqlite3_exec(raw, ("SELECT COUNT(*) FROM " + table).c_str(), [](void* n, int, char** v, char**) {
                *static_cast<int*>(n) = std::atoi(v[0]);
                return 0;
            }, &rows, nullptr);
        sqlite3_close(raw);
        return rows;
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
        {"SELECT COUNT(*) FROM V_PARTICELLE_FOGLI WHERE COD_NAZIONALE='L682' AND TAVOLA=12 AND "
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
    // Date arithmetic as Oracle's: days and their fractions, across a day, a month, a leap day,
    // a year, the autumn hour (a date has no time zone); to the nearest second.
    const std::pair<const char*, const char*> dates[] = {
        {"TO_DATE('20240101000000','YYYYMMDDHH24MISS') - 1/86400", "20231231235959"},
        {"TO_DATE('20240228120000','YYYYMMDDHH24MISS') + 1", "20240229120000"},
        {"TO_DATE('20240301000000','YYYYMMDDHH24MISS') - 0.5", "20240229120000"},
        {"TO_DATE('20231029020000','YYYYMMDDHH24MISS') + 1/24", "20231029030000"},
        {"TO_DATE('20240101000000','YYYYMMDDHH24MISS') + 1/3", "20240101080000"},
    };
    for (const auto& [expr, expected] : dates) EXPECT_EQ(expected, one(std::string("SELECT ") + expr + " FROM DUAL")) << expr;
    const std::string before = one("SELECT SYSDATE - 1/86400 FROM DUAL");
    EXPECT_LT(before, one("SELECT SYSDATE FROM DUAL"));
    EXPECT_EQ(1, db.execute("UPDATE KEBODSTR SET NOME='X' WHERE DATA_FINE_VAL = TO_DATE('99991231000000','YYYYMMDDHH24MISS') + 1").code)
        << "past the last date";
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

// "YYYYMMDDHHNNSS" of the local time `t`; a stamp moved by `seconds` (stamps carry no zone:
// they are counted as UTC both ways).
std::string stampAt(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[20];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}
std::string shifted(const std::string& stamp, long seconds) {
    std::tm tm{};
    strptime(stamp.c_str(), "%Y%m%d%H%M%S", &tm);
    const std::time_t t = timegm(&tm) + seconds;
    gmtime_r(&t, &tm);
    char buf[20];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}
std::string dateSql(const std::string& stamp) { return "TO_DATE('" + stamp + "','YYYYMMDDHH24MISS')"; }

// The history of one unit number holds together: every row valid at one second at least, and no
// second at which two rows are valid ("" when it holds, else what does not).
std::string historyFaults(Database& db, const std::string& parcel, int unimm) {
    std::string reply;
    const std::string unit = " COD_NAZIONALE='L682' AND FOGLIO=12 AND PARTICELLA='" + parcel +
                             "' AND UNIMM=" + std::to_string(unimm);
    db.select("SELECT 'ends before it begins: ' || PKID_UIU FROM KEBOUIU WHERE" + unit +
                  " AND DATA_FINE_VAL < DATA_INIZIO_VAL UNION ALL "
                  "SELECT 'valid together: ' || A.PKID_UIU || ' ' || B.PKID_UIU FROM KEBOUIU A JOIN KEBOUIU B ON "
                  "A.PKID_UIU < B.PKID_UIU AND B.COD_NAZIONALE=A.COD_NAZIONALE AND B.FOGLIO=A.FOGLIO AND "
                  "B.PARTICELLA=A.PARTICELLA AND B.SUB=A.SUB AND B.UNIMM=A.UNIMM AND A.DATA_INIZIO_VAL <= "
                  "B.DATA_FINE_VAL AND B.DATA_INIZIO_VAL <= A.DATA_FINE_VAL WHERE A." +
                  unit.substr(1),
              reply);
    std::string faults;
    for (const std::string& line : toLines(reply, false)) faults += line + "; ";
    return faults;
}

// The demo's histories as a version picked at any second shows them: one row of a unit, a unit's
// flat, a street or a parcel at a time; a parcel that moved sheets is on one sheet at a time.
TEST_F(StandinDatabase, TheDemosHistoriesHoldOneRowAtATime) {
    struct Case {
        const char* table;
        const char* key;  // the columns that name one thing
    } cases[] = {
        {"KEBOUIU", "COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM"},
        {"KEBOCIVI_UIU", "PKID_UIU,PKID_CIVI,SCALA,PIANO,INTERNO"},
        {"KEBODSTR", "PKID_STRA"},
        {"KEBOPART", "COD_NAZIONALE,FOGLIO,PARTICELLA,SUB"},
        {"KEBOPART", "COD_NAZIONALE,PARTICELLA,SUB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " by " + c.key);
        std::string same;
        for (std::size_t b = 0, e; b != std::string::npos; b = e == std::string::npos ? e : e + 1) {
            e = std::string(c.key).find(',', b);
            const std::string col = std::string(c.key).substr(b, e == std::string::npos ? e : e - b);
            same += " AND B." + col + " IS A." + col;
        }
        EXPECT_EQ("0", one(std::string("SELECT COUNT(*) FROM ") + c.table + " A JOIN " + c.table +
                           " B ON B.rowid > A.rowid" + same +
                           " WHERE A.DATA_INIZIO_VAL <= B.DATA_FINE_VAL AND B.DATA_INIZIO_VAL <= A.DATA_FINE_VAL"));
        EXPECT_EQ("0", one(std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE DATA_FINE_VAL < DATA_INIZIO_VAL"));
    }
}

TEST_F(StandinDatabase, ARenumberingsDaughterClosesItsMotherWithItsAddresses) {
    struct Case {
        const char* what;
        int sheet;
        const char* parcel;
        int unimm;
        const char* closed;  // the PKID_UIU closed by the insert, "" for none
    } cases[] = {
        {"a pending renumbering's daughter", 12, "00120", 4, "121"},
        {"a finished renumbering's daughter", 12, "00101", 10, ""},
        {"a daughter's number on another sheet", 12, "00101", 11, ""},
        {"a new version of the same number", 12, "00122", 1, "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stamp = dateSql("20250601000000");
        exec("INSERT INTO KEBOUIU (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM,DATA_LAV,UTENTE) VALUES "
             "('L682'," + std::to_string(c.sheet) + ",'" + c.parcel + "',' '," + std::to_string(c.unimm) + "," +
             stamp + ",'DEMO')");
        // Closed, with its addresses, the second before the new row begins.
        const std::string end = shifted(one("SELECT DATA_INIZIO_VAL FROM KEBOUIU WHERE DATA_LAV='20250601000000'"), -1);
        const std::string closed = c.closed[0] ? std::string(c.closed) + "," + end + ",DEMO" : "<0 rows>";
        EXPECT_EQ(closed, one("SELECT PKID_UIU, DATA_FINE_VAL, UTENTE_FINE FROM KEBOUIU WHERE "
                              "DATA_FINE_VAL='" + end + "'"));
        EXPECT_EQ(c.closed[0] ? "1" : "0",
                  one("SELECT COUNT(*) FROM KEBOCIVI_UIU WHERE DATA_FINE_VAL='" + end + "' AND UTENTE_FINE='DEMO'"));
        seed("UPDATE KEBOUIU SET DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL WHERE DATA_FINE_VAL='" + end + "';"
             "UPDATE KEBOCIVI_UIU SET DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL WHERE "
             "DATA_FINE_VAL='" + end + "';"
             "DELETE FROM KEBOUIU WHERE DATA_LAV='20250601000000'");
    }
}

// The rows a batch inserts close only rows that were there before it under the renumbering's
// rule: renumbering 603 (unit 2 of parcel 00120 onto 4) beside a new unit 2, in either order,
// leaves the new unit 2 open and closes the old one once.
TEST_F(StandinDatabase, ARenumberingBesideANewUnitOfTheMothersNumberLeavesTheNewUnitOpen) {
    const std::string stamp = dateSql("20250601000000");
    auto unit = [&](int unimm) {
        return "INSERT INTO KEBOUIU (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM,DATA_LAV,UTENTE) VALUES "
               "('L682',12,'00120',' '," + std::to_string(unimm) + "," + stamp + ",'DEMO');";
    };
    for (const std::string& batch : {unit(4) + unit(2), unit(2) + unit(4)}) {
        SCOPED_TRACE(batch);
        exec(batch);
        EXPECT_EQ("1|120;2|new;4|new", one("SELECT group_concat(UNIMM || '|' || CASE WHEN PKID_UIU > 123 THEN 'new' "
                                           "ELSE PKID_UIU END, ';') FROM (SELECT * FROM KEBOUIU WHERE "
                                           "PARTICELLA='00120' AND DATA_FINE_VAL='99991231000000' ORDER BY UNIMM)"));
        const std::string start = one("SELECT DISTINCT DATA_INIZIO_VAL FROM KEBOUIU WHERE PKID_UIU > 123");
        EXPECT_EQ(shifted(start, -1), one("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=121"));
        for (int n : {2, 4}) EXPECT_EQ("", historyFaults(db, "00120", n)) << n;
        seed("UPDATE KEBOUIU SET DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL WHERE PKID_UIU=121;"
             "UPDATE KEBOCIVI_UIU SET DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL WHERE PKID_UIU=121;"
             "DELETE FROM KEBOUIU WHERE PKID_UIU > 123");
    }
    EXPECT_EQ(0, ownCount("STANDIN_BATCH_UIU")) << "the batch's rows are known inside it only";
}

// The transformation check knows a mother by its row: one a batch cancelled or renumbered is gone
// even when a new unit holds its number; one that only took a new version under its number, or
// that no batch touched, is still valid. 603 renumbers unit 2 of parcel 00120 onto 4; 601 splits
// unit 3 (PKID 103) of parcel 00101 into 8 and 9.
TEST_F(StandinDatabase, TheCheckTellsAMothersNewUnitFromTheMothersNewVersion) {
    const std::string stamp = dateSql("20250601000000");
    auto unit = [&](const char* parcel, int unimm) {
        return std::string("INSERT INTO KEBOUIU (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM,DATA_LAV,UTENTE) VALUES "
                           "('L682',12,'") + parcel + "',' '," + std::to_string(unimm) + "," + stamp + ",'DEMO');";
    };
    const std::string cancel3 = "UPDATE KEBOUIU SET DATA_FINE_VAL=" + stamp + ", UTENTE_FINE='DEMO' WHERE PKID_UIU=103;";
    // Unit 4 of parcel 00120 of its own, there before the renumbering was pending.
    const std::string own4 = "UPDATE KEBOFRAZUI SET FLAG_LAVO='1' WHERE ID_TRASF=603; INSERT INTO KEBOUIU (PKID_UIU, "
                             "COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, DATA_LAV, UTENTE) VALUES "
                             "(125, 'L682', 12, '00120', ' ', 4, '20100101000000', '20100101000000', 'DEMO'); "
                             "UPDATE KEBOFRAZUI SET FLAG_LAVO='0' WHERE ID_TRASF=603";
    struct Case {
        const char* what;
        std::vector<std::string> batches;
        int trasf;
        const char* reply;
        std::string before = "";  // written outside any request first
    } cases[] = {
        {"603 renumbered, then a new unit 2", {unit("00120", 4) + unit("00120", 2)}, 603, "0"},
        {"a new unit 2, then 603 renumbered", {unit("00120", 2) + unit("00120", 4)}, 603, "0"},
        {"603's mother untouched", {}, 603, "1"},
        {"603's mother in a new version", {unit("00120", 2)}, 603, "1"},
        {"a unit 4 of its own and 603's mother, each in a new version", {unit("00120", 2) + unit("00120", 4)}, 603,
         "1", own4},
        {"601's mother cancelled beside a new unit 3", {cancel3 + unit("00101", 3)}, 601, "2"},
        {"601's mother cancelled, a new unit 3 in the next batch", {cancel3, unit("00101", 3)}, 601, "2"},
        {"601's mother in a new version", {unit("00101", 3)}, 601, "1"},
        {"601 split beside a new unit 3", {cancel3 + unit("00101", 3) + unit("00101", 8) + unit("00101", 9)}, 601, "0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database fresh;
        const std::string file = (dir.path() / ("check" + std::to_string(++n) + ".db")).string();
        std::string error;
        ASSERT_TRUE(fresh.open(file, true, error)) << error;
        fresh.setCaller("DEMO", nullptr);
        if (!c.before.empty()) {
            sqlite3* raw = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &raw));
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(raw, c.before.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(raw);
            sqlite3_close(raw);
        }
        for (const std::string& batch : c.batches) {
            const Outcome o = fresh.execute(batch);
            ASSERT_EQ(0, o.code) << o.error;
        }
        EXPECT_EQ(std::string(c.reply) + "\r\n", fresh.checkTransformation(c.trasf));
        EXPECT_EQ(0, ownCount("STANDIN_BATCH_CLOSED", file)) << "known inside its batch only";
    }
}

// A batch's unit rows are dated by the server's clock, taken once for the batch: a version starts
// at it (or one second after the start of a row it closes that lies later), and every row the
// batch closes, a cancel's too, ends the second before it, never before its own start. The work
// date the client sent (DATA_LAV) stays as sent. Unit 1 of parcel 00101 has one open row (PKID 1,
// from 2000) with four open addresses.
TEST_F(StandinDatabase, UnitRowsOfABatchAreDatedByTheServersClock) {
    const std::string version =
        "INSERT INTO KEBOUIU (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM,DATA_LAV,CATEGORIA,UTENTE) VALUES "
        "('L682',12,'00101',' ',1,@,'A03','DEMO');"
        "INSERT INTO KEBOCIVI_UIU_APPO (cod_nazionale,foglio,particella,sub,unimm,data_lav,pkid_civi,SCALA,INTERNO,"
        "PIANO,UTENTE) VALUES ('L682',12,'00101',' ',1,@,1,'A',2,5,'DEMO');"
        "DELETE FROM KEBOCIVI_UIU_APPO WHERE unimm=1;";
    const std::string cancel = "UPDATE KEBOUIU SET DATA_FINE_VAL=@,UTENTE_FINE='DEMO' WHERE PKID_UIU=1 AND "
                               "DATA_FINE_VAL=TO_DATE('99991231000000','YYYYMMDDHH24MISS');";
    enum class Start { Batch, AfterTheOldRow };
    enum class End { BeforeTheBatch, OwnStart };
    struct Case {
        const char* what;
        long clientAhead;    // seconds the client's clock runs ahead of the server's
        long oldRowAhead;    // the open row's start that far after now (0: its start of 2000)
        std::string batch;   // "@" for the client's date literal
        int versions;        // new rows the batch makes
        Start start;         // of the first new row
        End end;             // of the old row
    };
    const Case cases[] = {
        {"a version from a clock an hour ahead", 3600, 0, version, 1, Start::Batch, End::BeforeTheBatch},
        {"a version from a clock an hour behind", -3600, 0, version, 1, Start::Batch, End::BeforeTheBatch},
        {"a version after one dated by a faster clock", 0, 3600, version, 1, Start::AfterTheOldRow, End::OwnStart},
        {"two versions in one batch", 0, 0, version + version, 2, Start::Batch, End::BeforeTheBatch},
        {"a cancel from a clock an hour behind", -3600, 0, cancel, 0, Start::Batch, End::BeforeTheBatch},
        {"a cancel from a clock an hour ahead", 3600, 0, cancel, 0, Start::Batch, End::BeforeTheBatch},
        {"a cancel of a row dated by a faster clock", 0, 3600, cancel, 0, Start::Batch, End::OwnStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string oldStart = c.oldRowAhead ? stampAt(std::time(nullptr) + c.oldRowAhead) : "20000101000000";
        // The demo's keys end at 123: the batch's rows come after.
        seed("UPDATE KEBOUIU SET DATA_INIZIO_VAL='" + oldStart + "', DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL "
             "WHERE PKID_UIU=1; UPDATE KEBOCIVI_UIU SET DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL WHERE "
             "PKID_UIU=1 AND DATA_FINE_VAL > '2013'; DELETE FROM KEBOCIVI_UIU WHERE PKID_UIU > 123; DELETE FROM KEBOUIU WHERE PKID_UIU > 123");
        const std::string client = stampAt(std::time(nullptr) + c.clientAhead);
        std::string batch = c.batch;
        for (auto at = batch.find('@'); at != std::string::npos; at = batch.find('@', at))
            batch.replace(at, 1, dateSql(client));
        const std::string before = stampAt(std::time(nullptr));
        exec(batch);
        const std::string after = stampAt(std::time(nullptr));

        std::string reply;
        db.select("SELECT DATA_INIZIO_VAL, DATA_FINE_VAL, DATA_LAV FROM KEBOUIU WHERE PKID_UIU > 123 ORDER BY "
                  "PKID_UIU", reply);
        const std::vector<std::string> rows = toLines(reply, false);
        ASSERT_EQ(static_cast<std::size_t>(c.versions), rows.size());
        const std::string end = one("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=1");
        if (c.end == End::OwnStart) {
            EXPECT_EQ(oldStart, end);
        } else {
            EXPECT_LE(shifted(before, -1), end);
            EXPECT_GE(shifted(after, -1), end);
        }
        EXPECT_EQ("4", one("SELECT COUNT(*) FROM KEBOCIVI_UIU WHERE PKID_UIU=1 AND DATA_FINE_VAL='" + end + "'"));
        if (c.versions > 0) {
            const std::string start = rows[0].substr(0, 14);
            if (c.start == Start::AfterTheOldRow) {
                EXPECT_EQ(shifted(oldStart, 1), start);
            } else {
                EXPECT_EQ(shifted(end, 1), start);
            }
            EXPECT_EQ(client, rows[0].substr(30)) << "the work date as the client sent it";
            EXPECT_EQ("1", one("SELECT COUNT(*) FROM KEBOCIVI_UIU C JOIN KEBOUIU U ON U.PKID_UIU=C.PKID_UIU WHERE "
                               "U.PKID_UIU > 123 AND U.DATA_FINE_VAL='99991231000000' AND "
                               "C.DATA_INIZIO_VAL=U.DATA_INIZIO_VAL AND C.DATA_FINE_VAL='99991231000000'"))
                << "the open version's address, from its start";
        }
        EXPECT_EQ("", historyFaults(db, "00101", 1));
        EXPECT_EQ(c.versions > 0 ? "1" : "0",
                  one("SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00101' AND UNIMM=1 AND "
                      "DATA_FINE_VAL='99991231000000'"));
    }
    // Outside a batch (the demo data, a seed) rows keep the dates they are given, and a version
    // closes the row before it the second before it begins.
    seed("INSERT INTO KEBOUIU (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM,DATA_INIZIO_VAL,DATA_LAV) VALUES "
         "('L682',12,'00122',' ',1,'20240101000000','20230101000000')");
    EXPECT_EQ("20231231235959", one("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=123"));
    EXPECT_EQ("", historyFaults(db, "00122", 1));
    EXPECT_EQ(0, ownCount("STANDIN_BATCH")) << "the clock stays inside its batch";
}

// A work-list row is told by its parcel, its list and its number: the same three again are
// refused, and a row alike in all but one of them is another row.
TEST_F(StandinDatabase, WorkListRowsAreKeyedByParcelListAndNumber) {
    exec("INSERT INTO KEBOPLAV (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,ID_LAV,PROG_LAV,UNIMM) VALUES "
         "('Z001',1,'00001',' ',30,1,1)");
    struct Case {
        const char* what;
        const char* values;  // COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, PROG_LAV, UNIMM
        bool taken;
    } cases[] = {
        {"the same row for another unit", "'Z001',1,'00001',' ',30,1,2", false},
        {"another number", "'Z001',1,'00001',' ',30,2,2", true},
        {"another list", "'Z001',1,'00001',' ',31,1,1", true},
        {"another parcel", "'Z001',1,'00002',' ',30,1,1", true},
        {"another sub", "'Z001',1,'00001','A',30,1,1", true},
        {"another sheet", "'Z001',2,'00001',' ',30,1,1", true},
        {"no number", "'Z001',1,'00001',' ',30,NULL,1", true},
        {"no number again", "'Z001',1,'00001',' ',30,NULL,1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = db.execute(std::string("INSERT INTO KEBOPLAV (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,ID_LAV,"
                                                 "PROG_LAV,UNIMM) VALUES (") + c.values + ")");
        EXPECT_EQ(c.taken ? 0 : 1, o.code) << o.error;
    }
    EXPECT_EQ("1", one("SELECT COUNT(*) FROM KEBOPLAV WHERE COD_NAZIONALE='Z001' AND FOGLIO=1 AND PARTICELLA='00001' AND "
                       "SUB=' ' AND ID_LAV=30 AND PROG_LAV=1"));
}

TEST_F(StandinDatabase, RowWritesAndCredentials) {
    seed("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (5, 'DEMO');"
         "INSERT INTO PALMR_ISPEZIONI VALUES ('P1', 5, '20240101000000')");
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

// The return tables' keys: a row is what one inspection found. The same row again is refused as
// already stored; the same values of another inspection (another download for a parcel's row,
// another work date for a survey row, another time for a photo) are stored beside it. A
// database made with the keys of before gets these on its next open.
TEST_F(StandinDatabase, ReturnKeysTellInspectionsApart) {
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    const Attributes parcel = {{"id_part", "L682000700045_"}, {"tipo_lavo", "A"}, {"nume_scar", "41"},
                               {"flag_lavo", "S"}, {"cod_agronomo", "AG001"}, {"data_lav", "20060303150000"}};
    const Attributes use = {{"id_part", "L682000700045_"}, {"codi_util", "VIT"}, {"stat_colt", "01"},
                            {"data_lav", "20060303150000"}};
    const Attributes norm = {{"id_part", "L682000700045_"}, {"codi_norma", "N01"}, {"data_lav", "20060303150000"},
                             {"violazione", "1"}};
    const Attributes plot = {{"id_part", "L682000700045_"}, {"prog_poli", "1"}, {"data_lav", "20060303150000"},
                             {"nume_nocc", "12"}};
    const Attributes photo = {{"id_part", "L682000700045_"}, {"PROG_FOTO", "1"}, {"FILENAME", "L682123campo1"},
                              {"DATA_LAV", "20060303140509"}};
    const auto with = [](Attributes a, const std::string& name, const std::string& value) {
        for (auto& [n, v] : a)
            if (n == name) v = value;
        return a;
    };
    const auto plus = [](Attributes a, const std::string& name, const std::string& value) {
        a.emplace_back(name, value);
        return a;
    };
    struct Case {
        const char* name;
        const char* table;
        Attributes first, again;
        bool stored;  // whether `again` is stored beside `first`
    };
    const std::vector<Case> cases = {
        {"a parcel's row again", "PALMR_PART_DICH", parcel, parcel, false},
        {"a parcel's row again with another date", "PALMR_PART_DICH", parcel, with(parcel, "data_lav", "20060401000000"), false},
        {"a parcel's row of another download", "PALMR_PART_DICH", parcel, with(parcel, "nume_scar", "51"), true},
        {"a parcel closed anew in its download", "PALMR_PART_DICH", parcel, with(parcel, "flag_lavo", "F"), true},
        {"a land use again", "PALMR_UTIL_RILE", use, use, false},
        {"a land use of another inspection", "PALMR_UTIL_RILE", use, with(use, "data_lav", "20070303150000"), true},
        {"a land use with a note more", "PALMR_UTIL_RILE", use, plus(use, "note", "filari"), true},
        {"a norm again", "palmr_norme_rile", norm, norm, false},
        {"a norm of another inspection", "palmr_norme_rile", norm, with(norm, "data_lav", "20070303150000"), true},
        {"a norm without a date again", "palmr_norme_rile", with(norm, "data_lav", ""), with(norm, "data_lav", ""), false},
        {"a plot again", "PALMR_FAG_RILE", plot, plot, false},
        {"a plot of another inspection", "PALMR_FAG_RILE", plot, with(plot, "data_lav", "20070303150000"), true},
        {"a photo again under another name", "PALMR_FOTO_RILE", photo, with(photo, "FILENAME", "L682124campo1"), false},
        {"a photo taken at another time", "PALMR_FOTO_RILE", photo, with(photo, "DATA_LAV", "20070303140509"), true},
    };
    // The inspections the survey rows belong to (their parcel's row names a download drawn before
    // the server recorded to whom).
    seed("INSERT INTO PALMR_ISPEZIONI VALUES ('L682000700045_', 41, '20060303150000'), "
         "('L682000700045_', 51, '20070303150000')");
    const auto run = [&](Database& target) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            seed(std::string("DELETE FROM ") + c.table);
            ASSERT_EQ(0, target.write({{c.table, "I", c.first, ""}}).code);
            const Outcome o = target.write({{c.table, "I", c.again, ""}});
            if (c.stored) {
                EXPECT_EQ(0, o.code) << o.error;
            } else {
                EXPECT_NE(std::string::npos, o.error.find("ORA-20001")) << o.error;
            }
            EXPECT_EQ(c.stored ? "2" : "1", one(std::string("SELECT COUNT(*) FROM ") + c.table));
        }
    };
    run(db);

    // The keys of before: the survey rows by their values only.
    seed("DELETE FROM PALMR_UTIL_RILE; DELETE FROM PALMR_NORME_RILE; DELETE FROM PALMR_FAG_RILE; "
         "DROP INDEX PALMR_UTIL_RILE_LAV_KEY; DROP INDEX PALMR_NORME_RILE_LAV_KEY; DROP INDEX PALMR_NORME_RILE_SENZA_LAV_KEY; "
         "DROP INDEX PALMR_FAG_RILE_LAV_KEY; "
         "CREATE UNIQUE INDEX PALMR_UTIL_RILE_KEY ON PALMR_UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, IFNULL(NOTE, ''), "
         "IFNULL(COORDX, ''), IFNULL(COORDY, ''));"
         "CREATE UNIQUE INDEX PALMR_NORME_RILE_KEY ON PALMR_NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE);"
         "CREATE UNIQUE INDEX PALMR_FAG_RILE_KEY ON PALMR_FAG_RILE (ID_PART, PROG_POLI)");
    Database reopened;
    std::string error;
    ASSERT_TRUE(reopened.open(path(), false, error)) << error;
    reopened.setCaller("DEMO", nullptr);
    run(reopened);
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
    seed("INSERT INTO KEBOCENT (SHAPE) VALUES ('1 1e999')");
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
    o = db.execute("UPDATE KEBOPLAV SET NOTE='seven';"
                   "INSERT INTO KEBOPLAV (NOTE) WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N+1 FROM R) "
                   "SELECT N FROM R WHERE N < 0");
    EXPECT_NE(std::string::npos, o.error.find("ran longer than")) << o.error;
    EXPECT_EQ("0", one("SELECT COUNT(*) FROM KEBOPLAV WHERE NOTE='seven'"));
    // The database still answers.
    EXPECT_EQ("2", one("SELECT COUNT(*) FROM KEBOCENT"));
}

TEST_F(StandinDatabase, RequestSqlCannotReachTheStandinsOwnObjects) {
    std::string reply;
    const std::string units = one("SELECT COUNT(*) FROM KEBOUIU");
    for (const char* sql : {"SELECT HASH FROM STANDIN_CREDENTIALS", "SELECT * FROM standin_config",
                            "SELECT * FROM STANDIN_BATCH",
                            "PRAGMA table_info(KEBOUIU)", "DELETE FROM KEBOUIU"}) {
        EXPECT_EQ(1, db.select(sql, reply).code) << sql;
    }
    for (const char* sql : {"DROP TABLE KEBOUIU", "ATTACH DATABASE 'x.db' AS x", "COMMIT",
                            "UPDATE STANDIN_SEQUENCES SET VALUE=0", "CREATE TABLE X (A)",
                            "INSERT INTO STANDIN_BATCH VALUES ('20990101000000', '20990101000000')",
                            "INSERT INTO STANDIN_BATCH_UIU VALUES (121)",
                            "INSERT INTO STANDIN_BATCH_CLOSED VALUES (121, NULL)",
                            "INSERT INTO STANDIN_MOTHER_GONE VALUES (603, 121)"}) {
        EXPECT_EQ(1, db.execute(sql).code) << sql;
    }
    EXPECT_EQ(units, one("SELECT COUNT(*) FROM KEBOUIU"));
}

}  // namespace

namespace {

// The value SQLite's own functions give `expression` (on a connection without the stand-in's),
// as quote() writes it.
std::string plainSqlite(const std::string& expression) {
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    sqlite3_exec(raw, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
    std::string value = "<error>";
    sqlite3_exec(
        raw, ("SELECT quote(" + expression + ")").c_str(),
        [](void* into, int, char** values, char**) {
            *static_cast<std::string*>(into) = values[0] ? values[0] : "<null>";
            return 0;
        },
        &value, nullptr);
    sqlite3_close(raw);
    return value;
}

}  // namespace

TEST_F(StandinDatabase, TheBoundedTextFunctionsAnswerAsSqlitesOwn) {
    const char* expressions[] = {
        // (The empty text is substr('x', 2): the literal '' is NULL, as in Oracle.)
        "replace('a.b.c', '.', '::')", "replace('aaaa', 'aa', 'b')", "replace('abc', substr('x', 2), 'x')",
        "replace(NULL, 'a', 'b')",
        "replace('abc', 'b', NULL)", "replace(1234, 23, 9)", "instr('h\xC3\xA9llo', 'llo')",
        "instr('abc', 'z')", "instr('abc', substr('x', 2))", "instr(x'01020302', x'0302')", "instr(NULL, 'a')", "instr('a\xC3\xA9', '\xC3\xA9')",
        "instr('abab', 'bab')", "trim('xxaxx', 'x')", "ltrim('xyaxy', 'yx')", "rtrim('xxaxx', 'x')",
        "trim('\xC3\xA9" "a\xC3\xA9', '\xC3\xA9')", "trim('abc', substr('x', 2))", "trim(NULL, 'a')", "trim('  a  ')",
        "'abc' LIKE 'a%'", "'ABC' LIKE 'a%'", "'a_c' LIKE 'a!_c' ESCAPE '!'", "'abc' LIKE 'a!_c' ESCAPE '!'",
        "'50%' LIKE '50!%' ESCAPE '!'", "'5%' LIKE '5%%' ESCAPE '%'", "'abc' LIKE '%' ESCAPE '%'", "'a_' LIKE '__' ESCAPE '_'", "'a*b' LIKE 'a*b'", "'axb' LIKE 'a*b'",
        "'[x]' LIKE '[x]'", "'a?c' LIKE 'a?c'", "'abc' LIKE 'a?c'", "'\xC3\xA9' LIKE '_'", "'abc' LIKE 'abc!' ESCAPE '!'",
        "NULL LIKE 'a'", "'a' LIKE NULL", "'abc' GLOB 'a*'", "'abc' GLOB '[a-c]b?'", "'ABC' GLOB 'a*'",
        "printf('%05d|%.3f|%s|%-4s|%c', 42, 3.14159, 'ab', 'c', 'xyz')", "format('%d%%', 7)", "printf(NULL)",
        "printf('%s')", "printf('%.3c', 'x')",
    };
    for (const char* e : expressions) EXPECT_EQ(plainSqlite(e), one(std::string("SELECT quote(") + e + ") FROM DUAL")) << e;
}

TEST_F(StandinDatabase, EveryTextAStatementBuildsIsBoundedAndNoCallRunsLong) {
    // A call whose work grew with the product of its arguments' lengths would run for hours: the
    // bounds leave a loaded machine room for the linear ones.
    Database::Limits limits;
    limits.seconds = 60;
    db.setLimits(limits);
    const std::string big = "printf('%.2000000c', 'a')", nearlyHalf = "printf('%.1000000c', 'a') || 'b'";
    struct Case {
        std::string sql;
        const char* answer;  // a part of the error, or the one value of the reply
        bool fails;
    };
    const Case cases[] = {
        {"SELECT printf('%.*c', 2147483647, 'x') FROM DUAL", "written in the format", true},
        {"SELECT printf('%.2147483647c', 'x') FROM DUAL", "longer than 2 MB", true},
        {"SELECT format('%2147483647d', 1) FROM DUAL", "longer than 2 MB", true},
        {"SELECT zeroblob(2147483647) FROM DUAL", "longer than 2 MB", true},
        {"SELECT randomblob(2147483647) FROM DUAL", "longer than 2 MB", true},
        {"WITH RECURSIVE R(S) AS (SELECT 'x' UNION ALL SELECT S || S FROM R) SELECT length(S) FROM R", "longer than 2 MB", true},
        {"WITH RECURSIVE R(S) AS (SELECT 'xy' UNION ALL SELECT substr(S || S || S, 2) FROM R) SELECT length(S) FROM R",
         "longer than 2 MB", true},
        {"WITH RECURSIVE R(S) AS (SELECT 'ab' UNION ALL SELECT replace(S, 'a', 'aa') FROM R) SELECT length(S) FROM R",
         "longer than 2 MB", true},
        {"WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM R WHERE N < 100000) "
         "SELECT length(group_concat(printf('%.1000c', 'x'))) FROM R",
         "longer than 2 MB", true},
        {"SELECT json_group_array(1) FROM DUAL", "not authorized", true},
        {"SELECT TO_CHAR(1, " + big + ") FROM DUAL", "TO_CHAR: format not supported", true},
        // Calls whose work grew with the product of their arguments' lengths.
        {"SELECT instr(" + big + ", " + nearlyHalf + ") FROM DUAL", "0", false},
        {"SELECT length(replace(" + big + ", " + nearlyHalf + ", 'x')) FROM DUAL", "2000000", false},
        {"SELECT length(trim(" + big + ", printf('%.1000000c', 'b') || 'a')) FROM DUAL", "0", false},
        {"SELECT " + big + " LIKE '%' || printf('%.40000c', 'a') || 'b' FROM DUAL", "too long for a text this long", true},
        {"SELECT " + big + " GLOB '*' || printf('%.40000c', 'a') || 'b' FROM DUAL", "too long for a text this long", true},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        std::string reply;
        Outcome o = db.select(c.sql, reply);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120)) << c.sql;
        if (c.fails) {
            EXPECT_EQ(1, o.code) << c.sql;
            EXPECT_NE(std::string::npos, o.error.find(c.answer)) << c.sql << "\n" << o.error;
        } else {
            ASSERT_EQ(0, o.code) << c.sql << "\n" << o.error;
            EXPECT_EQ(std::vector<std::string>{c.answer}, toLines(reply, false)) << c.sql;
        }
    }
}

TEST_F(StandinDatabase, WritesFollowTheRightsOfTheCallersRole) {
    seed("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (6, 'ROSSI');"
         "INSERT INTO PALMR_ISPEZIONI VALUES ('P9', 6, '20060303150000')");
    struct Case {
        const char* user;  // DEMO has role 2, ROSSI role 1, NOBODY none
        const char* sql;
        bool applied;
    };
    const Case cases[] = {
        // The users tables: only ELENCO_DEF of the caller's own rows, however the statement says it.
        {"DEMO", "UPDATE KEBOUTENTI SET RUOLO=9 WHERE UTENTE='DEMO'", false},
        {"DEMO", "UPDATE KEBOUTENTI SET ELENCO_DEF=1, RUOLO=9 WHERE UTENTE='DEMO'", false},
        {"DEMO", "WITH X(R) AS (SELECT 9) UPDATE KEBOUTENTI SET RUOLO=(SELECT R FROM X)", false},
        {"DEMO", "DELETE FROM KEBOUTENTI WHERE UTENTE='ROSSI'", false},
        {"DEMO", "INSERT INTO KEBOUTENTI (UTENTE, RUOLO) VALUES ('EVE', 9)", false},
        {"DEMO", "INSERT OR REPLACE INTO GISUSERS VALUES ('DEMO', 9)", false},
        // Parameters are read-only, returned rows stay as they came.
        {"DEMO", "UPDATE KEBOPARAM SET VALORE='0' WHERE VARIABILE='KEBOCMINVERSION'", false},
        {"DEMO", "INSERT INTO KEBOPARAM VALUES ('DATOLOGIN', 'X')", false},
        {"DEMO", "DELETE FROM PALMR_PART_DICH", false},
        {"DEMO", "UPDATE PALMR_PART_DICH SET FLAG_LAVO='X'", false},
        {"ROSSI", "INSERT INTO PALMR_NORME_RILE (ID_PART, CODI_NORMA) VALUES ('P9', 'N01')", true},
        // Role 1 adds and changes work-list parcels; role 2 also removes them and keeps the lists.
        {"ROSSI", "UPDATE KEBOPLAV SET NOTE='r' WHERE ID_LAV=7", true},
        {"ROSSI", "DELETE FROM KEBOPLAV WHERE ID_LAV=8", false},
        {"ROSSI", "INSERT INTO KEBOLISTALAV (ID_LAV) VALUES (99)", false},
        {"DEMO", "INSERT INTO KEBOLISTALAV (ID_LAV) VALUES (99)", true},
        {"DEMO", "DELETE FROM KEBOPLAV WHERE ID_LAV=8", true},
        // A unit version is only closed while open: never reopened, moved, rewritten or closed anew.
        {"ROSSI", "UPDATE KEBOUIU SET DATA_FINE_VAL='99991231000000' WHERE PKID_UIU=102", false},
        {"DEMO", "UPDATE KEBOUIU SET DATA_FINE_VAL='99991231000000', UTENTE_FINE=NULL WHERE PKID_UIU=107", false},
        {"ROSSI", "UPDATE KEBOUIU SET DATA_FINE_VAL='20250101000000' WHERE PKID_UIU=102", false},
        {"ROSSI", "UPDATE KEBOUIU SET DATA_INIZIO_VAL='20000101000000' WHERE PKID_UIU=103", false},
        {"ROSSI", "UPDATE KEBOUIU SET NOTE='x' WHERE PKID_UIU=103", false},
        {"ROSSI", "UPDATE KEBOUIU SET DATA_FINE_VAL=SYSDATE, UTENTE_FINE='ROSSI', UNIMM=9 WHERE PKID_UIU=103", false},
        {"ROSSI", "UPDATE KEBOUIU SET DATA_FINE_VAL=SYSDATE, UTENTE_FINE='ROSSI' WHERE PKID_UIU=104", true},
        // A user without a role writes nothing, not even what a trigger would write for it.
        {"NOBODY", "INSERT INTO KEBOCIVI_UIU_APPO (PKID_CIVI) VALUES (1)", false},
        {"NOBODY", "UPDATE KEBODSTR SET NOME=NOME", false},
    };
    for (const auto& c : cases) {
        db.setCaller(c.user, nullptr);
        Outcome o = db.execute(c.sql);
        EXPECT_EQ(c.applied ? 0 : 1, o.code) << c.user << ": " << c.sql << "\n" << o.error;
        if (!c.applied) {
            EXPECT_NE(std::string::npos, o.error.find("may not change this")) << c.sql << "\n" << o.error;
        }
    }
    EXPECT_EQ("2", one("SELECT MAX(RUOLO) FROM KEBOUTENTI WHERE UTENTE='DEMO'"));
    EXPECT_EQ("1,103", one("SELECT COUNT(*), MAX(PKID_UIU) FROM KEBOUIU WHERE PARTICELLA='00101' AND UNIMM=3 AND "
                           "DATA_FINE_VAL='99991231000000'"))
        << "unit 3 of parcel 00101 keeps one valid row";
    EXPECT_EQ("20050101000000,20180531235959",
              one("SELECT DATA_INIZIO_VAL, DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=102"));
    EXPECT_NE("99991231000000", one("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=104")) << "closed";

    // Other users' rows are passed over: a statement changes the caller's own only.
    db.setCaller("DEMO", nullptr);
    exec("UPDATE KEBOUTENTI SET ELENCO_DEF=5");
    EXPECT_EQ("DEMO", one("SELECT group_concat(DISTINCT UTENTE) FROM KEBOUTENTI WHERE ELENCO_DEF=5"));
    seed("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (1, 'demo'), (1, 'ROSSI')");
    exec("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR=1");
    EXPECT_EQ("ROSSI", one("SELECT group_concat(UTENTE_SCARICO) FROM PALM_SCARICHI WHERE NUME_SCAR=1"));

    // Row writes follow the same rule.
    EXPECT_EQ(1, db.write({{"KEBOPARAM", "U", {{"VALORE", "0"}}, "1=1"}}).code);
    EXPECT_EQ(1, db.write({{"KEBOUTENTI", "U", {{"RUOLO", "9"}}, "UTENTE='DEMO'"}}).code);
    EXPECT_EQ(1, db.write({{"PALMR_NORME_RILE", "U", {{"CODI_NORMA", "N02"}}, "1=1"}}).code);
    EXPECT_EQ(1, db.write({{"KEBOUIU", "U", {{"DATA_FINE_VAL", "99991231000000"}}, "PKID_UIU=102"}}).code);
    ASSERT_EQ(0, db.write({{"KEBOUTENTI", "U", {{"ELENCO_DEF", "7"}}, "1=1"}}).code);
    EXPECT_EQ("DEMO", one("SELECT group_concat(DISTINCT UTENTE) FROM KEBOUTENTI WHERE ELENCO_DEF=7"));
}

// A return row that names a download goes only into a download of the user's own, by SQL and by
// row write alike; a download issued and gone since (cancelled) takes its card's rows from the
// user it was issued to, a number never issued takes none, and the download that later gets it
// is its own user's alone.
TEST_F(StandinDatabase, ReturnRowsGoOnlyIntoTheUsersOwnDownload) {
    // A server whose first 6 numbers were drawn before it recorded to whom.
    seed("UPDATE STANDIN_SEQUENCES SET VALUE=6 WHERE NAME='PALM_SCARICHI_SEQ';"
         "UPDATE STANDIN_CONFIG SET VALUE='6' WHERE NAME='DOWNLOADS_UNRECORDED';"
         "INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (5, 'demo'), (6, 'ROSSI')");
    // ROSSI's download 7, issued, registered and cancelled.
    db.setCaller("ROSSI", nullptr);
    ASSERT_EQ("7", one("SELECT PALM_SCARICHI_SEQ.NEXTVAL FROM DUAL"));
    exec("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (7, 'ROSSI')");
    exec("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR=7");
    ASSERT_EQ("0", one("SELECT COUNT(*) FROM PALM_SCARICHI WHERE NUME_SCAR=7"));

    constexpr const char* kOthers = "another user's";
    constexpr const char* kNotIssued = "never issued";
    struct Case {
        const char* user;
        const char* table;
        const char* download;
        const char* refused;  // what the refusal says, or null where the row goes in
    };
    const Case cases[] = {
        {"DEMO", "PALMR_PART_DICH", "5", nullptr},  // the user's own, whatever the case of its name
        {"ROSSI", "PALMR_PART_DICH", "5", kOthers},
        {"ROSSI", "PALMR_PART_DICH", "6", nullptr},
        {"ROSSI", "PALMR_PART_DICH", "7", nullptr},  // issued to ROSSI, no longer held
        {"DEMO", "PALMR_ISPEZIONI", "7", kOthers},
        {"DEMO", "PALMR_ISPEZIONI", "3", nullptr},  // issued before the server kept to whom, not held
        {"ROSSI", "PALMR_PART_DICH", "3", nullptr},
        {"ROSSI", "PALMR_PART_DICH", "8", kNotIssued},
        {"ROSSI", "PALMR_ISPEZIONI", "8", kNotIssued},
        {"DEMO", "PALMR_ISPEZIONI", "0", kNotIssued},
        {"DEMO", "PALMR_ISPEZIONI", "'x'", kNotIssued},
        {"DEMO", "PALMR_PART_DICH", "NULL", nullptr},  // names no download
        {"ROSSI", "PALMR_ISPEZIONI", "5", kOthers},
        {"DEMO", "PALMR_ISPEZIONI", "5", nullptr},
        {"DEMO", "PALMR_ISPEZIONI", "6", kOthers},
    };
    int part = 0;
    auto check = [&](const Case& c) {
        SCOPED_TRACE(std::string(c.user) + " " + c.table + " " + c.download);
        db.setCaller(c.user, nullptr);
        const std::string id = "P" + std::to_string(++part);
        const std::string count = std::string("SELECT COUNT(*) FROM ") + c.table;
        const std::string before = one(count);
        Outcome o = db.execute(std::string("INSERT INTO ") + c.table + " (ID_PART, NUME_SCAR, DATA_LAV) VALUES ('" + id +
                               "', " + c.download + ", '20060303150000')");
        EXPECT_EQ(c.refused ? 1 : 0, o.code) << o.error;
        if (c.refused) {
            EXPECT_NE(std::string::npos, o.error.find("may not change this")) << o.error;
            EXPECT_NE(std::string::npos, o.error.find(c.refused)) << o.error;
            EXPECT_EQ(before, one(count));
        }
        std::string value = c.download;
        if (value == "NULL") value.clear();
        else if (value.front() == '\'') value = value.substr(1, value.size() - 2);
        o = db.write({{c.table, "I", {{"ID_PART", id + "w"}, {"NUME_SCAR", value}}, ""}});
        EXPECT_EQ(c.refused ? 1 : 0, o.code) << o.error;
        if (c.refused) {
            EXPECT_NE(std::string::npos, o.error.find(c.refused)) << o.error;
        }
    };
    for (const Case& c : cases) check(c);

    // The number refused above goes to DEMO's next download: DEMO's alone.
    db.setCaller("DEMO", nullptr);
    ASSERT_EQ("8", one("SELECT PALM_SCARICHI_SEQ.NEXTVAL FROM DUAL"));
    exec("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (8, 'DEMO')");
    // A sequence moved on without NEXTVAL recorded no one: its numbers are not taken for old ones.
    seed("UPDATE STANDIN_SEQUENCES SET VALUE=12 WHERE NAME='PALM_SCARICHI_SEQ'");
    for (const Case& c : {Case{"DEMO", "PALMR_ISPEZIONI", "8", nullptr}, Case{"ROSSI", "PALMR_ISPEZIONI", "8", kOthers},
                          Case{"ROSSI", "PALMR_PART_DICH", "9", kNotIssued}, Case{"DEMO", "PALMR_PART_DICH", "11", kNotIssued}})
        check(c);
    EXPECT_EQ("2", one("SELECT COUNT(*) FROM PALMR_ISPEZIONI WHERE NUME_SCAR=8")) << "DEMO's two rows, nothing earlier";
}

// A survey row names no download: it goes only into an inspection of its parcel in a download of
// the caller's own, at its date (a photo's date is its own time: any inspection of the parcel;
// a photo of a parcel without one is refused like any survey row).
TEST_F(StandinDatabase, SurveyRowsGoOnlyIntoTheUsersOwnInspection) {
    // DEMO's download 5 holds parcel A's inspection (a return of before the inspection dates holds
    // B's only as its parcel's row); ROSSI's download 6 holds parcel A's next inspection.
    seed("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (5, 'DEMO'), (6, 'ROSSI');"
         "INSERT INTO PALMR_ISPEZIONI VALUES ('A', 5, '20060303150000'), ('A', 6, '20070303150000');"
         "INSERT INTO PALMR_PART_DICH (ID_PART, NUME_SCAR, FLAG_LAVO, DATA_LAV) VALUES ('B', 5, 'S', '20060303150000')");
    constexpr const char* kOthers = "the inspection is another user's (DEMO)";
    constexpr const char* kNone = "no inspection of the parcel";
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    const auto row = [](const std::string& table, const std::string& parcel, const std::string& date, int n) {
        Attributes a = {{"ID_PART", parcel}, {"DATA_LAV", date}};
        if (table == "PALMR_UTIL_RILE") a.insert(a.end(), {{"CODI_UTIL", "VIT" + std::to_string(n)}, {"STAT_COLT", "01"}});
        if (table == "PALMR_NORME_RILE") a.insert(a.end(), {{"CODI_NORMA", "N" + std::to_string(n)}, {"VIOLAZIONE", "1"}});
        if (table == "PALMR_FAG_RILE") a.emplace_back("PROG_POLI", std::to_string(n));
        if (table == "PALMR_FOTO_RILE") a.insert(a.end(), {{"PROG_FOTO", std::to_string(n)}, {"FILENAME", "F" + std::to_string(n)}});
        return a;
    };
    struct Case {
        const char* user;
        const char* parcel;
        const char* date;
        const char* refused;       // what the refusal of the dated rows says, or null where they go in
        const char* photoRefused;  // the same for a photo row
    };
    const Case cases[] = {
        {"DEMO", "A", "20060303150000", nullptr, nullptr},
        {"demo", "B", "20060303150000", nullptr, nullptr},  // a parcel's row of before the dates
        {"ROSSI", "A", "20060303150000", kOthers, nullptr},  // the photo: of ROSSI's own inspection of A
        {"ROSSI", "B", "20060303150000", kOthers, kOthers},
        {"ROSSI", "A", "20070303150000", nullptr, nullptr},
        {"DEMO", "A", "20070303150000", "the inspection is another user's (ROSSI)", nullptr},
        {"DEMO", "A", "20080303150000", kNone, nullptr},  // a date of no inspection
        {"DEMO", "A", "", nullptr, nullptr},              // no date: an inspection of the parcel
        {"ROSSI", "B", "", kOthers, kOthers},
        {"DEMO", "C", "20060303150000", kNone, kNone},  // a parcel of no inspection, its photo too
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const char* table : {"PALMR_UTIL_RILE", "PALMR_NORME_RILE", "PALMR_FAG_RILE", "PALMR_FOTO_RILE"}) {
            const char* refused = std::string(table) == "PALMR_FOTO_RILE" ? c.photoRefused : c.refused;
            SCOPED_TRACE(std::string(c.user) + " " + table + " " + c.parcel + " " + c.date);
            db.setCaller(c.user, nullptr);
            const std::string count = std::string("SELECT COUNT(*) FROM ") + table;
            const std::string before = one(count);
            const Outcome o = db.write({{table, "I", row(table, c.parcel, c.date, ++n), ""}});
            EXPECT_EQ(refused ? 1 : 0, o.code) << o.error;
            if (refused) {
                EXPECT_NE(std::string::npos, o.error.find(refused)) << o.error;
                EXPECT_EQ(before, one(count));
            }
        }
    }
    // By SQL as by row write; a statement of several rows fails whole.
    db.setCaller("ROSSI", nullptr);
    const Outcome o = db.execute(
        "INSERT INTO PALMR_UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, DATA_LAV) SELECT 'A', 'X1', '01', '20070303150000' "
        "FROM DUAL UNION ALL SELECT 'A', 'X2', '01', '20060303150000' FROM DUAL");
    if (o.code == 0) {
        ADD_FAILURE() << "ROSSI's row on DEMO's inspection was taken";
    } else {
        EXPECT_NE(std::string::npos, o.error.find(kOthers)) << o.error;
    }
    EXPECT_EQ("0", one("SELECT COUNT(*) FROM PALMR_UTIL_RILE WHERE CODI_UTIL LIKE 'X%'"));
}

// An inspection of the caller's own download never takes the date of another user's inspection
// of its parcel: through it the caller's survey rows would join the other's inspection. And where
// such a pair lies already (an older server took it), the caller's dated rows stay out of it.
TEST_F(StandinDatabase, AnInspectionOfOnesOwnNeverTakesAnothersDate) {
    seed("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (5, 'DEMO'), (6, 'ROSSI');"
         "INSERT INTO PALMR_ISPEZIONI VALUES ('A', 5, '20060303150000'), ('B', 5, '20060303150000');");
    constexpr const char* kOthers = "the date is another user's inspection (DEMO)";
    struct Case {
        const char* user;
        const char* table;
        const char* parcel;
        const char* download;
        const char* date;
        const char* refused;
    };
    const Case cases[] = {
        {"ROSSI", "PALMR_PART_DICH", "A", "6", "20060303150000", kOthers},
        {"ROSSI", "PALMR_ISPEZIONI", "A", "6", "20060303150000", kOthers},
        {"ROSSI", "PALMR_ISPEZIONI", "B", "6", "20070303150000", nullptr},  // a date of his own
        {"ROSSI", "PALMR_PART_DICH", "C", "6", "20060303150000", nullptr},  // another parcel at that date
        {"DEMO", "PALMR_PART_DICH", "A", "5", "20060303150000", nullptr},   // the inspection's own row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.table + " " + c.parcel + " " + c.date);
        db.setCaller(c.user, nullptr);
        const std::string count = std::string("SELECT COUNT(*) FROM ") + c.table;
        const std::string before = one(count);
        const Outcome o = db.write(
            {{c.table, "I", {{"ID_PART", c.parcel}, {"NUME_SCAR", c.download}, {"DATA_LAV", c.date}}, ""}});
        EXPECT_EQ(c.refused ? 1 : 0, o.code) << o.error;
        if (c.refused) {
            EXPECT_NE(std::string::npos, o.error.find(c.refused)) << o.error;
            EXPECT_EQ(before, one(count));
        }
    }
    // A pair an older server took: ROSSI's land uses, norms and plots at DEMO's date stay out.
    seed("INSERT INTO PALMR_PART_DICH (ID_PART, NUME_SCAR, FLAG_LAVO, DATA_LAV) VALUES ('A', 6, 'S', '20060303150000')");
    db.setCaller("ROSSI", nullptr);
    for (const auto& [table, values] : std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>{
             {"PALMR_UTIL_RILE", {{"CODI_UTIL", "FAKE"}, {"STAT_COLT", "U1"}}},
             {"PALMR_NORME_RILE", {{"CODI_NORMA", "N9"}, {"VIOLAZIONE", "1"}}},
             {"PALMR_FAG_RILE", {{"PROG_POLI", "9"}}}}) {
        SCOPED_TRACE(table);
        auto a = values;
        a.insert(a.begin(), {{"ID_PART", "A"}, {"DATA_LAV", "20060303150000"}});
        const Outcome o = db.write({{table, "I", a, ""}});
        EXPECT_EQ(1, o.code) << o.error;
        EXPECT_NE(std::string::npos, o.error.find("the inspection is another user's (DEMO)")) << o.error;
        EXPECT_EQ("0", one("SELECT COUNT(*) FROM " + table));
    }
}

// An inspection is of a parcel its download holds or held: each parcel a download's registration
// marks stays in the server's record of it when it is released, or the download cancelled. Where
// the inspection is refused, its findings and photos find no inspection of the caller's there.
TEST_F(StandinDatabase, AnInspectionIsOfAParcelItsDownloadHoldsOrHeld) {
    seed("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, PROG_LAV) VALUES "
         "('H501', 1, '00001', ' ', 70, 1), ('H501', 1, '00002', NULL, 70, 2), ('H501', 1, '00003', 'A', 71, 1), "
         "('H501', 1, '00004', ' ', 72, 1)");
    // As the station registers a download: its number, its row and the marks of its list, one batch.
    auto download = [&](const char* user, int list) {
        db.setCaller(user, nullptr);
        const std::string n = one("SELECT PALM_SCARICHI_SEQ.NEXTVAL FROM DUAL");
        const Outcome o = db.write({{"PALM_SCARICHI", "I", {{"NUME_SCAR", n}, {"UTENTE_SCARICO", user}}, ""},
                                    {"KEBOPLAV", "U", {{"NUME_SCAR_PALM", n}},
                                     "ID_LAV=" + std::to_string(list) + " AND NUME_SCAR_PALM IS NULL"}});
        EXPECT_EQ(0, o.code) << o.error;
        return n;
    };
    const std::string rossi = download("ROSSI", 70);  // role 1: 00001 and 00002
    const std::string demo = download("DEMO", 71);    // 00003; 00004 is in no download
    db.setCaller("ROSSI", nullptr);
    exec("UPDATE KEBOPLAV SET NUME_SCAR_PALM = NULL WHERE PARTICELLA = '00002'");
    // DEMO's parcel moved into ROSSI's download, or a row of it added marked with DEMO's: neither
    // reaches ROSSI's record. Nor does any request write the record itself.
    exec("UPDATE KEBOPLAV SET NUME_SCAR_PALM = " + rossi + " WHERE PARTICELLA = '00003'");
    EXPECT_EQ(demo, one("SELECT NUME_SCAR_PALM FROM KEBOPLAV WHERE PARTICELLA = '00003'"));
    Outcome o = db.execute("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, PROG_LAV, "
                           "NUME_SCAR_PALM) VALUES ('H501', 1, '00003', 'A', 73, 1, " + demo + ")");
    EXPECT_NE(std::string::npos, o.error.find("the download is another user's (DEMO)")) << o.error;
    o = db.execute("INSERT INTO STANDIN_DOWNLOAD_PARCELS (NUME_SCAR, ID_PART) VALUES (" + rossi + ", 'H501000100004_')");
    EXPECT_EQ(1, o.code) << o.error;
    EXPECT_EQ(1, ownCount("STANDIN_DOWNLOAD_PARCELS WHERE NUME_SCAR = " + demo));

    constexpr const char* kNever = "the download never held the parcel";
    constexpr const char* kNone = "no inspection of the parcel";
    struct Case {
        const char* table;
        const char* parcel;
        bool cancelled;  // ROSSI's download cancelled before (its parcels all released)
        const char* refused;
    };
    const Case cases[] = {
        {"PALMR_ISPEZIONI", "H501000100001_", false, nullptr},
        {"PALMR_PART_DICH", "H501000100002_", false, nullptr},  // held, released since
        {"PALMR_ISPEZIONI", "H501000100004_", false, kNever},   // in no download
        {"PALMR_PART_DICH", "H501000100004_", false, kNever},
        {"PALMR_ISPEZIONI", "H501000100003A", false, kNever},   // DEMO's download's parcel
        {"PALMR_PART_DICH", "H501000100001_", true, nullptr},   // the card returned after the cancel
        {"PALMR_ISPEZIONI", "H501000100002_", true, nullptr},
        {"PALMR_ISPEZIONI", "H501000100004_", true, kNever},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.parcel + (c.cancelled ? " cancelled" : ""));
        db.setCaller("ROSSI", nullptr);
        if (c.cancelled && one("SELECT COUNT(*) FROM PALM_SCARICHI WHERE NUME_SCAR = " + rossi) == "1")
            exec("UPDATE KEBOPLAV SET NUME_SCAR_PALM = NULL WHERE NUME_SCAR_PALM = " + rossi +
                 "; DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = " + rossi);
        // A date of its own, which no other inspection holds.
        const std::string date = "2007010110" + std::to_string(1000 + ++n);
        const std::string count = std::string("SELECT COUNT(*) FROM ") + c.table;
        const std::string before = one(count);
        o = std::string(c.table) == "PALMR_ISPEZIONI"
                ? db.execute("INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) SELECT '" + std::string(c.parcel) +
                             "', " + rossi + ", '" + date + "' FROM DUAL")
                : db.write({{c.table, "I", {{"ID_PART", c.parcel}, {"NUME_SCAR", rossi}, {"FLAG_LAVO", "S"},
                                            {"DATA_LAV", date}}, ""}});
        EXPECT_EQ(c.refused ? 1 : 0, o.code) << o.error;
        if (c.refused) {
            EXPECT_NE(std::string::npos, o.error.find(c.refused)) << o.error;
            EXPECT_EQ(before, one(count));
        }
        // Its land use, norm, plot and photo at its date.
        for (const auto& [table, values] : std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>{
                 {"PALMR_UTIL_RILE", {{"CODI_UTIL", "VIT"}, {"STAT_COLT", "01"}}},
                 {"PALMR_NORME_RILE", {{"CODI_NORMA", "N1"}, {"VIOLAZIONE", "1"}}},
                 {"PALMR_FAG_RILE", {{"PROG_POLI", "1"}}},
                 {"PALMR_FOTO_RILE", {{"PROG_FOTO", std::to_string(n)}, {"FILENAME", "F" + std::to_string(n)}}}}) {
            auto a = values;
            a.insert(a.begin(), {{"ID_PART", c.parcel}, {"DATA_LAV", date}});
            const Outcome row = db.write({{table, "I", a, ""}});
            EXPECT_EQ(c.refused ? 1 : 0, row.code) << table << ": " << row.error;
            if (c.refused) {
                EXPECT_NE(std::string::npos, row.error.find(kNone)) << table << ": " << row.error;
            }
        }
    }
    EXPECT_EQ("0", one("SELECT COUNT(*) FROM PALMR_FOTO_RILE WHERE ID_PART IN ('H501000100004_', 'H501000100003A')"));
}

// The record of which parcels each download held, in each state the server may find it at its
// open: made before it (neither the record nor its mark: a download drawn before takes rows for
// any parcel, as it did), its mark lost while the record stands, its mark damaged. A download
// drawn while the record stood keeps to its parcels in both.
TEST_F(StandinDatabase, TheRecordOfADownloadsParcelsInEveryState) {
    seed("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, PROG_LAV) VALUES "
         "('H501', 1, '00001', ' ', 70, 1), ('H501', 1, '00004', ' ', 72, 1)");
    db.setCaller("ROSSI", nullptr);
    const std::string n = one("SELECT PALM_SCARICHI_SEQ.NEXTVAL FROM DUAL");
    ASSERT_EQ(0, db.write({{"PALM_SCARICHI", "I", {{"NUME_SCAR", n}, {"UTENTE_SCARICO", "ROSSI"}}, ""},
                           {"KEBOPLAV", "U", {{"NUME_SCAR_PALM", n}}, "ID_LAV=70"}})
                     .code);
    struct Case {
        const char* name;
        const char* change;
        bool anyParcel;  // the download's rows are taken for a parcel it never held
    };
    const Case cases[] = {
        {"made before the record",
         "DROP TABLE STANDIN_DOWNLOAD_PARCELS; DELETE FROM STANDIN_CONFIG WHERE NAME = 'DOWNLOAD_PARCELS_UNRECORDED'", true},
        {"its mark lost", "DELETE FROM STANDIN_CONFIG WHERE NAME = 'DOWNLOAD_PARCELS_UNRECORDED'", false},
        {"its mark damaged", "UPDATE STANDIN_CONFIG SET VALUE = 'x' WHERE NAME = 'DOWNLOAD_PARCELS_UNRECORDED'", false},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record stands, the download drawn within it.
        seed("DELETE FROM PALMR_ISPEZIONI; DELETE FROM STANDIN_CONFIG WHERE NAME = 'DOWNLOAD_PARCELS_UNRECORDED'; "
             "INSERT INTO STANDIN_CONFIG (NAME, VALUE) VALUES ('DOWNLOAD_PARCELS_UNRECORDED', '0')");
        seed(c.change);
        Database reopened;
        std::string error;
        ASSERT_TRUE(reopened.open(path(), true, error)) << error;
        reopened.setCaller("ROSSI", nullptr);
        for (const char* parcel : {"H501000100001_", "H501000100004_"}) {
            const Outcome o = reopened.execute("INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) SELECT '" +
                                         std::string(parcel) + "', " + n + ", '2007010110" + std::to_string(1000 + ++k) +
                                         "' FROM DUAL");
            const bool held = std::string(parcel) == "H501000100001_";
            EXPECT_EQ(held || c.anyParcel ? 0 : 1, o.code) << parcel << ": " << o.error;
        }
    }
}

// A download is registered once, in the name of the user who drew its number, by SQL and by row
// write alike: never in another user's name, under another user's number, a number never drawn
// or one another user's download holds. The same registration again (a second build in the same
// window) stays one and takes the rest of its batch; two downloads of one user stay two.
TEST_F(StandinDatabase, DownloadsAreRegisteredByTheUserWhoDrewTheirNumber) {
    db.setCaller("DEMO", nullptr);
    const std::string demoFirst = one("SELECT PALM_SCARICHI_SEQ.NEXTVAL FROM DUAL");
    db.setCaller("ROSSI", nullptr);
    const std::string rossi = one("SELECT PALM_SCARICHI_SEQ.NEXTVAL FROM DUAL");
    db.setCaller("DEMO", nullptr);
    const std::string demoSecond = one("SELECT PALM_SCARICHI_SEQ.NEXTVAL FROM DUAL");
    const std::string never = std::to_string(std::stoi(demoSecond) + 1);

    constexpr const char* kName = "in the name of the user who makes it";
    constexpr const char* kTaken = "number is taken";
    constexpr const char* kNotIssued = "did not issue the download number to the user";
    struct Case {
        const char* user;
        std::string number;
        const char* owner;
        const char* refused;  // what the refusal says, or null where the row goes in
    };
    const Case cases[] = {
        {"DEMO", demoFirst, "demo", nullptr},  // the user's own name, whatever its case
        {"ROSSI", rossi, "DEMO", kName},
        {"DEMO", rossi, "DEMO", kNotIssued},
        {"DEMO", never, "DEMO", kNotIssued},
        {"DEMO", "NULL", "DEMO", kNotIssued},
        {"ROSSI", rossi, "ROSSI", nullptr},
        {"DEMO", rossi, "DEMO", kTaken},
        {"DEMO", demoSecond, "DEMO", nullptr},  // a second download of the same user
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.number + " " + c.owner);
        db.setCaller(c.user, nullptr);
        const std::string before = one("SELECT COUNT(*) FROM PALM_SCARICHI");
        Outcome o = db.execute("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO, DESCRIZIONE) VALUES (" + c.number +
                               ", '" + c.owner + "', 'Scarico')");
        EXPECT_EQ(c.refused ? 1 : 0, o.code) << o.error;
        if (c.refused) {
            EXPECT_NE(std::string::npos, o.error.find("may not change this")) << o.error;
            EXPECT_NE(std::string::npos, o.error.find(c.refused)) << o.error;
            EXPECT_EQ(before, one("SELECT COUNT(*) FROM PALM_SCARICHI"));
            // A row write is held to the same rule.
            const std::string number = c.number == "NULL" ? std::string() : c.number;
            o = db.write({{"PALM_SCARICHI", "I", {{"NUME_SCAR", number}, {"UTENTE_SCARICO", c.owner}}, ""}});
            EXPECT_EQ(1, o.code);
            EXPECT_NE(std::string::npos, o.error.find(c.refused)) << o.error;
        }
    }
    // The second build in the same window registers its number again, in one batch with its
    // work-list marks: the download stays one row and the marks are made.
    seed("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, PROG_LAV) VALUES ('Z001', 1, '00001', "
         "' ', 77, 1)");
    db.setCaller("DEMO", nullptr);
    Outcome again = db.write({{"PALM_SCARICHI", "I", {{"NUME_SCAR", demoFirst}, {"UTENTE_SCARICO", "DEMO"},
                                                      {"DESCRIZIONE", "Di nuovo"}}, ""},
                              {"KEBOPLAV", "U", {{"NUME_SCAR_PALM", demoFirst}}, "ID_LAV=77 AND NUME_SCAR_PALM IS NULL"}});
    EXPECT_EQ(0, again.code) << again.error;
    exec("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (" + demoFirst + ", 'DEMO')");
    EXPECT_EQ("1", one("SELECT COUNT(*) FROM KEBOPLAV WHERE ID_LAV=77 AND NUME_SCAR_PALM=" + demoFirst));
    EXPECT_EQ(demoFirst + ",DEMO|" + rossi + ",ROSSI|" + demoSecond + ",DEMO",
              one("SELECT group_concat(NUME_SCAR || ',' || upper(UTENTE_SCARICO), '|') FROM "
                  "(SELECT * FROM PALM_SCARICHI ORDER BY NUME_SCAR)"));

    // Cancelled, a download stays its user's: it is never registered anew under its number (a
    // second build in the window that built it), DEMO's card rows go in, ROSSI's do not.
    db.setCaller("DEMO", nullptr);
    exec("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR=" + demoFirst);
    Outcome anew = db.execute("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (" + demoFirst + ", 'DEMO')");
    EXPECT_NE(std::string::npos, anew.error.find("the download was cancelled")) << anew.error;
    EXPECT_EQ("0", one("SELECT COUNT(*) FROM PALM_SCARICHI WHERE NUME_SCAR=" + demoFirst));
    exec("INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) VALUES ('Z001000100001_', " + demoFirst +
         ", '20060303150000')");
    db.setCaller("ROSSI", nullptr);
    Outcome o = db.execute("INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) VALUES ('P2', " + demoFirst +
                           ", '20060303150000')");
    EXPECT_NE(std::string::npos, o.error.find("another user's")) << o.error;
    EXPECT_EQ("Z001000100001_", one("SELECT group_concat(ID_PART) FROM PALMR_ISPEZIONI WHERE NUME_SCAR=" + demoFirst));
}

// Every table of the rights table under each conflict clause, for a role-1 user: a clause may
// use only what the user's rights allow (a REPLACE deletes the rows it conflicts with), and a
// refused statement leaves every row as it was.
TEST_F(StandinDatabase, ConflictClausesUseOnlyTheRightsTheUserHas) {
    seed("INSERT INTO PALMR_PART_DICH (ID_PART, NUME_SCAR, COD_AGRONOMO) VALUES ('DEMO1', 1, 'DEMO');"
         "INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (5, 'DEMO')");
    // Every table gets a row to conflict with.
    for (const char* table : {"KEBOSTRA", "KEBOCIVI_UIU_APPO", "KEBOUIU_IMM", "KEBOUIU_IMM_APPO", "PALMR_ISPEZIONI", "PALMR_UTIL_RILE",
                              "PALMR_NORME_RILE", "PALMR_FAG_RILE", "PALMR_FOTO_RILE", "KEBOCIVI_UIU", "KEBOCIVI"})
        seed(std::string("INSERT INTO ") + table + " DEFAULT VALUES");
    // The survey rows the forms add ('x') belong to an inspection of ROSSI's.
    seed("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (6, 'ROSSI');"
         "INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR) VALUES ('x', 6)");
    // What role 1 may do: insert, update, delete any row (for a REPLACE, of every table the
    // statement writes, its triggers' writes included); `keyed`: a key a DO UPDATE can meet.
    struct Rights {
        const char* table;
        bool insert, update, remove, keyed = false;
    };
    const Rights tables[] = {
        {"KEBOUTENTI", false, false, false},  // only ELENCO_DEF of the user's own rows may change
        {"KEBODSTR", true, true, false},
        {"KEBOSTRA", false, true, false},
        {"KEBOCIVI", true, true, false},
        {"KEBOUIU", true, true, false, true},
        {"KEBOCIVI_UIU", true, true, false},
        {"KEBOCIVI_UIU_APPO", true, false, false},  // its trigger adds to KEBOCIVI_UIU, never deleted
        {"KEBOUIU_IMM", true, false, false},
        {"KEBOUIU_IMM_APPO", true, false, false},  // its trigger adds to KEBOUIU_IMM
        {"KEBOPLAV", true, true, false},
        {"KEBOLISTALAV", false, false, false, true},
        // A user deletes only the user's own, and registers a download only in the user's name
        // under a number drawn first (DownloadsAreRegisteredByTheUserWhoDrewTheirNumber).
        {"PALM_SCARICHI", false, false, false},
        {"PALMR_ISPEZIONI", true, false, false, true},
        {"PALMR_PART_DICH", true, false, false, true},
        {"PALMR_UTIL_RILE", true, false, false, true},
        {"PALMR_NORME_RILE", true, false, false, true},
        {"PALMR_FAG_RILE", true, false, false, true},
        {"PALMR_FOTO_RILE", true, false, false, true},
    };
    // The forms, on the table ({T}) and its first column ({C}).
    struct Form {
        const char* sql;
        bool insert, update, replace, upsert = false;  // upsert: the update only where a key can conflict
    };
    const Form forms[] = {
        {"INSERT OR REPLACE INTO {T} (rowid, {C}) SELECT MIN(rowid), 'x' FROM {T}", true, false, true},
        {"REPLACE INTO {T} (rowid, {C}) SELECT MIN(rowid), 'x' FROM {T}", true, false, true},
        {"UPDATE OR REPLACE {T} SET rowid=(SELECT MIN(rowid) FROM {T}) WHERE rowid=(SELECT MAX(rowid) FROM {T})", false, true, true},
        {"insert or/**/replace into {T} (rowid, {C}) select min(rowid), 'x' from {T}", true, false, true},
        {"INSERT OR IGNORE INTO {T} (rowid) SELECT MIN(rowid) FROM {T}", true, false, false},
        {"UPDATE OR IGNORE {T} SET rowid=(SELECT MIN(rowid) FROM {T}) WHERE rowid=(SELECT MAX(rowid) FROM {T})", false, true, false},
        {"INSERT INTO {T} ({C}) SELECT {C} FROM {T} WHERE 1 ON CONFLICT DO NOTHING", true, false, false},
        {"INSERT INTO {T} ({C}) SELECT {C} FROM {T} WHERE 1 ON CONFLICT DO UPDATE SET {C}=excluded.{C}", true, false, false, true},
        {"UPDATE OR ROLLBACK {T} SET {C}={C} WHERE rowid=(SELECT MIN(rowid) FROM {T})", false, true, false},
    };
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    auto content = [&](const std::string& table) {
        std::string all;
        sqlite3* raw = nullptr;
        sqlite3_open(path().c_str(), &raw);
        sqlite3_exec(
            raw, ("SELECT rowid, * FROM " + table + " ORDER BY rowid").c_str(),
            [](void* into, int n, char** values, char**) {
                for (int i = 0; i < n; ++i) *static_cast<std::string*>(into) += std::string(values[i] ? values[i] : "~") + "|";
                *static_cast<std::string*>(into) += "\n";
                return 0;
            },
            &all, nullptr);
        sqlite3_close(raw);
        return all;
    };
    db.setCaller("ROSSI", nullptr);  // role 1
    for (const auto& t : tables) {
        std::string first;
        {
            sqlite3* raw = nullptr;
            sqlite3_stmt* st = nullptr;
            sqlite3_open(path().c_str(), &raw);
            sqlite3_prepare_v2(raw, (std::string("SELECT name FROM pragma_table_info('") + t.table + "') WHERE cid=0").c_str(), -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW) first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
            sqlite3_close(raw);
        }
        for (const auto& f : forms) {
            const std::string sql = replaced(replaced(f.sql, "{T}", t.table), "{C}", first);
            const bool allowed = (!f.insert || t.insert) && (!f.update || t.update) && (!f.replace || t.remove) &&
                                 (!f.upsert || !t.keyed || t.update);
            const std::string before = content(t.table);
            Outcome o = db.execute(sql);
            const bool refused = o.error.find("may not change this") != std::string::npos;
            EXPECT_EQ(!allowed, refused) << sql << "\n" << o.error;
            if (refused) {
                EXPECT_EQ(before, content(t.table)) << sql;
            }
        }
    }
    // The cases found: DEMO's returned row and a unit stay as they were.
    EXPECT_EQ("DEMO", one("SELECT COD_AGRONOMO FROM PALMR_PART_DICH WHERE ID_PART='DEMO1' AND NUME_SCAR=1"));
    EXPECT_EQ("1", one("SELECT COUNT(*) FROM KEBOUIU WHERE PKID_UIU=1"));

    // A clause this reading of the text misses still deletes nothing the user may not delete.
    const std::string before = content("PALMR_PART_DICH");
    Outcome o = db.execute("WITH [a'] AS (SELECT 1) INSERT OR REPLACE INTO PALMR_PART_DICH (rowid, ID_PART) "
                           "SELECT MIN(rowid), 'x' FROM PALMR_PART_DICH --'");
    EXPECT_NE(std::string::npos, o.error.find("may not change this")) << o.error;
    EXPECT_EQ(before, content("PALMR_PART_DICH"));
    const std::string drawn = one("SELECT PALM_SCARICHI_SEQ.NEXTVAL FROM DUAL");
    o = db.execute("WITH [a'] AS (SELECT 1) INSERT OR REPLACE INTO PALM_SCARICHI (rowid, NUME_SCAR, UTENTE_SCARICO) "
                   "SELECT rowid, " + drawn + ", 'ROSSI' FROM PALM_SCARICHI WHERE UTENTE_SCARICO='DEMO' --'");
    EXPECT_NE(std::string::npos, o.error.find("their own user only")) << o.error;
    EXPECT_EQ("5", one("SELECT NUME_SCAR FROM PALM_SCARICHI WHERE UTENTE_SCARICO='DEMO'"));
    // Role 2 may delete work-list parcels, so its REPLACE of one goes through.
    db.setCaller("DEMO", nullptr);
    exec("INSERT OR REPLACE INTO KEBOPLAV (rowid, NOTE) SELECT MIN(rowid), 'r' FROM KEBOPLAV");
}

TEST(StandinDatabaseFile, IsItsOwnersOnly) {
    testing_support::TempDir dir;
    const std::string fresh = (dir.path() / "new.db").string(), older = (dir.path() / "old.db").string();
    { std::ofstream touch(older); }
    ::chmod(older.c_str(), 0644);
    for (const std::string& path : {fresh, older}) {
        Database db;
        std::string error;
        ASSERT_TRUE(db.open(path, true, error)) << error;
        for (const std::string& file : {path, path + "-wal"}) {
            struct stat st {};
            ASSERT_EQ(0, ::stat(file.c_str(), &st)) << file;
            EXPECT_EQ(0600u, st.st_mode & 0777u) << file;
        }
    }
}
