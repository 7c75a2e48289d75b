#pragma once
// A pseudo-terminal standing for the GPS receiver: the program opens its slave side as "COM4:",
// the test talks through the master side. The master runs in packet mode, so it also learns when
// the program purges its input, which is how a read attempt starts.
#include <chrono>
#include <string>
#include <string_view>

#include "tests/support/WaitUntil.h"

namespace testing_support {

class PseudoTerminal {
public:
    PseudoTerminal();  // points "COM4:" at the slave
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int slaveFd() const { return slave_; }

    // Bytes the program wrote, until `count` of them or the time-out.
    std::string readOutput(std::size_t count, std::chrono::milliseconds timeout = kPatience);
    // Waits for the program's next purge of its input.
    bool waitInputPurge(std::chrono::milliseconds timeout = kPatience);
    void send(std::string_view bytes);

    // One read attempt of the receiver's worker: waits until it starts (unless it already has),
    // sends `bytes`, and waits until it is over, that is when the next one starts.
    bool feedAttempt(std::string_view bytes);

    // The line goes away: both sides of the terminal closed.
    void hangUp();

private:
    bool pump(std::chrono::milliseconds timeout);

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string output_;
    int purges_ = 0;
    bool attemptOpen_ = false;
};

// "$" + body + "*hh" + CR LF, with the checksum computed here.
std::string nmeaSentence(std::string_view body);

}  // namespace testing_support
