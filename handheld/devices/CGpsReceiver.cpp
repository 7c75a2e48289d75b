/*
 * Powers up the GPS, sets up its serial port and keeps the latest position current from a worker
 * thread. The constructor runs Init and then Start; the worker repeats ReadGgaFix and publishes
 * the outcome, which GetFix and GetDebugText copy out for other threads. m_lock guards the
 * published fix and last sentence, while m_pauseLock goes with the condition variable that wakes
 * pauses and Stop. m_threadState moves from Started through Running and Stopping to NoWorker. The
 * port must outlast the worker, which uses it without a lock.
 */
#include "handheld/devices/CGpsReceiver.h"

#include <cstdint>
#include <system_error>

#include "handheld/devices/DeviceControl.h"
#include "handheld/devices/NmeaSentence.h"
#include "platform/prompt/Prompter.h"

using devices::SerialPort;

namespace {

constexpr const char* kPortName = "COM4:";
constexpr const char* kPowerDeviceName = "DMD1:";

}  // namespace

// The two hex digits after '*' are the XOR of the characters between '$' and '*', so an edited
// sentence needs a new checksum: turning GLL on with "$PSRF103,01,00,01,01" changes 25 to 24.
const std::string_view CGpsReceiver::kSetupSentences[11] = {
    "$LTC,1000,0*6A\r\n",
    "$PSRF103,00,00,01,01*25\r\n",  // GGA every second
    "$PSRF103,01,00,00,01*25\r\n",  // GLL off
    "$PSRF103,02,00,00,01*26\r\n",  // GSA off
    "$PSRF103,03,00,00,01*27\r\n",  // GSV off
    "$PSRF103,04,00,01,01*21\r\n",  // RMC every second
    "$PSRF103,05,00,00,01*21\r\n",  // VTG off
    "$PSRF103,06,00,00,01*22\r\n",
    "$PSRF103,07,00,00,01*23\r\n",
    "$PSRF103,08,00,00,01*2C\r\n",
    "$PSRF103,09,00,00,01*2D\r\n",
};

CGpsReceiver::CGpsReceiver() : CGpsReceiver(GpsTiming{}) {}

CGpsReceiver::CGpsReceiver(GpsTiming timing) : m_timing(timing) {
    // Init comes first because it switches on the receiver that Start then talks to. After a
    // failure no worker runs and m_port stays empty.
    if (!Init()) {
        prompt::MsgBox("GPS_Init failed!!");
        return;
    }
    if (!Start()) prompt::MsgBox("GPS_Start failed!!");
}

CGpsReceiver::~CGpsReceiver() {
    // m_port is set only by a successful Start, so a receiver that never started, or was already
    // stopped, gives no message here.
    if (m_port && !Stop()) prompt::MsgBox("GPS_Stop failed!!");
    if (m_thread.joinable()) m_thread.join();
}

bool CGpsReceiver::Init() {
    {
        auto device = devices::openControlDevice(kPowerDeviceName);
        if (!device) return false;
        std::uint8_t in[3] = {0, 0, 0};
        std::uint8_t out[4] = {};
        if (!device->request(devices::kGpsPowerOnRequest, in, out)) return false;
    }
    auto port = SerialPort::open(kPortName);
    if (!port) return false;
    bool ok = port->escape(SerialPort::ClearInfrared);
    // Closed again at once, because Start opens the same port for itself.
    port->close();
    return ok;
}

SerialPort* CGpsReceiver::Start() {
    if (m_port || m_thread.joinable()) return nullptr;  // one start per receiver
    auto port = SerialPort::open(kPortName);
    if (!port) return nullptr;

    devices::PortState state;
    devices::PortTimeouts timeouts;
    // The current settings are read first and then changed, so those not named below keep their
    // values.
    bool ok = port->getState(state);
    if (ok) {
        state.baudRate = 4800;
        state.dataBits = 8;
        state.parity = devices::PortState::NoParity;
        state.stopBits = 1;
        state.binary = true;
        state.parityCheck = false;
        state.hardwareFlowControl = false;
        state.softwareFlowControl = false;
        ok = port->setState(state);
    }
    ok = ok && port->getTimeouts(timeouts);
    if (ok) {
        // By the Windows meaning of these fields, a read may take multiplier times bytes plus
        // constant: 10 * 1 + 1000 = 1010 ms for the single bytes ReadByte asks for.
        timeouts.readInterval = 5000;
        timeouts.readTotalMultiplier = 10;
        timeouts.readTotalConstant = 1000;
        timeouts.writeTotalMultiplier = 10;
        timeouts.writeTotalConstant = 1000;
        ok = port->setTimeouts(timeouts);
    }
    ok = ok && port->purge(SerialPort::PurgeTxClear);
    if (!ok) return nullptr;  // the port closes with it

    for (std::string_view sentence : kSetupSentences) {
        std::size_t written = 0;
        // The result is not examined: a sentence that could not be written does not fail the
        // start.
        port->write(sentence.data(), sentence.size(), written);
    }

    // Port and state are set before the thread exists, since the worker uses both at once; setting
    // Started afterwards could overwrite its Running.
    m_port = std::move(port);
    m_threadState = Started;
    try {
        m_thread = std::thread(&CGpsReceiver::ThreadProc, this);
    } catch (const std::system_error&) {
        // No worker: nothing would ever end the start-up state.
        m_threadState = NoWorker;
        m_port.reset();
        return nullptr;
    }
    return m_port.get();
}

unsigned CGpsReceiver::ThreadProc(CGpsReceiver* receiver) {
    receiver->Run();
    return 0;
}

void CGpsReceiver::Run() {
    std::int32_t expected = Started;
    m_threadState.compare_exchange_strong(expected, Running);  // a stop that came first stays
    do {
        double longitude = 0, latitude = 0;
        std::int32_t satellites = 0;
        bool fix = ReadGgaFix(longitude, latitude, satellites);
        {
            // The four values change together, so GetFix cannot mix two attempts. A failed attempt
            // publishes zeros and no fix, so an old position does not linger.
            std::lock_guard lock(m_lock);
            m_longitude = longitude;
            m_latitude = latitude;
            m_satellites = satellites;
            m_fixValid = fix;
        }
        if (!StopRequested()) Pause(m_timing.attemptPause);
    } while (!StopRequested());
    {
        // Changed under the lock so that Stop cannot miss the wake-up between testing the state
        // and going to sleep.
        std::lock_guard lock(m_pauseLock);
        m_threadState = NoWorker;
    }
    m_pauseWake.notify_all();
}

void CGpsReceiver::Pause(std::chrono::milliseconds pause) {
    if (pause.count() <= 0) return;
    std::unique_lock lock(m_pauseLock);
    // Waits on the condition variable instead of sleeping, so a stop request cuts the pause short.
    m_pauseWake.wait_for(lock, pause, [this] { return StopRequested(); });
}

bool CGpsReceiver::ReadByte(char& byte) {
    std::size_t got = 0;
    // A read that succeeds with no byte, as on a timeout, counts as failure.
    return m_port->read(&byte, 1, got) && got == 1;
}

bool CGpsReceiver::ReadGgaFix(double& longitude, double& latitude, std::int32_t& satellites) {
    longitude = 0;
    latitude = 0;
    satellites = 0;
    if (!m_port) return false;
    std::uint32_t event = 0;
    // Input that piled up during the pause is dropped first, so the attempt works on characters
    // that arrive from now on.
    if (!m_port->purge(SerialPort::PurgeRxClear) || !m_port->setEventMask(SerialPort::RxChar) ||
        !m_port->waitEvent(event))
        return false;

    std::optional<std::string> read = devices::nmea::readAttempt([this](char& byte) { return ReadByte(byte); },
                                                                 [this] {
                                                                     if (StopRequested()) return false;
                                                                     Pause(m_timing.searchPause);
                                                                     return true;
                                                                 });
    if (!read || read->empty()) return false;
    const std::string& last = *read;
    {
        std::lock_guard lock(m_lock);
        // Stored before parsing, so the debug text also shows a sentence that yields no fix.
        m_strLastSentence = devices::nmea::bytesAsText(last);
    }
    auto fix = devices::nmea::parseGga(last);
    if (!fix) return false;
    longitude = fix->longitude;
    latitude = fix->latitude;
    satellites = fix->satellites;
    return true;
}

bool CGpsReceiver::Stop() {
    std::int32_t state = m_threadState.load();
    if (state == Started || state == Running) {
        {
            // The state changes under the lock that Pause holds while testing it, so the
            // notification below cannot fall between its test and its wait.
            std::lock_guard lock(m_pauseLock);
            m_threadState = Stopping;
        }
        m_pauseWake.notify_all();
        if (m_port) m_port->cancel();  // ends a wait for the first character or a read
        std::unique_lock lock(m_pauseLock);
        while (m_threadState.load() != NoWorker)
            m_pauseWake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_threadState.load() == NoWorker; });
    }
    // Join comes before close and reset, because the worker reads through m_port until it ends.
    if (m_thread.joinable()) m_thread.join();
    // False without an open port, so a second Stop reports failure.
    bool closed = m_port && m_port->close();
    m_port.reset();
    return closed;
}

bool CGpsReceiver::GetFix(double& longitude, double& latitude, std::int32_t& satellites) {
    std::lock_guard lock(m_lock);
    // The outputs are filled even when the result is false; use them only when it is true.
    longitude = m_longitude;
    latitude = m_latitude;
    satellites = m_satellites;
    return m_fixValid;
}

bool CGpsReceiver::GetDebugText(std::string& text) {
    std::string sentence;
    {
        std::lock_guard lock(m_lock);
        // Only the copy is made under the lock; the formatting below does not hold up the worker.
        sentence = m_strLastSentence;
    }
    text = devices::nmea::debugText(sentence);
    return true;
}
