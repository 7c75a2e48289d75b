// Reply rows whose numbers or table writers fail, and reply header lines: the client call gives
// its failure code and a last-error text, nothing is thrown to the caller, and no header line is
// taken over into the next request.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "platform/remote/BlockClient.h"
#include "platform/remote/Connection.h"
#include "platform/remote/Destinations.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/RowSink.h"

using namespace remote;

namespace {

// A sink that keeps nothing and fails in the way it is told.
class FailingSink : public RowSink {
public:
    // how selects the behaviour of row(): 1 throws bad_alloc, 2 throws length_error, and another
    // value accepts the row. begin() and finish() succeed in each mode.
    explicit FailingSink(int how) : how_(how) {}
    bool begin(const std::vector<std::string>&, std::string&) override { return true; }
    bool row(const std::vector<core::Variant>&, std::string&) override {
        ++rows;
        if (how_ == 1) throw std::bad_alloc();
        if (how_ == 2) throw std::length_error("row too long");
        return true;
    }
    bool finish(bool commit, std::string&) override {
        committed = commit;
        return true;
    }
    // Static because the sink is made by the factory inside the code under test, so a test holds
    // no pointer to it. SetUp clears both values before each test.
    static inline int rows = 0;
    static inline bool committed = false;

private:
    int how_;
};

// Wraps payload in a one-column message and takes it through parseFrames and writeDestinations,
// returning the code of the latter. The rows frame declares its length in bytes: "R1.5\x1F\x1E"
// has 6, so its header is "rows 6". The check is an EXPECT because ASSERT needs a function that
// returns void.
int storeRows(const std::string& payload, const std::string& table) {
    std::string message = "QLX1\ncolumns 1\nX\nrows " + std::to_string(payload.size()) + "\n" + payload + "\n";
    std::vector<wire::Frame> frames;
    std::string reason;
    EXPECT_TRUE(wire::parseFrames(message, frames, reason)) << reason;
    detail::Destination d;
    d.path = "local.mdb";
    d.table = table;
    return detail::writeDestinations(frames, {d});
}

class ReplyNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        FailingSink::rows = 0;
        FailingSink::committed = false;
        // The table name is the switch: a test asks for a failure by storing into ALLOC or LENGTH,
        // and another name gives a sink that accepts its rows.
        SetRowSinkFactory([](const std::string&, const std::string& table, SinkMatch, std::string&) {
            return std::make_unique<FailingSink>(table == "ALLOC" ? 1 : table == "LENGTH" ? 2 : 0);
        });
    }
    void TearDown() override { SetRowSinkFactory({}); }
};

}  // namespace

TEST_F(ReplyNumbers, NumbersBeyondADoubleAreAProtocolFailure) {
    // The first letter of a row gives the value's type, \x1F ends the field and \x1E the row. An
    // exponent written with D counts like one with E, so -1D400 is out of range too.
    struct Case {
        const char* row;
        int rc;
        const char* error;
    } cases[] = {
        {"R1e999\x1F\x1E", kErrProtocol, "oltre i limiti di un double (1e999)"},
        {"I1e999\x1F\x1E", kErrProtocol, "oltre i limiti di un double"},
        {"R-1D400\x1F\x1E", kErrProtocol, "oltre i limiti di un double"},
        {"R1e-999\x1F\x1E", 0, ""},  // too small is 0, as everywhere
        {"R1.5\x1F\x1E", 0, ""},
    };
    for (const auto& c : cases) {
        // The flag is static: without this reset the last case could pass on the commit left by
        // the one before it.
        FailingSink::committed = false;
        EXPECT_EQ(c.rc, storeRows(c.row, "T")) << c.row;
        if (c.rc != 0) {
            EXPECT_NE(std::string::npos, LastErrorText().find(c.error)) << LastErrorText();
            EXPECT_NE(std::string::npos, LastErrorText().find("protocollo atteso")) << LastErrorText();
        }
        EXPECT_EQ(c.rc == 0, FailingSink::committed) << c.row;
    }
}

TEST_F(ReplyNumbers, AWriterThatThrowsIsALocalFailure) {
    EXPECT_EQ(kErrLocal, storeRows("T1\x1F\x1E", "ALLOC"));
    EXPECT_NE(std::string::npos, LastErrorText().find("local.mdb")) << LastErrorText();
    EXPECT_EQ(kErrLocal, storeRows("T1\x1F\x1E", "LENGTH"));
    EXPECT_NE(std::string::npos, LastErrorText().find("row too long")) << LastErrorText();
}

TEST(SessionHeader, TheTokenIsTakenOnlyFromItsOwnLineAndWithoutLineBreaks) {
    struct Case {
        const char* line;
        // The \x7F case is written as two literals because a hex escape would otherwise take the
        // following b as a further digit.
        const char* token;  // nullptr: none
    } cases[] = {
        {"X-Qlx-Session: 0123abcd\r\n", "0123abcd"},
        {"x-qlx-session:\t  tok \r\n", "tok"},
        {"X-Qlx-Session: a\rInjected: 1\r\n", nullptr},
        {"X-Qlx-Session: a\x7F" "b\r\n", nullptr},
        {"X-Qlx-Sessions: a\r\n", nullptr},
        {"Content-Type: application/x-qlx\r\n", nullptr},
        {"X-Qlx-Session:", nullptr},
    };
    for (const auto& c : cases) {
        auto token = detail::sessionOfHeaderLine(c.line);
        if (c.token) {
            EXPECT_EQ(token.value_or("(none)"), c.token) << c.line;
        } else {
            EXPECT_FALSE(token.has_value()) << c.line;
        }
    }
}
