// The station's server access against a stand-in: sequences and single values through the
// context object, silent brackets, the write batch, -10000 on each kind of call, the stored
// error text and an HTTP log that cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "exchange/variants/SidSdeStation.h"
#include "exchange/variants/StationVariants.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/LogFiles.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SessionRenewal.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/files/ProgramFolders.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"
#include "tests/support/Undeletable.h"

namespace fs = std::filesystem;

namespace {

// The station's program folder with the built tabelle.mdb, its variants installed, the
// context object made and DEMO logged in, with the HTTP log open.
class StationServerAccessTest : public testing_support::StandinStartupTest {
protected:
    void SetUp() override {
        StandinStartupTest::SetUp();
        StationVariants::Install();
        ::setenv("COLVARA_HOME", home.c_str(), 1);
        fs::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb", fs::copy_options::overwrite_existing);
        ASSERT_TRUE(StartAppContext());
        logIn("DEMO", "demo", (home / "login.dat").string());
        CurrentUser = "DEMO";
        SidSde::SetSdeBatchMode(0);
        SidSde::SetSdeBatchCount(0);
        Qlxicli::AttachForm(AppContext().NomeFileLogQlxicli, nullptr);
        server->resetLog();
    }
    void TearDown() override {
        EXPECT_EQ(0, Qlxicli::SilentCounter());
        EXPECT_EQ(0u, boxes.pending());
        Qlxicli::CloseHttpLog();
        StandinStartupTest::TearDown();
        ::unsetenv("COLVARA_HOME");
    }
    // The HTTP log written so far; the log is then restarted, empty.
    std::string httpLog() {
        const std::string path = AppContext().NomeFileLogQlxicli;
        Qlxicli::CloseHttpLog();
        std::string text = fs::exists(path) ? testing_support::readFile(path) : std::string();
        Qlxicli::AttachForm(path, nullptr);
        return text;
    }
    std::string transit() const { return AppContext().FileTempTransito; }

    testing_support::ScriptedPrompter boxes;
};

TEST_F(StationServerAccessTest, SequenceValues) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void(std::int32_t)> check;
    } cases[] = {
        {"a value", [] {}, [](std::int32_t v) { EXPECT_GT(v, 0); }},
        {"failed read over an old transit file",
         [&] {
             std::ofstream(transit()) << "99999\r\n";
             server->fault("error", "sequenza assente");
         },
         [&](std::int32_t v) {
             EXPECT_EQ(0, v);
             EXPECT_FALSE(fs::exists(transit()));
         }},
        // An empty reply keeps the starting value; callers take anything <= 0 as no number.
        {"empty reply", [] { serverSql("DELETE FROM DUAL"); }, [](std::int32_t v) { EXPECT_EQ(-10, v); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        c.check(AppContext().GetSequence("KEBOPALMC_SEQ"));
        serverSql("DELETE FROM DUAL; INSERT INTO DUAL VALUES ('X')");
    }
    // Consecutive values, the read quiet: no box, the failure only in the HTTP log.
    const std::int32_t a = AppContext().GetSequence("KEBOPALMC_SEQ");
    EXPECT_EQ(a + 1, AppContext().GetSequence("KEBOPALMC_SEQ"));
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ("Read: Filename:DUAL|*|KEBOPALMC_SEQ.NEXTVAL\r\nsequenza assente\r\n", httpLog());
}

TEST_F(StationServerAccessTest, SingleValueQuery) {
    std::string value = "prima";
    EXPECT_EQ(3, AppContext().GetQueryString("SELECT '  ' || NOME || ' ' FROM KEBOCOMU ORDER BY NOME", value));
    EXPECT_EQ("VARESE", value);
    EXPECT_EQ(0, AppContext().GetQueryString("SELECT NOME FROM KEBOCOMU WHERE ISTATP = 99", value));
    EXPECT_EQ("", value);

    // A failure keeps the text; its box shows unless a bracket is open; both are logged.
    const std::string bad = "SELECT NOPE FROM KEBOCOMU";
    for (int bracket : {0, 1}) {
        SCOPED_TRACE(bracket);
        value = "kept";
        if (bracket == 0) boxes.expectMessage("re:.+", prompt::OK, "SQL");
        Qlxicli::AdjustSilentMode(static_cast<std::int16_t>(bracket));
        EXPECT_EQ(0, AppContext().GetQueryString(bad, value));
        Qlxicli::AdjustSilentMode(static_cast<std::int16_t>(-bracket));
        EXPECT_EQ("kept", value);
        EXPECT_EQ("Select TXT: (DEMO) " + bad + "\r\n" + SidSde::PeekLastError() + "\r\n", httpLog());
    }
    EXPECT_EQ(1u, boxes.messages.size());
}

TEST_F(StationServerAccessTest, NestedBracketsSilenceTheHttpClientOnly) {
    for (bool sqlSilent : {false, true}) {
        remote::B1_SetSilentMode(sqlSilent ? 1 : 0);
        const std::pair<std::int16_t, bool> steps[] = {{1, true}, {1, true}, {-1, true}, {-1, false}};
        for (auto [step, silent] : steps) {
            Qlxicli::AdjustSilentMode(step);
            EXPECT_EQ(silent, remote::HttpClientIsSilent()) << Qlxicli::SilentCounter();
            EXPECT_EQ(sqlSilent, remote::SqlClientIsSilent());
        }
    }
    remote::B1_SetSilentMode(0);
}

TEST_F(StationServerAccessTest, WriteBatchOf250) {
    // Each parcel written has an inspection on the server: the return tables take survey rows only into one.
    serverSql("INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL "
              "SELECT n + 1 FROM c WHERE n < 250) SELECT 'W' || n, 1, '20240101000000' FROM c");
    SidSde::StartUpdateBatch();
    for (int i = 1; i <= 250; ++i)
        ASSERT_EQ(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0,
                                       "id_part|W" + std::to_string(i) + "|codi_norma|N01", "", 1))
            << i;
    EXPECT_EQ(1, SidSde::SdeBatchMode());
    EXPECT_EQ(0, SidSde::EndUpdateBatch(0));
    EXPECT_EQ(0, SidSde::SdeBatchMode());
    EXPECT_EQ(0, SidSde::SdeBatchCount());
    // Writes 1-101, 102-203 and 204-250: restarts before the 102nd and the 204th, one last end.
    std::vector<std::string> sent;
    for (const auto& line : requestsWith(" write "))
        sent.push_back(line.substr(line.find("write "), line.find(" rows") + 5 - line.find("write ")));
    EXPECT_EQ((std::vector<std::string>{"write 101 rows", "write 102 rows", "write 47 rows"}), sent);
    EXPECT_EQ("250", serverSql("SELECT COUNT(*) FROM PALMR_NORME_RILE WHERE ID_PART LIKE 'W%'"));
    EXPECT_EQ("", httpLog());
}

// A download's registration after a lunch-long pause: the server ended the session before the
// batch restart at the 102nd write and again before the end; each batch arrives whole, once.
TEST_F(StationServerAccessTest, WriteBatchOutlivesAnEndedSession) {
    // Each parcel written has an inspection on the server: the return tables take survey rows only into one.
    serverSql("INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL "
              "SELECT n + 1 FROM c WHERE n < 150) SELECT 'S' || n, 1, '20240101000000' FROM c");
    SessionRenewal::SetAsk(nullptr);
    CurrentPassword = "demo";
    UserRole = 1;
    SidSde::StartUpdateBatch();
    for (int i = 1; i <= 150; ++i) {
        if (i == 102 || i == 150) server->endSessions();
        ASSERT_EQ(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0,
                                       "id_part|S" + std::to_string(i) + "|codi_norma|N01", "", 1))
            << i << " " << SidSde::LastServerError();
    }
    EXPECT_EQ(0, SidSde::EndUpdateBatch(0)) << SidSde::LastServerError();
    EXPECT_EQ("150", serverSql("SELECT COUNT(*) FROM PALMR_NORME_RILE WHERE ID_PART LIKE 'S%'"));
    EXPECT_EQ(2u, requestsWith(" write ").size());
    EXPECT_EQ("", httpLog());
    UserRole = 0;
    CurrentPassword.clear();
}

TEST_F(StationServerAccessTest, FailedBatchEndIsLoggedUnlessQuietAndNeverShown) {
    for (std::uint8_t quiet : {0, 1}) {
        SCOPED_TRACE(int(quiet));
        SidSde::StartUpdateBatch();
        ASSERT_EQ(0, SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|F1|codi_norma|N01", "", 1));
        server->fault("error", "lotto rifiutato");
        EXPECT_EQ(1, SidSde::EndUpdateBatch(quiet));
        EXPECT_EQ(0, SidSde::SdeBatchMode());
        EXPECT_EQ(quiet ? "" : "Stop Update: \r\nlotto rifiutato\r\n", httpLog());
    }
    EXPECT_EQ("0", serverSql("SELECT COUNT(*) FROM PALMR_NORME_RILE WHERE ID_PART = 'F1'"));
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(StationServerAccessTest, MinusTenThousandOnce) {
    const std::string dat = (home / "p.dat").string();
    struct Case {
        const char* what;
        std::function<std::int32_t()> call;
        std::int32_t rc;
        int beeps;
        std::size_t requests;
        std::string log;
    } cases[] = {
        // Single reads and SQL are asked again once, outside the bracket, with a beep.
        {"sequence", [] { return AppContext().GetSequence("KEBOPALMC_SEQ") > 0 ? 0 : 1; }, 0, 1, 2, ""},
        {"single value",
         [] {
             std::string v;
             return AppContext().GetQueryString("SELECT NOME FROM KEBOCOMU", v) == 3 ? 0 : 1;
         },
         0, 1, 2, ""},
        // A block run is reported once and not repeated, whatever the bracket.
        {"block run",
         [&] {
             SidSde::AppendSdeBlockAdd(0, "KEBOPROV|*ISTATP|ISTATP", dat, "", "", "", 0, 0, 0, 0, 0, 0, "");
             boxes.expectMessage("Errore lettura SDO: Injected result -10000", prompt::OK, "SDO");
             Qlxicli::AdjustSilentMode(1);
             const std::int32_t rc = SidSde::AppendSdeBlockGo(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
             Qlxicli::AdjustSilentMode(-1);
             return rc;
         },
         SidSde::kRepeat, 0, 1, "Read GO: \r\nInjected result -10000\r\n"},
        {"batch end",
         [] {
             SidSde::StartUpdateBatch();
             SidSde::UpdateSde("PALMR_NORME_RILE", "I", 0, "", 0, "id_part|R1|codi_norma|N01", "", 1);
             return SidSde::EndUpdateBatch(0);
         },
         SidSde::kRepeat, 0, 1, "Stop Update: \r\nInjected result -10000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->resetLog();
        boxes.beeps = 0;
        const std::int32_t errors = SidSde::SdeErrorCount();
        server->fault("result", "-10000");
        EXPECT_EQ(c.rc, c.call());
        EXPECT_EQ(c.beeps, boxes.beeps);
        EXPECT_EQ(c.requests, requestsWith("/qlxJs").size()) << server->requestLog();
        EXPECT_EQ(c.log, httpLog());
        EXPECT_EQ(c.log.rfind("Read", 0) == 0 ? errors + 1 : errors, SidSde::SdeErrorCount());
    }
    EXPECT_FALSE(fs::exists(dat));
    EXPECT_EQ("0", serverSql("SELECT COUNT(*) FROM PALMR_NORME_RILE WHERE ID_PART = 'R1'"));
}

TEST_F(StationServerAccessTest, StoredErrorText) {
    const std::string update = "UPDATE KEBOPARAM SET VALORE='2.2' WHERE VARIABILE='KEBOCVERSION';";
    const std::pair<std::string, std::string> cases[] = {
        {std::string("ab\0more", 7), "ab"},
        {std::string("\0ab", 3), ""},
        {"uno\ndue\n", "uno\r\ndue\r\n"},
        {"   ", "   "},
    };
    for (const auto& [sent, stored] : cases) {
        server->fault("error", sent);
        EXPECT_NE(0, SidSde::ExecuteSql("DEMO", update, 1));
        EXPECT_EQ(stored, SidSde::PeekLastError());
        httpLog();
    }
    // Peeking does not ask the client: a failure outside the layer shows only after a fetch.
    server->fault("error", "nuovo");
    EXPECT_NE(0, remote::B1_Execute("DEMO", update));
    EXPECT_EQ("   ", SidSde::PeekLastError());
    EXPECT_EQ("nuovo", SidSde::GetLastErrorText());
    EXPECT_EQ("nuovo", SidSde::PeekLastError());
}

TEST_F(StationServerAccessTest, HttpLogThatCannotBeOpened) {
    const std::string path = AppContext().NomeFileLogQlxicli;
    Qlxicli::CloseHttpLog();
    fs::remove(path);
    fs::create_directory(path);  // a folder in its place: not even root can open it for writing
    const std::int32_t before = LogFiles::LogFileCount();
    boxes.expectMessage("Il file non pu\xC3\xB2 essere aperto/creato!", prompt::OK);
    Qlxicli::AttachForm(path, nullptr);
    EXPECT_EQ(prompt::Icon::Exclamation, boxes.messages.back().icon);
    EXPECT_EQ(0, Qlxicli::HttpLogHandle());
    ASSERT_EQ(before + 1, LogFiles::LogFileCount());
    EXPECT_EQ(0, LogFiles::LogFile(before + 1)->openFlag);
    EXPECT_EQ(nullptr, LogFiles::LogFile(before + 1)->stream);

    // Later failures go unlogged and do no harm.
    server->fault("error", "non registrato");
    EXPECT_NE(0, SidSde::ExecuteSql("DEMO", "DELETE FROM KEBOPARAM WHERE 1 = 0;", 1));
    Qlxicli::CloseHttpLog();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    fs::remove(path);
}

// The end runs every step past a file it cannot delete: the later folders are emptied, the
// tables closed and the client disconnected all the same.
TEST_F(StationServerAccessTest, TheEndDoesEveryStepPastAFileItCannotDelete) {
    const fs::path temp = TempFolder;
    const fs::path stuck = temp / "stuck.dat";
    for (const fs::path& f : {stuck, temp / "zipagg" / "left.dat", temp / "map" / "left.dat"}) std::ofstream(f) << "x";
    if (!testing_support::makeUndeletable(stuck, true)) GTEST_SKIP() << "no way to make a file undeletable here";
    Qlxicli::CloseHttpLog();
    EndAppContext();
    const bool stayed = fs::exists(stuck);
    testing_support::makeUndeletable(stuck, false);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(fs::exists(temp / "zipagg" / "left.dat"));
    EXPECT_FALSE(fs::exists(temp / "map" / "left.dat"));
    EXPECT_FALSE(GestTabelle::Database().isOpen());
    EXPECT_EQ(0, Qlxicli::HttpConnected());
}

}  // namespace
