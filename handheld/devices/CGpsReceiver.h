#pragma once
// The GPS receiver on the serial port "COM4:": powered on through "DMD1:", set up once, then read
// by a worker thread that publishes one position fix from the "$GPGGA" sentences about once a
// second. The interface thread polls the fix and the last sentence.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "handheld/devices/SerialPort.h"

// How the worker paces itself.
struct GpsTiming {
    std::chrono::milliseconds attemptPause{1000};  // after each read attempt
    std::chrono::milliseconds searchPause{100};    // after each byte that is not "$"
};

class CGpsReceiver {
public:
    // Init, then Start; failures are reported in message boxes and leave the fix clear for the run.
    CGpsReceiver();
    explicit CGpsReceiver(GpsTiming timing);
    // Stops the worker and closes the port when one is open.
    ~CGpsReceiver();
    CGpsReceiver(const CGpsReceiver&) = delete;
    CGpsReceiver& operator=(const CGpsReceiver&) = delete;

    // Powers the receiver on and makes "COM4:" a plain serial line.
    bool Init();
    // Opens and sets up the port, sends the set-up sentences and starts the worker; the open
    // port, or none.
    devices::SerialPort* Start();
    // Stops the worker and closes the port; true when the port was closed.
    bool Stop();

    // The last attempt's values, taken together: the fix flag, with longitude and latitude in
    // degrees and the satellites in use.
    bool GetFix(double& longitude, double& latitude, std::int32_t& satellites);
    // The last sentence read with every "," turned into a line break.
    bool GetDebugText(std::string& text);

    // The set-up sentences, in the order they are sent, each with its CR LF.
    static const std::string_view kSetupSentences[11];

    static unsigned ThreadProc(CGpsReceiver* receiver);

private:
    enum ThreadState : std::int32_t { NoWorker = 0, Started = 1, Stopping = 2, Running = 3 };

    void Run();
    // One read attempt on the port (worker thread only).
    bool ReadGgaFix(double& longitude, double& latitude, std::int32_t& satellites);
    bool ReadByte(char& byte);
    bool StopRequested() const { return m_threadState.load() == Stopping; }
    // Waits `pause`, or less when a stop is requested.
    void Pause(std::chrono::milliseconds pause);

    std::unique_ptr<devices::SerialPort> m_port;
    bool m_fixValid = false;
    double m_longitude = 0;
    double m_latitude = 0;
    std::int32_t m_satellites = 0;
    std::string m_strLastSentence;  // as received (each byte one character), with its line end
    std::atomic<std::int32_t> m_threadState{NoWorker};
    std::mutex m_lock;  // guards the four fix fields and the last sentence

    GpsTiming m_timing;
    std::mutex m_pauseLock;
    std::condition_variable m_pauseWake;
    std::thread m_thread;
};
