/*
 * Opens a named serial port as a non-blocking terminal and gives it blocking calls with time-outs
 * that another thread can end. Each open port holds two descriptors, the terminal and an event
 * counter; waitReady polls both, so a cancel wakes a wait on the line. Reads, writes and event
 * waits do their waiting there. Time-outs and event mask live in the object, whereas line settings
 * live in the terminal. Cancelling is final.
 */
#include "handheld/devices/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

namespace devices {

namespace {

std::mutex settingsMutex;
std::map<std::string, std::string>& settings() {
    static std::map<std::string, std::string> s;
    return s;
}

// "com4:" -> "COM4"
std::string keyOf(std::string_view portName) {
    std::string key;
    for (char c : portName) {
        if (c == ':') break;
        key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return key;
}

struct BaudRate {
    std::uint32_t rate;
    speed_t code;
};
// getState looks up a code here and setState a rate, so a speed outside the table reads as 0 and
// cannot be set.
constexpr BaudRate kBaudRates[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                                   {9600, B9600},   {19200, B19200},   {38400, B38400},
                                   {57600, B57600}, {115200, B115200}};

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    // Rounds down to whole milliseconds and stops at zero, because poll takes a negative time as
    // no limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::string portPath(std::string_view portName) {
    std::string key = keyOf(portName);
    if (key.size() < 4 || key.compare(0, 3, "COM") != 0) return {};
    int number = 0;
    for (std::size_t i = 3; i < key.size(); ++i) {
        // The bound is tested before each further digit is added, which keeps a long run of digits
        // from overflowing the number.
        if (key[i] < '0' || key[i] > '9' || number > 255) return {};
        number = number * 10 + (key[i] - '0');
    }
    if (number < 1) return {};
    // A variable set to an empty text counts as unset. Lookups use the name as text, so COM04 and
    // COM4 share a default path but not a setting.
    if (const char* env = std::getenv(("PELANDRA_" + key).c_str()); env && *env) return env;
    {
        std::lock_guard lock(settingsMutex);
        auto it = settings().find(key);
        if (it != settings().end()) return it->second;
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

void setPortPath(std::string_view portName, const std::string& path) {
    std::lock_guard lock(settingsMutex);
    if (path.empty())
        settings().erase(keyOf(portName));
    else
        settings()[keyOf(portName)] = path;
}

std::unique_ptr<SerialPort> SerialPort::open(std::string_view portName) {
    std::string path = portPath(portName);
    if (path.empty()) return nullptr;
    // O_NONBLOCK keeps open from waiting for a carrier and makes idle reads fail with EAGAIN,
    // which the read and write loops rely on. O_NOCTTY keeps the line from becoming the process's
    // controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return nullptr;
    }
    int cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd < 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SerialPort>(new SerialPort(fd, cancelFd));
}

SerialPort::SerialPort(int fd, int cancelFd) : fd_(fd), cancelFd_(cancelFd) {}

SerialPort::~SerialPort() { close(); }

// Lifts exclusive use first, because that mark belongs to the terminal and can outlast this
// descriptor. A second call does nothing and returns false, so the destructor may follow an
// explicit close. The descriptors are not locked: let other threads leave their calls before
// closing.
bool SerialPort::close() {
    if (fd_ < 0) return false;
    ::ioctl(fd_, TIOCNXCL);
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    ::close(cancelFd_);
    cancelFd_ = -1;
    return ok;
}

bool SerialPort::escape(EscapeFunction function) {
    // A terminal line has no infrared mode to leave.
    return fd_ >= 0 && function == ClearInfrared;
}

bool SerialPort::getState(PortState& state) const {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
    speed_t speed = ::cfgetospeed(&t);
    state.baudRate = 0;
    for (const auto& b : kBaudRates)
        if (b.code == speed) state.baudRate = b.rate;
    switch (t.c_cflag & CSIZE) {
    case CS5: state.dataBits = 5; break;
    case CS6: state.dataBits = 6; break;
    case CS7: state.dataBits = 7; break;
    default: state.dataBits = 8; break;
    }
    state.parity = !(t.c_cflag & PARENB) ? PortState::NoParity
                   : (t.c_cflag & PARODD) ? PortState::OddParity
                                          : PortState::EvenParity;
    state.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    state.binary = !(t.c_lflag & ICANON) && !(t.c_oflag & OPOST);
    state.parityCheck = (t.c_iflag & INPCK) != 0;
    state.hardwareFlowControl = (t.c_cflag & CRTSCTS) != 0;
    state.softwareFlowControl = (t.c_iflag & (IXON | IXOFF)) != 0;
    return true;
}

// Changes a copy of the current settings and hands it over in one call, so a refused rate, size or
// stop count leaves the line as it was.
bool SerialPort::setState(const PortState& state) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
    speed_t speed = 0;
    bool known = false;
    for (const auto& b : kBaudRates)
        if (b.rate == state.baudRate) {
            speed = b.code;
            known = true;
        }
    if (!known || state.dataBits < 5 || state.dataBits > 8 || (state.stopBits != 1 && state.stopBits != 2))
        return false;
    // Must come before the flags below: cfmakeraw also resets character size and parity.
    if (state.binary) {
        ::cfmakeraw(&t);
    } else {
        t.c_lflag |= ICANON;
        t.c_oflag |= OPOST;
    }
    // CSIZE is a field of several bits, so the old size must be cleared before the new one is
    // added.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[state.dataBits - 5];
    if (state.parity != PortState::NoParity) t.c_cflag |= PARENB;
    if (state.parity == PortState::OddParity) t.c_cflag |= PARODD;
    if (state.stopBits == 2) t.c_cflag |= CSTOPB;
    if (state.hardwareFlowControl) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    if (state.parityCheck) t.c_iflag |= INPCK;
    if (state.softwareFlowControl) t.c_iflag |= IXON | IXOFF;
    // Reads are paced by poll, never by the terminal's own timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool SerialPort::getTimeouts(PortTimeouts& timeouts) const {
    if (fd_ < 0) return false;
    timeouts = timeouts_;
    return true;
}

bool SerialPort::setTimeouts(const PortTimeouts& timeouts) {
    if (fd_ < 0) return false;
    timeouts_ = timeouts;
    return true;
}

bool SerialPort::purge(unsigned flags) {
    if (fd_ < 0) return false;
    bool rx = flags & PurgeRxClear, tx = flags & PurgeTxClear;
    if (!rx && !tx) return true;
    // Flags 12 discard both directions, 8 the received bytes and 4 the unsent ones.
    return ::tcflush(fd_, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) == 0;
}

bool SerialPort::setEventMask(std::uint32_t mask) {
    if (fd_ < 0) return false;
    eventMask_ = mask;
    return true;
}

void SerialPort::cancel() {
    // Set before the wake-up, so a call that has not reached poll yet fails as well.
    cancelled_ = true;
    if (cancelFd_ >= 0) {
        std::uint64_t one = 1;
        // The counter stays set: every later wait ends at once too.
        [[maybe_unused]] auto n = ::write(cancelFd_, &one, sizeof one);
    }
}

int SerialPort::waitReady(short events, int timeoutMs) {
    if (fd_ < 0 || cancelled_) return -1;
    pollfd fds[2] = {{fd_, events, 0}, {cancelFd_, POLLIN, 0}};
    // Fixed once, so a signal that interrupts poll does not lengthen the wait.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = timeoutMs < 0 ? -1 : remainingMs(deadline);
        int n = ::poll(fds, 2, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[1].revents || cancelled_) return -1;
        if (n == 0) return 0;
        // Tested before giving up, so bytes that arrived ahead of a hang-up can still be read.
        if (fds[0].revents & events) return 1;
        return -1;  // hang-up or error: the line is gone
    }
}

bool SerialPort::waitEvent(std::uint32_t& event) {
    event = 0;
    if (!(eventMask_ & RxChar)) return false;
    // Reports waiting bytes without taking them, so a second wait returns at once until they are
    // read.
    if (waitReady(POLLIN, -1) != 1) return false;
    event = RxChar;
    return true;
}

bool SerialPort::read(void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (fd_ < 0 || cancelled_) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    bool total = timeouts_.readTotalMultiplier || timeouts_.readTotalConstant;
    // Widened to 64 bits before multiplying. With multiplier 10, constant 100 and 20 bytes the
    // limit is 300 ms.
    auto deadline = Clock::now() + std::chrono::milliseconds(
                                       std::uint64_t(timeouts_.readTotalMultiplier) * size + timeouts_.readTotalConstant);
    while (got < size) {
        int wait = total ? remainingMs(deadline) : -1;
        // The gap between bytes counts only after the first has come, and the shorter limit wins:
        // with 5 ms left of the total, an interval of 20 waits 5.
        if (got > 0 && timeouts_.readInterval && (wait < 0 || wait > int(timeouts_.readInterval)))
            wait = int(timeouts_.readInterval);
        int ready = waitReady(POLLIN, wait);
        if (ready < 0) return false;
        // Past the deadline the wait is 0, so bytes already received are still collected before
        // this ends the read.
        if (ready == 0) return true;
        ssize_t n = ::read(fd_, out + got, size - got);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        // A non-blocking read reports missing data by EAGAIN, so zero bytes here means end of
        // file.
        if (n == 0) return false;
        got += std::size_t(n);
    }
    return true;
}

bool SerialPort::write(const void* data, std::size_t size, std::size_t& written) {
    written = 0;
    if (fd_ < 0 || cancelled_) return false;
    const auto* in = static_cast<const unsigned char*>(data);
    bool total = timeouts_.writeTotalMultiplier || timeouts_.writeTotalConstant;
    auto deadline = Clock::now() + std::chrono::milliseconds(
                                       std::uint64_t(timeouts_.writeTotalMultiplier) * size + timeouts_.writeTotalConstant);
    while (written < size) {
        // Tries first and waits only when the terminal takes nothing more. The count covers bytes
        // handed to the terminal, which may not have left it yet.
        ssize_t n = ::write(fd_, in + written, size - written);
        if (n > 0) {
            written += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        int ready = waitReady(POLLOUT, total ? remainingMs(deadline) : -1);
        if (ready < 0) return false;
        if (ready == 0) return true;
    }
    return true;
}

}  // namespace devices
