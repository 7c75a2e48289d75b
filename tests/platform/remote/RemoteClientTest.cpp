// The client libraries against a real stand-in server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/RowSink.h"
#include "platform/remote/SqlClient.h"
#include "tests/platform/remote/LoopbackPeers.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using namespace remote;
namespace fs = std::filesystem;

namespace {

// Tables kept in memory, standing for the local database layer.
struct MemoryTable {
    std::vector<std::string> columns;
    // Values are kept as typed variants rather than text, so a test can tell the number 12 from a
    // string.
    std::vector<std::vector<core::Variant>> rows;
    // Filled in by the factory of the fixture when a sink is asked for, not by the sink, so it is
    // set even when no row arrives.
    SinkMatch match = SinkMatch::ByName;
    // Turned on only by finish(true), so a read that fails halfway leaves it false.
    bool committed = false;
};

// Buffers a read in pending_ and copies it into the table at a committing finish(). Until then the
// target keeps its old contents, which is what lets a test see that a failed read kept nothing.
class MemorySink : public RowSink {
public:
    // With failOnRow set, begin() still succeeds and the first row() fails, which puts the failure
    // in the middle of a read.
    MemorySink(MemoryTable& t, bool failOnRow) : table_(t), failOnRow_(failOnRow) {}
    bool begin(const std::vector<std::string>& columns, std::string&) override {
        pending_.columns = columns;
        return true;
    }
    bool row(const std::vector<core::Variant>& values, std::string& error) override {
        if (failOnRow_) {
            error = "disk full";
            return false;
        }
        pending_.rows.push_back(values);
        return true;
    }
    // A commit replaces the column names but appends the rows, so two committed reads into one
    // table add up. With commit false the buffered rows are dropped with the sink.
    bool finish(bool commit, std::string&) override {
        if (commit) {
            table_.columns = pending_.columns;
            for (auto& r : pending_.rows) table_.rows.push_back(r);
            table_.committed = true;
        }
        return true;
    }

private:
    // Refers to an entry of the fixture's map. A std::map does not move its entries when others
    // are added, so the reference holds as long as the fixture does.
    MemoryTable& table_;
    MemoryTable pending_;
    bool failOnRow_;
};

// Gives each test its own server process, temporary directory and signed-in session. The client
// libraries are called through free functions that hold addresses, session and settings between
// calls, so whatever a test changes there has to be set again by SetUp or put back by the test.
class RemoteClient : public ::testing::Test {
protected:
    // The server comes first because the addresses are built from its base(), and the addresses
    // come before the sign-in so that the tests start with both clients ready.
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        SetRequestTimeouts(10000, 30000);  // generous: machines under load answer slowly
        // The user and password are left empty, so reads and row writes rely on the session opened
        // two lines below. A test that fills them in sends credentials with each request instead.
        DrvSDESetHttpParams(sdoUrl(), "", "");
        B1_SetHTTPParams(server->base() + "qlxJsSQL?function=", "", "");
        // HttpDownloadFile returns nonzero on success and 0 on failure, the reverse of the read
        // and write calls, where 0 is success. The file left here, "transit", is also what later
        // failed sign-ins are expected to remove.
        ASSERT_NE(0, HttpDownloadFile(sdoUrl(), path("transit"), "DEMO", "demo", Fetch::Login)) << LastErrorText();
        // The lambda captures the fixture, so TearDown has to take it out before the fixture is
        // destroyed.
        SetRowSinkFactory([this](const std::string& db, const std::string& table, SinkMatch match,
                                 std::string&) -> std::unique_ptr<RowSink> {
            // operator[] creates the entry on first use, so a table can be looked up afterwards
            // even if its read failed.
            MemoryTable& t = tables[db + "/" + table];
            t.match = match;
            return std::make_unique<MemorySink>(t, table == "BROKEN");
        });
        // Clears the sign-in from the log, so that a test can compare the log with an empty string
        // or count its own requests.
        server->resetLog();
    }
    // Runs before the members are destroyed, so the session is closed while the server process
    // object still exists and the factory is emptied before the tables go.
    void TearDown() override {
        QLXICLIDisconnect();
        SetRowSinkFactory({});
    }
    std::string sdoUrl() const { return server->base() + "qlxJsSDO"; }
    std::string path(const std::string& name) const { return (work.path() / name).string(); }
    // The three last arguments are the target, a table name and one more text. With the table name
    // empty the target is a text file; with a name given, the same call delivers to the row sink.
    int read(const std::string& request, const std::string& file) {
        return GrAppendSDE(0, request, 0, 0, 0, 0, 0, 0, 0, 0, path(file), "", "");
    }
    // Returns 0 when the read was accepted into the block and an error when it was refused at
    // once. The files are written by the go() that follows.
    int queue(const std::string& request, const std::string& file) {
        return GrAppendSDE_Block_ADD(0, request, path(file), "", "", "", 0, 0, 0, 0, 0, 0, "");
    }
    int go() { return GrAppendSDE_Block_GO(0, 0, 0, 0, 0, 0, 0, 0, 0); }
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a string. A failed select is therefore reported here while the caller
    // still gets whatever the file holds.
    std::string selectText(const std::string& sql) {
        int rc = B1_SelectToTextFile("DEMO", sql, 1, path("sel.txt"));
        EXPECT_EQ(0, rc) << LastErrorText();
        return testing_support::readFile(path("sel.txt"));
    }

    // Declared before the server, so it is destroyed after it.
    testing_support::TempDir work;
    std::unique_ptr<testing_support::StandinProcess> server;
    // Keyed by database and table joined with a slash, such as "tabelle.mdb/COMUNITMP".
    std::map<std::string, MemoryTable> tables;
};

TEST_F(RemoteClient, AuthenticationWritesTheReplyAndOpensASession) {
    EXPECT_EQ("<client>Comune Demo</client>\r\n", testing_support::readFile(path("transit")));
    EXPECT_TRUE(HttpClientHasSession());
    // Refused credentials also end the earlier session.
    EXPECT_EQ(0, HttpDownloadFile(sdoUrl(), path("transit"), "ROSSI", "wrong", Fetch::Login));
    EXPECT_FALSE(HttpClientHasSession());
    // Signs in again so that the disconnect below has a session to end and the last refused
    // sign-in has an earlier reply file to remove.
    ASSERT_NE(0, HttpDownloadFile(sdoUrl(), path("transit"), "DEMO", "demo", Fetch::Login));

    QLXICLIDisconnect();
    EXPECT_FALSE(HttpClientHasSession());
    EXPECT_EQ(0, HttpDownloadFile(sdoUrl(), path("transit"), "DEMO", "wrong", Fetch::Login));
    EXPECT_NE(std::string::npos, LastErrorText().find(" 401")) << LastErrorText();
    EXPECT_FALSE(fs::exists(path("transit")));  // no error body stored, no stale reply left
}

// Queues four reads and runs them with one go(), each result going to its own file. Here every
// value is followed by a comma, the last one of the line too, unlike the text files of the SQL
// client.
TEST_F(RemoteClient, LoginReadsWriteTheBlockReaderFiles) {
    std::ofstream(path("login.dat")) << "DEMO,\r\n";  // left by an earlier attempt
    ASSERT_EQ(0, queue("DUAL|*SYSDATE|SYSDATE", "sysdate.dat"));
    // A request is split at bars into the table, a starred column, the fields to return and an
    // optional condition. This one returns five fields, so each of its lines has five commas.
    ASSERT_EQ(0, queue("KEBOUTENTI|*UTENTE|UTENTE,SETTORE,PROV_RIF,ELENCO_DEF,RUOLO|UPPER(UTENTE)='DEMO'", "utenti.dat"));
    ASSERT_EQ(0, queue("KEBOPARAM|*VARIABILE|VARIABILE,VALORE", "gisparam.dat"));
    ASSERT_EQ(0, queue("KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='DEMO' AND PWD='wrong'", "login.dat"));
    ASSERT_EQ(0, go()) << LastErrorText();

    std::string sysdate = testing_support::readFile(path("sysdate.dat"));
    // Fourteen digits of date and time, one comma, and the two characters of the line end make 17.
    ASSERT_EQ(17u, sysdate.size()) << sysdate;
    EXPECT_EQ(std::string::npos, sysdate.substr(0, 14).find_first_not_of("0123456789"));
    EXPECT_EQ(",\r\n", sysdate.substr(14));
    EXPECT_EQ("DEMO,1,012,1,2,\r\nDEMO,1,013,0,2,\r\n", testing_support::readFile(path("utenti.dat")));
    EXPECT_EQ("DATACOLTURE,20240101000000,\r\nDATATABELLE,20240301000000,\r\nFILTERLOGIN,SI,\r\nKEBOCMINVERSION,2.0,\r\n"
              "KEBOCVERSION,2.1,\r\n",
              testing_support::readFile(path("gisparam.dat")));
    // A wrong password gives no row, and the stale line is gone.
    EXPECT_EQ("", testing_support::readFile(path("login.dat")));

    // The right password gives two identical lines because the user has two rows in the table, the
    // ones seen above with 012 and 013.
    ASSERT_EQ(0, queue("KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='DEMO' AND PWD='demo'", "login.dat"));
    ASSERT_EQ(0, go()) << LastErrorText();
    EXPECT_EQ("DEMO,\r\nDEMO,\r\n", testing_support::readFile(path("login.dat")));
}

TEST_F(RemoteClient, SqlSelectToTextHasNoTrailingComma) {
    // The comma after 133 separates it from a third value that is empty; it is no closing comma.
    // The single-column selects below show that a line ends straight after its last value.
    EXPECT_EQ("VARESE,133,\r\n", selectText("SELECT NOME, ISTATC, ID_SEZC FROM KEBOCOMU WHERE COD_NAZIONALE='L682'"));
    EXPECT_EQ("1250.5\r\n", selectText("SELECT AREA_PART FROM KEBOPART WHERE PARTICELLA='00101'"));
    // A date comes out as fourteen digits, year first and time last, the same form in which the
    // writes take it.
    EXPECT_EQ("20000101000000\r\n", selectText("SELECT DATA_INIZIO_VAL FROM KEBOUIU WHERE PKID_UIU=1"));
    // A select without rows succeeds and leaves an empty file, since selectText also checks for a
    // return of 0.
    EXPECT_EQ("", selectText("SELECT NOME FROM KEBOCOMU WHERE 1=0"));
}

// Covers both ways into a table: the bar-separated read asks the sink to match columns by name,
// the SQL select by position. A writer that depends on column names has to respect that
// difference.
TEST_F(RemoteClient, ReadsIntoTablesGoThroughTheRowSink) {
    ASSERT_EQ(0, GrAppendSDE(0, "KEBOCOMU|*COD_NAZIONALE|COD_NAZIONALE,NOME|ISTATP=012", 0, 0, 0, 0, 0, 0, 0, 0,
                             "tabelle.mdb", "COMUNITMP", ""))
        << LastErrorText();
    const MemoryTable& t = tables["tabelle.mdb/COMUNITMP"];
    EXPECT_EQ(SinkMatch::ByName, t.match);
    EXPECT_EQ((std::vector<std::string>{"COD_NAZIONALE", "NOME"}), t.columns);
    ASSERT_EQ(2u, t.rows.size());
    // The code keeps its leading letter and zero as text, while ISTATP in the second read is
    // expected as the integer 12.
    EXPECT_EQ(core::Variant("A085"), t.rows[0][0]);

    ASSERT_EQ(0, B1_SelectToMdbTable("DEMO", "SELECT ISTATP, DENO_PROV, ISTATR FROM KEBOPROV ORDER BY ISTATP", 3,
                                     "tabelle.mdb", "PROVINCIETMP", ""));
    const MemoryTable& p = tables["tabelle.mdb/PROVINCIETMP"];
    EXPECT_EQ(SinkMatch::ByPosition, p.match);
    ASSERT_EQ(2u, p.rows.size());
    EXPECT_EQ(core::Variant(12), p.rows[0][0]);
    EXPECT_EQ(core::Variant("VARESE"), p.rows[0][1]);

    // A table writer that fails makes the call fail, with nothing kept.
    EXPECT_EQ(kErrLocal, B1_SelectToMdbTable("DEMO", "SELECT NOME FROM KEBOCOMU", 1, "tabelle.mdb", "BROKEN", ""));
    // The sink's own error text has to reach the caller through LastErrorText, or the reason for a
    // local failure would be lost.
    EXPECT_NE(std::string::npos, LastErrorText().find("disk full"));
    // The entry exists because the factory made it; the flag shows that no committing finish()
    // followed the failed row.
    EXPECT_FALSE(tables["tabelle.mdb/BROKEN"].committed);
}

TEST_F(RemoteClient, ExecuteRunsTheBatchAsOneTransaction) {
    // A semicolon separates the statements, so one inside a value is written as the thorn
    // character, \xC3\x9E in UTF-8, and is stored as a semicolon: the first note is read back as
    // "a; b". The last statement needs no closing semicolon.
    ASSERT_EQ(0, B1_Execute("DEMO", "INSERT INTO KEBOPLAV (COD_NAZIONALE,COD_LAVORAZIONE,NOTE) VALUES ('T','1','a\xC3\x9E b');"
                                     "INSERT INTO KEBOPLAV (COD_NAZIONALE,COD_LAVORAZIONE,NOTE) VALUES ('T','2','')"))
        << LastErrorText();
    // Calls the select directly because selectText passes a fixed 1 as the third argument.
    EXPECT_EQ("1,a; b\r\n2,\r\n", [&] {
        EXPECT_EQ(0, B1_SelectToTextFile("DEMO", "SELECT COD_LAVORAZIONE, NOTE FROM KEBOPLAV WHERE COD_NAZIONALE='T' "
                                                 "ORDER BY COD_LAVORAZIONE",
                                         2, path("sel.txt")));
        return testing_support::readFile(path("sel.txt"));
    }());
    // The empty string written to the second row is stored as null, so a condition on it has to
    // use IS NULL.
    EXPECT_EQ("1\r\n", selectText("SELECT COUNT(*) FROM KEBOPLAV WHERE COD_NAZIONALE='T' AND NOTE IS NULL"));

    // The first insert is valid by itself and the second names a table that does not exist.
    // Finding no row '3' afterwards shows that the failure undid work already accepted.
    int rc = B1_Execute("DEMO", "INSERT INTO KEBOPLAV (COD_NAZIONALE,COD_LAVORAZIONE) VALUES ('T','3');"
                                "INSERT INTO NO_SUCH_TABLE VALUES (1);");
    EXPECT_EQ(1, rc);
    EXPECT_NE(std::string::npos, LastErrorText().find("nothing was applied")) << LastErrorText();
    EXPECT_EQ("0\r\n", selectText("SELECT COUNT(*) FROM KEBOPLAV WHERE COD_LAVORAZIONE='3'"));
}

TEST_F(RemoteClient, RowWritesSingleAndInBatches) {
    // The parcels of the survey rows below have an inspection on the server (of a download drawn
    // before it recorded to whom): the return tables take survey rows only into one.
    ASSERT_EQ(0, B1_Execute("DEMO", "INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) SELECT 'P1', 1, "
                                    "'20240101000000' FROM DUAL UNION ALL SELECT 'P2', 1, '20240101000000' FROM DUAL "
                                    "UNION ALL SELECT 'P3', 1, '20240101000000' FROM DUAL;"))
        << LastErrorText();
    // Fields go as name and value pairs joined by bars, with the condition apart from them. The
    // user has two rows, one of which starts with ELENCO_DEF at 1, so a maximum of 0 proves that
    // the update reached it.
    ASSERT_EQ(0, DrvSDEUpdate("KEBOUTENTI", "U", 0, "", 0, "ELENCO_DEF|0", "UPPER(UTENTE)='DEMO'")) << LastErrorText();
    EXPECT_EQ("0\r\n", selectText("SELECT MAX(ELENCO_DEF) FROM KEBOUTENTI WHERE UTENTE='DEMO'"));

    // Between start and end a row write returns 0 once it is accepted into the batch. What the
    // server made of it is known only from DrvSDUpdateBatchEnd, so that return has to be checked.
    DrvSDUpdateBatchStart();
    // A closing bar after the last value is allowed.
    EXPECT_EQ(0, DrvSDEUpdate("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|P1|codi_norma|N01|data_lav|20240101000000|", ""));
    // Here the closing bar follows a name, which gives that field an empty value; it is read back
    // as an empty column.
    EXPECT_EQ(0, DrvSDEUpdate("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|P2|codi_norma|N01|violazione|", ""));
    ASSERT_EQ(0, DrvSDUpdateBatchEnd()) << LastErrorText();
    EXPECT_EQ("P1,20240101000000,\r\nP2,,\r\n", [&] {
        B1_SelectToTextFile("DEMO", "SELECT ID_PART, DATA_LAV, VIOLAZIONE FROM PALMR_NORME_RILE ORDER BY ID_PART", 3,
                            path("sel.txt"));
        return testing_support::readFile(path("sel.txt"));
    }());

    // The same row again: the server's "already stored" answer; the batch applies nothing.
    DrvSDUpdateBatchStart();
    // A valid new row placed before the duplicate. If the batch were applied row by row, P3 would
    // be found by the count below.
    EXPECT_EQ(0, DrvSDEUpdate("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|P3|codi_norma|N01", ""));
    // Still returns 0, because only the server can tell that the row is already stored.
    EXPECT_EQ(0, DrvSDEUpdate("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|P1|codi_norma|N01|data_lav|20240101000000", ""));
    EXPECT_NE(0, DrvSDUpdateBatchEnd());
    EXPECT_NE(std::string::npos, LastErrorText().find("ORA-20001")) << LastErrorText();
    EXPECT_EQ("0\r\n", selectText("SELECT COUNT(*) FROM PALMR_NORME_RILE WHERE ID_PART='P3'"));

    // An unknown field is refused by the server.
    EXPECT_EQ(1, DrvSDEUpdate("KEBOUTENTI", "U", 0, "", 0, "NO_FIELD|1", "UTENTE='DEMO'"));
}

// The request formats use the bar and the thorn as separators, so a value holding one would be cut
// or changed on the way. These cases pin that the client refuses such a value itself, with its own
// code and text.
TEST_F(RemoteClient, SeparatorsInValuesAreRefusedBeforeSending) {
    struct Case {
        const char* what;
        // Kept as a function so that the call runs inside the loop, right before its return code
        // and error text are checked.
        std::function<int()> call;
    };
    // In the third case the text splits into five parts, CODE, A, B, DESCRIPTION and x, so names
    // and values no longer pair up. The fourth has three parts, which leaves B as a name without a
    // value.
    const Case cases[] = {
        {"bar in a read condition",
         [&] { return read("KEBOUTENTI|*UTENTE|UTENTE|UPPER(UTENTE)='A|B'", "x.dat"); }},
        {"thorn in a read condition",
         [&] { return read("KEBOUTENTI|*UTENTE|UTENTE|UPPER(UTENTE)='A\xC3\x9E'", "x.dat"); }},
        {"bar in a value", [&] { return DrvSDEUpdate("KEBODECO", "I", 0, "", 0, "CODE|A|B|DESCRIPTION|x", ""); }},
        {"bar in the last value", [&] { return DrvSDEUpdate("KEBODECO", "I", 0, "", 0, "CODE|A|B", ""); }},
        {"thorn in a value", [&] { return DrvSDEUpdate("KEBODECO", "I", 0, "", 0, "CODE|A\xC3\x9E", ""); }},
        {"bar in a write condition",
         [&] { return DrvSDEUpdate("KEBOUTENTI", "U", 0, "", 0, "RUOLO|1", "UTENTE='A|B'"); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kErrRefused, c.call()) << c.what;
        EXPECT_NE(std::string::npos, LastErrorText().find("non pu\xC3\xB2 portare")) << c.what << ": " << LastErrorText();
    }
    // Works because SetUp cleared the log after signing in; a query before this line would add its
    // own entry.
    EXPECT_EQ("", server->requestLog());  // nothing reached the server
    EXPECT_FALSE(fs::exists(path("x.dat")));

    // A refused write inside a batch makes the whole batch fail.
    DrvSDUpdateBatchStart();
    // Accepted into the batch by itself, which makes it the row to look for after the batch has
    // failed.
    EXPECT_EQ(0, DrvSDEUpdate("KEBODECO", "I", 0, "", 0, "CODE|OK1", ""));
    EXPECT_EQ(kErrRefused, DrvSDEUpdate("KEBODECO", "I", 0, "", 0, "CODE|A|B", ""));
    // The end call returns the refusal from earlier in the batch, so a caller that ignored the
    // return of the single write still learns of it.
    EXPECT_EQ(kErrRefused, DrvSDUpdateBatchEnd());
    EXPECT_EQ("0\r\n", selectText("SELECT COUNT(*) FROM KEBODECO WHERE CODE='OK1'"));

    // A refused queued read fails the run, and its neighbours write nothing.
    queue("DUAL|*SYSDATE|SYSDATE", "sysdate.dat");
    // The refusal is given at once and again by go(), and the valid read queued before it leaves
    // no file.
    EXPECT_EQ(kErrRefused, queue("KEBOUTENTI|*UTENTE|UTENTE|UTENTE='|'", "u.dat"));
    EXPECT_EQ(kErrRefused, go());
    EXPECT_FALSE(fs::exists(path("sysdate.dat")));
}

TEST_F(RemoteClient, InjectedRepeatThenSuccess) {
    // An injected fault is used up by one request: the first execute gets -10000 and the same call
    // after it succeeds. The client does not retry such an answer itself but hands it to the
    // caller.
    server->fault("result", "-10000");
    EXPECT_EQ(kResultRepeat, B1_Execute("DEMO", "UPDATE KEBOPLAV SET NOTE='3' WHERE ID_LAV=8;"));
    EXPECT_EQ(0, B1_Execute("DEMO", "UPDATE KEBOPLAV SET NOTE='3' WHERE ID_LAV=8;"));
    // Two faults queued together answer the next two reads in turn, and the third read goes
    // through.
    server->fault("result", "-10000");
    server->fault("result", "-10000");
    EXPECT_EQ(kResultRepeat, read("DUAL|*SYSDATE|SYSDATE", "s.dat"));
    EXPECT_EQ(kResultRepeat, read("DUAL|*SYSDATE|SYSDATE", "s.dat"));
    EXPECT_FALSE(fs::exists(path("s.dat")));
    EXPECT_EQ(0, read("DUAL|*SYSDATE|SYSDATE", "s.dat"));
}

// The request ids of the write lines of the server's log, in order.
std::vector<std::string> writeIds(const std::string& log) {
    std::vector<std::string> ids;
    // The marker is nine characters long with its two spaces, so the id begins at at + 9 and is
    // read as 32 characters.
    for (std::size_t at = log.find(" request "); at != std::string::npos; at = log.find(" request ", at + 1))
        ids.push_back(log.substr(at + 9, 32));
    return ids;
}

// Follows the request id that lets the server recognise a repeated write. RepeatNextWrite makes
// the next write go out with the id of the one before; without it a write gets a new id.
TEST_F(RemoteClient, ARepeatedWriteCarriesItsFirstRequestIdAndIsAppliedOnce) {
    // Adds one at each run, so the stored value counts how often the statement was applied. The
    // row writes set a fixed value, so for them only the ids and the log can show it.
    const std::string bump = "UPDATE KEBOPLAV SET PROG_LAV=PROG_LAV+1 WHERE ID_LAV=8;";
    auto role = [&] { return selectText("SELECT PROG_LAV FROM KEBOPLAV WHERE ID_LAV=8"); };
    ASSERT_EQ("1\r\n", role());
    struct Case {
        const char* name;
        std::function<int()> write;
    };
    const Case cases[] = {
        {"execute", [&] { return B1_Execute("DEMO", bump); }},
        {"row write", [&] { return DrvSDEUpdate("KEBOUTENTI", "U", 0, "", 0, "ELENCO_DEF|1", "UTENTE='DEMO'"); }},
        {"row batch", [&] {
             DrvSDUpdateBatchStart();
             DrvSDEUpdate("KEBOUTENTI", "U", 0, "", 0, "ELENCO_DEF|0", "UTENTE='DEMO'");
             return DrvSDUpdateBatchEnd();
         }},
    };
    // Each round sends five writes: answered -10000, repeated and applied, repeated and only
    // answered, new, and new again after a read. The second, fourth and fifth are applied, which
    // takes the counter from 1 to 4 in the execute round.
    for (const auto& c : cases) {
        server->resetLog();
        // Answered -10000 (nothing done), repeated: the same id, now applied.
        server->fault("result", "-10000");
        EXPECT_EQ(kResultRepeat, c.write()) << c.name;
        // Has to come directly before the write it is meant for; it holds for that one write, as
        // the fourth call below shows.
        RepeatNextWrite();
        EXPECT_EQ(0, c.write()) << c.name << LastErrorText();
        // Sent again with that id (a reply lost after the server applied it): answered, not applied.
        RepeatNextWrite();
        EXPECT_EQ(0, c.write()) << c.name << LastErrorText();
        // A new call has a new id; a read in between ends the chance to repeat.
        EXPECT_EQ(0, c.write()) << c.name << LastErrorText();
        // After this read the RepeatNextWrite on the next line has no effect, so the fifth id must
        // differ from the fourth.
        ASSERT_EQ(0, read("DUAL|*SYSDATE|SYSDATE", "s.dat"));
        RepeatNextWrite();
        EXPECT_EQ(0, c.write()) << c.name << LastErrorText();
        const std::string log = server->requestLog();
        auto ids = writeIds(log);
        // The read is in the log too but adds no id, so five writes give five ids.
        ASSERT_EQ(5u, ids.size()) << log;
        EXPECT_EQ(ids[0], ids[1]) << log;
        EXPECT_EQ(ids[0], ids[2]) << log;
        EXPECT_NE(ids[0], ids[3]) << log;
        EXPECT_NE(ids[3], ids[4]) << log;
        // Exactly one: the third write. The second carried a known id as well, but its first
        // sending was answered -10000 with nothing done, so the server had to apply it.
        EXPECT_EQ(1u, [&] {
            std::size_t n = 0;
            for (std::size_t at = log.find("answered again"); at != std::string::npos; at = log.find("answered again", at + 1)) ++n;
            return n;
        }()) << log;
    }
    // Three applied executes of the bump: 1 + 3.
    EXPECT_EQ("4\r\n", role());

    // An id given for a write that never left (no SQL address) does not go out with the next.
    const std::string given = NewRequestId();
    // Without an address the write fails before anything is sent, yet it must still use up the id
    // set on the next line.
    B1_SetHTTPParams("", "", "");
    SendNextWriteAs(given);
    EXPECT_EQ(kErrNoEndpoint, B1_Execute("DEMO", bump));
    B1_SetHTTPParams(server->base() + "qlxJsSQL?function=", "", "");
    server->resetLog();
    EXPECT_EQ(0, B1_Execute("DEMO", bump)) << LastErrorText();
    const auto ids = writeIds(server->requestLog());
    ASSERT_EQ(1u, ids.size()) << server->requestLog();
    EXPECT_NE(given, ids[0]);
    // One more applied execute: 4 + 1.
    EXPECT_EQ("5\r\n", role());
}

// Plays the case in which the caller cannot know whether the write was done: the client gives up
// while the server is still busy with it. Repeating under the same id must then add 1 once, not
// twice.
TEST_F(RemoteClient, ABatchWhoseClientTimedOutIsWrittenOnceWhenRepeated) {
    const std::string bump = "UPDATE KEBOPLAV SET PROG_LAV=PROG_LAV+1 WHERE ID_LAV=8;";
    server->fault("slow", "1500");
    // The client waits 500 ms while the server delays its answer by 1500 ms, so the call ends with
    // a transport error before the reply.
    SetRequestTimeouts(10000, 500);
    EXPECT_EQ(kErrTransport, B1_Execute("DEMO", bump));
    // Raised again before the repeat, which might have to wait for the delayed first run.
    SetRequestTimeouts(10000, 30000);
    RepeatNextWrite();
    EXPECT_EQ(0, B1_Execute("DEMO", bump)) << LastErrorText();
    // Once both have run, whichever came second was answered from the first's record.
    EXPECT_TRUE(testing_support::waitUntil([&] { return server->requestLog().find("answered again") != std::string::npos; }))
        << server->requestLog();
    EXPECT_EQ("2\r\n", selectText("SELECT PROG_LAV FROM KEBOPLAV WHERE ID_LAV=8"));
}

TEST_F(RemoteClient, ErrorTextKeepsLineFeedAndNul) {
    // The length is given so that the string does not end at the NUL inside it: 22 characters up
    // to there, the NUL, the 6 of "hidden" and the literal's closing NUL make 30.
    server->fault("error", std::string("first line\nsecond line\0hidden", 30));
    EXPECT_EQ(1, B1_SelectToTextFile("DEMO", "SELECT 1 FROM DUAL", 1, path("sel.txt")));
    EXPECT_EQ(std::string("first line\nsecond line\0hidden", 30), LastErrorText());
    char buffer[1024];
    QLXICLIGetLastError(buffer, sizeof buffer);
    // A C string ends at the first NUL, so a caller using the buffer sees the 22 characters before
    // it, line feed included.
    EXPECT_STREQ("first line\nsecond line", buffer);

    // A text longer than the buffer is cut, and ends with NUL.
    server->fault("error", std::string(2000, 'x'));
    DrvSDEUpdate("KEBODECO", "I", 0, "", 0, "CODE|Z", "");
    QLXICLIGetLastError(buffer, sizeof buffer);
    // The buffer holds 1024 bytes, of which one goes to the closing NUL, so 1023 of the 2000
    // characters remain.
    EXPECT_EQ(1023u, std::strlen(buffer));
}

// Pairs each kind of broken reply with the return code and a piece of the error text. In each case
// a file from an earlier read must be gone too, so that old data is not taken for the new answer.
TEST_F(RemoteClient, TransportAndProtocolFaults) {
    struct Case {
        const char* kind;
        // The argument of the fault: a status code for "status", a delay in milliseconds for
        // "slow", empty where the kind needs none.
        const char* value;
        int code;
        const char* text;
    };
    // A connection cut off and a reply that ends too early share the same wording but differ in
    // code: the first counts as a transport error, the second as a protocol error.
    const Case cases[] = {
        {"cut", "", kErrTransport, "interrotta"},
        {"truncate", "", kErrProtocol, "interrotta"},
        {"status", "500", kErrHttpStatus, " 500"},
        {"status", "401", kErrHttpStatus, " 401"},
        {"garbage", "", kErrProtocol, "protocollo atteso"},
        {"slow", "3000", kErrTransport, "non ha risposto in tempo"},
    };
    for (const auto& c : cases) {
        // Only the slow reply may run into the time-out; the other faults answer at once.
        if (c.kind == std::string("slow")) SetRequestTimeouts(1000, 1000);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the read starts.
        std::ofstream(path("out.dat")) << "stale";
        server->fault(c.kind, c.value);
        EXPECT_EQ(c.code, read("KEBOCOMU|*NOME|NOME", "out.dat")) << c.kind;
        EXPECT_NE(std::string::npos, LastErrorText().find(c.text)) << c.kind << ": " << LastErrorText();
        EXPECT_FALSE(fs::exists(path("out.dat"))) << c.kind;
    }
    // Nor a part of the reply beside it.
    for (const auto& e : fs::directory_iterator(fs::path(path("out.dat")).parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
    // The same faults through the SQL client.
    server->fault("truncate");
    // Goes through a write, which has no output file, so the code is the only thing to check.
    EXPECT_EQ(kErrProtocol, B1_Execute("DEMO", "UPDATE KEBOPLAV SET NOTE='1' WHERE ID_LAV=8;"));
    // Downloads have the same time-out, and a late reply leaves no file.
    SetRequestTimeouts(1000, 1000);
    server->fault("slow", "3000");
    EXPECT_EQ(0, HttpDownloadFile(server->base() + "consistenza?function=testfrazui&id=501", path("t"), "", "", Fetch::Check));
    EXPECT_NE(std::string::npos, LastErrorText().find("non ha risposto in tempo"));
    EXPECT_FALSE(fs::exists(path("t")));
    // The last reply is delayed by 3000 ms and the client left after about 1000, so some 2000
    // remain; 2200 covers them with a little to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // let the slow replies end
}

// Only a request that never went out on a connection counts as never sent: a reset after it went
// out does not, nor does the library's own retry of it on a fresh connection that could not connect.
TEST_F(RemoteClient, ARequestCountsAsNeverSentOnlyWhenNoConnectionCarriedIt) {
    // The value starts at 1 in a new server, so the selects below read 2 and then 3 if each
    // execute was applied once.
    const std::string bump = "UPDATE KEBOPLAV SET PROG_LAV=PROG_LAV+1 WHERE ID_LAV=8;";
    // Twice: the library sends a request again by itself, on a fresh connection, when the one it
    // reused is reset.
    server->fault("reset", "", "execute");
    server->fault("reset", "", "execute");
    EXPECT_EQ(kErrTransport, B1_Execute("DEMO", bump));
    server->resetLog();
    EXPECT_FALSE(LastRequestNeverSent()) << LastErrorText();
    // One more than the start: the write was done although the client saw only an error. A caller
    // that took it for unsent and issued it as a new write would add 1 a second time.
    EXPECT_EQ("2\r\n", selectText("SELECT PROG_LAV FROM KEBOPLAV WHERE ID_LAV=8")) << "the server did the work";
    // A gateway's status after the work: a reply, so it went out.
    server->fault("status-after", "502", "execute");
    // The code alone would not tell whether the work was done; the value 3 read below shows that
    // it was.
    EXPECT_EQ(kErrHttpStatus, B1_Execute("DEMO", bump));
    EXPECT_EQ(502, LastHttpStatus());
    EXPECT_FALSE(LastRequestNeverSent());
    EXPECT_EQ("3\r\n", selectText("SELECT PROG_LAV FROM KEBOPLAV WHERE ID_LAV=8"));

    {
        // The braces matter: at their end the peer is destroyed and its address has no listener,
        // which the last step of the test needs.
        testing_support::ResetPeer peer;
        // Answered normally, which leaves a connection for the execute below to reuse.
        ASSERT_EQ(1, HttpDownloadFile(peer.base() + "qlxJsSDO", path("first"), "", "", Fetch::Check)) << LastErrorText();
        // Left in place after the block, so the final execute goes to the same address.
        B1_SetHTTPParams(peer.base() + "qlxJsSQL?function=", "", "");
        EXPECT_EQ(kErrTransport, B1_Execute("DEMO", bump));
        // The download and the execute. The library's own second attempt found nothing to connect
        // to, so it does not count, and it must not turn the result into "never sent".
        EXPECT_EQ(2, peer.requestsRead());
        EXPECT_FALSE(LastRequestNeverSent()) << LastErrorText();
        EXPECT_NE(std::string::npos, LastErrorText().find("interrotta")) << LastErrorText();
    }
    // No listener at all: never sent.
    EXPECT_EQ(kErrTransport, B1_Execute("DEMO", bump));
    EXPECT_TRUE(LastRequestNeverSent()) << LastErrorText();
    // The wording also differs: a connection that broke is reported as interrupted, one that could
    // not be opened as unreachable.
    EXPECT_NE(std::string::npos, LastErrorText().find("Impossibile collegarsi")) << LastErrorText();
}

TEST_F(RemoteClient, ServerNotRunning) {
    // Taken while the server still runs, because sdoUrl() asks the server object for its address.
    std::string url = sdoUrl();
    server->stop();
    EXPECT_EQ(kErrTransport, read("DUAL|*SYSDATE|SYSDATE", "s.dat"));
    EXPECT_NE(std::string::npos, LastErrorText().find("Impossibile collegarsi")) << LastErrorText();
    EXPECT_EQ(kErrTransport, B1_Execute("DEMO", "UPDATE KEBOUTENTI SET RUOLO=1;"));
    EXPECT_EQ(0, HttpDownloadFile(url, path("transit"), "DEMO", "demo", Fetch::Login));
    // The file written by the sign-in in SetUp; the failed attempt has to remove it.
    EXPECT_FALSE(fs::exists(path("transit")));
}

// Separates two refusals: 403 when there is a session but the request names another user, 401 when
// there is no session.
TEST_F(RemoteClient, RequestsNeedTheSessionAndItsUser) {
    // A user argument that is not the session's is refused; an empty one stands for the session's.
    EXPECT_EQ(kErrHttpStatus, B1_SelectToTextFile("ROSSI", "SELECT 1 FROM DUAL", 1, path("sel.txt")));
    EXPECT_NE(std::string::npos, LastErrorText().find(" 403")) << LastErrorText();
    EXPECT_EQ(0, B1_SelectToTextFile("", "SELECT 1 FROM DUAL", 1, path("sel.txt")));
    // The user name is compared without regard to case.
    EXPECT_EQ(0, B1_SelectToTextFile("demo", "SELECT 1 FROM DUAL", 1, path("sel.txt")));

    QLXICLIDisconnect();  // the session is gone
    EXPECT_EQ(kErrHttpStatus, B1_Execute("DEMO", "UPDATE KEBOUTENTI SET RUOLO=1;"));
    EXPECT_NE(std::string::npos, LastErrorText().find(" 401"));
    EXPECT_EQ(kErrHttpStatus, read("DUAL|*SYSDATE|SYSDATE", "s.dat"));
    EXPECT_EQ(0, HttpDownloadFile(server->base() + "consistenza?function=testfrazui&id=501", path("t"), "", "", Fetch::Check));

    // Per-request credentials are accepted in place of a session.
    DrvSDESetHttpParams(sdoUrl(), "ROSSI", "rossi");
    // Succeeds although the session was closed above, so the credentials set for the requests are
    // enough by themselves.
    EXPECT_EQ(0, read("DUAL|*SYSDATE|SYSDATE", "s.dat")) << LastErrorText();
    DrvSDESetHttpParams(sdoUrl(), "ROSSI", "wrong");
    EXPECT_EQ(kErrHttpStatus, read("DUAL|*SYSDATE|SYSDATE", "s.dat"));
}

TEST_F(RemoteClient, NoPasswordInLogsOrErrorTexts) {
    // Holds a quote, so its SQL form, with the quote doubled, differs from the plain one. The
    // searches below use the characters before the quote, which both forms share.
    const std::string secret = "Zq9'pw#77";
    server->setPassword("ROSSI", secret);
    // Ends the session opened by SetUp, so that what follows runs for the second user.
    QLXICLIDisconnect();
    ASSERT_NE(0, HttpDownloadFile(sdoUrl(), path("transit"), "ROSSI", secret, Fetch::Login));
    queue("KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='ROSSI' AND PWD='Zq9''pw#77'", "login.dat");
    ASSERT_EQ(0, go()) << LastErrorText();
    EXPECT_EQ("ROSSI,\r\n", testing_support::readFile(path("login.dat")));
    // A failing run that carries the password.
    queue("KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='ROSSI' AND PWD='Zq9''pw#77'", "login.dat");
    // Queued after the read with the password, so the error text is built for a run that contains
    // it.
    queue("NO_SUCH_TABLE|*X|X", "x.dat");
    EXPECT_EQ(1, go());
    EXPECT_EQ(std::string::npos, LastErrorText().find("Zq9")) << LastErrorText();
    // The refused password contains the real one, so an error text that repeated what was sent
    // would be found by the same search.
    EXPECT_EQ(0, HttpDownloadFile(sdoUrl(), path("transit"), "ROSSI", "bad" + secret, Fetch::Login));
    EXPECT_EQ(std::string::npos, LastErrorText().find("Zq9"));
    std::string log = server->requestLog();
    // Checks that the condition was logged with its value masked; without this, the absence
    // checked next could also mean that it was not logged.
    EXPECT_NE(std::string::npos, log.find("PWD='***'")) << log;
    EXPECT_EQ(std::string::npos, log.find("Zq9")) << log;

    // The request SQL cannot reach the stored hashes.
    ASSERT_NE(0, HttpDownloadFile(sdoUrl(), path("transit"), "ROSSI", secret, Fetch::Login));
    // The refused sign-in above ended the session, so the test signs in again first. The return of
    // 1 then comes from the server's handling of the SQL and not from a missing session.
    EXPECT_EQ(1, B1_SelectToTextFile("ROSSI", "SELECT HASH FROM STANDIN_CREDENTIALS", 1, path("sel.txt")));
}

TEST_F(RemoteClient, DownloadsAndTheTransformationCheck) {
    // The explicit length keeps the bytes after the NUL: 4 letters, 3 control bytes, 5 characters
    // of " data" and the literal's closing NUL make 13.
    std::string bytes("JPEG\0\x01\x02 data", 13);
    // Stored in lower case and asked for in upper case, so the test also covers that the server
    // finds the document regardless of case.
    std::ofstream(server->filesDir() / "doc_1.jpg", std::ios::binary) << bytes;
    std::string base = server->base();
    ASSERT_NE(0, HttpDownloadFile(base + "qlxJsDWN?function=download&filename=DOC_1.JPG&cosa=1&zippato=0&istat=012",
                                  path("DOC_1.JPG"), "", "", Fetch::Document));
    EXPECT_EQ(bytes, testing_support::readFile(path("DOC_1.JPG")));

    std::ofstream(path("MISSING.JPG")) << "stale";
    EXPECT_EQ(0, HttpDownloadFile(base + "qlxJsDWN?function=download&filename=MISSING.JPG&cosa=1&zippato=0",
                                  path("MISSING.JPG"), "", "", Fetch::Document));
    EXPECT_FALSE(fs::exists(path("MISSING.JPG")));  // no error body taken for the document
    // %2F is an encoded slash, so the name asks for a file one directory up; the server has to
    // answer 400.
    EXPECT_EQ(0, HttpDownloadFile(base + "qlxJsDWN?function=download&filename=..%2Fserver.db&cosa=2&zippato=1",
                                  path("x"), "", "", Fetch::Document));
    EXPECT_NE(std::string::npos, LastErrorText().find(" 400"));

    ASSERT_NE(0, HttpDownloadFile(base + "consistenza?function=testfrazui&id=501", path("check"), "", "", Fetch::Check));
    EXPECT_EQ("2\r\n", testing_support::readFile(path("check")));
    // An id without a good result is still a successful download. The caller has to read the
    // answer from the file, not from the return value.
    ASSERT_NE(0, HttpDownloadFile(base + "consistenza?function=testfrazui&id=999", path("check"), "", "", Fetch::Check));
    EXPECT_EQ("-1\r\n", testing_support::readFile(path("check")));
}

// Each kind of download keeps replies up to its own setting: a reply over it is refused, named and
// not kept (a stale file of the name goes too); a setting that is not a number from 1 up gives
// the kind's default.
TEST_F(RemoteClient, EachKindOfDownloadHasItsCap) {
    // Exactly 2000 bytes, to test the limit at its edge: a cap of 2000 keeps the document and one
    // of 1999 refuses it.
    std::ofstream(server->filesDir() / "doc_1.jpg", std::ios::binary) << std::string(2000, 'J');
    const std::string document = server->base() + "qlxJsDWN?function=download&filename=DOC_1.JPG&cosa=1&zippato=0";
    const fs::path ini = path("defaults.ini");
    const std::pair<const char*, std::uint64_t> settings[] = {
        {"1999", 1999}, {"2000", 2000}, {"0", DefaultFetchCap(Fetch::Document)}, {"12abc", DefaultFetchCap(Fetch::Document)},
        {"", DefaultFetchCap(Fetch::Document)}, {"-5", DefaultFetchCap(Fetch::Document)}};
    // Set once, before the file exists, while the loop rewrites the file in each round. The cap
    // must therefore be read from the file anew.
    SetDownloadCapsFile(ini.string());
    for (const auto& [value, cap] : settings) {
        // The temporary stream is closed at the end of the statement, so the new value is on disk
        // when FetchCap reads it.
        std::ofstream(ini) << "[DOWNLOAD]\r\nMAXDOCUMENTBYTES=" << value << "\r\nMAXCHECKBYTES=1\r\n";
        EXPECT_EQ(cap, FetchCap(Fetch::Document)) << value;
        std::ofstream(path("DOC_1.JPG")) << "stale";
        const int rc = HttpDownloadFile(document, path("DOC_1.JPG"), "", "", Fetch::Document);
        // Compares with the cap in force rather than the setting, so the rows that fall back to
        // the default need no figures of their own.
        EXPECT_EQ(cap >= 2000, rc != 0) << value;
        EXPECT_EQ(cap >= 2000, fs::exists(path("DOC_1.JPG"))) << value;
        // Tells a reply over the cap from other failures, which the return value of 0 alone does
        // not.
        EXPECT_EQ(cap >= 2000 ? DownloadFault::None : DownloadFault::TooLarge, LastDownloadFault()) << value;
    }
    // The other kinds keep their own caps: the check's setting of 1 byte refuses its reply.
    EXPECT_EQ(DefaultFetchCap(Fetch::Layer), FetchCap(Fetch::Layer));
    // The reply for this id is "2" with its line end, three bytes, which is over the cap of 1.
    EXPECT_EQ(0, HttpDownloadFile(server->base() + "consistenza?function=testfrazui&id=501", path("check"), "", "",
                                  Fetch::Check));
    // A position of 0 means that the error text begins with this message; the address after "URL:
    // " changes from run to run and is left out.
    EXPECT_EQ(0u, LastErrorText().find("La risposta del server supera il limite di 1 byte per verifica del server "
                                       "([DOWNLOAD] MAXCHECKBYTES): rifiutata e non salvata.\nURL: "))
        << LastErrorText();
    EXPECT_FALSE(fs::exists(path("check")));
    // The setting is not tied to the fixture, so the test empties it. The file still says 1, so
    // getting the default back shows that it is no longer read.
    SetDownloadCapsFile("");
    EXPECT_EQ(DefaultFetchCap(Fetch::Check), FetchCap(Fetch::Check));
}

// The file transfers that go with the session are sent once more after the renewal opened a
// new one; a renewal that opens none, and a request with credentials of its own, are not repeated.
TEST_F(RemoteClient, FileTransfersOnTheSessionAreRenewedOnce) {
    std::ofstream(server->filesDir() / "doc_1.jpg", std::ios::binary) << "JPEG";
    std::ofstream(path("up.jpg"), std::ios::binary) << "photo";
    const std::string document =
        server->base() + "qlxJsDWN?function=download&filename=DOC_1.JPG&cosa=1&zippato=0&istat=012";
    const std::string check = server->base() + "consistenza?function=testfrazui&id=501";
    int renewals = 0;
    bool signIn = true;
    // The callback holds references to locals of this test and has to be removed before they go
    // out of scope, which happens near the end. With signIn false it reports success without
    // opening a session.
    SetSessionRenewal([&] {
        ++renewals;
        return signIn ? RenewSession(sdoUrl(), "DEMO", "demo") != 0 : true;
    });
    std::string reply;
    const std::pair<const char*, std::function<int()>> transfers[] = {
        {"document", [&] { return HttpDownloadFile(document, path("DOC_1.JPG"), "", "", Fetch::Document); }},
        {"check", [&] { return HttpDownloadFileUpTo(check, path("check"), "", "", 1024, Fetch::Check); }},
        {"upload",
         [&] { return HttpUploadFile(server->base() + "qlxJsFOT?function=upload&filename=UP.JPG", path("up.jpg"), "", "", reply); }},
    };
    for (const auto& [what, transfer] : transfers) {
        // Ends the sessions on the server while the client still holds its own, so the next
        // transfer is refused and has to trigger the renewal.
        server->endSessions();
        renewals = 0;
        EXPECT_NE(0, transfer()) << what << ": " << LastErrorText();
        EXPECT_EQ(1, renewals) << what;
    }
    EXPECT_EQ("JPEG", testing_support::readFile(path("DOC_1.JPG")));
    EXPECT_EQ("2\r\n", testing_support::readFile(path("check")));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // reply begins with OK.
    EXPECT_EQ(0u, reply.rfind("OK", 0)) << reply;

    // A renewal that says yes but opens no session: one repetition, then the refusal as it came.
    signIn = false;
    server->endSessions();
    renewals = 0;
    EXPECT_EQ(0, HttpDownloadFile(check, path("check"), "", "", Fetch::Check));
    EXPECT_EQ(1, renewals);
    // Lets the caller tell a refused session from other status errors, since the return value of
    // the download is 0 for both.
    EXPECT_TRUE(SessionRefused(kErrHttpStatus));
    // The loop above had stored a good reply under this name; the refused request must not leave
    // it behind.
    EXPECT_FALSE(fs::exists(path("check")));

    // Credentials of the request's own are the caller's to renew.
    renewals = 0;
    EXPECT_EQ(0, HttpDownloadFile(sdoUrl(), path("transit"), "DEMO", "wrong", Fetch::Login));
    EXPECT_EQ(0, renewals);
    // Takes the callback out. The request after it still has no valid session, so it fails, and
    // the counter at 0 shows that nothing was called.
    SetSessionRenewal(nullptr);
    EXPECT_EQ(0, HttpDownloadFile(check, path("check"), "", "", Fetch::Check));
    EXPECT_EQ(0, renewals);
}

TEST_F(RemoteClient, SilentModeAndParentAreKept) {
    // The two libraries keep separate flags, one set with -1 and the other with 1; both values
    // have to count as on.
    QLXICLISilentMode(-1);
    B1_SetSilentMode(1);
    QLXICLISetParentWnd(42);
    EXPECT_TRUE(HttpClientIsSilent());
    EXPECT_TRUE(SqlClientIsSilent());
    EXPECT_EQ(42, HttpClientParentWindow());
    // Also puts the flags back, since they outlive the fixture and would carry over to tests run
    // later in the same process.
    QLXICLISilentMode(0);
    B1_SetSilentMode(0);
    EXPECT_FALSE(HttpClientIsSilent());
    EXPECT_FALSE(SqlClientIsSilent());
}

}  // namespace
