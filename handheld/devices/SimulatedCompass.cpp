/*
 * Plays a compass driver module: a table of named functions whose answers come from one state kept
 * in this process. The setters change that state and the exported functions use it, so a new
 * reading shows at once through tables already handed out. Only the set of exported names is fixed
 * when a table is made. There is no lock, so calls belong on one thread.
 */
#include "handheld/devices/SimulatedCompass.h"

#include <chrono>
#include <cmath>
#include <set>

namespace devices::simulated_compass {

namespace {

using Clock = std::chrono::steady_clock;

struct State {
    // In tenths of a degree; while turning, the heading at the moment held in since.
    std::int32_t reading = 0;
    double tenthsPerSecond = 0;  // 0: a fixed reading
    Clock::time_point since;
    std::int32_t initResult = 1;
    std::int32_t enterResult = 1;
    std::int32_t exitResult = 1;
    bool calibrating = false;
    int exitCalls = 0;
    std::set<std::string> removed;
};

constexpr double kDemoTurn = 60;  // tenths of a degree a second: a turn a minute

std::int32_t currentReading(const State& s) {
    if (s.tenthsPerSecond == 0) return s.reading;
    const double elapsed = std::chrono::duration<double>(Clock::now() - s.since).count();
    // From 3590 at 60 a second, two seconds give 3710, which wraps to 110.
    const double r = std::fmod(s.reading + elapsed * s.tenthsPerSecond, 3600.0);
    // The last remainder catches a tiny negative value that rounds to 3600 when a full turn is
    // added.
    return static_cast<std::int32_t>(r < 0 ? r + 3600 : r) % 3600;
}

// The driver is called from the interface thread only, as the device's own.
State& state() {
    static State s = [] {
        State turning;
        turning.tenthsPerSecond = kDemoTurn;
        turning.since = Clock::now();
        return turning;
    }();
    return s;
}

std::int32_t I2C_Init() { return state().initResult; }
std::int32_t I2C_GetData() { return currentReading(state()); }
std::int32_t I2C_EnterCalibrationMode() {
    // A result of zero leaves the mode as it was.
    if (state().enterResult) state().calibrating = true;
    return state().enterResult;
}
std::int32_t I2C_ExitCalibrationMode() {
    // Counts calls that return zero too.
    ++state().exitCalls;
    if (state().exitResult) state().calibrating = false;
    return state().exitResult;
}

}  // namespace

std::unique_ptr<Module> module() {
    std::map<std::string, Proc, std::less<>> exports = {
        {"I2C_Init", reinterpret_cast<Proc>(&I2C_Init)},
        {"I2C_GetData", reinterpret_cast<Proc>(&I2C_GetData)},
        {"I2C_EnterCalibrationMode", reinterpret_cast<Proc>(&I2C_EnterCalibrationMode)},
        {"I2C_ExitCalibrationMode", reinterpret_cast<Proc>(&I2C_ExitCalibrationMode)},
    };
    for (const auto& name : state().removed) exports.erase(name);
    return std::make_unique<ExportTable>(std::move(exports));
}

// Leaves a fixed reading of 0, unlike the turning state at first use, and brings removed exports
// back for later tables.
void reset() { state() = State{}; }
void setReading(std::int32_t tenthsOfDegree) {
    state().reading = tenthsOfDegree;
    state().tenthsPerSecond = 0;
}
void setTurning(double tenthsPerSecond) {
    State& s = state();
    // Must run before the new rate is stored, since the time elapsed belongs to the old one;
    // otherwise the heading would jump.
    s.reading = currentReading(s);
    s.tenthsPerSecond = tenthsPerSecond;
    s.since = Clock::now();
}
void setInitResult(std::int32_t result) { state().initResult = result; }
void setEnterCalibrationResult(std::int32_t result) { state().enterResult = result; }
void setExitCalibrationResult(std::int32_t result) { state().exitResult = result; }
void removeExport(const std::string& name) { state().removed.insert(name); }
bool calibrating() { return state().calibrating; }
int exitCalibrationCalls() { return state().exitCalls; }

}  // namespace devices::simulated_compass
