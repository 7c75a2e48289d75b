#pragma once
// The handheld's serial ports on POSIX terminals, with the calls the device code makes of a port:
// line state, time-outs, purge, received-character event, byte reads and writes.
//
// A port is named as the device names it ("COM4:"). The terminal behind a name is, in this order:
// the environment variable PELANDRA_<NAME> (the name without its colon, e.g. PELANDRA_COM4), the
// path set by setPortPath (the program's setting), else /dev/ttyS<n-1> for COM<n>:.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace devices {

std::string portPath(std::string_view portName);
// The setting for a port name; an empty path removes it.
void setPortPath(std::string_view portName, const std::string& path);

// Line settings. Control flags of the device that have no counterpart on a terminal line (DSR
// sensitivity, DTR and RTS control, error replacement, null stripping, abort on error) are always off.
struct PortState {
    enum Parity { NoParity, OddParity, EvenParity };
    std::uint32_t baudRate = 9600;
    int dataBits = 8;  // 5 to 8
    Parity parity = NoParity;
    int stopBits = 1;  // 1 or 2
    bool binary = true;               // raw byte transfer: no line editing, echo or translation
    bool parityCheck = false;         // check parity on input
    bool hardwareFlowControl = false;  // CTS/RTS
    bool softwareFlowControl = false;  // XON/XOFF
};

// Time-outs in milliseconds, as the device defines them: a read of n bytes ends after
// readTotalMultiplier * n + readTotalConstant ms, or when readInterval ms pass between two bytes;
// a write of n bytes after writeTotalMultiplier * n + writeTotalConstant ms. Zero totals: no limit.
struct PortTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
};

class SerialPort {
public:
    enum EscapeFunction { ClearInfrared = 11 };  // end infrared mode: the port is a plain serial line
    enum PurgeFlags : unsigned { PurgeTxClear = 4, PurgeRxClear = 8 };
    enum EventMask : std::uint32_t { RxChar = 1 };

    // Opens the named port for reading and writing, not shared; nothing when it is not there.
    static std::unique_ptr<SerialPort> open(std::string_view portName);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    bool escape(EscapeFunction function);
    bool getState(PortState& state) const;
    bool setState(const PortState& state);
    bool getTimeouts(PortTimeouts& timeouts) const;
    bool setTimeouts(const PortTimeouts& timeouts);
    bool purge(unsigned flags);
    bool setEventMask(std::uint32_t mask);
    // Waits for an event of the mask; false when cancelled, on a line failure or with an empty mask.
    bool waitEvent(std::uint32_t& event);
    // Reads up to `size` bytes within the time-outs; true with `got` < size on a time-out,
    // false on a failure or when cancelled.
    bool read(void* buffer, std::size_t size, std::size_t& got);
    bool write(const void* data, std::size_t size, std::size_t& written);

    // From another thread: ends the current and every later wait and read at once. The port is
    // then only good for closing.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }

    // True when the terminal was closed without error.
    bool close();

private:
    SerialPort(int fd, int cancelFd);
    // Waits until the port is ready for `events` or `timeoutMs` (negative: no limit) has passed.
    // 1 ready, 0 time-out, -1 failure or cancel.
    int waitReady(short events, int timeoutMs);

    int fd_;
    int cancelFd_;
    PortTimeouts timeouts_;
    std::uint32_t eventMask_ = 0;
    std::atomic<bool> cancelled_{false};
};

}  // namespace devices
