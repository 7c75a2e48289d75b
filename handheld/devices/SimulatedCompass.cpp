#include "handheld/devices/SimulatedCompass.h"

#include <set>

namespace devices::simulated_compass {

namespace {

struct State {
    std::int32_t reading = 0;
    std::int32_t initResult = 1;
    std::int32_t enterResult = 1;
    std::int32_t exitResult = 1;
    bool calibrating = false;
    int exitCalls = 0;
    std::set<std::string> removed;
};

// The driver is called from the interface thread only, as the device's own.
State& state() {
    static State s;
    return s;
}

std::int32_t I2C_Init() { return state().initResult; }
std::int32_t I2C_GetData() { return state().reading; }
std::int32_t I2C_EnterCalibrationMode() {
    if (state().enterResult) state().calibrating = true;
    return state().enterResult;
}
std::int32_t I2C_ExitCalibrationMode() {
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

void reset() { state() = State{}; }
void setReading(std::int32_t tenthsOfDegree) { state().reading = tenthsOfDegree; }
void setInitResult(std::int32_t result) { state().initResult = result; }
void setEnterCalibrationResult(std::int32_t result) { state().enterResult = result; }
void setExitCalibrationResult(std::int32_t result) { state().exitResult = result; }
void removeExport(const std::string& name) { state().removed.insert(name); }
bool calibrating() { return state().calibrating; }
int exitCalibrationCalls() { return state().exitCalls; }

}  // namespace devices::simulated_compass
