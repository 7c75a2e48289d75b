// The silent brackets, the log-file table and the HTTP log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/files/FileSystemObject.h"
#include "foundation/files/LogFiles.h"
#include "foundation/server/Qlxicli.h"
#include "platform/forms/Form.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The attached log, the silent counter and the connection belong to the whole process, not to a
// fixture object. SetUp therefore starts a new log table and detaches any log, and tests compare
// handles with a count taken at their start.
class QlxicliTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogFiles::InitLogFiles(std::make_shared<fso::FileSystemObject>());
        Qlxicli::AttachForm("", nullptr);
    }
    std::string path(const std::string& name) const { return (work.path() / name).string(); }
    testing_support::TempDir work;
};

TEST_F(QlxicliTest, SilentBracketsNestAndAreNotClamped) {
    struct Step {
        std::int16_t step;
        std::int16_t counter;
        bool silent;
    };
    // The libraries are silent exactly while the counter is above 0. It may fall below: after -1
    // it takes two steps up, to 0 and then 1, to be silent again. The last step brings it back to
    // 0 for whatever runs next.
    const Step steps[] = {{1, 1, true}, {1, 2, true}, {-1, 1, true}, {-1, 0, false},
                          {-1, -1, false}, {1, 0, false}, {1, 1, true}, {-1, 0, false}};
    for (const auto& s : steps) {
        // Each call sends the switch to both libraries, also when the state does not change.
        remote::QLXICLISilentMode(s.silent ? 0 : -1);
        // Both switches are first set to the opposite of the expected state, so a step that sent
        // nothing would show. The values for on differ: -1 for one library, 1 for the other.
        remote::B1_SetSilentMode(s.silent ? 0 : 1);
        Qlxicli::AdjustSilentMode(s.step);
        EXPECT_EQ(s.counter, Qlxicli::SilentCounter());
        EXPECT_EQ(s.silent, remote::HttpClientIsSilent());
        EXPECT_EQ(s.silent, remote::SqlClientIsSilent());
    }
}

TEST_F(QlxicliTest, AnAttachKeepsTheOpenLogAndAClosedOneStartsEmpty) {
    std::string log = path("httplog.log");
    std::int32_t before = LogFiles::LogFileCount();
    forms::Form window("frmMain");
    Qlxicli::AttachForm(log, &window);
    EXPECT_EQ(Qlxicli::WindowHandle(&window), remote::HttpClientParentWindow());
    EXPECT_NE(0, Qlxicli::WindowHandle(&window));
    std::int32_t first = Qlxicli::HttpLogHandle();
    // A handle is the file's position in the log table, counted from 1, so the next file gets the
    // old count plus one.
    EXPECT_EQ(before + 1, first);
    Qlxicli::WriteHttpLog("Exec: (DEMO) X;");
    Qlxicli::WriteHttpLog("riga");
    // A window that becomes active again (a modal dialog closed over it): the lines stay.
    forms::Form other("frmLogin");
    Qlxicli::AttachForm(log, &other);
    EXPECT_EQ(Qlxicli::WindowHandle(&other), remote::HttpClientParentWindow());
    Qlxicli::AttachForm(log, nullptr);  // no form: the owner stays
    EXPECT_EQ(Qlxicli::WindowHandle(&other), remote::HttpClientParentWindow());
    EXPECT_EQ(first, Qlxicli::HttpLogHandle());
    // Attaching the same path while its log is open changes the window at most; it takes no new
    // position in the table.
    EXPECT_EQ(before + 1, LogFiles::LogFileCount());
    Qlxicli::WriteHttpLog("dopo");
    EXPECT_EQ("Exec: (DEMO) X;\r\nriga\r\ndopo\r\n", testing_support::readFile(log));
    EXPECT_EQ(3, LogFiles::LogFile(first)->lineCount);

    // Another path: the old log is closed and kept, the new one starts empty.
    const std::string second = path("altro.log");
    Qlxicli::AttachForm(second, nullptr);
    EXPECT_EQ(first + 1, Qlxicli::HttpLogHandle());
    // A closed file keeps its entry, so its old handle can still be looked up.
    EXPECT_EQ(0, LogFiles::LogFile(first)->openFlag);
    EXPECT_EQ("Exec: (DEMO) X;\r\nriga\r\ndopo\r\n", testing_support::readFile(log));
    EXPECT_EQ(0u, fs::file_size(second));

    // A closed log attached again restarts empty; one without lines is deleted at its close.
    Qlxicli::AttachForm(log, nullptr);
    // Attaching the first log closed the second, which had no lines and was therefore deleted.
    EXPECT_FALSE(fs::exists(second));
    // The three lines written earlier are gone: only an attach to a log still open keeps its
    // content.
    EXPECT_EQ(0u, fs::file_size(log));
    Qlxicli::CloseHttpLog();
    EXPECT_FALSE(fs::exists(log));
    Qlxicli::AttachForm(log, nullptr);
    EXPECT_TRUE(fs::exists(log));

    // An empty path forgets the handle; writes then go nowhere.
    Qlxicli::AttachForm("", nullptr);
    EXPECT_EQ(0, Qlxicli::HttpLogHandle());
    Qlxicli::WriteHttpLog("perso");
    Qlxicli::CloseHttpLog();
}

TEST_F(QlxicliTest, ALogThatCannotBeOpenedGivesNoHandleButKeepsItsPosition) {
    std::int32_t before = LogFiles::LogFileCount();
    Qlxicli::AttachForm(path("missing/httplog.log"), nullptr);
    EXPECT_EQ(0, Qlxicli::HttpLogHandle());
    // The failed open has still used up a position. If it did not, the handles of later files
    // would no longer match their entries.
    EXPECT_EQ(before + 1, LogFiles::LogFileCount());
    EXPECT_EQ(0, LogFiles::LogFile(before + 1)->openFlag);
    Qlxicli::WriteHttpLog("niente");
    EXPECT_FALSE(fs::exists(path("missing")));
    // The next file opened still gets the handle of its position.
    std::int32_t h = LogFiles::OpenLogFile(path("next.log"), 1);
    EXPECT_EQ(before + 2, h);
    EXPECT_EQ(path("next.log"), LogFiles::LogFile(h)->path);
    LogFiles::CloseLogFile(h, 2);
}

TEST_F(QlxicliTest, EachLineReachesTheFileWhileTheLogIsOpen) {
    std::string log = path("httplog.log");
    Qlxicli::AttachForm(log, nullptr);
    Qlxicli::WriteHttpLog("Exec: (DEMO) X;");
    // Read before the close, so each line must have left the program's buffers by the time the
    // write returns.
    EXPECT_EQ("Exec: (DEMO) X;\r\n", testing_support::readFile(log));
    // The third argument is the number of blank lines that follow, hence the two line ends after
    // "errore".
    LogFiles::WriteLogLine(Qlxicli::HttpLogHandle(), "errore", 1, true);
    EXPECT_EQ("Exec: (DEMO) X;\r\nerrore\r\n\r\n", testing_support::readFile(log));
    Qlxicli::CloseHttpLog();
}

// A full disk: the refused lines are dropped and counted, nothing is thrown, the close works.
TEST_F(QlxicliTest, ALineTheFileRefusesIsDroppedWithoutAnError) {
    const std::string log = path("httplog.log");
    Qlxicli::AttachForm(log, nullptr);
    Qlxicli::WriteHttpLog("prima");
    // The limit of 16 leaves 9 bytes after "prima" and its line end. Neither the 40 characters nor
    // "seconda" with its two blank lines, 13 bytes, fits. The child reports its counts as text
    // because its changes to the log table do not reach this process.
    const std::string answer = testing_support::textFromChildWithFileLimit(16, [] {
        Qlxicli::WriteHttpLog(std::string(40, 'x'));
        LogFiles::WriteLogLine(Qlxicli::HttpLogHandle(), "seconda", 2, true);
        const LogFiles::LogFileEntry* e = LogFiles::LogFile(Qlxicli::HttpLogHandle());
        // The line count stays at 1, for "prima": a dropped line is not counted as written.
        std::string out = "dropped=" + std::to_string(e->droppedLines) + " lines=" + std::to_string(e->lineCount);
        Qlxicli::CloseHttpLog();
        return out + " open=" + std::to_string(e->openFlag);
    });
    EXPECT_EQ("dropped=2 lines=1 open=0", answer);
    // Searching backwards from position 0 tests only the beginning, so part of a refused line may
    // follow without failing the test.
    EXPECT_EQ(0u, testing_support::readFile(log).rfind("prima\r\n", 0));
    // The close in the child did not close the log here, so this process closes its own.
    Qlxicli::CloseHttpLog();
}

TEST_F(QlxicliTest, CloseModesAgainstTheLinesWritten) {
    struct Case {
        std::uint8_t mode;
        int counted, uncounted;
        bool kept;
    };
    // Mode 0 keeps the file even when empty. Mode 1 keeps it only if a counted line was written:
    // two uncounted lines are in the file and it is deleted all the same. Mode 2 deletes it
    // despite a counted line, and 7 deletes an empty one.
    const Case cases[] = {{0, 0, 0, true},  {0, 1, 0, true},  {1, 0, 0, false}, {1, 0, 2, false},
                          {1, 1, 0, true},  {2, 1, 1, false}, {7, 0, 0, false}};
    int n = 0;
    for (const auto& c : cases) {
        std::string file = path("log" + std::to_string(n++) + ".txt");
        std::int32_t h = LogFiles::OpenLogFile(file, 1);
        ASSERT_GT(h, 0);
        // The last argument decides whether the line counts towards keeping the file; the text is
        // written either way.
        for (int i = 0; i < c.counted; ++i) LogFiles::WriteLogLine(h, "c", 0, true);
        for (int i = 0; i < c.uncounted; ++i) LogFiles::WriteLogLine(h, "u", 1, false);
        LogFiles::CloseLogFile(h, c.mode);
        EXPECT_EQ(c.kept, fs::exists(file)) << int(c.mode) << " " << c.counted << " " << c.uncounted;
        LogFiles::CloseLogFile(h, 2);  // already closed: nothing happens
        EXPECT_EQ(c.kept, fs::exists(file));
    }
    // Appending keeps what was there; blank lines follow their line.
    std::string file = path("append.txt");
    std::int32_t h = LogFiles::OpenLogFile(file, 1);
    LogFiles::WriteLogLine(h, "uno", 2, true);
    LogFiles::CloseLogFile(h, 0);
    // Second argument 0 appends, where 1 starts the file empty.
    h = LogFiles::OpenLogFile(file, 0);
    LogFiles::WriteLogLine(h, "due", 0, true);
    LogFiles::CloseLogFile(h, 0);
    EXPECT_EQ("uno\r\n\r\n\r\ndue\r\n", testing_support::readFile(file));
    // Handles run from 1 to the count, so this one and the 0 below lie just outside either end.
    LogFiles::CloseLogFile(LogFiles::LogFileCount() + 1, 2);  // out of range: ignored
    LogFiles::WriteLogLine(0, "x", 0, true);
}

TEST_F(QlxicliTest, ConnectOncePerRun) {
    // An earlier test may have left a connection, so this brings the state to a known 0.
    Qlxicli::Disconnect();
    EXPECT_EQ(0, Qlxicli::HttpConnected());
    Qlxicli::Connect(0);
    Qlxicli::Connect(0);
    // Two connects still give 1: unlike the silent brackets, connections do not nest.
    EXPECT_EQ(1, Qlxicli::HttpConnected());
    Qlxicli::Disconnect();
    Qlxicli::Disconnect();  // also without a connect
    EXPECT_EQ(0, Qlxicli::HttpConnected());
}

}  // namespace
