// The remote access layer through the real client libraries against a stand-in on loopback.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/files/FileSystemObject.h"
#include "foundation/files/LogFiles.h"
#include "foundation/server/QlxExt.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SessionRenewal.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/mdbUtil.h"
#include "platform/localdb/LocalDb.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"
#include "platform/remotedb/TableSink.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/platform/remote/LoopbackPeers.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

class SidSdeTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        {
            // The parcels the row writes name have an inspection of a download drawn before the
            // server recorded to whom: the return tables take survey rows only into one.
            sqlite3* raw = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open(server->dbPath().c_str(), &raw));
            sqlite3_busy_timeout(raw, 5000);
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(raw,
                                              "INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) WITH RECURSIVE "
                                              "c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 205) SELECT 'B' || n, "
                                              "1, '20240101000000' FROM c UNION ALL SELECT column1, 1, '20240101000000' FROM "
                                              "(VALUES ('P1'), ('P2'), ('Q1'), ('Q2'), ('X1'), ('X2'), ('F1'))",
                                              nullptr, nullptr, nullptr))
                << sqlite3_errmsg(raw);
            sqlite3_close(raw);
        }
        remotedb::InstallTableSink();  // as the program's start-up does
        remote::SetRequestTimeouts(10000, 30000);  // generous: machines under load answer slowly
        remote::DrvSDESetHttpParams(server->base() + "qlxJsSDO", "", "");
        remote::B1_SetHTTPParams(server->base() + "qlxJsSQL?function=", "", "");
        ASSERT_NE(0, remote::HttpDownloadFile(server->base() + "qlxJsSDO", path("transit"), "DEMO", "demo", remote::Fetch::Login))
            << remote::LastErrorText();
        LogFiles::InitLogFiles(std::make_shared<fso::FileSystemObject>());
        Qlxicli::AttachForm(logPath(), nullptr);
        SidSde::SetSdeBatchMode(0);
        SidSde::SetSdeBatchCount(0);
        QlxExt::SetMapControl(nullptr);
        QlxExt::SetMapMode(0);
        server->resetLog();
    }
    void TearDown() override {
        ASSERT_EQ(0, Qlxicli::SilentCounter());
        Qlxicli::CloseHttpLog();
        Qlxicli::Disconnect();
        EXPECT_EQ(0u, prompter.pending());
    }

    std::string path(const std::string& name) const { return (work.path() / name).string(); }
    std::string logPath() const { return path("httplog.log"); }
    // The HTTP log written so far; the log is then restarted, empty.
    std::string httpLog() {
        Qlxicli::CloseHttpLog();
        std::string text = fs::exists(logPath()) ? testing_support::readFile(logPath()) : std::string();
        Qlxicli::AttachForm(logPath(), nullptr);
        return text;
    }
    std::string selectOne(const std::string& sql) {
        EXPECT_EQ(0, SidSde::SelectToTextFile("DEMO", sql, 1, path("one.txt"), 0)) << SidSde::LastServerError();
        return testing_support::readFile(path("one.txt"));
    }
    int readBlock(const std::string& request, std::uint8_t quiet) {
        return SidSde::AppendSde(0, request, 0, 0, 0, 0, 0, 0, 0, 0, path("read.dat"), "", "", quiet);
    }

    testing_support::TempDir work;
    std::unique_ptr<testing_support::StandinProcess> server;
    testing_support::ScriptedPrompter prompter;
};

const std::string kUpdate = "UPDATE KEBOPLAV SET NOTE='2.2' WHERE ID_LAV=8;";

TEST_F(SidSdeTest, RepeatOnceThenSuccessBeepsAndLogsNothing) {
    server->fault("result", "-10000");
    EXPECT_EQ(0, SidSde::ExecuteSql("DEMO", kUpdate, 0));
    EXPECT_EQ(1, prompter.beeps);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ("", httpLog());
    EXPECT_EQ("2.2\r\n", selectOne("SELECT NOTE FROM KEBOPLAV WHERE ID_LAV=8"));
    // The library was called twice, the second time outside the bracket.
    EXPECT_EQ(0, Qlxicli::SilentCounter());
    EXPECT_FALSE(remote::SqlClientIsSilent());
}

TEST_F(SidSdeTest, RepeatTwiceRunsTheFailurePathForEachSqlWrapper) {
    struct Case {
        std::string line;
        std::function<int()> call;
    };
    localdb::Database db = localdb::Database::create(path("local.mdb"));
    db.execute("CREATE TABLE T (A TEXT(10))");
    db.close();
    const std::string sel = "SELECT NOME FROM KEBOCOMU";
    std::vector<Case> cases = {
        {"Select TXT: (DEMO) " + sel, [&] { return SidSde::SelectToTextFile("DEMO", sel, 1, path("t.txt"), 0); }},
        {"Select MDB: (DEMO) " + sel,
         [&] { return SidSde::SelectToMdbTable("DEMO", sel, 1, path("local.mdb"), "T", "", 0); }},
        {"Exec: (DEMO) " + kUpdate, [&] { return SidSde::ExecuteSql("DEMO", kUpdate, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        prompter.beeps = 0;
        server->fault("result", "-10000");
        server->fault("result", "-10000");
        prompter.expectMessage("Injected result -10000", prompt::OK, "SQL");
        EXPECT_EQ(SidSde::kRepeat, c.call());
        EXPECT_EQ(1, prompter.beeps);
        EXPECT_EQ(prompt::Icon::Exclamation, prompter.messages.back().icon);
        EXPECT_EQ(c.line + "\r\nInjected result -10000\r\n", httpLog());
    }
}

TEST_F(SidSdeTest, SqlFailureIsSilentInsideABracketOrWhenQuietButAlwaysLogged) {
    const std::string bad = "SELECT NOPE FROM KEBOCOMU";
    Qlxicli::AdjustSilentMode(1);
    int rc = SidSde::SelectToTextFile("DEMO", bad, 1, path("t.txt"), 0);
    Qlxicli::AdjustSilentMode(-1);
    EXPECT_NE(0, rc);
    EXPECT_EQ(0, prompter.beeps);
    std::string log = httpLog();
    EXPECT_EQ(0u, log.rfind("Select TXT: (DEMO) " + bad + "\r\n" + SidSde::LastServerError() + "\r\n", 0)) << log;
    EXPECT_FALSE(SidSde::LastServerError().empty());

    EXPECT_NE(0, SidSde::ExecuteSql("", "DELETE FROM NOPE;", 1));
    EXPECT_EQ("Exec: () DELETE FROM NOPE;\r\n" + SidSde::LastServerError() + "\r\n", httpLog());
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_FALSE(fs::exists(path("t.txt")));  // a failed read leaves no stale reply
}

TEST_F(SidSdeTest, BlockReadFailureShowsItsBoxEvenInsideABracket) {
    server->fault("error", "tabella assente");
    prompter.expectMessage("Errore lettura SDO: tabella assente", prompt::OK, "SDO");
    Qlxicli::AdjustSilentMode(1);
    EXPECT_EQ(1, readBlock("KEBOCOMU|*NOME|NOME", 0));
    Qlxicli::AdjustSilentMode(-1);
    EXPECT_EQ("Read: Filename:KEBOCOMU|*NOME|NOME\r\ntabella assente\r\n", httpLog());

    // The block run logs no request text; quiet 1 shows nothing.
    EXPECT_EQ(0, SidSde::AppendSdeBlockAdd(0, "DUAL|*SYSDATE|SYSDATE", path("a.dat"), "", "", "", 0, 0, 0, 0, 0, 0, ""));
    server->fault("error", "caduta");
    EXPECT_EQ(1, SidSde::AppendSdeBlockGo(0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ("Read GO: \r\ncaduta\r\n", httpLog());

    // -10000 then 0 on a block run: the rows arrive, one beep.
    SidSde::AppendSdeBlockAdd(0, "KEBOPROV|*ISTATP|ISTATP,SIGLA_PROV", path("p.dat"), "", "", "", 0, 0, 0, 0, 0, 0, "");
    server->fault("result", "-10000");
    EXPECT_EQ(0, SidSde::AppendSdeBlockGo(0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ("12,VA,\r\n13,CO,\r\n", testing_support::readFile(path("p.dat")));
    EXPECT_EQ(1, prompter.beeps);

    // -10000 twice on a single read: one beep, the box and the two lines.
    server->fault("result", "-10000");
    server->fault("result", "-10000");
    prompter.expectMessage("Errore lettura SDO: Injected result -10000", prompt::OK, "SDO");
    EXPECT_EQ(SidSde::kRepeat, readBlock("KEBOPROV|*ISTATP|ISTATP", 0));
    EXPECT_EQ(2, prompter.beeps);
    EXPECT_EQ("Read: Filename:KEBOPROV|*ISTATP|ISTATP\r\nInjected result -10000\r\n", httpLog());
}

TEST_F(SidSdeTest, SingleReadWithAModeSwitchesTheMapControl) {
    QlxExt::Qlxocx control;
    QlxExt::SetMapControl(&control);
    EXPECT_EQ(0, SidSde::AppendSde(4, "KEBOPROV|*ISTATP|SIGLA_PROV", 0, 0, 0, 0, 0, 0, 0, 0, path("p.dat"), "", "", 0));
    EXPECT_EQ(4, QlxExt::MapMode());  // not restored
    EXPECT_EQ(4, control.Mode());
    EXPECT_EQ("VA,\r\nCO,\r\n", testing_support::readFile(path("p.dat")));
    QlxExt::SetMapControl(nullptr);
}

TEST_F(SidSdeTest, ErrorTextWithLineFeedAndNul) {
    server->fault("error", std::string("prima riga\nseconda riga\0resto", 29));
    EXPECT_NE(0, SidSde::ExecuteSql("DEMO", kUpdate, 1));
    EXPECT_EQ("prima riga\r\nseconda riga", SidSde::LastServerError());
    EXPECT_EQ("Exec: (DEMO) " + kUpdate + "\r\nprima riga\r\nseconda riga\r\n", httpLog());
    EXPECT_EQ("prima riga\r\nseconda riga", SidSde::GetLastErrorText());

    // The client's buffer holds 1023 characters and the NUL.
    server->fault("error", std::string(1500, 'e'));
    EXPECT_NE(0, SidSde::ExecuteSql("DEMO", kUpdate, 1));
    EXPECT_EQ(std::string(1023, 'e'), SidSde::LastServerError());
    httpLog();
}

TEST_F(SidSdeTest, RowWritesAndTheAlreadyStoredAnswer) {
    const std::string attrs = "id_part|P1|codi_norma|N01|data_lav|20240101000000";
    ASSERT_EQ(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, attrs, "", 0)) << SidSde::LastServerError();
    EXPECT_EQ("1\r\n", selectOne("SELECT COUNT(*) FROM PALMR_NORME_RILE"));

    // The same row again: "ORA-20001" is success in modes 0 and 1, nothing shown or logged.
    EXPECT_EQ(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, attrs, "", 0));
    EXPECT_EQ(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, attrs, "", 1));
    EXPECT_NE(std::string::npos, SidSde::LastServerError().find("ORA-20001"));
    EXPECT_EQ("", httpLog());
    // Mode 2: a failure like any other, logged, no box.
    EXPECT_NE(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, attrs, "", 2));
    EXPECT_EQ("Write: PALMR_NORME_RILE O: I Id: 0 SF:  N: 0 A: " + attrs + " W: \r\n" + SidSde::LastServerError() +
                  "\r\n",
              httpLog());

    // Other failures: mode 0 shows the box, mode 1 does not; both log.
    prompter.expectMessage("re:^Errore scrittura SDO: .+", prompt::OK, "SDO");
    EXPECT_NE(0, SidSde::UpdateSde("KEBOUTENTI", "U", 0, "", 0, "NO_FIELD|0", "UTENTE='DEMO'", 0));
    EXPECT_NE(0, SidSde::UpdateSde("KEBOUTENTI", "U", 0, "", 0, "NO_FIELD|0", "UTENTE='DEMO'", 1));
    std::string log = httpLog();
    EXPECT_EQ(0u, log.rfind("Write: KEBOUTENTI O: U Id: 0 SF:  N: 0 A: NO_FIELD|0 W: UTENTE='DEMO'\r\n", 0)) << log;
    EXPECT_EQ(1u, prompter.messages.size());
}

TEST_F(SidSdeTest, EveryKindOfRequestSignsInAgainAfterTheServerEndedTheSession) {
    SessionRenewal::SetAddress([this] { return server->base() + "qlxJsSDO"; });
    SessionRenewal::SetAsk(nullptr);
    CurrentUser = "DEMO";
    CurrentPassword = "demo";
    UserRole = 1;
    const std::string attrs = "id_part|P2|codi_norma|N01|data_lav|20240101000000";
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"block run",
         [&] {
             SidSde::AppendSdeBlockAdd(0, "DUAL|*SYSDATE|SYSDATE", path("run.dat"), "", "", "", 0, 0, 0, 0, 0, 0, "");
             return SidSde::AppendSdeBlockGo(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
         }},
        {"block read", [&] { return readBlock("DUAL|*SYSDATE|SYSDATE", 0); }},
        {"select", [&] { return SidSde::SelectToTextFile("DEMO", "SELECT 1 FROM DUAL", 1, path("one.txt"), 0); }},
        {"execute", [&] { return SidSde::ExecuteSql("DEMO", kUpdate, 0); }},
        {"row write", [&] { return SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, attrs, "", 0); }},
        // A file transfer on the session (the transformation check) takes the same renewal.
        {"file transfer",
         [&] {
             return remote::HttpDownloadFile(server->base() + "consistenza?function=testfrazui&id=501", path("check"),
                                             "", "", remote::Fetch::Check) != 0
                        ? 0
                        : 1;
         }},
        // The writes of a batch are queued here and sent by its end, which the server refuses.
        {"batch",
         [&] {
             SidSde::SetSdeBatchMode(1);
             remote::DrvSDUpdateBatchStart();
             for (const char* part : {"Q1", "Q2"})
                 SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, std::string("id_part|") + part + "|codi_norma|N01",
                                   "", 0);
             const int rc = SidSde::SendUpdateBatch();
             SidSde::SetSdeBatchMode(0);
             return rc;
         }},
    };
    for (const auto& [what, call] : calls) {
        server->endSessions();
        EXPECT_EQ(0, call()) << what << ": " << SidSde::LastServerError();
    }
    EXPECT_TRUE(fs::exists(path("run.dat")));
    EXPECT_EQ("3\r\n", selectOne("SELECT COUNT(*) FROM PALMR_NORME_RILE"));
    EXPECT_EQ("", httpLog());

    // A password changed meanwhile and nobody to ask: the request fails as any other.
    server->setPassword("DEMO", "altra");
    server->endSessions();
    prompter.expectMessage("re:^Il server ha risposto HTTP 401 .*", prompt::OK, "SQL");
    EXPECT_NE(0, SidSde::ExecuteSql("DEMO", kUpdate, 0));
    EXPECT_NE(std::string::npos, httpLog().find("Exec: (DEMO) "));
    UserRole = 0;
    CurrentUser.clear();
    CurrentPassword.clear();
    SessionRenewal::SetAddress(nullptr);
}

TEST_F(SidSdeTest, BatchModeOneOpensANewBatchBeforeEvery102ndWrite) {
    SidSde::SetSdeBatchMode(1);
    remote::DrvSDUpdateBatchStart();
    for (int i = 1; i <= 205; ++i)
        ASSERT_EQ(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0,
                                       "id_part|B" + std::to_string(i) + "|codi_norma|N01", "", 1))
            << i << SidSde::LastServerError();
    ASSERT_EQ(0, remote::DrvSDUpdateBatchEnd());
    std::string log = server->requestLog();
    std::size_t a = log.find("write 101 rows"), b = log.find("write 102 rows"), c = log.find("write 2 rows");
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c) << log;
    EXPECT_EQ(1, SidSde::SdeBatchCount());  // write 205 is the first of its batch
    EXPECT_EQ("205\r\n", selectOne("SELECT COUNT(*) FROM PALMR_NORME_RILE"));
    SidSde::SetSdeBatchMode(0);
}

TEST_F(SidSdeTest, BatchModeOneReportsAFailedBatchEnd) {
    SidSde::SetSdeBatchMode(1);
    SidSde::SetSdeBatchCount(101);
    remote::DrvSDUpdateBatchStart();
    ASSERT_EQ(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|X1|codi_norma|N01", "", 1));
    SidSde::SetSdeBatchCount(101);
    server->fault("error", "lotto rifiutato");
    // The end of the batch holding X1 fails: the next write reports it and opens the new batch.
    EXPECT_EQ(1, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|X2|codi_norma|N01", "", 1));
    EXPECT_EQ("lotto rifiutato", SidSde::LastServerError());
    EXPECT_EQ(0, SidSde::SdeBatchCount());
    ASSERT_EQ(0, remote::DrvSDUpdateBatchEnd());
    EXPECT_EQ("X2\r\n", selectOne("SELECT ID_PART FROM PALMR_NORME_RILE"));
    EXPECT_EQ("Write: PALMR_NORME_RILE O: I Id: 0 SF:  N: 0 A: id_part|X2|codi_norma|N01 W: \r\nlotto rifiutato\r\n",
              httpLog());
    SidSde::SetSdeBatchMode(0);
}

TEST_F(SidSdeTest, FaultsGiveAFailureWithItsTextAndTwoLogLines) {
    struct Case {
        std::string kind, value, text;
    };
    std::vector<Case> cases = {
        {"status", "500", "HTTP 500"},  {"status", "401", " 401"},          {"truncate", "", "interrotta"},
        {"cut", "", "interrotta"},        {"garbage", "", "protocollo atteso"},
        {"slow", "6000", "non ha risposto in tempo"},
    };
    const std::string sql = "SELECT NOTE FROM KEBOPLAV WHERE ID_LAV=8";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.value);
        if (c.kind == "slow") remote::SetRequestTimeouts(2000, 4000);  // only this reply runs late
        server->fault(c.kind, c.value);
        EXPECT_NE(0, SidSde::SelectToTextFile("DEMO", sql, 1, path("one.txt"), 1));
        EXPECT_NE(std::string::npos, SidSde::LastServerError().find(c.text)) << SidSde::LastServerError();
        EXPECT_EQ("Select TXT: (DEMO) " + sql + "\r\n" + SidSde::LastServerError() + "\r\n", httpLog());
    }
    // An execute refused by a 4xx status was not applied: it is not sent again.
    server->fault("status", "429");
    EXPECT_NE(0, SidSde::ExecuteSql("DEMO", kUpdate, 1));
    EXPECT_FALSE(SidSde::LastWriteUnknown());
    EXPECT_EQ("Exec: (DEMO) " + kUpdate + "\r\n" + SidSde::LastServerError() + "\r\n", httpLog());
    server->stop();
    EXPECT_EQ(remote::kErrTransport, readBlock("KEBOPROV|*ISTATP|ISTATP", 1));
    EXPECT_NE(std::string::npos, SidSde::LastServerError().find("Impossibile collegarsi")) << SidSde::LastServerError();
    EXPECT_EQ("Read: Filename:KEBOPROV|*ISTATP|ISTATP\r\n" + SidSde::LastServerError() + "\r\n", httpLog());
    // No connection made: nothing reached the server, so the execute's outcome is known.
    EXPECT_EQ(remote::kErrTransport, SidSde::ExecuteSql("DEMO", kUpdate, 1, remote::NewRequestId()));
    EXPECT_FALSE(SidSde::LastWriteUnknown());
    httpLog();
}

// An execute whose answer is lost (cut, half a body, a page not in the protocol) is sent again
// under its request id: the server, which applied it or not, applies it once, and the call
// succeeds. One later than its time-out is not sent again: its outcome is unknown at once. When
// no answer comes back whole the outcome is unknown; a later send under the same id settles it.
TEST_F(SidSdeTest, AnExecuteWhoseAnswerIsLostIsSentAgainUnderItsIdAndAppliedOnce) {
    const std::string bump = "UPDATE KEBOPLAV SET PROG_LAV=PROG_LAV+1 WHERE ID_LAV=8;";
    const std::string times = "SELECT PROG_LAV FROM KEBOPLAV WHERE ID_LAV=8";
    auto executes = [&] {
        const std::string log = server->requestLog();
        std::size_t n = 0;
        for (std::size_t at = log.find("function=execute"); at != std::string::npos; at = log.find("function=execute", at + 1))
            ++n;
        return n;
    };
    struct Case {
        std::string kind, value;
    } cases[] = {{"cut", ""}, {"truncate", ""}, {"garbage", ""}, {"status-after", "502"}, {"status", "503"},
                 {"reset", ""}};
    int expected = std::stoi(selectOne(times));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        server->resetLog();
        server->fault(c.kind, c.value, "execute");
        // The library sends a reset request again by itself when its connection was a reused one.
        if (c.kind == "reset") server->fault(c.kind, c.value, "execute");
        EXPECT_EQ(0, SidSde::ExecuteSql("DEMO", bump, 0)) << SidSde::LastServerError();
        EXPECT_FALSE(SidSde::LastWriteUnknown());
        EXPECT_TRUE(testing_support::waitUntil([&] { return executes() >= 2; })) << server->requestLog();
        EXPECT_EQ(std::to_string(++expected) + "\r\n", selectOne(times));
    }
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(0, prompter.beeps);
    EXPECT_EQ("", httpLog());

    // Later than its time-out: one send, applied by the server, unknown to the client until a
    // send under its id is answered.
    server->resetLog();
    const std::string late = remote::NewRequestId();
    remote::SetRequestTimeouts(2000, 4000);  // only this reply runs late
    server->fault("slow", "6000", "execute");
    EXPECT_EQ(remote::kErrTransport, SidSde::ExecuteSql("DEMO", bump, 1, late));
    remote::SetRequestTimeouts(10000, 30000);
    EXPECT_TRUE(SidSde::LastWriteUnknown());
    EXPECT_TRUE(testing_support::waitUntil([&] { return selectOne(times) == std::to_string(expected + 1) + "\r\n"; }));
    EXPECT_EQ(1u, executes());
    ++expected;
    EXPECT_EQ(0, SidSde::ExecuteSql("DEMO", bump, 1, late));
    EXPECT_FALSE(SidSde::LastWriteUnknown());
    EXPECT_EQ(std::to_string(expected) + "\r\n", selectOne(times)) << "not applied twice";
    httpLog();
    // A gateway's time-out is a time-out too: the gateway waited for a server that took the batch
    // and has not answered, so a send at once would hold the window for another one.
    server->resetLog();
    const std::string gateway = remote::NewRequestId();
    for (int i = 0; i < 3; ++i) server->fault("status-after", "504", "execute");
    EXPECT_EQ(remote::kErrHttpStatus, SidSde::ExecuteSql("DEMO", bump, 1, gateway));
    EXPECT_TRUE(SidSde::LastWriteUnknown());
    EXPECT_EQ(1u, executes()) << server->requestLog();
    server->resetLog();  // the faults the send left
    EXPECT_EQ(std::to_string(++expected) + "\r\n", selectOne(times));
    EXPECT_EQ(0, SidSde::ExecuteSql("DEMO", bump, 1, gateway));
    EXPECT_FALSE(SidSde::LastWriteUnknown());
    EXPECT_EQ(std::to_string(expected) + "\r\n", selectOne(times)) << "not applied twice";
    httpLog();

    // Every answer lost (cut, or the connection reset once the batch went out, even where the
    // library's own retry then reaches no server): unknown, until a later send under the same id
    // is answered.
    struct Lost {
        std::string kind;
        int faults;
    } lost[] = {{"cut", 3}, {"reset", 6}, {"status-after", 3}};
    for (const Lost& l : lost) {
        SCOPED_TRACE(l.kind);
        const std::string id = remote::NewRequestId();
        for (int i = 0; i < l.faults; ++i) server->fault(l.kind, "502", "execute");
        EXPECT_NE(0, SidSde::ExecuteSql("DEMO", bump, 1, id));
        EXPECT_TRUE(SidSde::LastWriteUnknown());
        server->resetLog();  // a fault the library's retries left
        EXPECT_EQ(std::to_string(++expected) + "\r\n", selectOne(times));
        EXPECT_EQ(0, SidSde::ExecuteSql("DEMO", bump, 1, id));
        EXPECT_FALSE(SidSde::LastWriteUnknown());
        EXPECT_EQ(std::to_string(expected) + "\r\n", selectOne(times)) << "not applied twice";
    }
    const std::string id = remote::NewRequestId();
    // Another id is another batch.
    EXPECT_EQ(0, SidSde::ExecuteSql("DEMO", bump, 1, remote::NewRequestId()));
    EXPECT_EQ(std::to_string(++expected) + "\r\n", selectOne(times));
    // A refusal of the server's own is known, also when it answers a send whose answer was lost.
    for (const bool cutFirst : {false, true}) {
        if (cutFirst) server->fault("cut", "", "execute");
        EXPECT_NE(0, SidSde::ExecuteSql("DEMO", "UPDATE NO_TABLE SET A=1;", 1));
        EXPECT_FALSE(SidSde::LastWriteUnknown()) << cutFirst;
    }
    httpLog();
}

// A batch whose connection is reset once it went out, and whose repeats (the HTTP library's own on
// a fresh connection, then this layer's) reach no server, is outcome-unknown, never "not sent".
TEST_F(SidSdeTest, AResetAfterTheBatchWentOutLeavesItsOutcomeUnknown) {
    {
        testing_support::ResetPeer peer;
        ASSERT_EQ(1, remote::HttpDownloadFile(peer.base() + "qlxJsSDO", path("first"), "", "", remote::Fetch::Check));
        remote::B1_SetHTTPParams(peer.base() + "qlxJsSQL?function=", "", "");
        EXPECT_EQ(remote::kErrTransport, SidSde::ExecuteSql("DEMO", kUpdate, 1, remote::NewRequestId()));
        EXPECT_EQ(2, peer.requestsRead());
        EXPECT_TRUE(SidSde::LastWriteUnknown()) << SidSde::LastServerError();
    }
    // A server that was never reached: known, nothing was sent.
    EXPECT_EQ(remote::kErrTransport, SidSde::ExecuteSql("DEMO", kUpdate, 1, remote::NewRequestId()));
    EXPECT_FALSE(SidSde::LastWriteUnknown());
    remote::B1_SetHTTPParams(server->base() + "qlxJsSQL?function=", "", "");
    httpLog();
}

// A known refusal in the "SQL" box: its Italian meaning, then the server's own text.
TEST_F(SidSdeTest, TheSqlBoxSaysWhatAKnownRefusalMeans) {
    const std::string text = "Statement 3 of 5 failed, nothing was applied: UNIQUE constraint failed: KEBOPLAV.PROG_LAV";
    server->fault("error", text);
    prompter.expectMessage("re:^Un altro salvataggio .*\rRisposta del server: " + text + "$", prompt::OK, "SQL");
    EXPECT_NE(0, SidSde::ExecuteSql("DEMO", kUpdate, 0));
    httpLog();
}

// A full disk under the HTTP log: each wrapper's failure still comes back as its code, the
// refused log lines are dropped, and the calls after them work as before.
TEST_F(SidSdeTest, AFullDiskUnderTheLogLeavesEveryWrapperItsCode) {
    localdb::Database db = localdb::Database::create(path("local.mdb"));
    db.execute("CREATE TABLE T (A TEXT(10))");
    db.close();
    // The log grows past the child's limit: every later line of it is refused.
    Qlxicli::WriteHttpLog(std::string(40000, 'x'));
    const std::string sel = "SELECT NOME FROM KEBOCOMU";
    struct Case {
        const char* name;
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {"select txt", [&] { return SidSde::SelectToTextFile("DEMO", sel, 1, path("t.txt"), 1); }},
        {"select mdb", [&] { return SidSde::SelectToMdbTable("DEMO", sel, 1, path("local.mdb"), "T", "", 1); }},
        {"exec", [&] { return SidSde::ExecuteSql("DEMO", kUpdate, 1); }},
        {"read", [&] { return readBlock("KEBOPROV|*ISTATP|ISTATP", 1); }},
        {"block run",
         [&] {
             SidSde::AppendSdeBlockAdd(0, "DUAL|*SYSDATE|SYSDATE", path("a.dat"), "", "", "", 0, 0, 0, 0, 0, 0, "");
             return SidSde::AppendSdeBlockGo(0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
         }},
        {"write", [&] { return SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|F1|codi_norma|N01", "", 2); }},
    };
    const std::string answers = testing_support::textFromChildWithFileLimit(20000, [&] {
        std::string out;
        for (const Case& c : cases) {
            server->fault("result", "7");
            out += std::string(c.name) + "=" + std::to_string(c.call()) + " ";
        }
        // After the refused lines the layer works on.
        out += "after=" + std::to_string(SidSde::ExecuteSql("DEMO", kUpdate, 1)) + " ";
        out += "dropped=" + std::to_string(LogFiles::LogFile(Qlxicli::HttpLogHandle())->droppedLines);
        return out;
    });
    EXPECT_EQ("select txt=7 select mdb=7 exec=7 read=7 block run=7 write=7 after=0 dropped=12", answers);
    EXPECT_EQ(0u, prompter.pending());
}

TEST_F(SidSdeTest, SeparatorsInValuesAreRefused) {
    std::vector<std::string> reads = {"KEBOUTENTI|*UTENTE|UTENTE|UTENTE='A|B'",
                                      "KEBOUTENTI|*UTENTE|UTENTE|UTENTE='A\xC3\x9E" "B'"};
    for (const auto& r : reads) {
        EXPECT_EQ(remote::kErrRefused, readBlock(r, 1));
        EXPECT_FALSE(SidSde::LastServerError().empty());
        EXPECT_EQ("Read: Filename:" + r + "\r\n" + SidSde::LastServerError() + "\r\n", httpLog());
    }
    EXPECT_EQ(remote::kErrRefused,
              SidSde::UpdateSde("KEBOUTENTI", "U", 0, "", 0, "PROV_RIF|01|2", "UTENTE='DEMO'", 2));
    EXPECT_EQ(remote::kErrRefused,
              SidSde::UpdateSde("KEBOUTENTI", "U", 0, "", 0, "PROV_RIF|0\xC3\x9E" "1", "UTENTE='DEMO'", 2));
    EXPECT_EQ("012\r\n", selectOne("SELECT MIN(PROV_RIF) FROM KEBOUTENTI WHERE UTENTE='DEMO'"));
    // Nothing refused reached the server: its log holds the one select.
    std::string log = server->requestLog();
    EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
}

TEST_F(SidSdeTest, ReadsIntoLocalTablesByPositionAndByName) {
    localdb::Database db = localdb::Database::create(path("tabelle.mdb"));
    db.execute("CREATE TABLE COMUNITMP (COD_NAZIONALE TEXT(4), ISTATP LONG, ISTATC LONG, ID_SEZC TEXT(5), "
               "NOME TEXT(60), FLAG_CATA LONG)");
    db.execute("CREATE TABLE PROV (SIGLA_PROV TEXT(2), ISTATP LONG, ALTRO TEXT(5))");
    db.execute("CREATE TABLE STRETTA (NOME TEXT(3))");
    db.close();
    ASSERT_EQ(0, SidSde::SelectToMdbTable("DEMO",
                                          "select COD_NAZIONALE,to_number(ISTATP),to_number(ISTATC),ID_SEZC,NOME,"
                                          "FLAG_CATA from V_COMUNI ORDER BY COD_NAZIONALE",
                                          6, path("tabelle.mdb"), "COMUNITMP", "", 0))
        << SidSde::LastServerError();
    ASSERT_EQ(0, SidSde::AppendSde(0, "KEBOPROV|*ISTATP|ISTATP,SIGLA_PROV,DENO_PROV", 0, 0, 0, 0, 0, 0, 0, 0,
                                   path("tabelle.mdb"), "PROV", "", 0))
        << SidSde::LastServerError();
    // A value too long for its field: the read fails and appends nothing.
    EXPECT_EQ(remote::kErrLocal,
              SidSde::SelectToMdbTable("DEMO", "select NOME from KEBOCOMU", 1, path("tabelle.mdb"), "STRETTA", "", 1));
    EXPECT_NE(std::string::npos, SidSde::LastServerError().find("STRETTA"));

    db = localdb::Database::open(path("tabelle.mdb"));
    auto rs = db.openRecordset("SELECT COD_NAZIONALE, ISTATP, ISTATC, NOME FROM COMUNITMP", localdb::RecordsetType::ForwardOnly);
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ("A085", rs.field(0).toString());
    EXPECT_EQ(12, rs.field(1).toLong());
    EXPECT_EQ(2, rs.field(2).toLong());
    EXPECT_EQ("AGRA", rs.field(3).toString());
    rs.close();
    auto prov = db.openRecordset("SELECT SIGLA_PROV, ISTATP, ALTRO FROM PROV ORDER BY ISTATP", localdb::RecordsetType::ForwardOnly);
    ASSERT_FALSE(prov.eof());
    EXPECT_EQ("VA", prov.field(0).toString());
    EXPECT_EQ(12, prov.field(1).toLong());
    EXPECT_TRUE(prov.field(2).isNull());  // not read: keeps its default
    prov.close();
    EXPECT_EQ(0, mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM STRETTA"));
    db.close();
}

TEST_F(SidSdeTest, NoPasswordInTheHttpLog) {
    server->fault("error", "servizio sospeso");
    prompter.expectMessage("Errore lettura SDO: servizio sospeso", prompt::OK, "SDO");
    const std::string read = "KEBOUTENTI|*UTENTE|UPPER(UTENTE)|UPPER(UTENTE)='DEMO' AND PWD='demo'";
    EXPECT_NE(0, readBlock(read, 0));
    EXPECT_NE(0, SidSde::ExecuteSql("DEMO", "UPDATE X SET A=1 WHERE 'demo' = pwd;", 1));
    EXPECT_NE(0, SidSde::UpdateSde("KEBOUTENTI", "U", 0, "", 0, "PWD|demo|PROV_RIF|012", "UTENTE='DEMO'", 2));
    std::string log = httpLog();
    EXPECT_EQ(std::string::npos, log.find("demo'")) << log;
    EXPECT_EQ(std::string::npos, log.find("|demo")) << log;
    EXPECT_NE(std::string::npos, log.find("PWD='***'")) << log;
    EXPECT_NE(std::string::npos, log.find("'***' = pwd")) << log;
    EXPECT_NE(std::string::npos, log.find("A: PWD|***|PROV_RIF|012 W: ")) << log;
}

TEST_F(SidSdeTest, ReconnectForgetsTheSession) {
    Qlxicli::Connect(0);
    EXPECT_EQ(1, Qlxicli::HttpConnected());
    EXPECT_TRUE(remote::HttpClientHasSession());
    Qlxicli::Connect(0);  // once per run: nothing changes
    EXPECT_TRUE(remote::HttpClientHasSession());
    Qlxicli::Connect(1);
    EXPECT_FALSE(remote::HttpClientHasSession());
    EXPECT_EQ(1, Qlxicli::HttpConnected());
    // Without a session the server refuses.
    EXPECT_NE(0, SidSde::ExecuteSql("DEMO", kUpdate, 1));
    EXPECT_NE(std::string::npos, SidSde::LastServerError().find(" 401"));
    httpLog();
    Qlxicli::Disconnect();
    EXPECT_EQ(0, Qlxicli::HttpConnected());
}

}  // namespace

namespace {

TEST(SidSdeMask, PasswordLiteralsAndValuesAreHidden) {
    const std::pair<std::string, std::string> cases[] = {
        {"UPPER(UTENTE)='DEMO' AND PWD='x''y'", "UPPER(UTENTE)='DEMO' AND PWD='***'"},
        {"WHERE a.PWD<>'s' OR 's2'=password_old", "WHERE a.PWD<>'***' OR '***'=password_old"},
        {"SELECT 'PWD' FROM DUAL WHERE NOME = 'PWD'", "SELECT 'PWD' FROM DUAL WHERE NOME = 'PWD'"},
        {"Write: T O: U Id: 0 SF:  N: 0 A: NOME|A|PWD|segreto W: X='1'",
         "Write: T O: U Id: 0 SF:  N: 0 A: NOME|A|PWD|*** W: X='1'"},
        {"A: PWD|segreto|PROV_RIF|012", "A: PWD|***|PROV_RIF|012"},
        {"no literal 'open", "no literal 'open"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(out, SidSde::MaskPasswords(in)) << in;
}

}  // namespace
