/*
 * Plays the far end of a serial line for tests. Reads go through pump, which takes one packet from
 * the master and either appends its data to output_ or counts an input purge in purges_;
 * readOutput and waitInputPurge call it until they have what they want or time runs out. Because
 * both share pump, waiting for one also collects the other. feedAttempt builds on the purge count
 * to send bytes within one read attempt.
 */
#include "tests/handheld/devices/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

using Clock = std::chrono::steady_clock;

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // In packet mode a read from the master starts with a status byte, which pump relies on. The
    // master is also made non-blocking, so send gets control back when the line is full.
    int one = 1;
    ::ioctl(master_, TIOCPKT, &one);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slavePath_ = name;
    ::setenv("PELANDRA_COM4", name, 1);
}

PseudoTerminal::~PseudoTerminal() {
    hangUp();
    ::unsetenv("PELANDRA_COM4");
}

// Setting both descriptors to -1 makes a second call harmless, which the destructor needs after a
// test has hung up itself.
void PseudoTerminal::hangUp() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
}

bool PseudoTerminal::pump(std::chrono::milliseconds timeout) {
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN | POLLPRI, 0};
    if (::poll(&p, 1, int(timeout.count())) <= 0) return false;
    unsigned char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    // A zero status byte means data follows, so a read of n bytes carries n - 1 of output. Other
    // status packets carry flags, of which only the input flush is counted.
    if (buffer[0] == TIOCPKT_DATA)
        output_.append(reinterpret_cast<char*>(buffer) + 1, std::size_t(n - 1));
    else if (buffer[0] & TIOCPKT_FLUSHREAD)
        ++purges_;
    return true;
}

std::string PseudoTerminal::readOutput(std::size_t count, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (output_.size() < count && Clock::now() < deadline)
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    // On a time-out this is shorter than asked. Surplus stays for the next call: with ABCDE held,
    // a count of 3 returns ABC and keeps DE.
    std::string out = output_.substr(0, count);
    output_.erase(0, out.size());
    return out;
}

bool PseudoTerminal::waitInputPurge(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (purges_ == 0 && Clock::now() < deadline)
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (purges_ == 0) return false;
    // Several purges seen together count as one.
    purges_ = 0;
    return true;
}

void PseudoTerminal::send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else {
            // A full line is waited for here, and the loop then goes on from the bytes already
            // taken.
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, int(std::chrono::milliseconds(kPatience).count())) <= 0)
                throw std::runtime_error("pseudo-terminal does not take input");
        }
    }
}

bool PseudoTerminal::feedAttempt(std::string_view bytes) {
    if (!attemptOpen_ && !waitInputPurge()) return false;
    // Purges from before the bytes went out must not count as the end of this attempt. The purge
    // that ends it also starts the next, which attemptOpen_ remembers so that the next call does
    // not wait for another.
    purges_ = 0;
    send(bytes);
    attemptOpen_ = waitInputPurge();
    return attemptOpen_;
}

std::string nmeaSentence(std::string_view body) {
    unsigned sum = 0;
    // For example, AB gives 41 xor 42 = 03, hence $AB*03 and the line end. The sum stays below
    // 256, so two digits always hold it.
    for (unsigned char c : body) sum ^= c;
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + std::string(body) + "*" + hex + "\r\n";
}

}  // namespace testing_support
